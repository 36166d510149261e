// Runs the built `qiro-webapi` as a user would: in a child process with a clean environment,
// what it prints captured.
#pragma once

#include "tests/gtest_helpers/temp_appliance.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace qiro::test {

struct CommandResult {
    int status = -1;      // exit status, or -1 when the command did not exit normally
    bool killed = false;  // ended by SIGKILL
    double seconds = 0;   // from the start to the end
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;               // on standard input
    std::string workingFolder;       // empty: the test's own
    std::vector<std::string> env;    // "NAME=VALUE", added to the clean environment
    double killAfterSeconds = -1;    // sent SIGKILL when still running that long after the start
    // A program and its arguments that runs qiro-webapi ("setpriv", "--reuid=65534", ...);
    // empty: qiro-webapi runs directly.
    std::vector<std::string> runUnder = {};
};

// Options with nothing but `input` on standard input.
RunOptions WithInput(const std::string& input);

// `qiro-webapi ARGS` without QIRO_ROOT, QIRO_FAULTS or QIRO_JOURNAL in its environment.
CommandResult RunWebapi(const std::vector<std::string>& args, const RunOptions& options = {});

// A file in a folder of its own under /tmp holding `text`, removed with the object.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& text = "");
    const std::string& Path() const { return path_; }

private:
    TempFolder folder_;
    std::string path_;
};

std::vector<std::string> Lines(const std::string& text);

// An appliance laid out with `init` from `state`, at the scratch folder's `name`; a failed
// init fails the test.
std::string InitFrom(const Scratch& scratch, const Json::Value& state, const std::string& name = "root");

// The arguments of a `call` of the settings API, version 1, with `params` as NAME=VALUE.
std::vector<std::string> CallArgs(const std::string& root, const std::string& user,
                                  const std::string& method,
                                  const std::vector<std::string>& params = {});

}  // namespace qiro::test
