/*
 * Converts between JSON values and text with the JsonCpp builders, and checks integers against a
 * range.
 */
#include "appliance/core/json_document.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace standin {

std::string JsonLine(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

bool ParseJsonDocument(const std::string& text, Json::Value* out) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Without this, text after the first document would be ignored and the parse would succeed.
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), out, &errors);
}

bool IsJsonIntegerIn(const Json::Value& value, long long low, long long high) {
    if (!value.isIntegral() || value.isBool()) return false;
    if (value.isInt64()) return value.asInt64() >= low && value.asInt64() <= high;
    // A value outside Int64 here is above its maximum, so low already holds. Without the test of
    // high, a bound of -1 would be cast to 2^64-1 and let it pass.
    return high >= 0 && value.asUInt64() <= static_cast<unsigned long long>(high);
}

}  // namespace standin
