#include "tests/gtest_helpers/json_text.h"

#include <json/reader.h>
#include <json/writer.h>

#include <sstream>
#include <stdexcept>

namespace qiro::test {

Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &value, &errors))
        throw std::runtime_error("not JSON: " + errors + " in: " + text);
    return value;
}

Json::Value J(const std::string& text) { return ParseJson(text); }

std::string Text(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace qiro::test
