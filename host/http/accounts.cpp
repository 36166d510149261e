/*
 * Turns a request's cookie into a session, or into the refusal to send instead. RequireSession
 * checks in order: the store can be read, the session exists, the user's password mark still
 * equals the one kept at login, and, if the rule asks, the token matches.
 */
#include "host/http/accounts.h"

#include "host/seams/accounts.h"
#include "host/http_errors.h"
#include "host/http/responses.h"

namespace qiro::host {

bool RequireSession(const HttpRequest& request, ServerContext& context, TokenRule tokenRule,
                    Session* session, HttpAnswer* refusal) {
    const Result<std::optional<Session>> found = context.sessions->Find(request.sessionCookie);
    if (!found.Ok()) {
        *refusal = HostRefusal(kHttpServerFailure);
        return false;
    }
    if (!found.Value()) {
        *refusal = HostRefusal(kHttpNotLoggedIn);
        return false;
    }
    *session = *found.Value();
    std::string mark;
    if (!seams::PasswordMark(context.root, session->user, &mark) || mark != session->passwordMark) {
        // The password was changed (or removed) since this login: the login is over.
        context.sessions->End(request.sessionCookie);
        *refusal = HostRefusal(kHttpNotLoggedIn);
        return false;
    }
    // Checked last: a wrong token is refused but leaves the session alive, whereas a changed
    // password mark ends it.
    if (tokenRule == TokenRule::kRequired && !SessionStore::TokenMatches(*session, request.token)) {
        *refusal = HostRefusal(kHttpBadToken);
        // The session is proven by now, so this refusal can name its user.
        refusal->user = session->user;
        return false;
    }
    return true;
}

bool IsAdministrator(const std::string& user) {
    return seams::IsAdministrator(user);
}

}  // namespace qiro::host
