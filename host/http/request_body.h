// Request bodies as JSON, read by the product's one reader: a body nested deeper than its
// limit is refused instead of exhausting the stack.
#pragma once

#include <json/value.h>

#include <string>

namespace qirohost {

// False when `body` is not exactly one JSON document within the nesting limit, or names a
// key twice.
bool ParseJsonBody(const std::string& body, Json::Value* out);

}  // namespace qirohost
