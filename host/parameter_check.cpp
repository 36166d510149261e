#include "host/parameter_check.h"

#include "common/json_text.h"

#include <cmath>

namespace qiro::host {

namespace {

bool IsNumber(const Json::Value& value) {
    return value.type() == Json::intValue || value.type() == Json::uintValue ||
           value.type() == Json::realValue;
}

// Compares two numbers exactly where both are integers of one width, else as doubles.
int CompareNumbers(const Json::Value& a, const Json::Value& b) {
    // As doubles, 9007199254740993 and 9007199254740992 would compare equal; as 64-bit integers
    // they differ.
    if (a.isInt64() && b.isInt64()) {
        const Json::Int64 x = a.asInt64(), y = b.asInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Reached by values above the signed 64-bit range.
    if (a.isUInt64() && b.isUInt64()) {
        const Json::UInt64 x = a.asUInt64(), y = b.asUInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.asDouble(), y = b.asDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Both bounds are inclusive, a null bound sets no limit, and a value that is not a number passes.
bool WithinBounds(const ParameterDescription& parameter, const Json::Value& value) {
    if (!IsNumber(value)) return true;
    if (!parameter.minimum.isNull() && CompareNumbers(value, parameter.minimum) < 0) return false;
    if (!parameter.maximum.isNull() && CompareNumbers(value, parameter.maximum) > 0) return false;
    return true;
}

const char* TypeWords(const std::string& type) {
    if (type == "null") return "null";
    if (type == "boolean") return "a boolean";
    if (type == "integer") return "a whole number";
    if (type == "number") return "a number";
    if (type == "string") return "a text";
    if (type == "array") return "an array";
    return "an object";
}

// "takes null, a boolean or a number", with the numbers' range when the schema bounds them.
std::string TakesMessage(const ParameterDescription& parameter) {
    std::string message = "takes ";
    for (size_t i = 0; i < parameter.types.size(); ++i) {
        if (i > 0) message += i + 1 == parameter.types.size() ? " or " : ", ";
        message += TypeWords(parameter.types[i]);
    }
    const bool low = !parameter.minimum.isNull(), high = !parameter.maximum.isNull();
    if (!low && !high) return message;
    std::string range;
    if (low && high) range = "from " + qiro::common::JsonText(parameter.minimum) + " to " + qiro::common::JsonText(parameter.maximum);
    else if (low) range = "of at least " + qiro::common::JsonText(parameter.minimum);
    else range = "of at most " + qiro::common::JsonText(parameter.maximum);
    // The bounds hold for numbers only: said apart when other types are taken too.
    bool numbersOnly = true;
    for (const std::string& type : parameter.types) numbersOnly = numbersOnly && (type == "number" || type == "integer");
    return message + (numbersOnly ? " " + range : " (numbers " + range + ")");
}

Json::Value Refusal(const std::string& name, const ParameterDescription& parameter) {
    Json::Value refusal(Json::objectValue);
    refusal["name"] = name;
    refusal["message"] = TakesMessage(parameter);
    Json::Value types(Json::arrayValue);
    for (const std::string& type : parameter.types) types.append(type);
    refusal["types"] = types;
    if (!parameter.minimum.isNull()) refusal["minimum"] = parameter.minimum;
    if (!parameter.maximum.isNull()) refusal["maximum"] = parameter.maximum;
    return refusal;
}

}  // namespace

bool HasJsonType(const Json::Value& value, const std::string& type) {
    if (type == "null") return value.isNull();
    if (type == "boolean") return value.isBool();
    if (type == "number") return IsNumber(value);
    if (type == "integer") {
        if (value.type() == Json::intValue || value.type() == Json::uintValue) return true;
        if (value.type() != Json::realValue) return false;
        const double real = value.asDouble();
        // Infinity equals its own floor, so it has to be excluded separately.
        return std::isfinite(real) && std::floor(real) == real;
    }
    if (type == "string") return value.isString();
    if (type == "array") return value.isArray();
    if (type == "object") return value.isObject();
    return false;
}

bool ParameterTakes(const ParameterDescription& parameter, const Json::Value& value) {
    // With the types integer and null and a minimum of 1, null is taken and 0 is refused. An empty
    // type list refuses every value.
    for (const std::string& type : parameter.types) {
        if (HasJsonType(value, type)) return WithinBounds(parameter, value);
    }
    return false;
}

Json::Value RefusedParameters(const MethodDescription& method, const Json::Value& params) {
    Json::Value refused(Json::arrayValue);
    // Only an object has member names to walk; any other value yields no refusals.
    if (!params.isObject()) return refused;
    for (const std::string& name : params.getMemberNames()) {
        auto described = method.parameters.find(name);
        if (described == method.parameters.end()) continue;
        if (!ParameterTakes(described->second, params[name])) refused.append(Refusal(name, described->second));
    }
    return refused;
}

std::string RefusalMessage(const Json::Value& refused) {
    std::string message;
    for (const Json::Value& parameter : refused)
        message += (message.empty() ? "" : "; ") + parameter["name"].asString() + " " + parameter["message"].asString();
    return message;
}

}  // namespace qiro::host
