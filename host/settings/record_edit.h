// The changes that `settings set` takes: KEY=VALUE, a privilege list changed by name or id
// (LIST+=A,B  LIST-=A  LIST=A,B), and one user's link limit (link_limit.USER=N, or empty to
// remove it).
#pragma once

#include "host/result.h"
#include "host/settings/accounts.h"
#include "host/settings/settings_state.h"

#include <string>

namespace qiro::host::settings {

// Applies `edit` to `state`. A failure naming the key, user or group when the edit cannot be
// understood; `state` may then be half changed and must not be sent.
qiro::host::Status ApplyEdit(const std::string& edit, const Accounts& accounts, SettingsState* state);

// " (did you mean \"KEY\"?)" when `key` is close to a key of the record; empty otherwise.
std::string SuggestKey(const std::string& key);

}  // namespace qiro::host::settings
