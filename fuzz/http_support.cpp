/*
 * Builds the one server context that the HTTP fuzz targets use within a process, and checks
 * answers against the envelope of success, data and error. The setup follows its dependencies: the
 * appliance is laid out under the root, the sessions store is opened there, and then come the
 * objects that work on that store. A failed setup step or a broken answer aborts, which the fuzzer
 * reports as a crash.
 */
#include "fuzz/http_support.h"

#include "appliance/core/json_file.h"
#include "appliance/standin.h"
#include "fuzz/scratch_root.h"
#include "host/history/kept_history.h"
#include "host/http/login_throttle.h"
#include "host/http/session_store.h"
#include "host/http/sessions_db.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qiro::fuzz {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& body, const std::string& answer) {
    // Printing with %s stops at the first zero byte, so a fuzzed body that holds one is shown only
    // up to there.
    std::fprintf(stderr, "%s\nbody: %s\nanswer: %s\n", what.c_str(), body.c_str(), answer.c_str());
    std::abort();
}

}  // namespace

qiro::host::ServerContext& HttpContext(const std::string& root, const Json::Value& state) {
    // The lambda runs on the first call only; later calls get the same context, and their `root`
    // and `state` are ignored.
    static qiro::host::ServerContext context = [&] {
        SilenceSystemLog();
        if (!qiro::standin::InitAppliance(root, state).ok) std::abort();
        setenv("QIRO_ROOT", root.c_str(), 1);
        qiro::host::Result<std::unique_ptr<qiro::host::SessionsDb>> opened = qiro::host::SessionsDb::Open(root);
        if (!opened.Ok()) {
            std::fprintf(stderr, "fuzz: the sessions store: %s\n", opened.Message().c_str());
            std::abort();
        }
        // The context holds plain pointers, so what they point to must be static to outlive this
        // lambda. The store is declared before its users because statics are destroyed in reverse
        // order.
        static std::unique_ptr<qiro::host::SessionsDb> db = std::move(opened.Value());
        static qiro::host::SessionStore sessions(*db, qiro::host::SessionLimits{});
        static qiro::host::LoginThrottle throttle(*db);
        qiro::host::Result<qiro::host::KnownClients> clients = qiro::host::KnownClients::Open(root);
        if (!clients.Ok()) {
            std::fprintf(stderr, "fuzz: the known-client key: %s\n", clients.Message().c_str());
            std::abort();
        }
        static qiro::host::KnownClients knownClients = std::move(clients.Value());
        qiro::host::ServerContext made;
        made.root = root;
        made.modules = &SettingsModule();
        made.sessions = &sessions;
        made.throttle = &throttle;
        made.knownClients = &knownClients;
        static qiro::host::KeptHistory history(root);
        made.history = &history;
        return made;
    }();
    return context;
}

// A missing "success" reads as null and fails the first check; {"success":false} passes it but
// then fails for want of an integral error code. A success must have status 200, while an error
// may come with any status here, so a target that expects certain ones checks them itself.
Json::Value CheckedEnvelope(const qiro::host::HttpAnswer& answer, const std::string& body) {
    Json::Value document;
    if (!qiro::common::ParseJsonText(answer.body, &document) || !document.isObject() ||
        !document["success"].isBool())
        Fail("the answer is not the envelope", body, answer.body);
    if (document["success"].asBool()) {
        if (answer.status != 200) Fail("a success with status " + std::to_string(answer.status), body, answer.body);
    } else if (!document["error"]["code"].isIntegral()) {
        Fail("an error without its code", body, answer.body);
    }
    return document;
}

}  // namespace qiro::fuzz
