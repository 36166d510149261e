/*
 * Hands bodies to the shared JSON reader and words the refusal for those that fail.
 */
#include "host/http/request_body.h"

#include "common/json_text.h"

namespace qiro::host {

bool ParseJsonBody(const std::string& body, Json::Value* out, std::string* error) {
    return qiro::common::ParseJsonText(body, out, error);
}

std::string BodyFault(const std::string& error) {
    // An empty error means the text parsed but had the wrong shape.
    return error.empty() ? "the body is not a JSON object of the fields this endpoint takes" : "the body is not JSON: " + error;
}

}  // namespace qiro::host
