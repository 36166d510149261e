// The check of a request's parameters against its method's description, made before the
// module runs.
#pragma once

#include "host/api_description.h"

#include <json/value.h>

#include <string>

namespace qiro::host {

// Whether `value` is of the JSON Schema type `type`: "integer" is a number without a
// fraction (2.0 included), "number" any number; a boolean is not a number.
bool HasJsonType(const Json::Value& value, const std::string& type);

// Whether `value` satisfies the parameter's schema: one of its types, and a number within
// its bounds.
bool ParameterTakes(const ParameterDescription& parameter, const Json::Value& value);

// Every parameter of `params` (an object, name to value) that the method's description
// refuses, in name order, as {"name", "message", "types"} with "minimum" and "maximum" when
// the schema bounds the numbers (the one shape of every refused parameter); an empty array
// when none is refused. Parameters the description does
// not name are not checked.
Json::Value RefusedParameters(const MethodDescription& method, const Json::Value& params);

// One line naming each refused parameter with what it takes, for the host's message.
std::string RefusalMessage(const Json::Value& refused);

}  // namespace qiro::host
