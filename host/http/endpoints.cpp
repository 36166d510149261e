/*
 * Holds the table of HTTP endpoints and answers questions about its rows. A row ties a method and
 * path to a handler, an auth rule, and the schemas, codes and texts that describe it. Endpoints()
 * hands out the table, while RefusalCodes, RefusalStatuses and PathParameters work out from a
 * single row what it does not spell out. The schemas, shared notes and composed strings come first
 * because the table is built from them during static initialization, in the order of definition.
 * After that nothing here changes, so the functions share only constant data.
 */
#include "host/http/endpoints.h"

#include "host/history/history_page.h"
#include "host/host_codes.h"
#include "host/host_errors.h"
#include "host/http/accounts_endpoint.h"
#include "host/http/entry_endpoints.h"
#include "host/http/history_endpoints.h"
#include "host/http_errors.h"
#include "host/http/openapi_endpoint.h"
#include "host/http/page_files.h"
#include "host/http/session_endpoints.h"
#include "host/http/settings_patch_endpoint.h"
#include "host/http/settings_view_endpoint.h"

#include <algorithm>
#include <string>

namespace qiro::host {

namespace {

// Shared by the rows that answer JSON; the two page rows name content types of their own.
constexpr const char* kJson = "application/json";

// The schemas of the bodies and answers; the entry's come from the modules' descriptions.
constexpr const char* kLoginSchema = R"({
  "type": "object", "required": ["user", "password"],
  "properties": {"user": {"type": "string"}, "password": {"type": "string", "format": "password"}}})";

// Answer of GET /api/session. The token is described but not required, so a client must not count
// on finding it here; kLoggedInSchema is the one that requires it. The "user" and "admin" members
// appear in both schemas and have to be changed together.
constexpr const char* kSessionSchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "required": ["user", "admin"], "properties": {
      "user": {"type": "string"},
      "admin": {"type": "boolean", "description": "The user is a member of the administrators group."},
      "token": {"type": "string", "description": "Left out: a login (LoggedIn) answers it, once."}}}}})";

// Answer of POST /api/session: the members of kSessionSchema with "token" added to the required
// ones. A client has to keep the value from this answer, since asking later who is logged in does
// not give it again.
constexpr const char* kLoggedInSchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "required": ["user", "admin", "token"], "properties": {
      "user": {"type": "string"},
      "admin": {"type": "boolean", "description": "The user is a member of the administrators group."},
      "token": {"type": "string", "description": "The value of the token header that every entry and logout request of this session must carry."}}}}})";

// Deliberately loose: the document describes itself among its own endpoints, and this says no more
// than that the answer is a JSON object, without the success and data members the other JSON
// answers have.
constexpr const char* kOpenApiDocumentSchema = R"({"type": "object", "description": "An OpenAPI 3.1 document."})";

// Both lists are required, so one without members is still written as an empty array and a client
// can loop over "users" and "groups" without testing for them. Ids are JSON integers, not strings.
constexpr const char* kAccountsSchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "required": ["users", "groups"], "properties": {
      "users": {"type": "array", "items": {"type": "object", "required": ["uid", "name"],
                "properties": {"uid": {"type": "integer"}, "name": {"type": "string"}}}},
      "groups": {"type": "array", "items": {"type": "object", "required": ["gid", "name"],
                 "properties": {"gid": {"type": "integer"}, "name": {"type": "string"}}}}}}}})";

// Each item pairs an API name with a single integer version and the methods of that version, so a
// client looks for a match on both "api" and "version" before it reads "methods".
constexpr const char* kServedApisSchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "required": ["apis"], "properties": {
      "apis": {"type": "array", "items": {"type": "object", "required": ["api", "version", "methods"],
        "properties": {"api": {"type": "string"}, "version": {"type": "integer"},
                       "methods": {"type": "array", "items": {"type": "string"}}}}}}}}})";

// Two forms share this one object. In the plain form the setting keys stand at the top level,
// where only "expect" and "set" are declared; JSON Schema leaves undeclared members unrestricted,
// so a validator using this schema alone accepts a misspelt key. Nothing is marked as required
// either, since a plain patch has neither "expect" nor "set". The rules for the keys are therefore
// given in the description, which must be kept in step with what the handler accepts.
constexpr const char* kSettingsPatchSchema = R"({
  "type": "object",
  "description": "Keys of the record in the form \"get\" answers them; a privilege list as {\"add\": [...], \"remove\": [...]} of names or ids, or an array that replaces it; \"link_limit\" as {USER: LIMIT or null}, or an array that replaces it. Keys not named keep their values. Or the two-part form {\"expect\": {...}, \"set\": {...}}: \"set\" holds the keys as above; \"expect\" holds keys in the same forms with the values the client read, and the change is refused with 412 (9010, \"errors\" naming each key with its value now) only when one of them holds another value now.",
  "properties": {
    "expect": {"type": "object", "description": "KEY: the value the client expects stored now (a list as an array of its names or ids, link_limit as {USER: LIMIT} for the users named or an array for all)."},
    "set": {"type": "object", "description": "KEY: the value to store, in the forms above."}}})";

// A change reached the module: the record after it, or (status 200 as well) the module's error
// with the host's report of what was stored.
constexpr const char* kSettingsRecordSchema = R"({
  "description": "The settings record after the change, as \"get\" answers it; the ETag header is its tag. When a \"set\" of the change failed in the module: the module's error, with the host's report {\"stored\", \"not_stored\"} of the keys beside it.",
  "anyOf": [
    {"type": "object", "required": ["success", "data"],
     "properties": {"success": {"const": true}, "data": {"type": "object"}}},
    {"$ref": "#/components/schemas/ModuleFailure"}]})";

// The page's bounds as the history endpoint applies them.
const std::string kHistoryCountSchema = R"({"type": "integer", "minimum": 1, "maximum": )" +
                                        std::to_string(kLargestHistoryPage) + R"(, "default": )" +
                                        std::to_string(kDefaultHistoryPage) + "}";
// The history row stores only the c_str() pointers of this string and of kHistoryCountSchema. Both
// must therefore be named objects that outlive the table, not temporaries, and must be defined
// above it: objects of one source file are constructed in order of definition and destroyed in
// reverse. Being const, they never reallocate, so the pointers stay good. Building the text from
// the two constants keeps the documented bounds equal to them when they change.
const std::string kListHistoryDescription =
    "The newest changes first, at most count (1 to " + std::to_string(kLargestHistoryPage) + ", default " +
    std::to_string(kDefaultHistoryPage) + ") of them older than the id before (both optional query arguments).";

// The members of an entry are all optional, because the entry object has no "required" list:
// "restore_of" and "restored", for example, belong to restores only. "next" is required but may be
// null, so the end of the history is an explicit null, not a missing member. To page through, a
// client sends the value back as "before": if "next" is 41, it asks for before=41 and gets entries
// older than 41.
constexpr const char* kHistoryPageSchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "required": ["entries", "next"], "properties": {
      "entries": {"type": "array", "items": {"type": "object", "properties": {
        "id": {"type": "integer"}, "time": {"type": "string"}, "user": {"type": "string"},
        "address": {"type": "string"}, "channel": {"type": "string"}, "code": {"type": "integer"},
        "state": {"enum": ["pending", "completed", "found applied", "rolled back"], "description": "pending while the change runs; found applied or rolled back when a change that stopped unanswered was resolved."},
        "note": {"type": "string", "description": "What the resolution of a stopped change found and did."},
        "restore_of": {"type": "integer", "description": "A restore: the id of the entry it brought back."},
        "restored": {"enum": ["before", "after"], "description": "A restore: whether it brought back the record before that entry (undoing it) or after it."},
        "changes": {"type": "object", "description": "KEY: {\"before\", \"after\"} for each key that changed."}}}},
      "next": {"type": ["integer", "null"], "description": "The id to ask before for the next page; null on the last."}}}}})";

// The entry's members are given in words only, by pointing to the list's schema. A member added to
// the list items needs no change here, but a change to "params", "before" or "after" does.
constexpr const char* kHistoryEntrySchema = R"({
  "type": "object", "required": ["success", "data"],
  "properties": {
    "success": {"const": true},
    "data": {"type": "object", "description": "The entry as the list shows it, with \"params\", \"before\" and \"after\"."}}})";

// The "$ref" values spell out the whole way to the shared parts: the component name SettingsView,
// then properties, data and "$defs". Renaming the schema in its rows, or moving "$defs" to another
// level, breaks them unless they are changed too. The user row supplies this text; the group row
// gives the same name with a null schema. "uid", "gid", "administrator" and "groups" are not
// required of the subject, which may be a user or a group. Each "rule" is a closed list, so a new
// rule has to be added here before clients that validate will accept it.
constexpr const char* kSettingsViewSchema = R"({
  "type": "object", "required": ["success", "data"],
  "description": "What the stored settings say for one user (or the members of one group), each with its rule; it states the record, not what the file manager will do.",
  "properties": {
    "success": {"const": true},
    "data": {"type": "object",
      "required": ["subject", "sharing_links", "file_requests", "link_limit", "rf_allow", "vd_allow",
                   "list_users_and_groups", "change_link_settings", "bandwidth", "chosen", "sentences"],
      "$defs": {
        "create": {"type": "object", "required": ["allowed", "mode", "rule", "groups"], "properties": {
          "allowed": {"type": "boolean"},
          "mode": {"type": "string", "description": "As stored: everyone, per_user or admin."},
          "rule": {"enum": ["everyone", "listed_by_name", "listed_through_group", "not_listed", "administrator", "not_administrator"]},
          "groups": {"type": "array", "items": {"type": "string"}, "description": "The chosen groups she is in."}}},
        "mount": {"type": "object", "required": ["held", "rule"], "properties": {
          "held": {"type": "boolean"},
          "rule": {"enum": ["everyone", "administrator", "not_administrator", "not_reported"]},
          "user_home_running": {"type": "boolean", "description": "rf_allow only: false when it is for everyone but the user-home service it needs is not running."}}}},
      "properties": {
        "subject": {"type": "object", "required": ["kind", "name"], "properties": {
          "kind": {"enum": ["user", "group"]}, "name": {"type": "string"},
          "uid": {"type": "integer"}, "gid": {"type": "integer"},
          "administrator": {"type": "boolean", "description": "A member of the administrators group."},
          "groups": {"type": "array", "items": {"type": "object", "required": ["gid", "name"],
                     "properties": {"gid": {"type": "integer"}, "name": {"type": "string"}}}}}},
        "sharing_links": {"$ref": "#/components/schemas/SettingsView/properties/data/$defs/create"},
        "file_requests": {"$ref": "#/components/schemas/SettingsView/properties/data/$defs/create"},
        "link_limit": {"type": "object", "required": ["limit", "rule"], "properties": {
          "limit": {"type": "integer"}, "rule": {"enum": ["own", "default"]}}},
        "rf_allow": {"$ref": "#/components/schemas/SettingsView/properties/data/$defs/mount"},
        "vd_allow": {"$ref": "#/components/schemas/SettingsView/properties/data/$defs/mount"},
        "list_users_and_groups": {"type": "object", "required": ["allowed"], "properties": {"allowed": {"type": "boolean"}}},
        "change_link_settings": {"type": "object", "required": ["allowed"], "properties": {"allowed": {"type": "boolean"}}},
        "bandwidth": {"type": "object", "required": ["mode", "schedule_plan"], "properties": {
          "mode": {"type": "string"}, "schedule_plan": {"type": "string", "description": "As stored, not interpreted."}}},
        "chosen": {"type": "object", "required": ["users", "groups"],
          "description": "The names of the users and groups that the lists of who may create sharing links and file requests choose (those the database knows), so that a user who may not look up accounts reads the lists by name.",
          "properties": {
            "users": {"type": "array", "items": {"type": "object", "required": ["uid", "name"],
                      "properties": {"uid": {"type": "integer"}, "name": {"type": "string"}}}},
            "groups": {"type": "array", "items": {"type": "object", "required": ["gid", "name"],
                       "properties": {"gid": {"type": "integer"}, "name": {"type": "string"}}}}}},
        "sentences": {"type": "array", "items": {"type": "string"}, "description": "The view in plain English."}}}}})";

// For an answer that has nothing to report but success, such as a logout. Further members would
// still be valid, as nothing forbids them.
constexpr const char* kEnvelopeSchema = R"({"type": "object", "required": ["success"], "properties": {"success": {"const": true}}})";

// The request headers and answer headers that several rows share.
// The codes of a request the host runs through the module: the API, version or method not
// served, the module failing or not answering, the appliance unusable; and `more`.
std::vector<int> ThroughTheModule(std::vector<int> more) {
    // The part common to every row that goes through a module. A code added here reaches the entry
    // call, the settings patch, both restores and both settings views at once.
    std::vector<int> codes = {kHostNoSuchApi,       kHostNoSuchVersion, kHostNoSuchMethod,
                              kHostModuleException, kHostNoAnswer,      kHostApplianceUnusable};
    // The row's own codes follow the six common ones: with {kHostNoSuchAccount} the result has
    // seven. Order and repeats do no harm to RefusalCodes, which sorts the list and drops
    // duplicates.
    codes.insert(codes.end(), more.begin(), more.end());
    return codes;
}

// Used by the entry call, the patch and, through RestoreRow, both restores, so the condition is
// worded the same for each. Such a row also needs kHostSettingsChanged among its codes and an ETag
// header note, since the client gets the tag to send from an earlier answer.
const ParameterNote kIfMatch = {"header", "If-Match", R"({"type": "string"})",
                                "The ETag of the settings record as last read: the change runs only while the record is "
                                "still that one, else 412 (9010) with the record's present ETag."};
// A recorded set's answer, success or refusal, carries the record's tag whenever it was read.
const HeaderNote kRecordTag = {"ETag", "The tag of the settings record as it now is, for a later If-Match.",
                               {200, 400, 404, 412, 500}};
// Goes with kFileHeaders and .notModified = true: the two page rows set all three together. A row
// given only some of them would describe the conditional request incompletely.
const ParameterNote kIfNoneMatch = {"header", "If-None-Match", R"({"type": "string"})",
                                    "The ETag of the copy the client holds: 304 without a body while it is still this one."};
// Status 304 is listed beside 200 because an answer without a body still carries these headers.
// Vary is needed since one URL has two forms, plain and gzip: without it a shared cache could hand
// the gzip copy to a client that did not ask for it.
const std::vector<HeaderNote> kFileHeaders = {
    {"ETag", "The tag of this copy of the file (the gzip copy has its own).", {200, 304}},
    {"Content-Encoding", "gzip, when the client takes gzip and the build made a gzip copy.", {200, 304}},
    {"Vary", "Accept-Encoding.", {200, 304}},
};

// A restore of the record an entry holds: the two differ only in which record and in words.
Endpoint RestoreRow(const char* path, EndpointHandler handler, const char* operationId, const char* summary,
                    const char* description) {
    // The SettingsRecord schema is null here because the PATCH /api/settings row supplies it under
    // the same name; the two names must stay equal. The request is empty, so RefusalCodes adds no
    // codes for a slow body. The id comes from the path, hence kHostNoSuchHistoryEntry, which the
    // patch does not list. Whatever is changed here changes for both restores, so a difference
    // between them has to come in as an argument.
    return {
        .method = "POST",
        .path = path,
        .handler = handler,
        .auth = AuthRule::kAdministrator,
        .request = {},
        .answer = {"SettingsRecord", nullptr},
        .answerType = kJson,
        .codes = ThroughTheModule({kHostSettingsChanged, kHostHistoryUnusable, kHostHistoryUnwritable, kHostNoSuchHistoryEntry}),
        .setsCookie = false,
        .operationId = operationId,
        .tag = "settings",
        .summary = summary,
        .description = description,
        .answerDescription = "The new record, with its ETag.",
        .parameters = {kIfMatch},
        .headers = {kRecordTag},
    };
}

// To add an endpoint: write its handler (one file per concern, beside these) and add one row,
// with the schemas of what it reads and answers.
// A path may have a row per HTTP method; the router answers 404 and 405 for the rest. A
// "{name}" segment matches any one segment, which the handler reads from the request's path.
const std::vector<Endpoint> kEndpoints = {
    {
        .method = "POST",
        .path = "/api/session",
        .handler = LogIn,
        .auth = AuthRule::kNone,
        .request = {"Login", kLoginSchema},
        .answer = {"LoggedIn", kLoggedInSchema},
        .answerType = kJson,
        .codes = {kHttpLoginRefused, kHttpTooManyLogins, kHttpServerFailure, kHttpBusy},
        .setsCookie = true,
        .operationId = "logIn",
        .tag = "session",
        .summary = "Log in",
        .description = "Starts a session: answers the token and sets the session cookie.",
        .answerDescription = "Logged in.",
    },
    {
        .method = "GET",
        .path = "/api/session",
        .handler = WhoIsLoggedIn,
        .auth = AuthRule::kSession,
        .request = {},
        .answer = {"Session", kSessionSchema},
        .answerType = kJson,
        .codes = {},
        .setsCookie = false,
        .operationId = "whoIsLoggedIn",
        .tag = "session",
        .summary = "Who is logged in",
        .description = "The session's user, without a new token.",
        .answerDescription = "The session's user.",
    },
    {
        .method = "DELETE",
        .path = "/api/session",
        .handler = LogOut,
        .auth = AuthRule::kSessionAndToken,
        .request = {},
        .answer = {"Envelope", kEnvelopeSchema},
        .answerType = kJson,
        .codes = {},
        .setsCookie = true,
        .operationId = "logOut",
        .tag = "session",
        .summary = "Log out",
        .description = "Ends the session on the server.",
        .answerDescription = "Logged out; the cookie is cleared.",
    },
    {
        .method = "POST",
        .path = "/api/entry",
        .handler = RunEntry,
        .auth = AuthRule::kSessionAndToken,
        .request = {"EntryRequest", nullptr},
        .answer = {"EntryAnswer", nullptr},
        .answerType = kJson,
        .codes = ThroughTheModule({kHostParameterRefused, kHostSettingsChanged, kHostHistoryUnusable, kHostHistoryUnwritable}),
        .setsCookie = false,
        .operationId = "callEntry",
        .tag = "entry",
        .summary = "Call a method of a served API",
        .description = "Runs one request through the module that serves the API, version and method, with the session's user " "as the login user.",
        .answerDescription = "The request reached the module: its answer or its error.",
        .parameters = {kIfMatch},
        .headers = {{"ETag", "With the settings API's get and set: the tag of the settings record as it now is, for a later If-Match.", {200, 400, 404, 412, 500}}},
    },
    {
        .method = "GET",
        .path = "/api/info",
        .handler = DescribeApis,
        .auth = AuthRule::kSession,
        .request = {},
        .answer = {"ServedApis", kServedApisSchema},
        .answerType = kJson,
        .codes = {},
        .setsCookie = false,
        .operationId = "listApis",
        .tag = "host",
        .summary = "What is served",
        .description = "The APIs, versions and methods that the loaded modules serve.",
        .answerDescription = "The served APIs.",
    },
    {
        .method = "GET",
        .path = "/api/openapi.json",
        .handler = ServeOpenApiDocument,
        .auth = AuthRule::kNone,
        .request = {},
        .answer = {"OpenApiDocument", kOpenApiDocumentSchema},
        .answerType = kJson,
        .codes = {},
        .setsCookie = false,
        .operationId = "getOpenApiDocument",
        .tag = "host",
        .summary = "This document",
        .description = "The OpenAPI document of the served API, built from the endpoints and the modules' descriptions.",
        .answerDescription = "The OpenAPI 3.1 document.",
    },
    {
        .method = "GET",
        .path = "/api/accounts",
        .handler = ListAccounts,
        .auth = AuthRule::kAdministrator,
        .request = {},
        .answer = {"Accounts", kAccountsSchema},
        .answerType = kJson,
        .codes = {},
        .setsCookie = false,
        .operationId = "listAccounts",
        .tag = "host",
        .summary = "Users and groups",
        .description = "The appliance's users and groups with their ids and names, for administrators only.",
        .answerDescription = "The users and groups.",
    },
    {
        .method = "PATCH",
        .path = "/api/settings",
        .handler = PatchSettings,
        .auth = AuthRule::kAdministrator,
        .request = {"SettingsPatch", kSettingsPatchSchema},
        .answer = {"SettingsRecord", kSettingsRecordSchema},
        .answerType = kJson,
        .codes = ThroughTheModule({kHostParameterRefused, kHostSettingsChanged, kHostHistoryUnusable, kHostHistoryUnwritable}),
        .setsCookie = false,
        .operationId = "patchSettings",
        .tag = "settings",
        .summary = "Change some settings",
        .description = "Overlays the named keys on the record and runs the sets under the host's lock, recorded in the " "history; every unknown key and wrong value is refused at once (9009). If-Match makes it conditional.",
        .answerDescription = "The new record, with its ETag.",
        .parameters = {kIfMatch},
        .headers = {kRecordTag},
    },
    {
        .method = "GET",
        .path = "/api/history",
        .handler = ListHistory,
        .auth = AuthRule::kAdministrator,
        .request = {},
        .answer = {"HistoryPage", kHistoryPageSchema},
        .answerType = kJson,
        .codes = {kHttpMalformed, kHostHistoryUnusable},
        .setsCookie = false,
        .operationId = "listHistory",
        .tag = "settings",
        .summary = "The settings history",
        .description = kListHistoryDescription.c_str(),
        .answerDescription = "A page of the history.",
        .parameters = {{"query", "count", kHistoryCountSchema.c_str(), "At most this many entries, newest first."}, {"query", "before", R"({"type": "integer", "minimum": 1, "maximum": 9007199254740992})", "Only entries older than this id: the \"next\" of the page before."}},
    },
    {
        .method = "GET",
        .path = "/api/history/{id}",
        .handler = ShowHistoryEntry,
        .auth = AuthRule::kAdministrator,
        .request = {},
        .answer = {"HistoryEntry", kHistoryEntrySchema},
        .answerType = kJson,
        .codes = {kHostNoSuchHistoryEntry, kHostHistoryUnusable},
        .setsCookie = false,
        .operationId = "showHistoryEntry",
        .tag = "settings",
        .summary = "One change",
        .description = "The history's entry of that id, whole.",
        .answerDescription = "The entry.",
    },
    RestoreRow("/api/history/{id}/restore", RestoreHistoryEntry, "restoreHistoryEntry", "Restore a change",
               "Makes the settings what they were after the entry, recorded as a change of its own; If-Match makes it "
               "conditional."),
    RestoreRow("/api/history/{id}/restore-before", RestoreBeforeHistoryEntry, "restoreBeforeHistoryEntry",
               "Undo a change",
               "Makes the settings what they were just before the entry (the record the entry holds as before), "
               "recorded as a change of its own; If-Match makes it conditional."),
    {
        .method = "GET",
        .path = "/api/users/{name}/settings-view",
        .handler = ShowUserSettingsView,
        .auth = AuthRule::kSelfOrAdministrator,
        .request = {},
        .answer = {"SettingsView", kSettingsViewSchema},
        .answerType = kJson,
        .codes = ThroughTheModule({kHostNoSuchAccount}),
        .setsCookie = false,
        .operationId = "showUserSettingsView",
        .tag = "settings",
        .summary = "What the settings say for a user",
        .description = "For one user: may the user create sharing links and file requests and by which rule, the link limit, the " "mount rights, the two switches and the bandwidth mode, from the record and the user database. " "Administrators may ask about anyone, other users about themselves.",
        .answerDescription = "The view.",
    },
    {
        .method = "GET",
        .path = "/api/groups/{name}/settings-view",
        .handler = ShowGroupSettingsView,
        .auth = AuthRule::kAdministrator,
        .request = {},
        .answer = {"SettingsView", nullptr},
        .answerType = kJson,
        .codes = ThroughTheModule({kHostNoSuchAccount}),
        .setsCookie = false,
        .operationId = "showGroupSettingsView",
        .tag = "settings",
        .summary = "What the settings say for a group's members",
        .description = "The same view for the members of one group: which rights hold through the group.",
        .answerDescription = "The view.",
    },
    {
        .method = "GET",
        .path = "/",
        .handler = ServePage,
        .auth = AuthRule::kNone,
        .request = {},
        .answer = {},
        .answerType = "text/html; charset=utf-8",
        .codes = {kHttpNoSuchPath},
        .setsCookie = false,
        .operationId = "getPage",
        .tag = "page",
        .summary = "The settings page",
        .description = "The settings page itself (its index.html); gzip-compressed for a client that takes gzip, with an " "ETag: If-None-Match with that tag answers 304 without a body.",
        .answerDescription = "The page.",
        .parameters = {kIfNoneMatch},
        .headers = kFileHeaders,
        .notModified = true,
    },
    {
        .method = "GET",
        .path = "/page/{name}",
        .handler = ServePageFile,
        .auth = AuthRule::kNone,
        .request = {},
        .answer = {},
        .answerType = "*/*",
        .codes = {kHttpNoSuchPath},
        .setsCookie = false,
        .operationId = "getPageFile",
        .tag = "page",
        .summary = "A file of the settings page",
        .description = "One file of the page folder, by its plain name; a name that is not a served file is 404. Sent " "gzip-compressed to a client that takes gzip, with an ETag: If-None-Match with that tag answers 304.",
        .answerDescription = "The file, with the content type of its name.",
        .parameters = {kIfNoneMatch},
        .headers = kFileHeaders,
        .notModified = true,
    },
};

}  // namespace

// Returns the table itself, not a copy, so references and pointers to its rows hold until the
// program ends. It must not be called from the initializer of a static object in another source
// file, because the order between files is not fixed and the table might not be built yet.
const std::vector<Endpoint>& Endpoints() { return kEndpoints; }

// Recognizes the row by its handler, not by its path, so moving the login to another path needs no
// change here. GET and DELETE on the same path have other handlers and give false. Wrapping LogIn
// in another function in the table would make this false for the login too.
bool IsLoginRow(const Endpoint& endpoint) { return endpoint.handler == LogIn; }

// Collects the codes a request to this row can be refused with: the row's own, those its auth rule
// brings, those of reading a body, and those that do not depend on the row. Take the login row and
// leave its auth rule aside: 4 of its own, 3 for the body, 5 general ones, 1 for a foreign origin
// and 1 for a wrong method make 14. kHttpMalformed and kHttpBodyTooLarge are in there twice, so 12
// remain.
std::vector<int> RefusalCodes(const Endpoint& endpoint) {
    // Works on a copy, as the row belongs to the constant table.
    std::vector<int> codes = endpoint.codes;
    // The three questions about the auth rule are asked one by one, not as alternatives, so a rule
    // that needs a session, a token and an administrator collects the codes of all of them. A new
    // auth rule is covered here once these three functions answer for it.
    if (NeedsSession(endpoint.auth)) codes.insert(codes.end(), {kHttpNotLoggedIn, kHttpServerFailure});
    if (NeedsToken(endpoint.auth)) codes.push_back(kHttpBadToken);
    if (ChecksAdministrator(endpoint.auth)) codes.push_back(kHttpNotAdministrator);
    // The name tells whether the row reads a body, not the schema: EntryRequest has a name but a
    // null schema and must count, while a row with .request = {} has no name and is passed over.
    // kHttpBodyTooSlow is added only here; the other two also come with the general codes below.
    if (endpoint.request.name) codes.insert(codes.end(), {kHttpMalformed, kHttpBodyTooLarge, kHttpBodyTooSlow});
    // Answered before a row is chosen: any request may have a ".." segment, a body over the
    // limit or not of JSON, unclear framing or a foreign Host; one that changes state, a
    // foreign Origin.
    codes.insert(codes.end(), {kHttpMalformed, kHttpBodyTooLarge, kHttpUnknownHost, kHttpNotJson, kHttpBadFraming});
    // Copied into a std::string so that the comparisons below look at the text; comparing two
    // const char* would compare addresses.
    const std::string method = endpoint.method;
    // Every method except GET and HEAD counts as changing state, so a row with a new method gets
    // the origin code without being listed here.
    if (method != "GET" && method != "HEAD") codes.push_back(kHttpForeignOrigin);
    // Added to each row, although a request that matches the row's method never gets it: it
    // describes the path, which other methods may be tried on.
    codes.push_back(kHttpWrongMethod);
    // Sorting has to come first, because std::unique drops only equal neighbours. It also makes
    // the result independent of the order in which the codes were added.
    std::sort(codes.begin(), codes.end());
    // std::unique only moves the kept values to the front and returns where they end; erase then
    // cuts off the rest.
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

// The HTTP statuses behind the row's refusal codes, ascending and each once. It builds on
// RefusalCodes, so a code added to a row or to that function shows up here without further work,
// provided HttpStatusOf maps it as intended.
std::vector<int> RefusalStatuses(const Endpoint& endpoint) {
    std::vector<int> statuses;
    for (int code : RefusalCodes(endpoint)) statuses.push_back(HttpStatusOf(code));
    // Distinct codes may share a status, so duplicates have to be removed again after the mapping:
    // statuses 412, 400, 400 become 400, 400, 412 and then 400, 412.
    std::sort(statuses.begin(), statuses.end());
    statuses.erase(std::unique(statuses.begin(), statuses.end()), statuses.end());
    return statuses;
}

// The names between braces in the row's path, from left to right and without the braces. A path
// without braces, such as "/", gives an empty list.
std::vector<std::string> PathParameters(const Endpoint& endpoint) {
    std::vector<std::string> names;
    const std::string path = endpoint.path;
    // In "/api/users/{name}/settings-view" the opening brace is at 11 and the closing one at 16,
    // so the name starts at 12 and has 16 - 11 - 1 = 4 characters: "name". The next search starts
    // one past the opening brace, which is enough to find a second parameter. Each opening brace
    // in a path needs its closing one, as the length is computed from it.
    for (size_t open = path.find('{'); open != std::string::npos; open = path.find('{', open + 1))
        names.push_back(path.substr(open + 1, path.find('}', open) - open - 1));
    return names;
}

// The rule in words. The results are string literals, so the caller neither frees them nor has to
// copy them to keep them.
const char* AuthRuleName(AuthRule rule) {
    // There is no default case, which lets a compiler that warns about unhandled enumerators point
    // here when a rule is added.
    switch (rule) {
        case AuthRule::kNone: return "none";
        case AuthRule::kSession: return "session";
        case AuthRule::kSessionAndToken: return "session and token";
        case AuthRule::kAdministrator: return "administrator";
        case AuthRule::kSelfOrAdministrator: return "administrator, or the user named";
    }
    // Reached only when no case matched; it gives the function a result on every path.
    return "none";
}

}  // namespace qiro::host
