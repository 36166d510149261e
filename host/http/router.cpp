#include "host/http/router.h"

#include "host/http/accounts_endpoint.h"
#include "host/http/entry_endpoints.h"
#include "host/http/history_endpoints.h"
#include "host/http/http_errors.h"
#include "host/http/openapi_endpoint.h"
#include "host/http/page_files.h"
#include "host/http/responses.h"
#include "host/http/session_endpoints.h"
#include "host/http/settings_patch_endpoint.h"

namespace qirohost {

namespace {

// To add an endpoint: write its handler (one file per concern, beside these) and add one row.
// A path may have a row per HTTP method; the router answers 404 and 405 for the rest. A path
// ending in "*" matches every path that begins with what comes before the "*".
const Endpoint kEndpoints[] = {
    {"POST", "/api/session", LogIn},
    {"GET", "/api/session", WhoIsLoggedIn},
    {"DELETE", "/api/session", LogOut},
    {"POST", "/api/entry", RunEntry},
    {"GET", "/api/info", DescribeApis},
    {"GET", "/api/openapi.json", ServeOpenApiDocument},
    {"GET", "/api/accounts", ListAccounts},
    {"PATCH", "/api/settings", PatchSettings},
    {"GET", "/api/history", ListHistory},
    {"GET", "/api/history/*", ShowHistoryEntry},
    {"POST", "/api/history/*", RestoreHistoryEntry},
    {"GET", "/", ServePage},
    {"GET", "/page/*", ServePageFile},
};

bool HasDotDotSegment(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

bool Matches(const std::string& path, const char* pattern) {
    const std::string wanted(pattern);
    if (!wanted.empty() && wanted.back() == '*')
        return path.compare(0, wanted.size() - 1, wanted, 0, wanted.size() - 1) == 0;
    return path == wanted;
}

}  // namespace

HttpAnswer Route(const HttpRequest& request, ServerContext& context) {
    if (HasDotDotSegment(request.path)) return HostRefusal(400, kHttpMalformed);
    std::string allowed;
    for (const Endpoint& endpoint : kEndpoints) {
        if (!Matches(request.path, endpoint.path)) continue;
        if (request.method == endpoint.method) return endpoint.handler(request, context);
        allowed += allowed.empty() ? endpoint.method : std::string(", ") + endpoint.method;
    }
    if (allowed.empty()) return HostRefusal(404, kHttpNoSuchPath);
    HttpAnswer answer = HostRefusal(405, kHttpWrongMethod);
    answer.headers.emplace_back("Allow", allowed);
    return answer;
}

}  // namespace qirohost
