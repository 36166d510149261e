/*
 * Runs requests through the host's runner inside the test process and gathers what each one leaves
 * behind. Call builds a settings request and passes it to Serve, which arms the faults, attaches a
 * log sink, runs the request and reads the journal into an Outcome. The sink is set through a free
 * function and points at one Outcome, so calls of Serve must not overlap.
 */
#include "tests/gtest_helpers/module_harness.h"

#include "host/system_log.h"
#include "tests/gtest_helpers/armed_request.h"
#include "tests/gtest_helpers/temp_appliance.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <cctype>

namespace qiro::test {

namespace {

// `context` is the Outcome that Serve registered; both lists grow together, so the same index
// names a line and its priority.
void CaptureLine(int priority, const std::string& line, void* context) {
    auto* outcome = static_cast<Outcome*>(context);
    outcome->logs.push_back(line);
    outcome->priorities.push_back(priority);
}

}  // namespace

const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& Modules() {
    // Opened once: a failed open leaves the list empty for the rest of the run and is reported
    // only by the first caller.
    static const std::vector<std::unique_ptr<qiro::host::LoadedModule>> modules = [] {
        std::vector<std::unique_ptr<qiro::host::LoadedModule>> opened;
        // The module as it is, without the host's parameter check: these tests are of the
        // module's own conversions.
        auto module = qiro::host::LoadedModule::Open(QIRO_MODULE_PATH, qiro::host::Description::kIgnore);
        if (module.Ok())
            opened.push_back(std::move(module.Value()));
        else
            ADD_FAILURE() << "the settings module cannot be opened: " << module.Message();
        return opened;
    }();
    return modules;
}

Outcome Call(const std::string& user, const std::string& method, const Json::Value& params,
             const Json::Value& faults) {
    return Serve(qiro::fixture::SettingsRequest(user, method, params), faults);
}

Outcome Serve(const qiro::host::Request& request, const Json::Value& faults,
              const std::vector<std::unique_ptr<qiro::host::LoadedModule>>* modules) {
    Outcome outcome;
    if (!modules) modules = &Modules();
    // Declared before `armed`, so the folder outlives the object that was given its path.
    TempFolder scratch("qiro-call");
    ArmedRequest armed(scratch.Path(), Text(faults));

    qiro::host::SetForwardToSystemLog(false);
    qiro::host::SetLogSink(CaptureLine, &outcome);
    outcome.answer = qiro::host::RunRequest(*modules, request);
    // The sink holds the address of a local, so it is detached before Serve returns.
    qiro::host::SetLogSink(nullptr, nullptr);
    outcome.journal = armed.Journal();
    return outcome;
}

std::string CaseName(const std::string& label) {
    std::string name = label;
    // "large unsigned" becomes "large_unsigned"; labels that differ only in punctuation collide,
    // and GoogleTest needs unique names.
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

Json::Value BaseState() {
    return J(R"({
        "users": [{"name": "admin", "uid": 1024, "gid": 100},
                  {"name": "alice", "uid": 1025, "gid": 100}],
        "groups": [{"name": "administrators", "gid": 101, "members": ["admin"]},
                   {"name": "everyone", "gid": 100, "members": ["admin", "alice"]}],
        "defaults": {"supportvostrel": "yes"},
        "config": {"supportmount": "yes", "filebrowserxferlog": "no"},
        "services": {"pgsql": true, "userhome": true},
        "volumes": ["volume1"],
        "service_volumes": {"pgsql": "volume1"}
    })");
}

Json::Value WithEveryStoredKey(Json::Value state) {
    // Its destructor unsets QIRO_ROOT, so call this before making the test's own appliance.
    TempAppliance appliance(state);
    const Outcome set = Call("admin", "set");
    EXPECT_EQ(0, set.answer.code) << set.JournalText();
    const Json::Value stored = appliance.Dump()["config"];
    // Keys already in `state` win: BaseState's "filebrowserxferlog" stays "no" whatever was
    // stored.
    for (const std::string& key : stored.getMemberNames())
        if (!state["config"].isMember(key)) state["config"][key] = stored[key];
    return state;
}

}  // namespace qiro::test
