// What `settings` prints for people: the record as aligned "key = value" lines with names in
// place of ids, the changes a "set" or an import makes, and a sentence for an error code.
#pragma once

#include "host/settings/accounts.h"
#include "host/settings/settings_state.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace qiro::host::settings {

// `text` on one line: a backslash doubled, a line break, tab or return as \n, \t, \r, any other
// control character as \xHH.
std::string Printable(const std::string& text);

std::string ShowLines(const Json::Value& record, const Accounts& accounts);

// What `show KEY` prints: the value of one key (a list by record key or alias, one limit as
// link_limit.USER), or every limit as "USER = N" lines for "link_limit". False when the
// record has no such key.
bool ShowKey(const Json::Value& record, const Accounts& accounts, const std::string& key, std::string* out);

// One line per change from `current` to `desired` ("sharing_allow: everyone -> per_user",
// "sharing_privilege: + alice, - 1030", "link_limit.bob: 20 -> (none)"); empty when equal.
std::vector<std::string> ChangeLines(const SettingsState& current, const SettingsState& desired,
                                     const Accounts& accounts);

// A plain sentence for the module's and the host's common codes; empty for others.
std::string CodeSentence(int code, const std::string& user);
// The sentence for a failed answer with `code` and `message`: its code's, else its message,
// else `fallback`.
std::string FailureSentence(int code, const std::string& message, const std::string& user,
                            const std::string& fallback);

}  // namespace qiro::host::settings
