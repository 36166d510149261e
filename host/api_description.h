// The description of a module's API, read from the JSON file beside the module
// ("X.json" beside "X.so"): for each API and version, each method's parameters with the JSON
// types the module takes, and what the method answers.
#pragma once

#include "host/result.h"

#include <json/value.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qiro::host {

// One parameter: a JSON Schema that holds only "type" (a name or a list of names among
// "null", "boolean", "integer", "number", "string", "array", "object"), optionally "minimum"
// and "maximum" (inclusive, for numbers only), "default" (a value of those types),
// "x-configuration-key" (where "set" stores it), "description" and, for an array, "items".
// The host checks every keyword but "items", so the published schema and the check never
// differ; the elements of an array are the module's to judge, "items" tells clients what it takes.
// A schema anywhere in a method may be {"$ref": "#/$defs/NAME"}, one of the API's "$defs",
// which the reader puts in its place: a bound used in several places is said once.
struct ParameterDescription {
    Json::Value schema;
    std::vector<std::string> types;
    Json::Value minimum;  // null when unbounded
    Json::Value maximum;
    Json::Value defaultValue;      // "default": what the method reads when it is absent; null when none
    std::string configurationKey;  // "x-configuration-key": the key of the main configuration it is stored in
};

struct MethodDescription {
    std::string summary;
    std::map<std::string, ParameterDescription> parameters;
    Json::Value answer;  // a JSON Schema of the data of a successful answer
    // The keys of the appliance's main configuration that the method writes: "configuration_keys",
    // or without it the parameters' "x-configuration-key"s, sorted.
    std::vector<std::string> configurationKeys;
};

struct DescribedApi {
    std::string api;
    int version = 0;
    std::string description;
    Json::Value codes;  // array of {"code", "meaning"}: the module's own error codes
    std::map<std::string, MethodDescription> methods;
};

struct ApiDescription {
    std::vector<DescribedApi> apis;

    // The method's description; null when the description does not name it.
    const MethodDescription* Find(const std::string& api, int version,
                                  const std::string& method) const;
};

// The JSON Schema "properties" of the method's parameters, one schema each as described. An
// array's elements are the module's to judge: any element, said in a form linters expect.
Json::Value ParameterProperties(const MethodDescription& method);

// The description file of the module at `modulePath`: the path with ".so" replaced by ".json".
std::string DescriptionPathFor(const std::string& modulePath);

// Parses a whole description; a failure tells the first fault.
Result<ApiDescription> ParseApiDescription(const Json::Value& document);

// Reads and parses the file at `path`; none when there is no such file.
Result<std::optional<ApiDescription>> ReadApiDescription(const std::string& path);

}  // namespace qiro::host
