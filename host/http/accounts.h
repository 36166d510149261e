// Who makes a request: the session of its cookie (and, where it changes something, the
// session's token in its header), and what the user database says of that user.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qiro::host {

enum class TokenRule { kNotNeeded, kRequired };

// The request's live session, for the router's auth rules. False with `refusal` set: 401 without one (or when the user's
// password changed since the login), 403 when the token is required and missing or wrong,
// 500 when the store cannot be read.
bool RequireSession(const HttpRequest& request, ServerContext& context, TokenRule tokenRule,
                    Session* session, HttpAnswer* refusal);

// Whether `user` is a member of the administrators group.
bool IsAdministrator(const std::string& user);

}  // namespace qiro::host
