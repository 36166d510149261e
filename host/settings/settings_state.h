// The settings record as the command edits it: every key that "set" takes back as it stands,
// the privilege lists as sets of ids, the per-user link limits as a map.
#pragma once

#include "host/settings/accounts.h"
#include "host/settings/record_schema.h"

#include <json/value.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qiro::host::settings {

struct SettingsState {
    // Every key of the record but the lists and the limits, described keys in their own form.
    Json::Value scalars = Json::Value(Json::objectValue);
    std::vector<std::set<unsigned int>> lists;  // by ListKeyAt index
    std::map<unsigned int, int> limits;         // uid -> limit
};

// The state of a record as "get" answers it.
SettingsState StateFromRecord(const Json::Value& record);

// The parameters of the "set" requests that turn `current` into `desired`, in sending order:
// every key of the record as `desired` holds it, the request lists of each privilege list, and
// "link_limit" only when a limit changes (a "set" without it keeps the stored limits). One
// request, unless a list changes while its kind is not in per-user mode: the module writes
// lists only in that mode, so a first request then sends the lists in it.
std::vector<Json::Value> PlanSets(const SettingsState& current, const SettingsState& desired);

}  // namespace qiro::host::settings
