// The checks of a request's head before anything else looks at it: no control character in
// the request line or a header, one unambiguous framing of the body (RFC 9112 §6), exactly one Host that names this server (so that a page behind
// DNS rebinding cannot reach the API), a JSON body type, and an Origin that is the server's own
// on every state-changing request (no cross-site login or throttle tripping).
#pragma once

#include "host/http/http_exchange.h"

#include <string>
#include <utility>
#include <vector>

namespace qiro::host {

struct RequestHead {
    std::string method;
    std::string version;  // "HTTP/1.1"
    bool targetClean = true;  // the request target as sent held no control character (TargetIsClean)
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
};

struct HeadRules {
    bool tls = false;
    std::vector<std::string> serverNames;  // beside IP literals and localhost
};

// Whether the Host value (with or without a port) names this server.
bool NamesThisServer(const std::string& host, const std::vector<std::string>& serverNames);

// Whether a request target, as sent (before any unescaping), holds no control character: a
// bare CR or a NUL in the request line is refused, never read as part of the target.
bool TargetIsClean(const std::string& rawTarget);

// False, with the refusal, when the request must not be served; `closeAfter` then tells
// whether the connection must be closed after the refusal (its framing cannot be trusted).
bool CheckHead(const RequestHead& head, const HeadRules& rules, HttpAnswer* refusal, bool* closeAfter);

}  // namespace qiro::host
