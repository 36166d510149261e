// Runs the built `qiro-webapi` command as a user would: in a child process with a clean
// environment, its output captured in a scratch folder.
#pragma once

#include "tests/support/temp_appliance.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace qirotest {

struct CommandRun {
    int status = -1;  // exit status, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// `qiro-webapi args...` without QIRO_ROOT, QIRO_FAULTS and QIRO_JOURNAL, in `workingFolder`
// when one is given.
CommandRun Webapi(const Scratch& scratch, std::vector<std::string> args,
                  const std::string& workingFolder = "");

std::vector<std::string> Lines(const std::string& text);

// An appliance laid out with `init` from `state`, at the scratch folder's `name`; a failed
// init fails the test.
std::string InitFrom(const Scratch& scratch, const Json::Value& state, const std::string& name = "root");

// The arguments of a `call` of the settings API, version 1, with `params` as NAME=VALUE.
std::vector<std::string> CallArgs(const std::string& root, const std::string& user,
                                  const std::string& method,
                                  const std::vector<std::string>& params = {});

}  // namespace qirotest
