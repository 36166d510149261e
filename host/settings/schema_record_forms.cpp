/*
 * Turns settings records into a form that can be compared, works out what a run of "set"
 * parameters makes of it, and plans the "set"s that lead from one such form to another.
 * SettingsState is the middle step: a record or compared form is read into it, edited or planned
 * there, and written back as JSON. The keys, lists and parameter names come from the schema in use
 * for the process, which the constructor makes sure of, and the position of a list in that schema
 * is also its position in SettingsState::lists.
 */
#include "host/settings/schema_record_forms.h"

#include "host/settings/settings_state.h"

#include <cstdlib>
#include <sstream>

namespace qiro::host::settings {

namespace {

// A limit of 5 for uid 1026 becomes the member "1026": 5, as JSON member names are text.
// `state.lists` must already hold ListCount() sets, because the index is not checked here.
Json::Value ComparedOfState(const SettingsState& state) {
    Json::Value compared = state.scalars;
    for (int index = 0; index < ListCount(); ++index) {
        // A list without ids still gets its empty array, so an emptied list differs from one that
        // holds ids by its value and not by a missing key.
        Json::Value ids(Json::arrayValue);
        for (unsigned int id : state.lists[static_cast<size_t>(index)]) ids.append(id);
        compared[ListKeyAt(index).recordKey] = ids;
    }
    Json::Value limits(Json::objectValue);
    for (const auto& limit : state.limits) limits[std::to_string(limit.first)] = limit.second;
    compared[kLinkLimitKey] = limits;
    return compared;
}

// The way back from ComparedOfState. A list key that is absent reads as null and leaves its set
// empty, and the sets are sized first so that a later index by list position is valid.
SettingsState StateOfCompared(const Json::Value& compared) {
    SettingsState state;
    state.lists.resize(static_cast<size_t>(ListCount()));
    for (const std::string& name : compared.getMemberNames())
        if (name != kLinkLimitKey && FindListKey(name) < 0) state.scalars[name] = compared[name];
    for (int index = 0; index < ListCount(); ++index)
        for (const Json::Value& id : compared[ListKeyAt(index).recordKey])
            if (id.isUInt()) state.lists[static_cast<size_t>(index)].insert(id.asUInt());
    const Json::Value& limits = compared[kLinkLimitKey];
    if (limits.isObject())
        for (const std::string& uid : limits.getMemberNames())
            if (limits[uid].isInt()) state.limits[static_cast<unsigned int>(std::strtoul(uid.c_str(), nullptr, 10))] = limits[uid].asInt();
    return state;
}

// The ids of a request list, "1,2,3" as "set" takes them; those that are not ids are skipped.
std::vector<unsigned int> IdsOf(const Json::Value& list) {
    std::vector<unsigned int> ids;
    if (!list.isString()) return ids;
    std::stringstream text(list.asString());
    std::string item;
    // "1026,,x7,1030" gives 1026 and 1030. Ten characters are enough for the largest 32-bit id,
    // 4294967295.
    while (std::getline(text, item, ','))
        if (!item.empty() && item.size() <= 10 && item.find_first_not_of("0123456789") == std::string::npos)
            ids.push_back(static_cast<unsigned int>(std::strtoul(item.c_str(), nullptr, 10)));
    return ids;
}

// Adding an id that is present or removing one that is absent changes nothing, and a name that is
// no list's request parameter leaves the state as it was.
void ApplyListParam(const std::string& name, const Json::Value& value, SettingsState* state) {
    for (int index = 0; index < ListCount(); ++index) {
        const ListKey& list = ListKeyAt(index);
        std::set<unsigned int>& ids = state->lists[static_cast<size_t>(index)];
        if (name == list.enableParam)
            for (unsigned int id : IdsOf(value)) ids.insert(id);
        if (name == list.disableParam)
            for (unsigned int id : IdsOf(value)) ids.erase(id);
    }
}

void ApplyLimits(const Json::Value& value, SettingsState* state) {
    if (!value.isArray()) return;
    // The limits are replaced whole: a user missing from the array loses the limit, and an empty
    // array clears them. A value that is no array has returned above and changes nothing.
    state->limits.clear();
    for (const Json::Value& element : value)
        if (element.isObject() && element["uid"].isUInt() && element["limit"].isInt())
            state->limits[element["uid"].asUInt()] = element["limit"].asInt();
}

void ApplySet(const Json::Value& params, SettingsState* state) {
    for (const std::string& name : params.getMemberNames()) {
        const Json::Value& value = params[name];
        if (name == kLinkLimitKey) {
            ApplyLimits(value, state);
        } else if (const ScalarKey* key = FindScalarKey(name)) {
            // Brought to the record's own form, so that a boolean sent as JSON true equals a
            // record that keeps the text "true". A value that cannot be normalised is kept as it
            // was sent.
            const qiro::host::Result<Json::Value> normal = NormaliseValue(*key, value);
            state->scalars[name] = normal.Ok() ? normal.Value() : value;
        } else {
            ApplyListParam(name, value, state);
        }
    }
}

}  // namespace

SchemaRecordForms::SchemaRecordForms(const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& modules) {
    // Without a description the keys are compared as they stand, which still tells a whole
    // change from a part of one.
    (void)EnsureRecordSchema(modules);
}

Json::Value SchemaRecordForms::Compared(const Json::Value& record) const {
    if (!record.isObject()) return Json::Value();
    // Passing through the state's id sets removes order and duplicates, so two records that list
    // the same ids differently compare equal.
    return ComparedOfState(StateFromRecord(record));
}

Json::Value SchemaRecordForms::AfterSets(const Json::Value& compared, const std::vector<Json::Value>& sets) const {
    if (!compared.isObject()) return Json::Value();
    SettingsState state = StateOfCompared(compared);
    // Order matters, since each "set" works on the state the one before it left: ids 1026, then
    // enabling 1030, then disabling 1026, ends with 1030 alone.
    for (const Json::Value& params : sets)
        if (params.isObject()) ApplySet(params, &state);
    return ComparedOfState(state);
}

std::vector<Json::Value> SchemaRecordForms::SetsBetween(const Json::Value& from, const Json::Value& to) const {
    return PlanSets(StateOfCompared(from), StateOfCompared(to));
}

// For a list, only its enable and disable parameters count; the record key under which "get"
// answers the list does not match here.
bool SchemaRecordForms::TakesParameter(const std::string& name, const Json::Value& record) const {
    if (name == kLinkLimitKey || FindScalarKey(name)) return true;
    for (int index = 0; index < ListCount(); ++index)
        if (name == ListKeyAt(index).enableParam || name == ListKeyAt(index).disableParam) return true;
    // Without a description, the keys the record holds.
    return Schema().Scalars().empty() && record.isMember(name);
}

}  // namespace qiro::host::settings
