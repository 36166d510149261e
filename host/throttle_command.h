// `qiro-webapi throttle`: from the machine itself, shows the login throttle's waits and
// clears them (all, or one user's), for an administrator whom a flood keeps waiting. Each
// clearing is an entry in the settings history.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace qiro::host {

class ThrottleCommand {
public:
    explicit ThrottleCommand(CLI::App& app);
    bool Parsed() const { return command_->parsed(); }
    int Run() const;

private:
    int Show() const;
    int Clear() const;

    CLI::App* command_;
    CLI::App* show_;
    CLI::App* clear_;
    std::string root_;
    std::string user_;
};

}  // namespace qiro::host
