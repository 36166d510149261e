// The values that the sharing-link store takes, checked before anything is stored: a request
// with one value the store cannot hold is refused whole.
#pragma once

#include <json/value.h>

#include <map>
#include <string>

namespace qiro::standin {

using FlagMap = std::map<unsigned int, bool>;   // id -> flag
using LimitMap = std::map<unsigned int, int>;   // uid -> limit

// An id in decimal text: digits only (no sign, no blank), at most 4294967295.
bool ParseIdText(const std::string& text, unsigned int* id);

// A change map: keys ids in decimal text, values exactly "true" or "false". False for any
// other key or value, and for two keys naming one id ("7", "007") with different flags.
bool ParseChangeMap(const std::map<std::string, std::string>& changes, FlagMap* out);

// A limit list: an array of objects, each with a JSON integer "uid" (0..4294967295) and a
// signed 32-bit "limit"; other members are ignored. False for anything else and for a uid
// given twice (the list would not say which limit is meant).
bool ParseLimitList(const Json::Value& list, LimitMap* out);

}  // namespace qiro::standin
