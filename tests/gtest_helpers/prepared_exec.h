// A program's arguments and environment made ready before fork. A child of a process that
// runs other threads may only call what is safe after fork: a lock another thread held at
// the fork (the allocator's, the environment's) stays held in the child for good.
#pragma once

#include <string>
#include <vector>

namespace qiro::test {

class PreparedExec {
public:
    // `argv[0]` is the program's path. The environment is this process's, without the
    // variables named in `unset`, with the "NAME=VALUE" entries of `set` over it.
    explicit PreparedExec(std::vector<std::string> argv, const std::vector<std::string>& unset = {},
                          const std::vector<std::string>& set = {});
    PreparedExec(const PreparedExec&) = delete;
    PreparedExec& operator=(const PreparedExec&) = delete;

    // In the child: runs the program; exits with 127 when it cannot.
    [[noreturn]] void Exec() const;

private:
    std::vector<std::string> argv_;
    std::vector<std::string> env_;
    std::vector<char*> argvPointers_;
    std::vector<char*> envPointers_;
};

}  // namespace qiro::test
