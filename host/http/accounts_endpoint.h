// GET /api/accounts: the appliance's users and groups, for the settings page's pickers.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qiro::host {

// {"success": true, "data": {"users": [{"uid", "name"}...], "groups": [{"gid", "name"}...]}}
// in the database's order. Its row admits administrators only, with the session's token, like
// every other request that the page makes after its login.
HttpAnswer ListAccounts(const HttpRequest& request, ServerContext& context);

}  // namespace qiro::host
