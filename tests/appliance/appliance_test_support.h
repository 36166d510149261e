// What the stand-in's own tests share beyond the test appliance and its file helpers: a
// request that journals and follows a fault plan, fault rules, and child processes.
#pragma once

#include "appliance/standin.h"
#include "tests/support/temp_appliance.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qirotest {

// A request that journals into a file under the appliance's root and answers from a fault
// plan (empty: no faults) for the life of the object. Afterwards the stand-in neither
// journals nor faults any more.
class JournaledRequest {
public:
    // `plan`: the fault plan as JSON text.
    explicit JournaledRequest(const TempAppliance& appliance, const char* plan = "[]")
        : journal_(appliance.Root() + "/journal.jsonl") {
        const std::string faults = appliance.Root() + "/faults.json";
        WriteFile(faults, plan);
        setenv("QIRO_FAULTS", faults.c_str(), 1);
        setenv("QIRO_JOURNAL", journal_.c_str(), 1);
        std::string error;
        EXPECT_TRUE(standin::BeginRequest(&error)) << error;
    }
    // `rules`: the fault plan as an array of rules (see FaultRule).
    JournaledRequest(const TempAppliance& appliance, const Json::Value& rules)
        : JournaledRequest(appliance,
                           Json::writeString(Json::StreamWriterBuilder(), rules).c_str()) {}
    ~JournaledRequest() {
        unsetenv("QIRO_FAULTS");
        unsetenv("QIRO_JOURNAL");
        std::string ignored;
        standin::BeginRequest(&ignored);
    }
    JournaledRequest(const JournaledRequest&) = delete;
    JournaledRequest& operator=(const JournaledRequest&) = delete;

    std::string JournalText() const { return ReadFile(journal_); }
    std::vector<Json::Value> Journal() const {
        std::vector<Json::Value> lines;
        std::istringstream in(JournalText());
        for (std::string line; std::getline(in, line);) lines.push_back(ParseJson(line));
        return lines;
    }

private:
    std::string journal_;
};

// One fault rule: `call` answers `result`, with the error code `code` when it is not 0.
inline Json::Value FaultRule(const char* call, const Json::Value& result, unsigned int code = 0) {
    Json::Value rule(Json::objectValue);
    rule["call"] = call;
    rule["result"] = result;
    if (code) rule["error"]["code"] = code;
    Json::Value rules(Json::arrayValue);
    rules.append(rule);
    return rules;
}

// Runs `body` in a child process; its result is the child's exit status (0 to 255).
template <typename Body>
pid_t Spawn(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

inline int ExitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qirotest
