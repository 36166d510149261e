// The table of endpoints. Each row says everything about one method and path: which handler
// answers it, who may call it, what it reads and answers, and how the OpenAPI document
// describes it. The router and the document both walk these rows, so an endpoint is one row
// (and its handler, in a file of its own).
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

#include <string>
#include <vector>

namespace qiro::host {

// Who may call an endpoint. The router applies it before the handler runs and sets the
// request's user; a handler never checks a session itself.
enum class AuthRule {
    kNone,              // anyone
    kSession,           // a live session's cookie
    kSessionAndToken,   // the cookie and the session's X-QIRO-Token: the request changes something
    kAdministrator,     // the cookie and the token, of a member of the administrators group
    kSelfOrAdministrator,  // the cookie and the token, of an administrator or of the user the path's {name} names
};

// Whether a rule asks for a session at all, for its token too, and for an administrator (or,
// with kSelfOrAdministrator, the user the path names).
inline bool NeedsSession(AuthRule rule) { return rule != AuthRule::kNone; }
inline bool NeedsToken(AuthRule rule) { return rule != AuthRule::kNone && rule != AuthRule::kSession; }
inline bool ChecksAdministrator(AuthRule rule) {
    return rule == AuthRule::kAdministrator || rule == AuthRule::kSelfOrAdministrator;
}

using EndpointHandler = HttpAnswer (*)(const HttpRequest& request, ServerContext& context);

// A JSON Schema of the document under #/components/schemas/NAME.
struct Schema {
    const char* name;  // null: none (no body is read, or the answer is not JSON)
    const char* json;  // its text; null when another row or the document's builder gives it
};

// A query parameter or request header that an endpoint reads, for the document.
struct ParameterNote {
    const char* in;           // "query" or "header"
    const char* name;
    const char* schema;       // its JSON Schema, as text
    const char* description;
};

// A header of the endpoint's answers, for the document.
struct HeaderNote {
    const char* name;
    const char* description;
    std::vector<int> statuses;  // the statuses whose answers carry it
};

struct Endpoint {
    const char* method;  // "GET", "POST", "DELETE"
    const char* path;    // matched exactly, but a "{name}" segment matches any one non-empty segment
    EndpointHandler handler;
    AuthRule auth;
    Schema request;          // of the JSON body read
    Schema answer;           // of the 200 answer
    const char* answerType;  // the 200 answer's content type
    // The host codes that the handler itself may answer; their statuses come from the table of
    // codes. Those of the auth rule, of a body and of the path are added from the row.
    std::vector<int> codes;
    bool setsCookie;  // the answer sets (or clears) the session cookie
    // For the document.
    const char* operationId;
    const char* tag;
    const char* summary;
    const char* description;
    const char* answerDescription;
    // What else the document says of it: the query parameters and request headers it reads,
    // the headers of its answers (Set-Cookie aside), and whether If-None-Match with the
    // answer's ETag answers 304 without a body.
    std::vector<ParameterNote> parameters = {};
    std::vector<HeaderNote> headers = {};
    bool notModified = false;
};

const std::vector<Endpoint>& Endpoints();

// Whether the row is the login's (its answers are logins by outcome; its hashes run off the
// server thread).
bool IsLoginRow(const Endpoint& endpoint);

// Every host code that the endpoint may answer, sorted: the row's own, those of its auth rule
// (9102 and 9109, 9104 with the token, 9110 for administrators), those the server answers
// before it picks a row (9101 for a ".." path, 9107, 9112, 9113, 9114, and 9111 for a method
// that changes state), and 9106 (another method on its path).
std::vector<int> RefusalCodes(const Endpoint& endpoint);

// The HTTP statuses of those codes, sorted, each once.
std::vector<int> RefusalStatuses(const Endpoint& endpoint);

// The names of the path's "{name}" segments, in order.
std::vector<std::string> PathParameters(const Endpoint& endpoint);

const char* AuthRuleName(AuthRule rule);  // "none", "session", "session and token", "administrator",
                                           // "administrator, or the user named"

}  // namespace qiro::host
