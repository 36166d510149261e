// One HTTP request as the endpoints see it, and the answer they give.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qiro::host {

constexpr const char* kSessionCookie = "qiro_session";
constexpr const char* kTokenHeader = "X-QIRO-Token";
// Sent by the settings page, so that the history tells its changes from scripts'.
constexpr const char* kChannelHeader = "X-QIRO-Channel";
constexpr size_t kMaxLoginUserBytes = 256;
constexpr size_t kMaxLoginPasswordBytes = 4096;

struct HttpRequest {
    std::string method;         // as sent: "GET", "POST", ...
    std::string path;           // without the query
    std::string pathName;       // the segment where the answering row's path has "{name}"
    std::string body;           // at most the server's body limit
    std::string clientAddress;  // numeric
    std::string sessionCookie;  // the kSessionCookie cookie; empty when none was sent
    std::string knownClientCookie;  // the known-client cookie (known_clients.h); empty when none
    std::string token;          // the kTokenHeader header; empty when none was sent
    bool hasToken = false;
    std::string ifMatch;        // the If-Match header, as sent
    bool hasIfMatch = false;
    std::string channel;        // the kChannelHeader header; empty when none was sent
    std::map<std::string, std::string> query;  // the query's arguments, the last of each name
    std::string acceptEncoding;  // the Accept-Encoding header, for the page's files
    std::string ifNoneMatch;     // the If-None-Match header, for the page's files
    std::string user;           // the session's user, set by the router under an auth rule
};

struct HttpAnswer;

// The rest of an answer that waits on slow work, a password's hash: `work` runs on another
// thread and touches nothing the server thread uses; `finish` then runs on the server thread
// and gives the answer.
struct DeferredAnswer {
    std::function<void()> work;
    std::function<HttpAnswer()> finish;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // Beyond the security headers; one of the same name takes the place of a security header's.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string user;  // the session's user, for the access log; empty when none
    std::shared_ptr<DeferredAnswer> deferred;  // set: the answer is still to be made (see above)
};

// The answer, its deferred part run here and now, for callers without a thread to spare.
HttpAnswer CompletedHere(HttpAnswer answer);

}  // namespace qiro::host
