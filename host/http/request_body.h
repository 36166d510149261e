// Request bodies as JSON, read with limits: a body nested deeper than a request needs is
// refused instead of exhausting the stack.
#pragma once

#include <json/value.h>

#include <string>

namespace qirohost {

// False when `body` is not exactly one JSON document within the nesting limit.
bool ParseJsonBody(const std::string& body, Json::Value* out);

}  // namespace qirohost
