// GET /api/users/{name}/settings-view and GET /api/groups/{name}/settings-view: what the
// stored settings say for one user, or for the members of one group.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qiro::host {

// An administrator may ask about anyone, another user about herself only (the router's rule).
HttpAnswer ShowUserSettingsView(const HttpRequest& request, ServerContext& context);
// Administrators only (the router's rule).
HttpAnswer ShowGroupSettingsView(const HttpRequest& request, ServerContext& context);

}  // namespace qiro::host
