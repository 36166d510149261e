// POST, GET and DELETE /api/session: log in, who is logged in, log out.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qiro::host {

// Body {"user": NAME, "password": TEXT}. Answers the user, whether an administrator, and the
// token that /api/entry requires, with the session cookie.
HttpAnswer LogIn(const HttpRequest& request, ServerContext& context);
HttpAnswer WhoIsLoggedIn(const HttpRequest& request, ServerContext& context);
// Its row requires the token too: ending a session changes something.
HttpAnswer LogOut(const HttpRequest& request, ServerContext& context);

}  // namespace qiro::host
