// The HTTP host's login: a fuzzed body of POST /api/session. Every answer is the envelope,
// a success carries the user and a token, and no answer holds the password sent.
#include "common/json_text.h"
#include "fuzz/http_support.h"
#include "fuzz/scratch_root.h"
#include "host/http/router.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Json::Value StateWithPassword() {
    Json::Value state = qiro::fuzz::BaseState();
    state["users"][0]["password"] = "admin-password";
    return state;
}

std::string SentPassword(const std::string& body) {
    Json::Value sent;
    if (!qiro::common::ParseJsonText(body, &sent) || !sent.isObject() || !sent["password"].isString()) return "";
    return sent["password"].asString();
}

// Another password of the same length that shares no byte with `password` at any place.
std::string OtherPassword(const std::string& password) {
    std::string other(password.size(), 'x');
    for (size_t i = 0; i < password.size(); ++i)
        if (password[i] == 'x') other[i] = 'y';
    return other;
}

qiro::host::HttpAnswer LogInWith(const std::string& body, const std::string& address,
                               qiro::host::ServerContext& context) {
    qiro::host::HttpRequest request;
    request.method = "POST";
    request.path = "/api/session";
    request.body = body;
    request.clientAddress = address;
    return qiro::host::CompletedHere(qiro::host::Route(request, context));
}

std::string ErrorCode(const std::string& answerBody) {
    Json::Value document;
    qiro::common::ParseJsonText(answerBody, &document);
    return qiro::common::JsonText(document["error"]["code"]);
}

// The answer holds the password because the body carried it, not because the password was
// chosen from the answer's own fixed text: the same body with another password, answered
// the same way, must then not hold it.
bool CameFromTheBody(const std::string& body, const std::string& password, const qiro::host::HttpAnswer& first,
                     qiro::host::ServerContext& context) {
    Json::Value changed;
    qiro::common::ParseJsonText(body, &changed);
    changed["password"] = OtherPassword(password);
    const qiro::host::HttpAnswer second = LogInWith(qiro::common::JsonText(changed), "10.1.0.1", context);
    // A login that lands otherwise (a wait, the right password) says nothing either way.
    if (second.status != first.status || ErrorCode(second.body) != ErrorCode(first.body)) return false;
    return second.body.find(password) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qiro::host::ServerContext& context =
        qiro::fuzz::HttpContext(qiro::fuzz::ScratchFolder() + "/root", StateWithPassword());
    const std::string body(reinterpret_cast<const char*>(data), size);
    // Each input from its own address: the throttle of one input does not decide the next.
    const std::string address = "10.0." + std::to_string(size % 256) + "." + std::to_string(data && size ? data[0] : 0);

    const qiro::host::HttpAnswer answer = LogInWith(body, address, context);
    const Json::Value document = qiro::fuzz::CheckedEnvelope(answer, body);
    if (document["success"].asBool() &&
        (!document["data"]["user"].isString() || !document["data"]["token"].isString())) {
        std::fprintf(stderr, "a login without its user or token: %s\n", answer.body.c_str());
        std::abort();
    }
    // Long enough not to be found by chance in a token.
    const std::string password = SentPassword(body);
    if (password.size() >= 12 && answer.body.find(password) != std::string::npos &&
        CameFromTheBody(body, password, answer, context)) {
        std::fprintf(stderr, "the answer holds the password sent: %s\n", answer.body.c_str());
        std::abort();
    }
    return 0;
}
