// JSON in and out of the tests: values from text, and compact text to compare and print.
#pragma once

#include <json/value.h>

#include <string>

namespace qiro::test {

// The value of `text`; text that is not JSON throws, failing the test.
Json::Value ParseJson(const std::string& text);
// The same, short, for fault plans, params and expected values.
Json::Value J(const std::string& text);
// Compact text with members in key order: compares values without caring whether a number
// was made signed or unsigned, and prints readably.
std::string Text(const Json::Value& value);

}  // namespace qiro::test
