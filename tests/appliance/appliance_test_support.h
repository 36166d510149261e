// What the stand-in's own tests share beyond the test appliance and its file helpers: a
// request that journals and follows a fault plan, and child processes.
#pragma once

#include "appliance/standin.h"
#include "tests/gtest_helpers/armed_request.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>  // prints values in failure messages

#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace qiro::test {

// A request that journals into a file under the appliance's root and answers from a fault
// plan (empty: no faults) for the life of the object. Afterwards the stand-in neither
// journals nor faults any more.
class JournaledRequest {
public:
    // `plan`: the fault plan as JSON text.
    explicit JournaledRequest(const TempAppliance& appliance, const char* plan = "[]") {
        armed_.emplace(appliance.Root(), plan);
        std::string error;
        EXPECT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    }
    // `rules`: the fault plan as an array of rules (see FaultRule).
    JournaledRequest(const TempAppliance& appliance, const Json::Value& rules)
        : JournaledRequest(appliance, Text(rules).c_str()) {}
    ~JournaledRequest() {
        armed_.reset();  // disarmed before the stand-in looks again
        std::string ignored;
        qiro::standin::BeginRequest(&ignored);
        qiro::standin::EndRequest();
    }
    JournaledRequest(const JournaledRequest&) = delete;
    JournaledRequest& operator=(const JournaledRequest&) = delete;

    std::string JournalText() const { return armed_->JournalText(); }
    qiro::test::Journal Journal() const { return armed_->Journal(); }

private:
    std::optional<ArmedRequest> armed_;
};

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

}  // namespace qiro::test
