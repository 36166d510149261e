#include "host/http/session_endpoints.h"

#include "host/seams/accounts.h"
#include "host/http/accounts.h"
#include "host/http_errors.h"
#include "host/http/request_body.h"
#include "host/http/responses.h"

#include <algorithm>
#include <memory>

namespace qiro::host {

namespace {

// Setting and clearing share this builder because a browser replaces a cookie only when its name
// and path match.
std::string SessionCookie(const std::string& value, bool tls, bool clear) {
    std::string cookie = std::string(kSessionCookie) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (clear) cookie += "; Max-Age=0";
    if (tls) cookie += "; Secure";
    return cookie;
}

// Long-lived and sent back only to the login endpoint.
std::string KnownClientCookie(const std::string& value, bool tls) {
    std::string cookie = std::string(kKnownClientCookie) + "=" + value + "; Path=/api/session; Max-Age=" +
                         std::to_string(kKnownClientLifetimeMs / 1000) + "; HttpOnly; SameSite=Strict";
    if (tls) cookie += "; Secure";
    return cookie;
}

HttpAnswer WaitAnswer(int64_t waitMs) {
    HttpAnswer answer = HostRefusal(kHttpTooManyLogins);
    answer.headers.emplace_back("Retry-After", std::to_string(std::max<int64_t>(1, (waitMs + 999) / 1000)));
    return answer;
}

// A null `token` leaves the field out of the answer; only a login passes one.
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

HttpAnswer FinishLogIn(ServerContext& context, const std::string& user, const std::string& address,
                       const std::string& knownClient, const std::string& formerSession,
                       seams::PasswordCheck check, const std::string& mark) {
    if (check == seams::PasswordCheck::kUnreadable) return HostRefusal(kHttpServerFailure);
    if (check != seams::PasswordCheck::kMatch) return HostRefusal(kHttpLoginRefused);
    // The password is right: a store that cannot take the success back leaves the attempt
    // counted, which only ever delays.
    context.throttle->Succeeded(user, address, knownClient, NowMilliseconds());
    // A login always starts a new session: one the client held before is ended.
    if (!formerSession.empty()) context.sessions->End(formerSession);
    Result<NewSession> created = context.sessions->Create(user, mark);
    if (!created.Ok()) return HostRefusal(kHttpServerFailure);
    const NewSession& session = created.Value();
    HttpAnswer answer = UserAnswer(user, &session.token);
    answer.headers.emplace_back("Set-Cookie", SessionCookie(session.id, context.tls, false));
    answer.headers.emplace_back("Set-Cookie",
                                KnownClientCookie(context.knownClients->Issue(user, NowMilliseconds()), context.tls));
    return answer;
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
    const std::string knownClient =
        context.knownClients->Verify(request.knownClientCookie, user, NowMilliseconds()).value_or("");
    const Admission admission = context.throttle->Admit(user, request.clientAddress, knownClient, NowMilliseconds());
    switch (admission.outcome) {
        case LoginAdmission::kAdmitted: break;
        case LoginAdmission::kWait: return WaitAnswer(admission.waitMs);
        case LoginAdmission::kStoreFailed: return HostRefusal(kHttpServerFailure);
    }

    // The hash runs off the server thread; the rest, which uses the store, back on it.
    struct Check {
        seams::PasswordCheck outcome = seams::PasswordCheck::kUnreadable;
        std::string mark;
    };
    const auto check = std::make_shared<Check>();
    HttpAnswer pending;
    pending.deferred = std::make_shared<DeferredAnswer>();
    const std::string root = context.root;
    pending.deferred->work = [check, root, user, password] {
        check->outcome = seams::CheckPassword(root, user, password, &check->mark);
    };
    const std::string address = request.clientAddress;
    const std::string formerSession = request.sessionCookie;
    ServerContext* server = &context;
    pending.deferred->finish = [check, server, user, address, knownClient, formerSession] {
        return FinishLogIn(*server, user, address, knownClient, formerSession, check->outcome, check->mark);
    };
    return pending;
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

}  // namespace qiro::host
