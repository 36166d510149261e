// JSON as the stand-in's own stores and logs keep it: one compact document, keys sorted.
#pragma once

#include <json/value.h>

#include <string>

namespace standin {

// One line, no indentation, text bytes kept as given.
std::string JsonLine(const Json::Value& value);

// False when `text` is not exactly one JSON document.
bool ParseJsonDocument(const std::string& text, Json::Value* out);

// True for a JSON integer (not a boolean, a real or a text) from `low` to `high`.
bool IsJsonIntegerIn(const Json::Value& value, long long low, long long high);

}  // namespace standin
