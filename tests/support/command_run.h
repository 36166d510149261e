// Runs the built qiro-webapi as a user would, and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace qirotest {

struct CommandResult {
    int status = -1;  // exit status, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// `qiro-webapi ARGS` with `input` on standard input and without QIRO_ROOT, QIRO_FAULTS or
// QIRO_JOURNAL in its environment.
CommandResult RunWebapi(const std::vector<std::string>& args, const std::string& input = "");

}  // namespace qirotest
