// The HTTP host's login: a fuzzed body of POST /api/session. Every answer is the envelope,
// a success carries the user and a token, and no answer holds the password sent.
#include "appliance/core/json_file.h"
#include "fuzz/http_support.h"
#include "fuzz/scratch_root.h"
#include "host/http/router.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Json::Value StateWithPassword() {
    Json::Value state = qirofuzz::BaseState();
    state["users"][0]["password"] = "admin-password";
    return state;
}

std::string SentPassword(const std::string& body) {
    Json::Value sent;
    if (!common::ParseJsonText(body, &sent) || !sent.isObject() || !sent["password"].isString()) return "";
    return sent["password"].asString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qirohost::ServerContext& context =
        qirofuzz::HttpContext(qirofuzz::ScratchFolder() + "/root", StateWithPassword());
    qirohost::HttpRequest request;
    request.method = "POST";
    request.path = "/api/session";
    request.body.assign(reinterpret_cast<const char*>(data), size);
    // Each input from its own address: the throttle of one input does not decide the next.
    request.clientAddress = "10.0." + std::to_string(size % 256) + "." + std::to_string(data && size ? data[0] : 0);

    const qirohost::HttpAnswer answer = qirohost::CompletedHere(qirohost::Route(request, context));
    const Json::Value document = qirofuzz::CheckedEnvelope(answer, request.body);
    if (document["success"].asBool() &&
        (!document["data"]["user"].isString() || !document["data"]["token"].isString())) {
        std::fprintf(stderr, "a login without its user or token: %s\n", answer.body.c_str());
        std::abort();
    }
    // Long enough not to be found by chance in a token.
    const std::string password = SentPassword(request.body);
    if (password.size() >= 12 && answer.body.find(password) != std::string::npos) {
        std::fprintf(stderr, "the answer holds the password sent: %s\n", answer.body.c_str());
        std::abort();
    }
    return 0;
}
