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
    static const std::string root = qiro::fuzz::ScratchFolder() + "/root";
    static qiro::host::ServerContext& context = qiro::fuzz::HttpContext(root, qiro::fuzz::BaseState());
    static const qiro::host::NewSession session = [] {
        const qiro::host::Result<qiro::host::NewSession> made = context.sessions->Create("admin", "");
        if (!made.Ok()) std::abort();
        return made.Value();
    }();
    // Each input on the same appliance: the stores of a former "set" are laid out anew.
    if (!qiro::standin::InitAppliance(root, qiro::fuzz::BaseState()).ok) std::abort();

    qiro::host::HttpRequest request;
    request.method = "POST";
    request.path = "/api/entry";
    request.body.assign(reinterpret_cast<const char*>(data), size);
    request.clientAddress = "127.0.0.1";
    request.sessionCookie = session.id;
    request.token = session.token;
    request.hasToken = true;

    const qiro::host::HttpAnswer answer = qiro::host::Route(request, context);
    qiro::fuzz::CheckedEnvelope(answer, request.body);
    if (answer.status != 200 && answer.status != 400 && answer.status != 404 && answer.status != 500) {
        std::fprintf(stderr, "status %d for %s\n", answer.status, request.body.c_str());
        std::abort();
    }
    Json::Value state;
    const qiro::standin::Outcome dumped = qiro::standin::DumpAppliance(root, &state);
    if (!dumped.ok) {
        std::fprintf(stderr, "the dump fails: %s\nbody: %s\n", dumped.message.c_str(), request.body.c_str());
        std::abort();
    }
    return 0;
}
