/*
 * Finds the endpoint row for a request, applies the row's auth rule and calls its handler. Route
 * walks the rows in table order, and the first that fits by both path and method answers; the
 * methods of rows that fit by path alone are gathered for the Allow header. EndpointRowOf repeats
 * the same matching without running a handler, so a change to one must be made in the other.
 */
#include "host/http/router.h"

#include "host/http/accounts.h"
#include "host/http/endpoints.h"
#include "host/http_errors.h"
#include "host/http/responses.h"

#include <algorithm>

namespace qiro::host {

namespace {

bool HasDotDotSegment(const std::string& path) {
    size_t start = 0;
    // The bound includes path.size() so that an empty last segment is still a valid start; after
    // the last segment, start is size + 1 and the loop ends. "/a/.." is caught at start 3, while
    // "/a..b" passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// A "{name}" segment of the pattern matches any one non-empty segment; the rest exactly.
bool Matches(const std::string& path, const std::string& pattern) {
    // With pattern "/x/{name}", the path "/x/bob" reaches the brace at 3, jumps to 6 and matches;
    // "/x/" has an empty segment there and fails.
    size_t at = 0;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '{') {
            const size_t segmentEnd = std::min(path.find('/', at), path.size());
            if (segmentEnd == at) return false;
            const size_t close = pattern.find('}', i);
            if (close == std::string::npos) return false;
            at = segmentEnd;
            i = close + 1;
            continue;
        }
        if (at >= path.size() || path[at] != pattern[i]) return false;
        ++at;
        ++i;
    }
    return at == path.size();
}

// The segment of `path` where `pattern` has "{name}"; empty when the pattern has none.
std::string NamedSegment(const std::string& path, const std::string& pattern) {
    // The pattern's offset serves for the path too, which holds only while the text before {name}
    // is literal: another placeholder before it would shift the two apart.
    const size_t open = pattern.find("{name}");
    if (open == std::string::npos || path.size() < open) return "";
    const size_t end = std::min(path.find('/', open), path.size());
    return path.substr(open, end - open);
}

bool AdmittedAs(const Endpoint& endpoint, const HttpRequest& request, const std::string& user) {
    if (endpoint.auth == AuthRule::kAdministrator) return IsAdministrator(user);
    if (endpoint.auth == AuthRule::kSelfOrAdministrator)
        return request.pathName == user || IsAdministrator(user);
    return true;
}

// Applies the row's auth rule: false with the refusal set, else the request's user set.
bool Admit(const Endpoint& endpoint, HttpRequest& request, ServerContext& context, HttpAnswer* refusal) {
    // Without a session the request's user stays empty, as Route left it.
    if (!NeedsSession(endpoint.auth)) return true;
    const TokenRule tokenRule = NeedsToken(endpoint.auth) ? TokenRule::kRequired : TokenRule::kNotNeeded;
    Session session;
    if (!RequireSession(request, context, tokenRule, &session, refusal)) return false;
    request.user = session.user;
    if (!AdmittedAs(endpoint, request, session.user)) {
        *refusal = HostRefusal(kHttpNotAdministrator);
        // The refusal still carries the user, who is known by now although not admitted.
        refusal->user = session.user;
        return false;
    }
    return true;
}

HttpAnswer Answer(const Endpoint& endpoint, HttpRequest& request, ServerContext& context) {
    HttpAnswer answer;
    // Must come before Admit: the self-or-administrator rule compares pathName with the session's
    // user.
    request.pathName = NamedSegment(request.path, endpoint.path);
    if (!Admit(endpoint, request, context, &answer)) return answer;
    answer = endpoint.handler(request, context);
    // A user the handler set itself is kept.
    if (answer.user.empty()) answer.user = request.user;
    return answer;
}

}  // namespace

int EndpointRowOf(const std::string& method, const std::string& path) {
    const std::vector<Endpoint>& rows = Endpoints();
    for (size_t row = 0; row < rows.size(); ++row) {
        const bool asGet = method == "HEAD" && std::string(rows[row].method) == "GET";
        if ((method == rows[row].method || asGet) && Matches(path, rows[row].path)) return static_cast<int>(row);
    }
    return -1;
}

HttpAnswer Route(HttpRequest& request, ServerContext& context) {
    if (HasDotDotSegment(request.path)) return HostRefusal(kHttpMalformed);
    // Drops any user already in the request, so that only Admit can set one.
    request.user.clear();
    std::string allowed;
    for (const Endpoint& endpoint : Endpoints()) {
        if (!Matches(request.path, endpoint.path)) continue;
        // HEAD is GET without the body, which the library leaves out.
        const bool asGet = request.method == "HEAD" && std::string(endpoint.method) == "GET";
        if (request.method == endpoint.method || asGet) return Answer(endpoint, request, context);
        // Rows for GET and DELETE on one path give "GET, HEAD, DELETE".
        allowed += allowed.empty() ? endpoint.method : std::string(", ") + endpoint.method;
        if (std::string(endpoint.method) == "GET") allowed += ", HEAD";
    }
    if (allowed.empty()) return HostRefusal(kHttpNoSuchPath);
    HttpAnswer answer = HostRefusal(kHttpWrongMethod);
    answer.headers.emplace_back("Allow", allowed);
    return answer;
}

}  // namespace qiro::host
