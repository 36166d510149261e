// The settings record as the command edits it: the keys that "set" takes back as they stand,
// the four privilege lists as sets of ids, the per-user link limits as a map.
#pragma once

#include "host/settings/accounts.h"

#include <json/value.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qirosettings {

enum class ValueKind {
    kBoolean,    // a JSON boolean
    kTruthText,  // the record's "true" or "false" text; a JSON boolean is taken as well
    kWord,       // one of a few words
    kLimit,      // a link limit: the record's unsigned number, "set" takes it signed
    kText,       // any text
};

struct ScalarKey {
    const char* name;
    ValueKind kind;
    std::vector<std::string> words;  // for kWord
};

// Every key of the record that "set" reads back, in the record's key order.
const std::vector<ScalarKey>& ScalarKeys();
const ScalarKey* FindScalarKey(const std::string& name);

// Checks `value` for `key` and gives it in the record's own form; false with `problem` set.
bool NormaliseValue(const ScalarKey& key, const Json::Value& value, Json::Value* out,
                    std::string* problem);

// One privilege list of the record and the request lists that "set" reads for it.
struct ListKey {
    const char* recordKey;     // "sharing_privilege"
    const char* alias;         // "sharing_users"
    AccountKind kind;
    const char* idMember;      // "uid" or "gid"
    const char* modeKey;       // the permission mode under which "set" writes the list
    const char* enableParam;
    const char* disableParam;
};
constexpr int kListCount = 4;
const ListKey& ListKeyAt(int index);
// By record key or alias; -1 when `name` is neither.
int FindListKey(const std::string& name);

constexpr const char* kLinkLimitKey = "link_limit";

struct SettingsState {
    Json::Value scalars = Json::Value(Json::objectValue);  // ScalarKeys present in the record
    std::set<unsigned int> lists[kListCount];
    std::map<unsigned int, int> limits;  // uid -> limit
};

// The state of a record as "get" answers it.
SettingsState StateFromRecord(const Json::Value& record);

// The parameters of the "set" requests that turn `current` into `desired`, in sending order.
// One request, unless a list changes while its kind is not in per-user mode: the module
// writes lists only in that mode, so a first request then sends the lists in it.
std::vector<Json::Value> PlanSets(const SettingsState& current, const SettingsState& desired);

}  // namespace qirosettings
