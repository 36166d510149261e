/*
 * Turns the JSON description of a module's APIs into the structures that methods are looked up in
 * and parameters are checked by. ReadApiDescription loads the text, and ParseApiDescription,
 * ParseApi, ParseMethod and ParseParameter each read one level, passing down a `where` text that
 * says in a failure's message where the fault lies. The first fault ends the reading, so a caller
 * gets a whole description or none. In a method, references are inlined before its parameters and
 * answer are read, so the later steps meet plain schemas.
 */
#include "host/api_description.h"

#include "common/json_text.h"
#include "host/parameter_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

namespace qiro::host {

namespace {

const std::vector<std::string>& JsonTypeNames() {
    static const std::vector<std::string> names = {"null",   "boolean", "integer", "number",
                                                   "string", "array",   "object"};
    return names;
}

bool IsJsonTypeName(const std::string& name) {
    const auto& names = JsonTypeNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A key the reader does not know is refused: a misspelt "parameters" would otherwise turn
// the check off without a word.
Status OnlyKnownKeys(const Json::Value& object, std::initializer_list<const char*> known,
                     const std::string& where) {
    // Looks at the object's own members only; each nested level makes its own call. Callers test
    // isObject first, because getMemberNames does not accept a text, number or array.
    for (const std::string& key : object.getMemberNames()) {
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; }))
            return Failure(where + ": unknown member \"" + key + "\"");
    }
    return Success();
}

// The text under `key`; empty when there is none.
Result<std::string> OptionalText(const Json::Value& object, const char* key, const std::string& where) {
    // A missing member and an empty text give the same result, so a caller that must tell them
    // apart asks isMember itself, as ParseParameter does for "x-configuration-key".
    if (!object.isMember(key)) return std::string();
    if (!object[key].isString()) return Failure(where + ": \"" + key + "\" is not a string");
    return object[key].asString();
}

Result<std::vector<std::string>> ParseTypes(const Json::Value& type, const std::string& where) {
    std::vector<std::string> types;
    if (type.isString()) {
        types.push_back(type.asString());
    } else if (type.isArray()) {
        for (const Json::Value& name : type) {
            if (!name.isString()) {
                // Dropping the names gathered so far sends the list to the failure below:
                // ["string", 5] is refused, not read as "string". An empty list and a "type" of
                // another kind end there too.
                types.clear();
                break;
            }
            types.push_back(name.asString());
        }
    }
    if (types.empty()) return Failure(where + ": \"type\" must be a type name or a list of them");
    for (const std::string& name : types) {
        if (!IsJsonTypeName(name)) return Failure(where + ": \"" + name + "\" is not a JSON type");
    }
    return types;
}

// The bound under `key`; null when unbounded.
Result<Json::Value> ParseBound(const Json::Value& schema, const char* key, const std::string& where) {
    // Null stands for "no bound" only when the member is missing: a written null is not numeric
    // and is refused. Booleans are excluded explicitly, whatever isNumeric says of them.
    if (!schema.isMember(key)) return Json::Value();
    const Json::Value& bound = schema[key];
    if (!bound.isNumeric() || bound.isBool()) return Failure(where + ": \"" + key + "\" is not a number");
    return bound;
}

// A schema of the API's "$defs" in the place of each {"$ref": "#/$defs/NAME"} (its other
// members kept beside it): a bound used in several places is said once.
Status InlineDefinitions(Json::Value* schema, const Json::Value& defs, const std::string& where, int depth = 0) {
    // Depth grows with each nested member and with each reference followed. This limit is what
    // ends a definition that names itself, such as "a": {"$ref": "#/$defs/a"}, which fails at
    // depth 33.
    if (depth > 32) return Failure(where + ": \"$ref\" nested too deep");
    if (schema->isObject() && schema->isMember("$ref")) {
        const std::string ref = (*schema)["$ref"].isString() ? (*schema)["$ref"].asString() : "";
        const std::string prefix = "#/$defs/";
        // "#/$defs/uid" gives "uid". A reference of another form, one that is not a text, or the
        // bare prefix gives an empty name, which is refused below.
        const std::string name = ref.compare(0, prefix.size(), prefix) == 0 ? ref.substr(prefix.size()) : "";
        if (name.empty() || !defs.isMember(name) || !defs[name].isObject())
            return Failure(where + ": \"$ref\" names no schema of \"$defs\"");
        // Works on a copy, since other references may need the same definition unchanged.
        Json::Value inlined = defs[name];
        schema->removeMember("$ref");
        // Members written beside the reference win over the definition's: {"$ref": "#/$defs/uid",
        // "minimum": 1} over {"type": "integer", "minimum": 0} becomes {"type": "integer",
        // "minimum": 1}. "$ref" is removed first, or it would be copied back in and followed
        // again.
        for (const std::string& key : schema->getMemberNames()) inlined[key] = (*schema)[key];
        *schema = std::move(inlined);
        // The inlined schema is gone through once more, because a definition may hold references
        // or be one itself.
        return InlineDefinitions(schema, defs, where, depth + 1);
    }
    if (!schema->isObject() && !schema->isArray()) return Success();
    for (Json::Value& inner : *schema) {
        const Status status = InlineDefinitions(&inner, defs, where, depth + 1);
        if (!status.Ok()) return status;
    }
    return Success();
}

Result<ParameterDescription> ParseParameter(const Json::Value& schema, const std::string& where) {
    if (!schema.isObject()) return Failure(where + ": not an object");
    // Runs on the schema after inlining, so members that came from a definition must be in this
    // list as well.
    const Status known = OnlyKnownKeys(
        schema, {"type", "minimum", "maximum", "default", "x-configuration-key", "description", "items"}, where);
    if (!known.Ok()) return known;
    if (!schema.isMember("type")) return Failure(where + ": no \"type\"");
    Result<std::vector<std::string>> types = ParseTypes(schema["type"], where);
    if (!types.Ok()) return types.GetStatus();
    // The elements' schema is published for clients; the module judges the elements.
    if (schema.isMember("items") &&
        (!schema["items"].isObject() ||
         std::find(types.Value().begin(), types.Value().end(), "array") == types.Value().end()))
        return Failure(where + ": \"items\" is a JSON Schema object of an \"array\" parameter");
    Result<Json::Value> minimum = ParseBound(schema, "minimum", where);
    if (!minimum.Ok()) return minimum.GetStatus();
    Result<Json::Value> maximum = ParseBound(schema, "maximum", where);
    if (!maximum.Ok()) return maximum.GetStatus();
    Result<std::string> configurationKey = OptionalText(schema, "x-configuration-key", where);
    if (!configurationKey.Ok()) return configurationKey.GetStatus();
    // ParseMethod takes an empty key to mean that the parameter has none, so an empty one written
    // out would be dropped silently if it passed here.
    if (schema.isMember("x-configuration-key") && configurationKey.Value().empty())
        return Failure(where + ": \"x-configuration-key\" is empty");
    // The types and bounds are filled in before the default is judged, because ParameterTakes is
    // given this structure to judge by. The schema is kept whole beside them, for
    // ParameterProperties to publish.
    ParameterDescription parameter;
    parameter.schema = schema;
    parameter.types = std::move(types.Value());
    parameter.minimum = std::move(minimum.Value());
    parameter.maximum = std::move(maximum.Value());
    // Null here means either no default or a default of null. The check below therefore asks
    // isMember, or a parameter without a default would be judged by null.
    parameter.defaultValue = schema.get("default", Json::Value());
    parameter.configurationKey = std::move(configurationKey.Value());
    // The value taken when the parameter is absent must be one the parameter takes.
    if (schema.isMember("default") && !ParameterTakes(parameter, parameter.defaultValue))
        return Failure(where + ": \"default\" is not a value the parameter takes");
    return parameter;
}

// An empty list is accepted, and the order and any repeated keys are kept as written. `where`
// already names the member, so the messages read on from it.
Result<std::vector<std::string>> ParseKeyList(const Json::Value& keys, const std::string& where) {
    if (!keys.isArray()) return Failure(where + " is not a list of keys");
    std::vector<std::string> list;
    for (const Json::Value& key : keys) {
        if (!key.isString() || key.asString().empty()) return Failure(where + " holds an entry that is not a key");
        list.push_back(key.asString());
    }
    return list;
}

// An answer's object schema without "required" requires each of its properties but those
// marked "x-optional": a key added to the record is required without a second list to edit.
void RequireEveryProperty(Json::Value* schema) {
    // Looked up without operator[], which would add the member it looks for.
    if (schema->isMember("required") || !schema->get("properties", Json::Value()).isObject()) return;
    // Properties "a" and "b", with "x-optional": true in "b", give "required": ["a"]. Only the
    // answer's top level is filled in; objects nested in it stay as written.
    Json::Value& required = (*schema)["required"] = Json::Value(Json::arrayValue);
    const Json::Value& properties = (*schema)["properties"];
    for (const std::string& key : properties.getMemberNames())
        if (!properties[key].get("x-optional", false).asBool()) required.append(key);
}

// An answer's text property may hold "x-max-bytes": the most bytes of UTF-8 its text has. The
// bound is said once, in bytes, and published as "maxLength" too (a text of at most N bytes
// has at most N characters), so that a client's schema check knows it.
Status ApplyByteBounds(Json::Value* schema, const std::string& where) {
    // The walk follows "properties" at every depth; a schema under "items" is left as written.
    if (!schema->isObject()) return Success();
    if (schema->isMember("x-max-bytes")) {
        const Json::Value& bound = (*schema)["x-max-bytes"];
        // isUInt refuses negative numbers, fractions and anything past 32 bits, so asUInt below
        // cannot fail.
        if (!bound.isUInt() || bound.isBool())
            return Failure(where + ": \"x-max-bytes\" is not a whole number from 0 to 4294967295");
        // The whole value is compared, so a list such as ["string", "null"] is refused as well.
        if (schema->get("type", Json::Value()) != Json::Value("string"))
            return Failure(where + ": \"x-max-bytes\" bounds a text only (\"type\": \"string\")");
        (*schema)["maxLength"] = bound;
        // A bound of 64 on a property described as "Name." gives "Name. At most 64 bytes of
        // UTF-8."; without a description the sentence stands alone.
        const std::string said = schema->get("description", "").asString();
        (*schema)["description"] = said + (said.empty() ? "" : " ") + "At most " +
                                   std::to_string(bound.asUInt()) + " bytes of UTF-8.";
    }
    // get returns a copy, so the loop's names stay fixed while the schema is edited. The recursive
    // call must go through *schema, as changes to the copy would be lost.
    const Json::Value& properties = schema->get("properties", Json::Value());
    if (!properties.isObject()) return Success();
    for (const std::string& key : properties.getMemberNames()) {
        const Status inner = ApplyByteBounds(&(*schema)["properties"][key], where + " property " + key);
        if (!inner.Ok()) return inner;
    }
    return Success();
}

// Takes the object by value because inlining rewrites it; the document that the caller holds stays
// as it was read.
Result<MethodDescription> ParseMethod(Json::Value object, const Json::Value& defs, const std::string& where) {
    if (!object.isObject()) return Failure(where + ": not an object");
    const Status known = OnlyKnownKeys(object, {"summary", "parameters", "answer", "configuration_keys"}, where);
    if (!known.Ok()) return known;
    // Must come before the parameters are read: ParseParameter does not know "$ref" and would
    // refuse it as an unknown member.
    const Status inlined = InlineDefinitions(&object, defs, where);
    if (!inlined.Ok()) return inlined;
    Result<std::string> summary = OptionalText(object, "summary", where);
    if (!summary.Ok()) return summary.GetStatus();
    MethodDescription method;
    method.summary = std::move(summary.Value());
    const Json::Value& parameters = object.get("parameters", Json::Value(Json::objectValue));
    if (!parameters.isObject()) return Failure(where + ": \"parameters\" is not an object");
    for (const std::string& name : parameters.getMemberNames()) {
        Result<ParameterDescription> parameter = ParseParameter(parameters[name], where + " parameter " + name);
        if (!parameter.Ok()) return parameter.GetStatus();
        method.parameters[name] = std::move(parameter.Value());
    }
    // A method without "answer" gets an empty schema, which the two steps below leave unchanged.
    // They edit the method's own copy.
    method.answer = object.get("answer", Json::Value(Json::objectValue));
    if (!method.answer.isObject()) return Failure(where + ": \"answer\" is not a JSON Schema object");
    RequireEveryProperty(&method.answer);
    const Status bounds = ApplyByteBounds(&method.answer, where + " answer");
    if (!bounds.Ok()) return bounds;
    // The keys the method writes: the list, or else the parameters' "x-configuration-key"s.
    std::set<std::string> ofParameters;
    // A set, so a key shared by several parameters is listed once, and the derived list comes out
    // sorted.
    for (const auto& [name, parameter] : method.parameters)
        if (!parameter.configurationKey.empty()) ofParameters.insert(parameter.configurationKey);
    if (!object.isMember("configuration_keys")) {
        method.configurationKeys.assign(ofParameters.begin(), ofParameters.end());
        return method;
    }
    Result<std::vector<std::string>> keys = ParseKeyList(object["configuration_keys"], where + ": \"configuration_keys\"");
    if (!keys.Ok()) return keys.GetStatus();
    method.configurationKeys = std::move(keys.Value());
    // A written list may name more keys than the parameters do, but not fewer. With parameter keys
    // "a" and "b", the list ["b", "a", "c"] passes and ["a"] fails for want of "b".
    for (const std::string& key : ofParameters)
        if (std::find(method.configurationKeys.begin(), method.configurationKeys.end(), key) == method.configurationKeys.end())
            return Failure(where + ": \"configuration_keys\" lacks the parameters' key \"" + key + "\"");
    return method;
}

Status CheckCodes(const Json::Value& codes, const std::string& where) {
    if (!codes.isArray()) return Failure(where + ": \"codes\" is not an array");
    for (const Json::Value& code : codes) {
        // isObject is tested first because looking up a member needs an object. On a const value a
        // missing member reads as null, so it fails the same test as one of the wrong type.
        if (!code.isObject() || !code["code"].isInt() || !code["meaning"].isString())
            return Failure(where + ": each of \"codes\" is {\"code\": integer, \"meaning\": text}");
    }
    return Success();
}

Result<DescribedApi> ParseApi(const Json::Value& object) {
    // Checked before anything else because `where`, which opens the later messages, is built from
    // these two members.
    if (!object.isObject() || !object["api"].isString() || object["api"].asString().empty() ||
        !object["version"].isInt())
        return Failure("each API needs \"api\" (text) and \"version\" (integer)");
    DescribedApi api;
    api.api = object["api"].asString();
    api.version = object["version"].asInt();
    const std::string where = api.api + " version " + std::to_string(api.version);
    const Status known = OnlyKnownKeys(object, {"api", "version", "description", "codes", "$defs", "methods"}, where);
    if (!known.Ok()) return known;
    Result<std::string> description = OptionalText(object, "description", where);
    if (!description.Ok()) return description.GetStatus();
    api.description = std::move(description.Value());
    // Without "codes" this is an empty array, which CheckCodes accepts.
    api.codes = object.get("codes", Json::Value(Json::arrayValue));
    const Status codes = CheckCodes(api.codes, where);
    if (!codes.Ok()) return codes;
    const Json::Value& defs = object.get("$defs", Json::Value(Json::objectValue));
    if (!defs.isObject()) return Failure(where + ": \"$defs\" is not an object of schemas");
    const Json::Value& methods = object["methods"];
    // A missing "methods" reads as null and is refused here too, so each API in a parsed
    // description has a method to find.
    if (!methods.isObject() || methods.empty()) return Failure(where + ": \"methods\" must name at least one method");
    for (const std::string& name : methods.getMemberNames()) {
        Result<MethodDescription> method = ParseMethod(methods[name], defs, where + " method " + name);
        if (!method.Ok()) return method.GetStatus();
        api.methods[name] = std::move(method.Value());
    }
    return api;
}

}  // namespace

// The pointer leads into this description and holds only while the description lives unchanged.
// Null covers an unknown API, an unknown version and an unknown method alike.
const MethodDescription* ApiDescription::Find(const std::string& api, int version,
                                              const std::string& method) const {
    for (const DescribedApi& described : apis) {
        if (described.api != api || described.version != version) continue;
        auto found = described.methods.find(method);
        // The first match settles the answer without looking further, which relies on
        // ParseApiDescription refusing a repeated pair of API and version.
        return found == described.methods.end() ? nullptr : &found->second;
    }
    return nullptr;
}

Json::Value ParameterProperties(const MethodDescription& method) {
    Json::Value properties(Json::objectValue);
    for (const auto& [name, parameter] : method.parameters) {
        // A copy, so that the "items" added below appears in the published form only.
        Json::Value schema = parameter.schema;
        // The parsed type list is searched, so ["array", "null"] counts as an array too. The empty
        // schema put in accepts any element and adds no rule.
        for (const std::string& type : parameter.types)
            if (type == "array" && !schema.isMember("items")) schema["items"] = Json::Value(Json::objectValue);
        properties[name] = schema;
    }
    return properties;
}

std::string DescriptionPathFor(const std::string& modulePath) {
    const std::string suffix = ".so";
    // "m/settings.so" gives "m/settings.json", while "m/settings" gives "m/settings.json" by
    // appending. The size test comes first because the subtraction would wrap around on a path
    // shorter than the suffix.
    if (modulePath.size() > suffix.size() &&
        modulePath.compare(modulePath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return modulePath.substr(0, modulePath.size() - suffix.size()) + ".json";
    return modulePath + ".json";
}

Result<ApiDescription> ParseApiDescription(const Json::Value& document) {
    if (!document.isObject()) return Failure("the description is not a JSON object");
    const Status known = OnlyKnownKeys(document, {"apis"}, "the description");
    if (!known.Ok()) return known;
    const Json::Value& apis = document["apis"];
    if (!apis.isArray() || apis.empty()) return Failure("the description's \"apis\" must list at least one API");
    ApiDescription parsed;
    for (const Json::Value& object : apis) {
        Result<DescribedApi> api = ParseApi(object);
        if (!api.Ok()) return api.GetStatus();
        // The name and version together identify an API: the same name may come again with another
        // version.
        for (const DescribedApi& earlier : parsed.apis) {
            if (earlier.api == api.Value().api && earlier.version == api.Value().version)
                return Failure(api.Value().api + " version " + std::to_string(api.Value().version) +
                               " is described twice");
        }
        parsed.apis.push_back(std::move(api.Value()));
    }
    return parsed;
}

// Gives three outcomes: no file is a success holding an empty optional, a good file a success
// holding the description, and a file that cannot be read or is malformed a failure. A caller must
// therefore test both Ok and the optional.
Result<std::optional<ApiDescription>> ReadApiDescription(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return std::optional<ApiDescription>();
    std::ifstream in(path);
    if (!in) return Failure("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    Json::Value document;
    std::string fault;
    if (!qiro::common::ParseJsonText(text.str(), &document, &fault)) return Failure(path + ": not one JSON document: " + fault);
    Result<ApiDescription> parsed = ParseApiDescription(document);
    // The parser works on a document and knows no file, so the path is put before its message
    // here.
    if (!parsed.Ok()) return Failure(path + ": " + parsed.Message());
    return std::optional<ApiDescription>(std::move(parsed.Value()));
}

}  // namespace qiro::host
