// `qiro-webapi passwd`: sets a user's password, read from standard input, and ends the
// user's sessions.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace qirohost {

class PasswdCommand {
public:
    explicit PasswdCommand(CLI::App& app);
    bool Parsed() const { return command_->parsed(); }
    int Run() const;

private:
    CLI::App* command_;
    std::string root_;
    std::string user_;
};

}  // namespace qirohost
