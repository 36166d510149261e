// What the stored settings say for one user or for the members of one group, with the rule
// that says it. It states the record, not what the file manager will do: the file manager
// enforces the settings.
//
// The view (a JSON object):
//   "subject": {"kind": "user", "name", "uid", "administrator", "groups": [{"gid", "name"}]}
//              or {"kind": "group", "name", "gid"}
//   "sharing_links", "file_requests": {"allowed", "mode" (as stored), "rule", "groups"}
//       rule: "everyone" | "listed_by_name" | "listed_through_group" | "not_listed" |
//             "administrator" | "not_administrator"; "groups": the chosen groups she is in
//   "link_limit": {"limit", "rule": "own" | "default"} (a group: the default, "rule": "default")
//   "rf_allow", "vd_allow": {"held", "rule": "everyone" | "administrator" | "not_administrator"
//       | "not_reported"}; rf_allow also "user_home_running" (false: for everyone it needs
//       the user-home service, which is not running)
//   "list_users_and_groups", "change_link_settings": {"allowed"} (the switches, for everyone)
//   "bandwidth": {"mode", "schedule_plan"} as stored, not interpreted
//   "chosen": {"users": [{"uid", "name"}], "groups": [{"gid", "name"}]}: the names of the users
//       and groups the record's lists choose, so that a user who may not look up accounts
//       reads the lists by name; nothing the lists do not choose
#pragma once

#include "host/seams/user_directory.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace qiro::host {

Json::Value ViewForUser(const Json::Value& record, const DirectoryUser& user, bool userHomeRunning);
Json::Value ViewForGroup(const Json::Value& record, const NamedGroup& group, bool userHomeRunning);

// The ids the record's four lists of who may create sharing links and file requests choose.
void ChosenIds(const Json::Value& record, std::vector<unsigned int>* uids, std::vector<unsigned int>* gids);
// The view's "chosen" member from the names of those ids.
Json::Value ChosenNames(const IdNames& names);

// The view in plain English sentences, one per right, each with its rule.
std::vector<std::string> ViewSentences(const Json::Value& view);

}  // namespace qiro::host
