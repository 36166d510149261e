#include "host/http/endpoints.h"

#include "host/host_codes.h"
#include "host/host_errors.h"
#include "host/http/accounts_endpoint.h"
#include "host/http/entry_endpoints.h"
#include "host/http/history_endpoints.h"
#include "host/http/http_errors.h"
#include "host/http/openapi_endpoint.h"
#include "host/http/page_files.h"
#include "host/http/session_endpoints.h"
#include "host/http/settings_patch_endpoint.h"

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

constexpr const char* kSettingsPatchSchema = R"({
  "type": "object",
  "description": "Keys of the record in the form \"get\" answers them; a privilege list as {\"add\": [...], \"remove\": [...]} of names or ids, or an array that replaces it; \"link_limit\" as {USER: LIMIT or null}, or an array that replaces it. Keys not named keep their values."})";

constexpr const char* kSettingsRecordSchema = R"({
  "type": "object", "required": ["success", "data"],
  "description": "The settings record after the change, as \"get\" answers it; the ETag header is its tag.",
  "properties": {"success": {"const": true}, "data": {"type": "object"}}})";

constexpr const char* kHistoryPageSchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "required": ["entries", "next"], "properties": {
      "entries": {"type": "array", "items": {"type": "object", "properties": {
        "id": {"type": "integer"}, "time": {"type": "string"}, "user": {"type": "string"},
        "address": {"type": "string"}, "channel": {"type": "string"}, "code": {"type": "integer"},
        "changes": {"type": "object", "description": "KEY: {\"before\", \"after\"} for each key that changed."}}}},
      "next": {"type": ["integer", "null"], "description": "The id to ask before for the next page; null on the last."}}}}})";

constexpr const char* kHistoryEntrySchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "description": "The entry as the list shows it, with \"params\", \"before\" and \"after\"."}}})";

constexpr const char* kEnvelopeSchema = R"({"type": "object", "required": ["success"], "properties": {"success": {"const": true}}})";

// To add an endpoint: write its handler (one file per concern, beside these) and add one row,
// with the schemas of what it reads and answers.
// A path may have a row per HTTP method; the router answers 404 and 405 for the rest. A
// "{name}" segment matches any one segment, which the handler reads from the request's path.
const std::vector<Endpoint> kEndpoints = {
    {"POST", "/api/session", LogIn, AuthRule::kNone, {"Login", kLoginSchema}, {"Session", kSessionSchema}, kJson,
     {kHttpLoginRefused, kHttpTooManyLogins, kHttpServerFailure, kHttpBusy}, true, "logIn", "session", "Log in",
     "Starts a session: answers the token and sets the session cookie.", "Logged in."},
    {"GET", "/api/session", WhoIsLoggedIn, AuthRule::kSession, {}, {"Session", nullptr}, kJson, {}, false,
     "whoIsLoggedIn", "session", "Who is logged in", "The session's user, without a new token.",
     "The session's user."},
    {"DELETE", "/api/session", LogOut, AuthRule::kSessionAndToken, {}, {"Envelope", kEnvelopeSchema}, kJson, {},
     true, "logOut", "session", "Log out", "Ends the session on the server.", "Logged out; the cookie is cleared."},
    {"POST", "/api/entry", RunEntry, AuthRule::kSessionAndToken, {"EntryRequest", nullptr},
     {"EntryAnswer", nullptr}, kJson,
     {kHostNoSuchApi, kHostNoSuchVersion, kHostNoSuchMethod, kHostModuleException, kHostNoAnswer, kHostApplianceUnusable, kHostParameterRefused,
      kHostSettingsChanged, kHostHistoryUnusable},
     false, "callEntry", "entry", "Call a method of a served API",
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
    {"PATCH", "/api/settings", PatchSettings, AuthRule::kAdministrator, {"SettingsPatch", kSettingsPatchSchema},
     {"SettingsRecord", kSettingsRecordSchema}, kJson,
     {kHostNoSuchApi, kHostNoSuchVersion, kHostNoSuchMethod, kHostModuleException, kHostNoAnswer, kHostApplianceUnusable, kHostParameterRefused,
      kHostSettingsChanged, kHostHistoryUnusable},
     false, "patchSettings", "settings",
     "Change some settings",
     "Overlays the named keys on the record and runs the sets under the host's lock, recorded in the "
     "history; every unknown key and wrong value is refused at once (9009). If-Match makes it conditional.",
     "The new record, with its ETag."},
    {"GET", "/api/history", ListHistory, AuthRule::kAdministrator, {}, {"HistoryPage", kHistoryPageSchema}, kJson,
     {kHttpMalformed, kHostHistoryUnusable}, false, "listHistory", "settings", "The settings history",
     "The newest changes first, at most count (1 to 200, default 50) of them older than the id before "
     "(both optional query arguments).",
     "A page of the history."},
    {"GET", "/api/history/{id}", ShowHistoryEntry, AuthRule::kAdministrator, {},
     {"HistoryEntry", kHistoryEntrySchema}, kJson, {kHostNoSuchHistoryEntry, kHostHistoryUnusable}, false, "showHistoryEntry", "settings",
     "One change", "The history's entry of that id, whole.", "The entry."},
    {"POST", "/api/history/{id}/restore", RestoreHistoryEntry, AuthRule::kAdministrator, {},
     {"SettingsRecord", nullptr}, kJson,
     {kHostNoSuchApi, kHostNoSuchVersion, kHostNoSuchMethod, kHostModuleException, kHostNoAnswer, kHostApplianceUnusable, kHostSettingsChanged,
      kHostHistoryUnusable, kHostNoSuchHistoryEntry},
     false, "restoreHistoryEntry", "settings",
     "Restore a change",
     "Makes the settings what they were after the entry, recorded as a change of its own; If-Match makes it "
     "conditional.",
     "The new record, with its ETag."},
    {"GET", "/", ServePage, AuthRule::kNone, {}, {}, "text/html; charset=utf-8", {kHttpNoSuchPath}, false, "getPage", "page",
     "The settings page",
     "The settings page itself (its index.html); gzip-compressed for a client that takes gzip, with an "
     "ETag: If-None-Match with that tag answers 304 without a body.",
     "The page."},
    {"GET", "/page/{name}", ServePageFile, AuthRule::kNone, {}, {}, "*/*", {kHttpNoSuchPath}, false, "getPageFile", "page",
     "A file of the settings page",
     "One file of the page folder, by its plain name; a name that is not a served file is 404. Sent "
     "gzip-compressed to a client that takes gzip, with an ETag: If-None-Match with that tag answers 304.",
     "The file, with the content type of its name."},
};

}  // namespace

const std::vector<Endpoint>& Endpoints() { return kEndpoints; }

std::vector<int> RefusalCodes(const Endpoint& endpoint) {
    std::vector<int> codes = endpoint.codes;
    if (endpoint.auth != AuthRule::kNone) codes.insert(codes.end(), {kHttpNotLoggedIn, kHttpServerFailure});
    if (endpoint.auth == AuthRule::kSessionAndToken || endpoint.auth == AuthRule::kAdministrator)
        codes.push_back(kHttpBadToken);
    if (endpoint.auth == AuthRule::kAdministrator) codes.push_back(kHttpNotAdministrator);
    if (endpoint.request.name) codes.insert(codes.end(), {kHttpMalformed, kHttpBodyTooLarge, kHttpBodyTooSlow});
    codes.push_back(kHttpWrongMethod);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

std::vector<int> RefusalStatuses(const Endpoint& endpoint) {
    std::vector<int> statuses;
    for (int code : RefusalCodes(endpoint)) statuses.push_back(HttpStatusOf(code));
    std::sort(statuses.begin(), statuses.end());
    statuses.erase(std::unique(statuses.begin(), statuses.end()), statuses.end());
    return statuses;
}

std::vector<std::string> PathParameters(const Endpoint& endpoint) {
    std::vector<std::string> names;
    const std::string path = endpoint.path;
    for (size_t open = path.find('{'); open != std::string::npos; open = path.find('{', open + 1))
        names.push_back(path.substr(open + 1, path.find('}', open) - open - 1));
    return names;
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
