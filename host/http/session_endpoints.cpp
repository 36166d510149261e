#include "host/http/session_endpoints.h"

#include "host/seams/accounts.h"
#include "host/http/accounts.h"
#include "host/http_errors.h"
#include "host/http/request_body.h"
#include "host/http/responses.h"

namespace qirohost {

namespace {

std::string SessionCookie(const std::string& value, bool tls, bool clear) {
    std::string cookie = std::string(kSessionCookie) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (clear) cookie += "; Max-Age=0";
    if (tls) cookie += "; Secure";
    return cookie;
}

HttpAnswer UserAnswer(const std::string& user, const std::string* token) {
    Json::Value document(Json::objectValue);
    document["success"] = true;
    document["data"]["user"] = user;
    document["data"]["admin"] = IsAdministrator(user);
    if (token) document["data"]["token"] = *token;
    HttpAnswer answer = JsonAnswer(200, document);
    answer.user = user;
    return answer;
}

// A login body's fault by its place alone: what was wrong there may quote the password.
std::string WhereOnly(const std::string& fault) {
    const size_t colon = fault.find(':');
    return colon == std::string::npos ? fault : fault.substr(0, colon) + ": not strict JSON there";
}

}  // namespace

HttpAnswer LogIn(const HttpRequest& request, ServerContext& context) {
    Json::Value body;
    std::string fault;
    if (!ParseJsonBody(request.body, &body, &fault) || !body.isObject() || !body["user"].isString() ||
        !body["password"].isString())
        return HostRefusal(kHttpMalformed, BodyFault(WhereOnly(fault)));
    const std::string user = body["user"].asString();
    const std::string password = body["password"].asString();
    // Refused before anything is counted or stored, so that no stranger can grow the store.
    if (user.size() > kMaxLoginUserBytes || password.size() > kMaxLoginPasswordBytes)
        return HostRefusal(kHttpMalformed);
    // Without a usable store no failure could be counted: no login is tried.
    if (!context.sessions->Usable()) return HostRefusal(kHttpServerFailure);
    switch (context.throttle->Admit(user, request.clientAddress, NowMilliseconds())) {
        case LoginAdmission::kAdmitted: break;
        case LoginAdmission::kWait: return HostRefusal(kHttpTooManyLogins);
        case LoginAdmission::kStoreFailed: return HostRefusal(kHttpServerFailure);
    }

    std::string mark;
    const seams::PasswordCheck check = seams::CheckPassword(context.root, user, password, &mark);
    if (check == seams::PasswordCheck::kUnreadable) return HostRefusal(kHttpServerFailure);
    if (check != seams::PasswordCheck::kMatch) return HostRefusal(kHttpLoginRefused);
    // The password is right: a store that cannot take the success back leaves the attempt
    // counted, which only ever delays.
    context.throttle->Succeeded(user, request.clientAddress, NowMilliseconds());
    // A login always starts a new session: one the client held before is ended.
    if (!request.sessionCookie.empty()) context.sessions->End(request.sessionCookie);
    Result<NewSession> created = context.sessions->Create(user, mark);
    if (!created.Ok()) return HostRefusal(kHttpServerFailure);
    const NewSession& session = created.Value();
    HttpAnswer answer = UserAnswer(user, &session.token);
    answer.headers.emplace_back("Set-Cookie", SessionCookie(session.id, context.tls, false));
    return answer;
}

HttpAnswer WhoIsLoggedIn(const HttpRequest& request, ServerContext&) {
    return UserAnswer(request.user, nullptr);
}

HttpAnswer LogOut(const HttpRequest& request, ServerContext& context) {
    if (!context.sessions->End(request.sessionCookie).Ok()) return HostRefusal(kHttpServerFailure);
    Json::Value document(Json::objectValue);
    document["success"] = true;
    HttpAnswer answer = JsonAnswer(200, document);
    answer.headers.emplace_back("Set-Cookie", SessionCookie("", context.tls, true));
    return answer;
}

}  // namespace qirohost
