// A change of the keys a command changes, made on the settings as they are when it runs, with
// the values it read of those keys as its precondition: a key that another change touched
// meanwhile refuses it, a change of any other key is kept. So two scripts editing different
// keys never conflict, and two editing the same key always do.
#pragma once

#include "host/settings/accounts.h"
#include "host/settings/settings_state.h"

#include <json/value.h>

#include <set>
#include <string>

namespace qiro::host::settings {

struct KeyedChange {
    SettingsState read;     // the settings as the command read them
    SettingsState desired;  // as it wants them
    // Keys expected as read although they may not change (an import makes them equal to its
    // file): record keys, "link_limit" for every limit. Every key that changes is expected too;
    // a link limit that changes is expected for its user alone.
    std::set<std::string> alsoExpected;
};

// Whether the change changes anything of what it read.
bool ChangesAnything(const KeyedChange& change);

// `now` with the keys that the change changes as it wants them, every other key as it is.
SettingsState LaidOver(const KeyedChange& change, const SettingsState& now);

// The body of PATCH /api/settings that makes the same change on the server:
// {"expect": {KEY: VALUE read...}, "set": {KEY: VALUE wanted...}}, lists in the form "get"
// answers them, limits by user (named where `accounts` knows the name, by id otherwise).
Json::Value PatchBody(const KeyedChange& change, const Accounts& accounts);

}  // namespace qiro::host::settings
