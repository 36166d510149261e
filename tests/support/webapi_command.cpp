/*
 * Builds command lines, runs them in a forked child and collects exit status and output. InitFrom
 * lays out a root with `init`; CallArgs puts such a root into the arguments of a `call` for Webapi
 * to run. Runs with one scratch folder reuse the same two capture files, so each run replaces the
 * last one's.
 */
#include "tests/support/webapi_command.h"

#include "tests/support/module_harness.h"
#include "tests/support/temp_appliance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace qirotest {

CommandRun Webapi(const Scratch& scratch, std::vector<std::string> args,
                  const std::string& workingFolder) {
    const std::string outPath = scratch / "stdout";
    const std::string errPath = scratch / "stderr";
    args.insert(args.begin(), QIRO_WEBAPI_PATH);
    pid_t child = fork();
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Setup failures exit with 127, as a failed execv does below. _exit skips the exit
        // handlers and stdio buffers inherited from the test process.
        if (out < 0 || err < 0) _exit(127);
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        // Cleared in the child only, so a QIRO_ROOT set by a live TempAppliance stays in place for
        // the test itself.
        unsetenv("QIRO_ROOT");
        unsetenv("QIRO_FAULTS");
        unsetenv("QIRO_JOURNAL");
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    CommandRun run;
    int status = 0;
    // A failed fork or a child killed by a signal leaves the status at -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

// Blank lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string InitFrom(const Scratch& scratch, const Json::Value& state, const std::string& name) {
    const std::string root = scratch / name;
    CommandRun run = Webapi(scratch, {"init", "--root", root, "--state", scratch.Write(name + ".json", Text(state))});
    // EXPECT_EQ does not stop the test, so the root path is returned even after a failed init.
    EXPECT_EQ(0, run.status) << run.err;
    return root;
}

std::vector<std::string> CallArgs(const std::string& root, const std::string& user,
                                  const std::string& method, const std::vector<std::string>& params) {
    std::vector<std::string> args = {"call", "--root", root, "--user", user, "--api", kApiName,
                                     "--version", "1", "--method", method};
    for (const std::string& param : params) {
        args.push_back("--param");
        args.push_back(param);
    }
    return args;
}

}  // namespace qirotest
