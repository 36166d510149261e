// The HTTP host's entry: a fuzzed body of POST /api/entry, sent with a live administrator's
// session and token. Every answer is the envelope; a body that names the settings API runs
// the module and answers 200; the stores still parse afterwards.
#include "appliance/standin.h"
#include "fuzz/http_support.h"
#include "fuzz/scratch_root.h"
#include "host/http/router.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = qirofuzz::ScratchFolder() + "/root";
    static qirohost::ServerContext& context = qirofuzz::HttpContext(root, qirofuzz::BaseState());
    static const qirohost::NewSession session = [] {
        const qirohost::Result<qirohost::NewSession> made = context.sessions->Create("admin", "");
        if (!made.Ok()) std::abort();
        return made.Value();
    }();
    // Each input on the same appliance: the stores of a former "set" are laid out anew.
    if (!standin::InitAppliance(root, qirofuzz::BaseState()).ok) std::abort();

    qirohost::HttpRequest request;
    request.method = "POST";
    request.path = "/api/entry";
    request.body.assign(reinterpret_cast<const char*>(data), size);
    request.clientAddress = "127.0.0.1";
    request.sessionCookie = session.id;
    request.token = session.token;
    request.hasToken = true;

    const qirohost::HttpAnswer answer = qirohost::Route(request, context);
    qirofuzz::CheckedEnvelope(answer, request.body);
    if (answer.status != 200 && answer.status != 400 && answer.status != 404 && answer.status != 500) {
        std::fprintf(stderr, "status %d for %s\n", answer.status, request.body.c_str());
        std::abort();
    }
    Json::Value state;
    const standin::Outcome dumped = standin::DumpAppliance(root, &state);
    if (!dumped.ok) {
        std::fprintf(stderr, "the dump fails: %s\nbody: %s\n", dumped.message.c_str(), request.body.c_str());
        std::abort();
    }
    return 0;
}
