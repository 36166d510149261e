// GET /api/openapi.json: the served API's OpenAPI document, for anyone (it holds no secret, and
// a client needs it before it can log in).
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qiro::host {

HttpAnswer ServeOpenApiDocument(const HttpRequest& request, ServerContext& context);

}  // namespace qiro::host
