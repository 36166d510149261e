// System calls of a process over a stretch of a benchmark, counted by `strace -c` attached to
// it (all its threads) for that stretch.
#pragma once

#include <sys/types.h>

#include <string>

namespace qiro::bench {

class SyscallCount {
public:
    // Attaches strace to `pid` and waits until it traces it; Ok() is false when strace is
    // missing or cannot attach (Why() says which). With `only` ("fsync,fdatasync"), those
    // calls alone are counted.
    explicit SyscallCount(pid_t pid, const std::string& only = "");
    ~SyscallCount();
    SyscallCount(const SyscallCount&) = delete;
    SyscallCount& operator=(const SyscallCount&) = delete;

    bool Ok() const { return tracer_ > 0 && why_.empty(); }
    const std::string& Why() const { return why_; }
    // Detaches and returns the calls counted since the attach (-1 when none could be).
    long long Stop();

private:
    pid_t traced_;
    pid_t tracer_ = -1;
    std::string output_;
    std::string why_;
};

}  // namespace qiro::bench
