// One HTTP request as the endpoints see it, and the answer they give.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qirohost {

constexpr const char* kSessionCookie = "qiro_session";
constexpr const char* kTokenHeader = "X-QIRO-Token";
constexpr size_t kMaxBodyBytes = 1024 * 1024;
constexpr size_t kMaxLoginUserBytes = 256;
constexpr size_t kMaxLoginPasswordBytes = 4096;

struct HttpRequest {
    std::string method;         // as sent: "GET", "POST", ...
    std::string path;           // without the query
    std::string body;           // at most kMaxBodyBytes
    std::string clientAddress;  // numeric
    std::string sessionCookie;  // the kSessionCookie cookie; empty when none was sent
    std::string token;          // the kTokenHeader header; empty when none was sent
    bool hasToken = false;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond the security headers
    std::string user;  // the session's user, for the access log; empty when none
};

}  // namespace qirohost
