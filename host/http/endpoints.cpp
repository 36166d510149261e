#include "host/http/endpoints.h"

#include "host/http/accounts_endpoint.h"
#include "host/http/entry_endpoints.h"
#include "host/http/openapi_endpoint.h"
#include "host/http/page_files.h"
#include "host/http/session_endpoints.h"

#include <algorithm>

namespace qirohost {

namespace {

constexpr const char* kJson = "application/json";

// The schemas of the bodies and answers; the entry's come from the modules' descriptions.
constexpr const char* kLoginSchema = R"({
  "type": "object", "required": ["user", "password"],
  "properties": {"user": {"type": "string"}, "password": {"type": "string", "format": "password"}}})";

constexpr const char* kSessionSchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "required": ["user", "admin"], "properties": {
      "user": {"type": "string"},
      "admin": {"type": "boolean", "description": "The user is a member of the administrators group."},
      "token": {"type": "string", "description": "Only on login: the value of the token header that every entry and logout request of this session must carry."}}}}})";

constexpr const char* kOpenApiDocumentSchema = R"({"type": "object", "description": "An OpenAPI 3.1 document."})";

constexpr const char* kAccountsSchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "required": ["users", "groups"], "properties": {
      "users": {"type": "array", "items": {"type": "object", "required": ["uid", "name"],
                "properties": {"uid": {"type": "integer"}, "name": {"type": "string"}}}},
      "groups": {"type": "array", "items": {"type": "object", "required": ["gid", "name"],
                 "properties": {"gid": {"type": "integer"}, "name": {"type": "string"}}}}}}}})";

constexpr const char* kServedApisSchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "required": ["apis"], "properties": {
      "apis": {"type": "array", "items": {"type": "object", "required": ["api", "version", "methods"],
        "properties": {"api": {"type": "string"}, "version": {"type": "integer"},
                       "methods": {"type": "array", "items": {"type": "string"}}}}}}}}})";

constexpr const char* kEnvelopeSchema = R"({"type": "object", "required": ["success"], "properties": {"success": {"const": true}}})";

// To add an endpoint: write its handler (one file per concern, beside these) and add one row,
// with the schemas of what it reads and answers.
// A path may have a row per HTTP method; the router answers 404 and 405 for the rest. A path
// ending in "*" matches every path that begins with what comes before the "*".
const std::vector<Endpoint> kEndpoints = {
    {"POST", "/api/session", LogIn, AuthRule::kNone, {"Login", kLoginSchema}, {"Session", kSessionSchema}, kJson,
     {401, 429, 500}, true, "logIn", "session", "Log in",
     "Starts a session: answers the token and sets the session cookie.", "Logged in."},
    {"GET", "/api/session", WhoIsLoggedIn, AuthRule::kSession, {}, {"Session", nullptr}, kJson, {}, false,
     "whoIsLoggedIn", "session", "Who is logged in", "The session's user, without a new token.",
     "The session's user."},
    {"DELETE", "/api/session", LogOut, AuthRule::kSessionAndToken, {}, {"Envelope", kEnvelopeSchema}, kJson, {500},
     true, "logOut", "session", "Log out", "Ends the session on the server.", "Logged out; the cookie is cleared."},
    {"POST", "/api/entry", RunEntry, AuthRule::kSessionAndToken, {"EntryRequest", nullptr},
     {"EntryAnswer", nullptr}, kJson, {404, 500}, false, "callEntry", "entry", "Call a method of a served API",
     "Runs one request through the module that serves the API, version and method, with the session's user "
     "as the login user.",
     "The request reached the module: its answer or its error."},
    {"GET", "/api/info", DescribeApis, AuthRule::kSession, {}, {"ServedApis", kServedApisSchema}, kJson, {}, false,
     "listApis", "host", "What is served", "The APIs, versions and methods that the loaded modules serve.",
     "The served APIs."},
    {"GET", "/api/openapi.json", ServeOpenApiDocument, AuthRule::kNone, {},
     {"OpenApiDocument", kOpenApiDocumentSchema}, kJson, {}, false, "getOpenApiDocument", "host", "This document",
     "The OpenAPI document of the served API, built from the endpoints and the modules' descriptions.",
     "The OpenAPI 3.1 document."},
    {"GET", "/api/accounts", ListAccounts, AuthRule::kAdministrator, {}, {"Accounts", kAccountsSchema}, kJson, {},
     false, "listAccounts", "host", "Users and groups",
     "The appliance's users and groups with their ids and names, for administrators only.",
     "The users and groups."},
    {"GET", "/", ServePage, AuthRule::kNone, {}, {}, "text/html; charset=utf-8", {404}, false, "getPage", "page",
     "The settings page", "The settings page itself (its index.html).", "The page."},
    {"GET", "/page/*", ServePageFile, AuthRule::kNone, {}, {}, "*/*", {404}, false, "getPageFile", "page",
     "A file of the settings page",
     "One file of the page folder, by its plain name; a name that is not a served file is 404.",
     "The file, with the content type of its name."},
};

}  // namespace

const std::vector<Endpoint>& Endpoints() { return kEndpoints; }

std::vector<int> RefusalStatuses(const Endpoint& endpoint) {
    std::vector<int> statuses = endpoint.statuses;
    if (endpoint.auth != AuthRule::kNone) statuses.insert(statuses.end(), {401, 500});
    if (endpoint.auth == AuthRule::kSessionAndToken || endpoint.auth == AuthRule::kAdministrator)
        statuses.push_back(403);
    if (endpoint.request.name) statuses.insert(statuses.end(), {400, 413});
    statuses.push_back(405);
    std::sort(statuses.begin(), statuses.end());
    statuses.erase(std::unique(statuses.begin(), statuses.end()), statuses.end());
    return statuses;
}

std::string DocumentedPath(const Endpoint& endpoint) {
    std::string path = endpoint.path;
    if (!path.empty() && path.back() == '*') path.replace(path.size() - 1, 1, "{name}");
    return path;
}

const char* AuthRuleName(AuthRule rule) {
    switch (rule) {
        case AuthRule::kNone: return "none";
        case AuthRule::kSession: return "session";
        case AuthRule::kSessionAndToken: return "session and token";
        case AuthRule::kAdministrator: return "administrator";
    }
    return "none";
}

}  // namespace qirohost
