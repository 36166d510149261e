// The host's own codes for requests it refuses over HTTP, before any module runs. Like the
// codes of host_errors.h, no module reports them.
#pragma once

namespace qiro::host {

enum HttpHostError : int {
    kHttpMalformed = 9101,      // 400: a body or path the host cannot read, a field of the wrong type
    kHttpNotLoggedIn = 9102,    // 401: no session, or it has expired or ended
    kHttpLoginRefused = 9103,   // 401: wrong user or password (the same for both)
    kHttpBadToken = 9104,       // 403: X-QIRO-Token missing or not the session's
    kHttpNoSuchPath = 9105,     // 404: no endpoint at this path
    kHttpWrongMethod = 9106,    // 405: the endpoint does not take this HTTP method
    kHttpBodyTooLarge = 9107,   // 413: the body is over the server's body limit
    kHttpTooManyLogins = 9108,  // 429: failed logins: this user from this address, this address, or this user from new addresses waits
    kHttpServerFailure = 9109,  // 500: the host's session store cannot be used (a login it cannot count is refused)
    kHttpNotAdministrator = 9110,  // 403: an administrators-only endpoint, another user's session
    kHttpForeignOrigin = 9111,  // 403: a state-changing request whose Origin is not the server's own
    kHttpUnknownHost = 9112,    // 421: the Host header names neither an IP address, localhost nor a --server-name
    kHttpNotJson = 9113,        // 415: a request body that is not Content-Type: application/json
    kHttpBadFraming = 9114,     // 400: an ambiguous length or coding of the body, a control character in the head, no Host or two (closed)
    kHttpBodyTooSlow = 9115,    // 408: the body did not arrive within its deadline (the connection is closed)
    kHttpBusy = 9116            // 503: every password check of the worker is taken; Retry-After says when to try again
};

}  // namespace qiro::host
