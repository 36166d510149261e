#include "host/http/request_body.h"

#include "appliance/standin.h"

namespace qirohost {

bool ParseJsonBody(const std::string& body, Json::Value* out) {
    return common::ParseJsonText(body, out);
}

}  // namespace qirohost
