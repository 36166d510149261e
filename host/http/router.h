// Routing a request to the row of the endpoint table that answers it.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qiro::host {

// The answer of the endpoint at the request's path: 404 when there is none, 405 (with Allow)
// when there is one but not for this method, 400 for a path with a ".." segment. The row's
// auth rule is applied first (401, 403 or 500 when it refuses); the request's user is then the
// session's.
HttpAnswer Route(HttpRequest& request, ServerContext& context);

// The index in Endpoints() of the row that answers `method` on `path` (HEAD as GET); -1 for none.
int EndpointRowOf(const std::string& method, const std::string& path);

}  // namespace qiro::host
