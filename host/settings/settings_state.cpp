/*
 * Holds the tables that describe the settings and converts between the JSON record and a state
 * that can be edited and compared. A record becomes a state, a caller edits a copy of it, and the
 * two states together yield the "set" requests. Scalars and limits are sent in full, while
 * privilege lists are sent as differences, which is why the current state is needed as well. The
 * table order of the lists is shared: one index names a list both here and in the state's array.
 */
#include "host/settings/settings_state.h"

#include <cstdint>

namespace qirosettings {

namespace {

const std::vector<std::string> kWho = {"everyone", "per_user", "admin"};
const std::vector<std::string> kMountWho = {"everyone", "admin"};
const std::vector<std::string> kBandwidthModes = {"bandwidth_enable", "bandwidth_schedule",
                                                  "bandwidth_disable"};

// The position in this table is the index into SettingsState::lists. The user list and the group
// list of one feature share a mode key, so changing the mode for one affects both. Adding a list
// means raising kListCount too.
const ListKey kListKeys[kListCount] = {
    {"sharing_privilege", "sharing_users", AccountKind::kUser, "uid", "sharing_allow",
     "enabled_sharing_privilege", "disabled_sharing_privilege"},
    {"file_request_privilege", "file_request_users", AccountKind::kUser, "uid", "file_request_allow",
     "enabled_file_request_privilege", "disabled_file_request_privilege"},
    {"sharing_group_privilege", "sharing_groups", AccountKind::kGroup, "gid", "sharing_allow",
     "enabled_sharing_group_privilege", "disabled_sharing_group_privilege"},
    {"file_request_group_privilege", "file_request_groups", AccountKind::kGroup, "gid",
     "file_request_allow", "enabled_file_request_group_privilege",
     "disabled_file_request_group_privilege"},
};

std::string WordList(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

// The request form has no spaces, such as "1027,1030"; an empty set gives an empty text.
std::string IdList(const std::set<unsigned int>& ids) {
    std::string text;
    for (unsigned int id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

struct ListChange {
    std::set<unsigned int> enabled;
    std::set<unsigned int> disabled;
    bool Any() const { return !enabled.empty() || !disabled.empty(); }
};

// Going from {1, 2} to {2, 3} enables 3 and disables 1; 2 is in both sets and is not mentioned.
ListChange ChangeOf(const std::set<unsigned int>& current, const std::set<unsigned int>& desired) {
    ListChange change;
    for (unsigned int id : desired)
        if (current.count(id) == 0) change.enabled.insert(id);
    for (unsigned int id : current)
        if (desired.count(id) == 0) change.disabled.insert(id);
    return change;
}

// Carries every scalar and every limit of the desired state, changed or not, but no list
// parameters. With no limits left the array is still sent, empty.
Json::Value BaseParams(const SettingsState& desired) {
    Json::Value params(Json::objectValue);
    for (const std::string& name : desired.scalars.getMemberNames()) params[name] = desired.scalars[name];
    Json::Value limits(Json::arrayValue);
    for (const auto& entry : desired.limits) {
        Json::Value element(Json::objectValue);
        element["uid"] = entry.first;
        element["limit"] = entry.second;
        limits.append(element);
    }
    params[kLinkLimitKey] = limits;
    return params;
}

}  // namespace

// Built once on the first call and kept until the program ends, so pointers from FindScalarKey
// stay valid. It copies the word lists above, so the first call must come after those are
// initialised, not from a static initialiser in another source file.
const std::vector<ScalarKey>& ScalarKeys() {
    static const std::vector<ScalarKey> keys = {
        {"bandwidth_enable", ValueKind::kWord, kBandwidthModes},
        {"enable_list_usergrp", ValueKind::kBoolean, {}},
        {"enable_sharing_custom_setting", ValueKind::kTruthText, {}},
        {"file_request_allow", ValueKind::kWord, kWho},
        {"rf_allow", ValueKind::kWord, kMountWho},
        {"schedule_plan", ValueKind::kText, {}},
        {"sharing_allow", ValueKind::kWord, kWho},
        {"sharing_default_limit", ValueKind::kLimit, {}},
        {"sharing_disable_html", ValueKind::kTruthText, {}},
        {"sharing_tavlin_protocol", ValueKind::kTruthText, {}},
        {"transfer_log_enable", ValueKind::kBoolean, {}},
        {"use_unix_default_perm", ValueKind::kBoolean, {}},
        {"vd_allow", ValueKind::kWord, kMountWho},
    };
    return keys;
}

const ScalarKey* FindScalarKey(const std::string& name) {
    for (const ScalarKey& key : ScalarKeys())
        if (name == key.name) return &key;
    return nullptr;
}

// `out` is written only on success, so a caller may pass the place of the old value and keep it
// when the check fails.
bool NormaliseValue(const ScalarKey& key, const Json::Value& value, Json::Value* out,
                    std::string* problem) {
    switch (key.kind) {
        case ValueKind::kBoolean:
            if (value.isBool()) {
                *out = value;
                return true;
            }
            *problem = "\"" + std::string(key.name) + "\" takes true or false";
            return false;
        case ValueKind::kTruthText:
            // Only lower-case "true" and "false" pass as text. A JSON boolean is turned into the
            // same text, so both forms compare equal later.
            if (value.isBool() || (value.isString() && (value.asString() == "true" || value.asString() == "false"))) {
                *out = value.isBool() ? Json::Value(value.asBool() ? "true" : "false") : value;
                return true;
            }
            *problem = "\"" + std::string(key.name) + "\" takes true or false";
            return false;
        case ValueKind::kWord:
            if (value.isString())
                for (const std::string& word : key.words)
                    if (value.asString() == word) {
                        *out = value;
                        return true;
                    }
            *problem = "\"" + std::string(key.name) + "\" takes one of: " + WordList(key.words);
            return false;
        case ValueKind::kLimit:
            // Booleans are ruled out first. The range covers both the signed and the unsigned
            // 32-bit reading of a limit.
            if (!value.isBool() && value.isIntegral() && value.isInt64() && value.asInt64() >= INT32_MIN &&
                value.asInt64() <= static_cast<Json::Int64>(UINT32_MAX)) {
                const Json::Int64 number = value.asInt64();
                *out = Json::Value(static_cast<Json::UInt>(number < 0 ? number + (Json::Int64(1) << 32) : number));
                return true;
            }
            *problem = "\"" + std::string(key.name) + "\" takes a whole number from -2147483648 to 4294967295";
            return false;
        case ValueKind::kText:
            if (value.isString()) {
                *out = value;
                return true;
            }
            *problem = "\"" + std::string(key.name) + "\" takes text";
            return false;
    }
    // Each case above returns, so only a kind without a case gets here; a new ValueKind needs its
    // own case.
    return false;
}

// The index is not checked and must be from 0 to kListCount - 1, so test a result of FindListKey
// for -1 before passing it on.
const ListKey& ListKeyAt(int index) { return kListKeys[index]; }

int FindListKey(const std::string& name) {
    for (int index = 0; index < kListCount; ++index)
        if (name == kListKeys[index].recordKey || name == kListKeys[index].alias) return index;
    return -1;
}

// Reads leniently: list items and limits of an unexpected form are left out instead of failing the
// whole record.
SettingsState StateFromRecord(const Json::Value& record) {
    SettingsState state;
    for (const ScalarKey& key : ScalarKeys()) {
        if (!record.isMember(key.name)) continue;
        Json::Value value;
        std::string ignored;
        // A value that does not fit its key is kept as the record has it, so an edit to some other
        // key sends it back unchanged.
        state.scalars[key.name] = NormaliseValue(key, record[key.name], &value, &ignored) ? value : record[key.name];
    }
    for (int index = 0; index < kListCount; ++index) {
        const ListKey& list = kListKeys[index];
        // Disabled items are left out of the set, and an item without "enabled" counts as enabled.
        // Taking the disabled ones in would make ChangeOf see them as already granted.
        for (const Json::Value& item : record[list.recordKey]["items"])
            if (item[list.idMember].isUInt() && item.get("enabled", true) != Json::Value(false))
                state.lists[index].insert(item[list.idMember].asUInt());
    }
    for (const Json::Value& element : record[kLinkLimitKey])
        if (element["uid"].isUInt() && element["limit"].isInt())
            state.limits[element["uid"].asUInt()] = element["limit"].asInt();
    return state;
}

// Equal states still give one request, with all scalars and limits and with empty id lists;
// whether anything differs has to be found out beforehand, for example with ChangeLines.
std::vector<Json::Value> PlanSets(const SettingsState& current, const SettingsState& desired) {
    const Json::Value base = BaseParams(desired);
    Json::Value withLists = base;
    bool listsNeedPerUser = false;
    for (int index = 0; index < kListCount; ++index) {
        const ListKey& list = kListKeys[index];
        const ListChange change = ChangeOf(current.lists[index], desired.lists[index]);
        withLists[list.enableParam] = IdList(change.enabled);
        withLists[list.disableParam] = IdList(change.disabled);
        // Only a changed list forces the mode; an unchanged one leaves the desired mode alone.
        if (change.Any() && base[list.modeKey].asString() != "per_user") {
            withLists[list.modeKey] = "per_user";
            listsNeedPerUser = true;
        }
    }
    // The order matters. Adding 1030 to "sharing_privilege" while "sharing_allow" is to be
    // "everyone" first sends "per_user" with the id, then the base request, which sets "everyone"
    // again and names no lists. Sent the other way round, the mode would end as "per_user".
    if (listsNeedPerUser) return {withLists, base};
    return {withLists};
}

}  // namespace qirosettings
