#include "host/api_description.h"

#include "appliance/standin.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace qirohost {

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
bool OnlyKnownKeys(const Json::Value& object, std::initializer_list<const char*> known,
                   const std::string& where, std::string* error) {
    for (const std::string& key : object.getMemberNames()) {
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
            *error = where + ": unknown member \"" + key + "\"";
            return false;
        }
    }
    return true;
}

bool OptionalText(const Json::Value& object, const char* key, std::string* out,
                  const std::string& where, std::string* error) {
    if (!object.isMember(key)) return true;
    if (!object[key].isString()) {
        *error = where + ": \"" + key + "\" is not a string";
        return false;
    }
    *out = object[key].asString();
    return true;
}

bool ParseTypes(const Json::Value& type, std::vector<std::string>* out, const std::string& where,
                std::string* error) {
    std::vector<std::string> types;
    if (type.isString()) {
        types.push_back(type.asString());
    } else if (type.isArray()) {
        for (const Json::Value& name : type) {
            if (!name.isString()) {
                types.clear();
                break;
            }
            types.push_back(name.asString());
        }
    }
    if (types.empty()) {
        *error = where + ": \"type\" must be a type name or a list of them";
        return false;
    }
    for (const std::string& name : types) {
        if (!IsJsonTypeName(name)) {
            *error = where + ": \"" + name + "\" is not a JSON type";
            return false;
        }
    }
    out->swap(types);
    return true;
}

bool ParseBound(const Json::Value& schema, const char* key, Json::Value* out,
                const std::string& where, std::string* error) {
    if (!schema.isMember(key)) return true;
    const Json::Value& bound = schema[key];
    if (!bound.isNumeric() || bound.isBool()) {
        *error = where + ": \"" + key + "\" is not a number";
        return false;
    }
    *out = bound;
    return true;
}

bool ParseParameter(const Json::Value& schema, ParameterDescription* out, const std::string& where,
                    std::string* error) {
    if (!schema.isObject()) {
        *error = where + ": not an object";
        return false;
    }
    if (!OnlyKnownKeys(schema, {"type", "minimum", "maximum", "description"}, where, error))
        return false;
    if (!schema.isMember("type")) {
        *error = where + ": no \"type\"";
        return false;
    }
    out->schema = schema;
    return ParseTypes(schema["type"], &out->types, where, error) &&
           ParseBound(schema, "minimum", &out->minimum, where, error) &&
           ParseBound(schema, "maximum", &out->maximum, where, error);
}

bool ParseKeyList(const Json::Value& keys, std::vector<std::string>* out, const std::string& where,
                  std::string* error) {
    if (!keys.isArray()) {
        *error = where + " is not a list of keys";
        return false;
    }
    for (const Json::Value& key : keys) {
        if (!key.isString() || key.asString().empty()) {
            *error = where + " holds an entry that is not a key";
            return false;
        }
        out->push_back(key.asString());
    }
    return true;
}

bool ParseMethod(const Json::Value& object, MethodDescription* out, const std::string& where,
                 std::string* error) {
    if (!object.isObject()) {
        *error = where + ": not an object";
        return false;
    }
    if (!OnlyKnownKeys(object, {"summary", "parameters", "answer", "configuration_keys"}, where, error) ||
        !OptionalText(object, "summary", &out->summary, where, error))
        return false;
    const Json::Value& parameters = object.get("parameters", Json::Value(Json::objectValue));
    if (!parameters.isObject()) {
        *error = where + ": \"parameters\" is not an object";
        return false;
    }
    for (const std::string& name : parameters.getMemberNames()) {
        if (!ParseParameter(parameters[name], &out->parameters[name], where + " parameter " + name, error))
            return false;
    }
    out->answer = object.get("answer", Json::Value(Json::objectValue));
    if (!out->answer.isObject()) {
        *error = where + ": \"answer\" is not a JSON Schema object";
        return false;
    }
    return ParseKeyList(object.get("configuration_keys", Json::Value(Json::arrayValue)), &out->configurationKeys,
                        where + ": \"configuration_keys\"", error);
}

bool ParseCodes(const Json::Value& codes, const std::string& where, std::string* error) {
    if (!codes.isArray()) {
        *error = where + ": \"codes\" is not an array";
        return false;
    }
    for (const Json::Value& code : codes) {
        if (!code.isObject() || !code["code"].isInt() || !code["meaning"].isString()) {
            *error = where + ": each of \"codes\" is {\"code\": integer, \"meaning\": text}";
            return false;
        }
    }
    return true;
}

bool ParseApi(const Json::Value& object, DescribedApi* out, std::string* error) {
    if (!object.isObject() || !object["api"].isString() || object["api"].asString().empty() ||
        !object["version"].isInt()) {
        *error = "each API needs \"api\" (text) and \"version\" (integer)";
        return false;
    }
    out->api = object["api"].asString();
    out->version = object["version"].asInt();
    const std::string where = out->api + " version " + std::to_string(out->version);
    if (!OnlyKnownKeys(object, {"api", "version", "description", "codes", "methods"}, where, error) ||
        !OptionalText(object, "description", &out->description, where, error))
        return false;
    out->codes = object.get("codes", Json::Value(Json::arrayValue));
    if (!ParseCodes(out->codes, where, error)) return false;
    const Json::Value& methods = object["methods"];
    if (!methods.isObject() || methods.empty()) {
        *error = where + ": \"methods\" must name at least one method";
        return false;
    }
    for (const std::string& name : methods.getMemberNames()) {
        if (!ParseMethod(methods[name], &out->methods[name], where + " method " + name, error))
            return false;
    }
    return true;
}

}  // namespace

const MethodDescription* ApiDescription::Find(const std::string& api, int version,
                                              const std::string& method) const {
    for (const DescribedApi& described : apis) {
        if (described.api != api || described.version != version) continue;
        auto found = described.methods.find(method);
        return found == described.methods.end() ? nullptr : &found->second;
    }
    return nullptr;
}

std::string DescriptionPathFor(const std::string& modulePath) {
    const std::string suffix = ".so";
    if (modulePath.size() > suffix.size() &&
        modulePath.compare(modulePath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return modulePath.substr(0, modulePath.size() - suffix.size()) + ".json";
    return modulePath + ".json";
}

bool ParseApiDescription(const Json::Value& document, ApiDescription* out, std::string* error) {
    if (!document.isObject()) {
        *error = "the description is not a JSON object";
        return false;
    }
    if (!OnlyKnownKeys(document, {"apis"}, "the description", error)) return false;
    const Json::Value& apis = document["apis"];
    if (!apis.isArray() || apis.empty()) {
        *error = "the description's \"apis\" must list at least one API";
        return false;
    }
    ApiDescription parsed;
    for (const Json::Value& api : apis) {
        parsed.apis.emplace_back();
        if (!ParseApi(api, &parsed.apis.back(), error)) return false;
        for (size_t i = 0; i + 1 < parsed.apis.size(); ++i) {
            if (parsed.apis[i].api == parsed.apis.back().api &&
                parsed.apis[i].version == parsed.apis.back().version) {
                *error = parsed.apis.back().api + " version " +
                         std::to_string(parsed.apis.back().version) + " is described twice";
                return false;
            }
        }
    }
    *out = std::move(parsed);
    return true;
}

DescriptionRead ReadApiDescription(const std::string& path, ApiDescription* out,
                                   std::string* error) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return DescriptionRead::kMissing;
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return DescriptionRead::kInvalid;
    }
    std::stringstream text;
    text << in.rdbuf();
    Json::Value document;
    if (!standin::ParseJsonText(text.str(), &document)) {
        *error = path + ": not one JSON document";
        return DescriptionRead::kInvalid;
    }
    if (!ParseApiDescription(document, out, error)) {
        *error = path + ": " + *error;
        return DescriptionRead::kInvalid;
    }
    return DescriptionRead::kRead;
}

}  // namespace qirohost
