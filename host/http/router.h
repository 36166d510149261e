// The table of endpoints: which handler answers a method and a path.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qirohost {

using EndpointHandler = HttpAnswer (*)(const HttpRequest& request, ServerContext& context);

struct Endpoint {
    const char* method;  // "GET", "POST", "DELETE"
    const char* path;    // matched exactly
    EndpointHandler handler;
};

// The answer of the endpoint at the request's path: 404 when there is none, 405 (with Allow)
// when there is one but not for this method, 400 for a path with a ".." segment.
HttpAnswer Route(const HttpRequest& request, ServerContext& context);

}  // namespace qirohost
