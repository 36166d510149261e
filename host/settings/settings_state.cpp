/*
 * Reads a settings record into a SettingsState and works out the "set" requests that lead from one
 * state to another. StateFromRecord splits the record into scalars, sets of ids and limits;
 * PlanSets then compares two such states. Scalars are sent whole, lists as the ids to enable and
 * disable, and limits as a full list when they differ.
 */
#include "host/settings/settings_state.h"

namespace qiro::host::settings {

namespace {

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

ListChange ChangeOf(const std::set<unsigned int>& current, const std::set<unsigned int>& desired) {
    ListChange change;
    for (unsigned int id : desired)
        if (current.count(id) == 0) change.enabled.insert(id);
    for (unsigned int id : current)
        if (desired.count(id) == 0) change.disabled.insert(id);
    return change;
}

Json::Value BaseParams(const SettingsState& current, const SettingsState& desired) {
    Json::Value params = desired.scalars;
    // Equal limits leave the key out. Otherwise the whole desired map is sent, not the difference,
    // so dropping the last limit sends an empty array.
    if (current.limits == desired.limits) return params;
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

SettingsState StateFromRecord(const Json::Value& record) {
    SettingsState state;
    // Sized before filling, so a list the record lacks still has its empty set and the index stays
    // that of ListKeyAt; PlanSets indexes both states by it.
    state.lists.resize(static_cast<size_t>(ListCount()));
    for (const std::string& name : record.getMemberNames()) {
        if (name == kLinkLimitKey || FindListKey(name) >= 0) continue;
        // Keys the description does not give go back as they came.
        Json::Value value = record[name];
        const ScalarKey* key = FindScalarKey(name);
        if (key) {
            // A value the key does not take is kept as it stands.
            const qiro::host::Result<Json::Value> normal = NormaliseValue(*key, value);
            if (normal.Ok()) value = normal.Value();
        }
        state.scalars[name] = value;
    }
    // An item without "enabled" counts as enabled, and only a literal false leaves it out; an id
    // that is not an unsigned integer is skipped. A missing list reads as null and loops zero
    // times.
    for (int index = 0; index < ListCount(); ++index) {
        const ListKey& list = ListKeyAt(index);
        for (const Json::Value& item : record[list.recordKey]["items"])
            if (item[list.idMember].isUInt() && item.get("enabled", true) != Json::Value(false))
                state.lists[static_cast<size_t>(index)].insert(item[list.idMember].asUInt());
    }
    // When a uid comes twice, the later limit wins.
    for (const Json::Value& element : record[kLinkLimitKey])
        if (element["uid"].isUInt() && element["limit"].isInt())
            state.limits[element["uid"].asUInt()] = element["limit"].asInt();
    return state;
}

std::vector<Json::Value> PlanSets(const SettingsState& current, const SettingsState& desired) {
    const Json::Value base = BaseParams(current, desired);
    Json::Value withLists = base;
    bool listsNeedPerUser = false;
    for (size_t index = 0; index < desired.lists.size(); ++index) {
        const ListKey& list = ListKeyAt(static_cast<int>(index));
        const ListChange change = ChangeOf(current.lists[index], desired.lists[index]);
        withLists[list.enableParam] = IdList(change.enabled);
        withLists[list.disableParam] = IdList(change.disabled);
        if (change.Any() && base[list.modeKey].asString() != "per_user") {
            withLists[list.modeKey] = "per_user";
            listsNeedPerUser = true;
        }
    }
    // The order matters: with mode "everyone" desired and 1030 added, the first request carries
    // "per_user" and 1030, the second puts "everyone" back and names no list.
    if (listsNeedPerUser) return {withLists, base};
    return {withLists};
}

}  // namespace qiro::host::settings
