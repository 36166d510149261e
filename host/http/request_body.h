// Request bodies as JSON, read by the product's one reader: a body nested deeper than its
// limit is refused instead of exhausting the stack.
#pragma once

#include <json/value.h>

#include <string>

namespace qiro::host {

// False when `body` is not exactly one strict JSON document within the nesting limit;
// `error` (optional) then says "line L, column C: what was wrong".
bool ParseJsonBody(const std::string& body, Json::Value* out, std::string* error = nullptr);

// The refusal's message for a body that ParseJsonBody or the endpoint refused: `error`, or
// that the body is not the JSON object the endpoint takes.
std::string BodyFault(const std::string& error);

}  // namespace qiro::host
