// POST /api/entry (one request through the module table, as `call` runs it) and GET /api/info
// (what the loaded modules serve).
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qiro::host {

// Body {"api": TEXT, "version": INT, "method": TEXT, "params": {...}} ("params" optional,
// other members ignored). A request that reaches the module answers 200 whatever its code.
HttpAnswer RunEntry(const HttpRequest& request, ServerContext& context);
HttpAnswer DescribeApis(const HttpRequest& request, ServerContext& context);

}  // namespace qiro::host
