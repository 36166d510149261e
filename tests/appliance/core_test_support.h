// What the core stand-in tests share: a fault plan and journal for one test, child processes.
#pragma once

#include "appliance/standin.h"
#include "tests/support/temp_appliance.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace coretest {

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Installs a fault plan (`plan` as JSON text) and a journal under the appliance's root for
// the life of the object; afterwards the stand-in neither faults nor journals.
class Boundary {
public:
    Boundary(const qirotest::TempAppliance& appliance, const std::string& plan = "[]")
        : journal_(appliance.Root() + "/journal.jsonl"), plan_(appliance.Root() + "/faults.json") {
        WriteFile(plan_, plan);
        setenv("QIRO_FAULTS", plan_.c_str(), 1);
        setenv("QIRO_JOURNAL", journal_.c_str(), 1);
        std::string error;
        EXPECT_TRUE(standin::BeginRequest(&error)) << error;
    }
    ~Boundary() {
        unsetenv("QIRO_FAULTS");
        unsetenv("QIRO_JOURNAL");
        std::string ignored;
        standin::BeginRequest(&ignored);
    }
    Boundary(const Boundary&) = delete;
    Boundary& operator=(const Boundary&) = delete;

    std::string JournalText() const { return ReadFile(journal_); }
    std::vector<Json::Value> Journal() const {
        std::vector<Json::Value> lines;
        std::istringstream in(JournalText());
        for (std::string line; std::getline(in, line);) lines.push_back(qirotest::ParseJson(line));
        return lines;
    }

private:
    std::string journal_;
    std::string plan_;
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

}  // namespace coretest
