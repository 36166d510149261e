/*
 * Drives the settings module inside the test process and turns one request into an Outcome: the
 * answer, the captured log lines and the journal of library calls. Serve hands the fault plan and
 * the journal path over in environment variables, runs the request and reads the journal back. The
 * search helpers then work on that journal, all comparing arguments by one rule. Environment and
 * log sink are shared by the whole process, so requests must run one at a time.
 */
#include "tests/support/module_harness.h"

#include "host/system_log.h"
#include "tests/support/temp_appliance.h"

#include <json/writer.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qirotest {

namespace {

// Both lists grow together, so logs[i] and priorities[i] describe the same line.
void CaptureLine(int priority, const std::string& line, void* context) {
    auto* outcome = static_cast<Outcome*>(context);
    outcome->logs.push_back(line);
    outcome->priorities.push_back(priority);
}

// A journal that was never created reads as an empty one, since the first getline fails.
Journal ReadJournal(const std::string& path) {
    Journal journal;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const Json::Value entry = ParseJson(line);
        journal.push_back({entry["call"].asString(), entry["args"], entry["result"]});
    }
    return journal;
}

// Expected arguments are a prefix, and null matches anything: ["filebrowserxferlog"] fits a call
// with ["filebrowserxferlog", "no"], and so does [null, "no"]. Values are compared as text, so a
// signed and an unsigned 1 are equal, which Json::Value's own comparison would deny.
bool ArgsMatch(const Json::Value& actual, const Json::Value& expected) {
    if (expected.isNull()) return true;
    if (!actual.isArray() || actual.size() < expected.size()) return false;
    for (Json::ArrayIndex i = 0; i < expected.size(); ++i) {
        if (expected[i].isNull()) continue;
        if (Text(actual[i]) != Text(expected[i])) return false;
    }
    return true;
}

}  // namespace

std::string Outcome::JournalText() const {
    std::string text;
    for (const JournalCall& call : journal)
        text += call.name + " " + Text(call.args) + " -> " + Text(call.result) + "\n";
    return text;
}

// Opened on first use and kept for later requests. If opening fails, that first test reports it
// and the list stays empty from then on.
const std::vector<std::unique_ptr<qirohost::LoadedModule>>& Modules() {
    static const std::vector<std::unique_ptr<qirohost::LoadedModule>> modules = [] {
        std::vector<std::unique_ptr<qirohost::LoadedModule>> opened;
        std::string error;
        // The module as it is, without the host's parameter check: these tests are of the
        // module's own conversions.
        if (auto module = qirohost::LoadedModule::Open(QIRO_MODULE_PATH, &error,
                                                       qirohost::Description::kIgnore))
            opened.push_back(std::move(module));
        else
            ADD_FAILURE() << "the settings module cannot be opened: " << error;
        return opened;
    }();
    return modules;
}

Outcome Call(const std::string& user, const std::string& method, const Json::Value& params,
             const Json::Value& faults) {
    qirohost::Request request;
    request.api = kApiName;
    request.version = 1;
    request.method = method;
    request.user = user;
    request.params = params;
    return Serve(request, faults);
}

Outcome Serve(const qirohost::Request& request, const Json::Value& faults,
              const std::vector<std::unique_ptr<qirohost::LoadedModule>>* modules) {
    Outcome outcome;
    if (!modules) modules = &Modules();
    // Has to outlive the request and the reading of the journal, as both files lie inside it.
    Scratch scratch;
    const std::string faultsPath = scratch / "faults.json";
    const std::string journalPath = scratch / "journal.jsonl";
    // The temporary stream closes at the end of the statement, so the plan is fully on disk before
    // the request starts.
    std::ofstream(faultsPath) << Text(faults);
    setenv("QIRO_FAULTS", faultsPath.c_str(), 1);
    setenv("QIRO_JOURNAL", journalPath.c_str(), 1);

    qirohost::SetForwardToSystemLog(false);
    qirohost::SetLogSink(CaptureLine, &outcome);
    outcome.answer = qirohost::RunRequest(*modules, request);
    // The sink holds a pointer to the local outcome and must be detached before this function
    // returns.
    qirohost::SetLogSink(nullptr, nullptr);

    unsetenv("QIRO_FAULTS");
    unsetenv("QIRO_JOURNAL");
    outcome.journal = ReadJournal(journalPath);
    return outcome;
}

Json::Value J(const std::string& text) { return ParseJson(text); }

// Empty indentation gives a single line, and jsoncpp keeps object members sorted by key, so equal
// documents give equal text whatever order they were built in.
std::string Text(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// GoogleTest accepts letters, digits and underscores in these names: "gate closed" becomes
// "gate_closed". Labels differing in punctuation alone would collide, and names must be unique
// within a suite.
std::string CaseName(const std::string& label) {
    std::string name = label;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

int IndexOf(const Journal& journal, const std::string& name, const Json::Value& args,
            size_t from) {
    for (size_t i = from; i < journal.size(); ++i)
        if (journal[i].name == name && ArgsMatch(journal[i].args, args)) return static_cast<int>(i);
    return -1;
}

int CountOf(const Journal& journal, const std::string& name, const Json::Value& args) {
    int count = 0;
    for (const JournalCall& call : journal)
        if (call.name == name && ArgsMatch(call.args, args)) ++count;
    return count;
}

std::vector<JournalCall> CallsOf(const Journal& journal, const std::string& name) {
    std::vector<JournalCall> calls;
    for (const JournalCall& call : journal)
        if (call.name == name) calls.push_back(call);
    return calls;
}

// An index of -1, the "not found" of IndexOf, yields the names of the whole journal.
std::vector<std::string> NamesAfter(const Journal& journal, int index) {
    std::vector<std::string> names;
    for (size_t i = static_cast<size_t>(index + 1); i < journal.size(); ++i)
        names.push_back(journal[i].name);
    return names;
}

::testing::AssertionResult InOrder(const Journal& journal, const std::vector<Step>& steps) {
    // Each search starts just past the previous match, so other calls may lie between steps, but
    // one call cannot serve two steps: after a match at 4 the next search begins at 5.
    size_t from = 0;
    for (const Step& step : steps) {
        const int index = IndexOf(journal, step.name, step.args, from);
        if (index < 0) {
            return ::testing::AssertionFailure()
                   << "no " << step.name << " " << (step.args.isNull() ? "" : Text(step.args))
                   << " after call #" << from << " of the journal";
        }
        from = static_cast<size_t>(index) + 1;
    }
    return ::testing::AssertionSuccess();
}

// Parsed afresh on each call, so a test may alter its copy freely. admin belongs to administrators
// and alice does not; tests that need an unknown user rely on a name missing here.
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

}  // namespace qirotest
