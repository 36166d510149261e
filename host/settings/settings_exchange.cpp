/*
 * Adds account names to a record on its way out, and on its way in lays a record over the current
 * settings to make an import plan. The plan starts as a copy of the current state; keys and names
 * are checked first, then scalars, lists and limits each overwrite their own part of it. Items are
 * matched by name before id, because one user can have different ids on two appliances. The first
 * step that fails ends the planning, and the partly filled plan is dropped.
 */
#include "host/settings/settings_exchange.h"

namespace qiro::host::settings {

namespace {

// The envelope is known by its shape, a boolean "success" beside an object "data". Anything else
// comes back as it is, so the caller still has to test for an object. The result refers into
// `document`, which must outlive it.
const Json::Value& RecordOf(const Json::Value& document) {
    if (document.isObject() && document["success"].isBool() && document["data"].isObject())
        return document["data"];
    return document;
}

bool IsKnownKey(const std::string& name) {
    return Schema().Answers(name) || FindScalarKey(name) || FindListKey(name) >= 0;
}

// The id here of an item of the file: by its name where it has one, else its id as it stands.
bool MapId(const Json::Value& item, const std::string& idMember, AccountKind kind, const Accounts& accounts,
           const std::string& where, unsigned int* id, ImportPlan* plan) {
    // A name decides alone: when it is unknown the item is skipped even if it also carries an id,
    // since that id may belong to another account here. {"name": "anna", "uid": 7} does not fall
    // back to 7.
    if (item["name"].isString()) {
        if (accounts.FindName(kind, item["name"].asString(), id)) return true;
        plan->notes.push_back(std::string("skipped ") + KindWord(kind) + " \"" + item["name"].asString() +
                              "\" in " + where + ": no such " + KindWord(kind) + " here");
        return false;
    }
    // Without a name the id is taken as it stands, with no look-up among the accounts.
    if (item[idMember].isUInt()) {
        *id = item[idMember].asUInt();
        return true;
    }
    plan->notes.push_back("skipped an item of " + where + " without a name or an id");
    return false;
}

// Without the whole database a name that is not found may still be an account here: rather
// than drop it from a list, the import is refused.
qiro::host::Status NamesFoundWhereDatabaseIsPartial(const Json::Value& record, const Accounts& accounts) {
    // With the whole database nothing is refused here; MapId then skips an unknown name with a
    // note.
    if (!accounts.Partial()) return qiro::host::Success();
    auto check = [&](const Json::Value& items, AccountKind kind, const std::string& where) {
        for (const Json::Value& item : items) {
            unsigned int id = 0;
            if (!item["name"].isString() || accounts.FindName(kind, item["name"].asString(), &id)) continue;
            return qiro::host::Failure(std::string("the ") + KindWord(kind) + " \"" + item["name"].asString() + "\" of " +
                                     where + " cannot be looked up: the host gives no list of users and groups");
        }
        return qiro::host::Success();
    };
    for (int index = 0; index < ListCount(); ++index) {
        const ListKey& list = ListKeyAt(index);
        // A list that is absent or has the wrong shape is left to ImportLists, which keeps the
        // current one or fails.
        if (!record[list.recordKey].isObject()) continue;
        const qiro::host::Status found = check(record[list.recordKey]["items"], list.kind, list.recordKey);
        if (!found.Ok()) return found;
    }
    if (!record[kLinkLimitKey].isArray()) return qiro::host::Success();
    return check(record[kLinkLimitKey], AccountKind::kUser, kLinkLimitKey);
}

qiro::host::Status ImportScalars(const Json::Value& record, ImportPlan* plan) {
    for (const ScalarKey& key : Schema().Scalars()) {
        // The plan still holds the current state's scalars at this point, so this tells whether
        // the appliance has the key at all.
        const bool here = plan->desired.scalars.isMember(key.name);
        if (!record.isMember(key.name)) {
            if (here) plan->notes.push_back(std::string(key.name) + " is not in the file: kept as it is");
            continue;
        }
        if (!here) {
            plan->notes.push_back(std::string("skipped ") + key.name + ": not a setting of this appliance");
            continue;
        }
        const qiro::host::Result<Json::Value> normal = NormaliseValue(key, record[key.name]);
        if (!normal.Ok()) return normal.GetStatus();
        plan->desired.scalars[key.name] = normal.Value();
        plan->named.insert(key.name);
    }
    return qiro::host::Success();
}

qiro::host::Status ImportLists(const Json::Value& record, const Accounts& accounts, ImportPlan* plan) {
    for (int index = 0; index < ListCount(); ++index) {
        const ListKey& list = ListKeyAt(index);
        if (!record.isMember(list.recordKey)) {
            plan->notes.push_back(std::string(list.recordKey) + " is not in the file: kept as it is");
            continue;
        }
        const Json::Value& items = record[list.recordKey]["items"];
        if (!record[list.recordKey].isObject() || !items.isArray())
            return qiro::host::Failure(std::string(list.recordKey) + " is not a list of the form {\"items\": [...]}");
        // Filled from empty, so the file's list replaces the one here: {2, 5} here and items 5 and
        // 9 in the file give {5, 9}. An empty "items" array empties the list, and an id given
        // twice counts once.
        std::set<unsigned int> members;
        for (const Json::Value& item : items) {
            unsigned int id = 0;
            // A missing "enabled" counts as true. The test stands before MapId, so a disabled item
            // with an unknown name leaves no note.
            if (item.isObject() && item.get("enabled", true) != Json::Value(false) &&
                MapId(item, list.idMember, list.kind, accounts, list.recordKey, &id, plan))
                members.insert(id);
        }
        plan->desired.lists[index] = members;
        plan->named.insert(list.recordKey);
    }
    return qiro::host::Success();
}

qiro::host::Status ImportLimits(const Json::Value& record, const Accounts& accounts, ImportPlan* plan) {
    if (!record.isMember(kLinkLimitKey)) {
        plan->notes.push_back(std::string(kLinkLimitKey) + " is not in the file: kept as it is");
        return qiro::host::Success();
    }
    if (!record[kLinkLimitKey].isArray())
        return qiro::host::Failure(std::string(kLinkLimitKey) + " is not a list");
    // Also a full replacement: a user the file does not list loses the limit held here. When two
    // elements map to one uid, the later limit wins.
    std::map<unsigned int, int> limits;
    for (const Json::Value& element : record[kLinkLimitKey]) {
        // Checked before MapId, so a malformed limit fails the import even for a user who would
        // have been skipped.
        if (!element.isObject() || !element["limit"].isInt())
            return qiro::host::Failure(std::string(kLinkLimitKey) + " holds an element without a whole-number \"limit\"");
        unsigned int uid = 0;
        if (MapId(element, "uid", AccountKind::kUser, accounts, kLinkLimitKey, &uid, plan))
            limits[uid] = element["limit"].asInt();
    }
    plan->desired.limits = limits;
    plan->named.insert(kLinkLimitKey);
    return qiro::host::Success();
}

}  // namespace

Json::Value ExportDocument(const Json::Value& record, const Accounts& accounts) {
    Json::Value document = record;
    for (int index = 0; index < ListCount(); ++index) {
        const ListKey& list = ListKeyAt(index);
        if (!document[list.recordKey].isObject() || !document[list.recordKey]["items"].isArray()) continue;
        // `item` refers into the copy, so the names are written to `document` and `record` stays
        // unchanged.
        for (Json::Value& item : document[list.recordKey]["items"]) {
            if (!item[list.idMember].isUInt()) continue;
            const std::string name = accounts.NameOf(list.kind, item[list.idMember].asUInt());
            // An id without a known name stays bare, and MapId later takes it as it stands.
            if (!name.empty()) item["name"] = name;
        }
    }
    return document;
}

qiro::host::Result<ImportPlan> PlanImport(const Json::Value& document, const SettingsState& current,
                                        const Accounts& accounts, bool ignoreUnknown) {
    const Json::Value& record = RecordOf(document);
    if (!record.isObject()) return qiro::host::Failure("the file does not hold a settings record (a JSON object)");
    ImportPlan plan;
    plan.desired = current;
    // Gathers every unknown key before failing, so one refusal names all the misspelt keys of the
    // file.
    std::string unknown;
    for (const std::string& name : record.getMemberNames()) {
        if (IsKnownKey(name)) continue;
        if (ignoreUnknown) {
            plan.notes.push_back("ignored \"" + name + "\": not a setting");
            continue;
        }
        const std::string closest = ClosestKey(name);
        unknown += (unknown.empty() ? "" : "; ") + std::string("unknown setting \"") + name + "\"" +
                   (closest.empty() ? "" : " (did you mean \"" + closest + "\"?)");
    }
    // Refused as `set` refuses a misspelt key: an import that skipped it would look done.
    if (!unknown.empty()) return qiro::host::Failure(unknown + " (--ignore-unknown skips such keys)");
    // The name check must come before ImportLists, which would drop a name it cannot find and go
    // on. Each later step runs only after a success, so `planned` keeps the first failure.
    qiro::host::Status planned = NamesFoundWhereDatabaseIsPartial(record, accounts);
    if (planned.Ok()) planned = ImportScalars(record, &plan);
    if (planned.Ok()) planned = ImportLists(record, accounts, &plan);
    if (planned.Ok()) planned = ImportLimits(record, accounts, &plan);
    if (!planned.Ok()) return planned;
    return plan;
}

}  // namespace qiro::host::settings
