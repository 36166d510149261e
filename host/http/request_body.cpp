#include "host/http/request_body.h"

#include "common/json_text.h"

namespace qirohost {

bool ParseJsonBody(const std::string& body, Json::Value* out) {
    return common::ParseJsonText(body, out);
}

}  // namespace qirohost
