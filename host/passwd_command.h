// `qiro-webapi passwd`: sets a user's password, read from standard input, and ends the
// user's sessions. A password has at least kShortestPassword characters (NIST SP 800-63B's
// minimum) and is not a common one (common_passwords.h), unless the administrator says
// otherwise; it is never longer than a login takes.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace qiro::host {

class PasswdCommand {
public:
    explicit PasswdCommand(CLI::App& app);
    bool Parsed() const { return command_->parsed(); }
    int Run() const;

private:
    CLI::App* command_;
    std::string root_;
    std::string user_;
    bool allowShort_ = false;
    bool allowWeak_ = false;
};

// Passwords shorter than this are refused unless --allow-short is given.
constexpr size_t kShortestPassword = 8;

}  // namespace qiro::host
