/*
 * Builds the JSON schemas of the settings record, the PATCH body and the change history from what
 * the loaded modules describe, so that bounds and keys are not written twice. AddSettingsSchemas
 * takes the answer of the described "get" as the record's schema; PatchSchema loosens a copy of
 * each property into the forms a client may send, and EntrySchema places the record and the
 * parameters of "set" in a history entry. The helpers work on copies, so the modules' descriptions
 * stay unchanged.
 */
#include "host/http/settings_schemas.h"

#include "host/history/recorded_set.h"
#include "host/settings/record_schema.h"

#include <string>

namespace qiro::host {

namespace {

// The settings API's "get" as the first module that describes it describes it.
const MethodDescription* DescribedGet(const std::vector<std::unique_ptr<LoadedModule>>& modules) {
    // The order of the modules decides: a later module that describes the same "get" is not looked
    // at.
    for (const auto& module : modules)
        if (const ApiDescription* description = module->Describes())
            if (const MethodDescription* found = description->Find(kSettingsApiName, kSettingsApiVersion, "get"))
                return found;
    return nullptr;
}

// The envelope around a successful answer's data. "const" true keeps {"success": false, ...} from
// fitting, which sets this form apart from a failure where the two are offered side by side.
Json::Value Success(const Json::Value& data) {
    Json::Value envelope(Json::objectValue);
    envelope["type"] = "object";
    envelope["required"].append("success");
    envelope["required"].append("data");
    envelope["properties"]["success"]["const"] = true;
    envelope["properties"]["data"] = data;
    return envelope;
}

// A value passes when it fits one or more of the choices, so the choices may overlap.
Json::Value AnyOf(std::initializer_list<Json::Value> choices) {
    Json::Value schema(Json::objectValue);
    for (const Json::Value& choice : choices) schema["anyOf"].append(choice);
    return schema;
}

Json::Value NamesOrIds() {
    Json::Value array(Json::objectValue);
    array["type"] = "array";
    // A list of types lets one array mix both: ["alice", 1026] fits, [1.5] does not.
    array["items"]["type"].append("string");
    array["items"]["type"].append("integer");
    return array;
}

// A privilege list as PATCH takes it: as "get" answers it (an item by name too, one not
// enabled left out), as add/remove edits, or as an array that replaces it.
Json::Value ListPatch(const Json::Value& answered, const std::string& idMember) {
    // A copy, because `answered` belongs to the record's schema; `item` below points into this
    // copy and must be edited before AnyOf copies it.
    Json::Value read = answered;
    Json::Value& item = read["properties"]["items"]["items"];
    // What "get" always answers need not all be sent: with the list kept, an item such as {"name":
    // "alice"} could be refused for its missing members.
    item.removeMember("required");
    // Emptied first, so that no limit the answered form puts on "enabled" remains and both true
    // and false fit.
    item["properties"]["enabled"] = Json::Value(Json::objectValue);
    item["properties"]["enabled"]["type"] = "boolean";
    item["properties"]["name"]["type"] = "string";
    item["description"] = "By \"" + idMember + "\" or \"name\"; an item not enabled is left out.";
    Json::Value edits(Json::objectValue);
    edits["type"] = "object";
    // A misspelt member, as in {"ad": [1]}, does not fit. Neither "add" nor "remove" is required,
    // so either may come alone.
    edits["additionalProperties"] = false;
    edits["properties"]["add"] = NamesOrIds();
    edits["properties"]["remove"] = NamesOrIds();
    return AnyOf({read, edits, NamesOrIds()});
}

// The limits as "get" answers them (an element by "name" too), or {USER: LIMIT or null}.
Json::Value LimitsPatch(const Json::Value& answered) {
    Json::Value read = answered;
    // Only "limit" stays required, since the user may be given by another member than the one
    // "get" answers.
    read["items"].removeMember("required");
    read["items"]["required"].append("limit");
    Json::Value byUser(Json::objectValue);
    byUser["type"] = "object";
    byUser["description"] = "USER (name or uid): a limit, or null to drop the user's own limit.";
    // The users are the keys, so their values are described by "additionalProperties". The copy
    // keeps the bounds of "limit"; "minimum" and "maximum" apply to numbers only and so do not
    // rule out null.
    byUser["additionalProperties"] = answered["items"]["properties"]["limit"];
    // The type is replaced by an empty array before the appends, because jsoncpp cannot append to
    // a string: "integer" becomes ["integer", "null"].
    byUser["additionalProperties"]["type"] = Json::Value(Json::arrayValue);
    byUser["additionalProperties"]["type"].append("integer");
    byUser["additionalProperties"]["type"].append("null");
    return AnyOf({read, byUser});
}

// One property per key of the record, plus the alias of each list key. Nothing is required, and
// unknown keys are not ruled out by the schema itself; that is left to the description and the
// server's refusal.
Json::Value PatchSchema(const Json::Value& record) {
    Json::Value patch(Json::objectValue);
    patch["type"] = "object";
    patch["description"] =
        "Keys of the record in the form \"get\" answers them, or as edits; keys not named keep their values. "
        "A key that no \"set\" changes is taken when sent as read. Every unknown key and wrong value is "
        "refused at once (9009).";
    // Set even when the record names no keys, so that "properties" is then {} rather than absent.
    patch["properties"] = Json::Value(Json::objectValue);
    for (const std::string& name : record["properties"].getMemberNames()) {
        const Json::Value& answered = record["properties"][name];
        // An index into the list keys, negative when `name` is not one; 0 is a valid index.
        const int list = qiro::host::settings::FindListKey(name);
        if (list >= 0) {
            const qiro::host::settings::ListKey& key = qiro::host::settings::ListKeyAt(list);
            patch["properties"][name] = ListPatch(answered, key.idMember);
            patch["properties"][key.alias] = ListPatch(answered, key.idMember);
        } else if (name == qiro::host::settings::kLinkLimitKey) {
            patch["properties"][name] = LimitsPatch(answered);
        } else if (const qiro::host::settings::ScalarKey* key = qiro::host::settings::FindScalarKey(name);
                   key && key->kind == qiro::host::settings::ValueKind::kTruthText) {
            // "get" answers such a key in its own form, and a patch may send a plain true or false
            // as well.
            Json::Value boolean(Json::objectValue);
            boolean["type"] = "boolean";
            patch["properties"][name] = AnyOf({answered, boolean});
        } else {
            patch["properties"][name] = answered;
        }
    }
    return patch;
}

Json::Value ParamsSchema(const MethodDescription& set) {
    Json::Value params(Json::objectValue);
    params["type"] = "object";
    params["description"] = "The parameters of the \"set\" that made the change.";
    params["properties"] = ParameterProperties(set);
    return params;
}

Json::Value Type(const char* type) {
    Json::Value schema(Json::objectValue);
    schema["type"] = type;
    return schema;
}

// An entry as the list shows it; `whole` adds what the entry of its own id shows.
Json::Value EntrySchema(const Json::Value& record, const MethodDescription& set, bool whole) {
    Json::Value entry(Json::objectValue);
    entry["type"] = "object";
    // A reference into `entry`; adding "required" to `entry` later does not move it, as members
    // live in a map.
    Json::Value& properties = entry["properties"];
    properties["id"] = Type("integer");
    properties["id"]["minimum"] = 1;
    for (const char* text : {"time", "user", "address", "channel"}) properties[text] = Type("string");
    properties["channel"]["description"] = "How the change came: \"api\", \"page\" or \"command line\".";
    properties["code"] = Type("integer");
    properties["code"]["description"] = "The change's code: 0, the module's or the host's.";
    // "before" and "after" carry no type, because the value may be that of any key.
    Json::Value change(Json::objectValue);
    change["type"] = "object";
    change["required"].append("before");
    change["required"].append("after");
    change["properties"]["before"]["description"] = "The key's value before; null when it had none.";
    change["properties"]["after"]["description"] = "The key's value after; null when it has none.";
    properties["changes"] = Type("object");
    properties["changes"]["description"] = "KEY: {\"before\", \"after\"} for each key that changed.";
    properties["changes"]["additionalProperties"] = change;
    // This and "restored" are left out of "required" below: an entry that is not a restore still
    // fits without them.
    properties["restore_of"] = Type("integer");
    properties["restore_of"]["description"] = "A restore: the id of the entry it brought back.";
    properties["restored"]["enum"].append(kRestoredBefore);
    properties["restored"]["enum"].append(kRestoredAfter);
    properties["restored"]["description"] =
        "A restore: whether it brought back the record before that entry (undoing it) or after it.";
    for (const char* name : {"id", "time", "user", "address", "channel", "code", "changes"}) entry["required"].append(name);
    if (!whole) return entry;
    properties["params"] = ParamsSchema(set);
    // "before" and "after" must be present in a whole entry, but either may be null instead of a
    // record.
    Json::Value none(Json::objectValue);
    none["type"] = "null";
    properties["before"] = AnyOf({record, none});
    properties["after"] = AnyOf({record, none});
    for (const char* name : {"params", "before", "after"}) entry["required"].append(name);
    return entry;
}

Json::Value PageSchema(const Json::Value& entry) {
    Json::Value data(Json::objectValue);
    data["type"] = "object";
    data["required"].append("entries");
    data["required"].append("next");
    data["properties"]["entries"]["type"] = "array";
    data["properties"]["entries"]["items"] = entry;
    // Required yet nullable, so a client reads the end of the list from null and not from a
    // missing member.
    data["properties"]["next"]["type"].append("integer");
    data["properties"]["next"]["type"].append("null");
    data["properties"]["next"]["description"] = "The id to ask before for the next page; null on the last.";
    return Success(data);
}

}  // namespace

void AddSettingsSchemas(const std::vector<std::unique_ptr<LoadedModule>>& modules, Json::Value* schemas) {
    const MethodDescription* get = DescribedGet(modules);
    // Adds all four schemas or none. The order matters too: Schema() is read only once
    // EnsureRecordSchema has succeeded.
    if (!get || !get->answer.isObject() || !qiro::host::settings::EnsureRecordSchema(modules).Ok()) return;
    // The "set" that the record schema was made from: the first module's that describes it.
    const MethodDescription* set = &qiro::host::settings::Schema().SetMethod();
    const Json::Value& record = get->answer;
    // A change that reached the module answers 200 with the record, or with the module's error.
    Json::Value failure(Json::objectValue);
    // Only a reference: the schema it names is not added here, so `schemas` must get it elsewhere
    // for the link to resolve.
    failure["$ref"] = "#/components/schemas/ModuleFailure";
    (*schemas)["SettingsRecord"] = AnyOf({Success(record), failure});
    (*schemas)["SettingsRecord"]["description"] =
        "The settings record after the change, as \"get\" answers it; the ETag header is its tag. When a \"set\" of "
        "the change failed in the module: the module's error, with the host's report {\"stored\", \"not_stored\"} of "
        "the keys beside it.";
    (*schemas)["SettingsPatch"] = PatchSchema(record);
    (*schemas)["HistoryPage"] = PageSchema(EntrySchema(record, *set, false));
    (*schemas)["HistoryEntry"] = Success(EntrySchema(record, *set, true));
}

}  // namespace qiro::host
