#include "bench/syscall_count.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qiro::bench {
namespace {

// The pid tracing `pid` (0 when none), from /proc.
long TracerOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 10, "TracerPid:") == 0) return std::strtol(line.c_str() + 10, nullptr, 10);
    return 0;
}

// The "calls" column of the summary's "total" line.
long long TotalCalls(const std::string& path) {
    std::ifstream summary(path);
    std::string line;
    long long total = -1;
    while (std::getline(summary, line)) {
        if (line.find(" total") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string percent, seconds, perCall;
        long long calls = -1;
        if (fields >> percent >> seconds >> perCall >> calls) total = calls;
    }
    return total;
}

}  // namespace

SyscallCount::SyscallCount(pid_t pid, const std::string& only) : traced_(pid) {
    char pattern[] = "/tmp/qiro-strace.XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
        why_ = "no temporary file";
        return;
    }
    ::close(fd);
    output_ = pattern;
    const std::string target = std::to_string(pid);
    const std::string filter = "trace=" + (only.empty() ? std::string("all") : only);
    tracer_ = ::fork();
    if (tracer_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::execlp("strace", "strace", "-qq", "-f", "-c", "-e", filter.c_str(), "-o", output_.c_str(), "-p",
                 target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // A process may let its child trace it (Yama's restricted mode asks for this).
    ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(tracer_));
    for (int i = 0; i < 500; ++i) {
        if (TracerOf(traced_) == tracer_) return;
        int status = 0;
        if (::waitpid(tracer_, &status, WNOHANG) == tracer_) {
            tracer_ = -1;
            why_ = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "strace is not installed"
                                                                  : "strace cannot attach";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    why_ = "strace did not attach";
}

long long SyscallCount::Stop() {
    if (tracer_ <= 0) return -1;
    ::kill(tracer_, SIGINT);
    ::waitpid(tracer_, nullptr, 0);
    tracer_ = -1;
    return why_.empty() ? TotalCalls(output_) : -1;
}

SyscallCount::~SyscallCount() {
    Stop();
    if (!output_.empty()) std::remove(output_.c_str());
}

}  // namespace qiro::bench
