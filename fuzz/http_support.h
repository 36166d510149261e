// What the HTTP targets share: one worker's endpoints over a scratch appliance, called
// in-process, and the check of the envelope that every answer carries.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

#include <json/value.h>

#include <string>

namespace qiro::fuzz {

// The endpoints' context over `root`, laid out from `state` once; the sessions store opened.
qiro::host::ServerContext& HttpContext(const std::string& root, const Json::Value& state);

// The answer's body parsed; aborts unless it is the host's envelope ({"success": true, ...}
// with 200, or {"success": false, "error": {"code": INTEGER}}).
Json::Value CheckedEnvelope(const qiro::host::HttpAnswer& answer, const std::string& body);

}  // namespace qiro::fuzz
