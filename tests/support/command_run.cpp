/*
 * Runs the built command in a child process, feeding its input through a pipe and collecting its
 * two output streams in temporary files. Files let the child print any amount while the parent
 * waits, with no pipe to drain. A run that cannot be set up keeps the result's initial status of
 * -1.
 */
#include "tests/support/command_run.h"

#include "tests/support/temp_appliance.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qirotest {

namespace {

// A file of its own for one captured stream; removed when done.
class CaptureFile {
public:
    // If mkstemp fails, the descriptor stays -1 and the path empty; RunWebapi checks the former
    // and the destructor skips both.
    CaptureFile() {
        char pattern[] = "/tmp/qiro-capture.XXXXXX";
        fd_ = mkstemp(pattern);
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

}  // namespace

CommandResult RunWebapi(const std::vector<std::string>& args, const std::string& input) {
    CommandResult result;
    CaptureFile out, err;
    int inputPipe[2];
    if (out.Fd() < 0 || err.Fd() < 0 || pipe(inputPipe) != 0) return result;
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), QIRO_WEBAPI_PATH);
    const pid_t child = fork();
    if (child == 0) {
        dup2(inputPipe[0], 0);
        dup2(out.Fd(), 1);
        dup2(err.Fd(), 2);
        // Without this the child would hold a write end of its own input and never see end of
        // file.
        close(inputPipe[1]);
        unsetenv("QIRO_ROOT");
        unsetenv("QIRO_FAULTS");
        unsetenv("QIRO_JOURNAL");
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(&arg[0]);
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        // Reached when execv fails; _exit keeps the child from running the test process's exit
        // handlers.
        _exit(127);
    }
    // The read end stays open here until the input is written: a command that exits without
    // reading it must not end the test with SIGPIPE.
    if (child > 0 && !input.empty()) {
        ssize_t written = write(inputPipe[1], input.data(), input.size());
        (void)written;
    }
    // Must precede waitpid: a command reading to end of file would otherwise wait forever.
    close(inputPipe[1]);
    close(inputPipe[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = out.Text();
    result.err = err.Text();
    return result;
}

ScratchFile::ScratchFile(const std::string& text) {
    char pattern[] = "/tmp/qiro-scratch.XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    path_ = pattern;
    WriteFile(path_, text);
}

ScratchFile::~ScratchFile() { std::remove(path_.c_str()); }

}  // namespace qirotest
