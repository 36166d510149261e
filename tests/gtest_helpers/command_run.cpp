#include "tests/gtest_helpers/command_run.h"

#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/prepared_exec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace qiro::test {

namespace {

// A file of its own for one captured stream; removed when done.
class CaptureFile {
public:
    CaptureFile() {
        char pattern[] = "/tmp/qiro-capture.XXXXXX";
        fd_ = mkostemp(pattern, O_CLOEXEC);
        if (fd_ >= 0) path_ = pattern;
    }
    ~CaptureFile() {
        if (fd_ >= 0) close(fd_);
        if (!path_.empty()) unlink(path_.c_str());
    }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;
    int Fd() const { return fd_; }
    std::string Text() const { return ReadFile(path_); }

private:
    int fd_ = -1;
    std::string path_;
};

// Waits for the child and gives its wait status (false when it cannot be had); with a kill
// time, sends SIGKILL when the child has not ended by then.
bool WaitForChild(pid_t child, std::chrono::steady_clock::time_point start, double killAfterSeconds,
                  int* status) {
    if (killAfterSeconds >= 0) {
        const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(killAfterSeconds));
        pid_t done = 0;
        while ((done = waitpid(child, status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (done != 0) return done == child;
        kill(child, SIGKILL);
    }
    return waitpid(child, status, 0) == child;
}

}  // namespace

RunOptions WithInput(const std::string& input) {
    RunOptions options;
    options.input = input;
    return options;
}

CommandResult RunWebapi(const std::vector<std::string>& args, const RunOptions& options) {
    CommandResult result;
    CaptureFile out, err;
    int inputPipe[2];
    if (out.Fd() < 0 || err.Fd() < 0 || pipe2(inputPipe, O_CLOEXEC) != 0) return result;
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), QIRO_WEBAPI_PATH);
    argv.insert(argv.begin(), options.runUnder.begin(), options.runUnder.end());
    const PreparedExec program(argv, {"QIRO_ROOT", "QIRO_FAULTS", "QIRO_JOURNAL"}, options.env);
    const char* folder = options.workingFolder.c_str();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(inputPipe[0], 0);
        dup2(out.Fd(), 1);
        dup2(err.Fd(), 2);
        if (folder[0] != '\0' && chdir(folder) != 0) _exit(127);
        program.Exec();
    }
    // The read end stays open here until the input is written: a command that exits without
    // reading it must not end the test with SIGPIPE.
    if (child > 0 && !options.input.empty()) {
        ssize_t written = write(inputPipe[1], options.input.data(), options.input.size());
        (void)written;
    }
    close(inputPipe[1]);
    close(inputPipe[0]);
    if (child < 0) return result;
    int status = 0;
    if (WaitForChild(child, start, options.killAfterSeconds, &status)) {
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.out = out.Text();
    result.err = err.Text();
    return result;
}

ScratchFile::ScratchFile(const std::string& text) : folder_("qiro-scratch"), path_(folder_ / "file") {
    WriteFile(path_, text);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string InitFrom(const Scratch& scratch, const Json::Value& state, const std::string& name) {
    const std::string root = scratch / name;
    CommandResult run = RunWebapi({"init", "--root", root, "--state", scratch.Write(name + ".json", Text(state))});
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

}  // namespace qiro::test
