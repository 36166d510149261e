/*
 * Registers the passwd subcommand and carries it out. CLI11 writes the parsed options into root_
 * and user_, so the object must stay in place from construction through parsing to Run. Run stores
 * the password first and ends the user's sessions only after that succeeded, so a failed change
 * leaves them alone.
 */
#include "host/passwd_command.h"

#include "appliance/users/shadow_store.h"
#include "host/http/session_store.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace qirohost {

namespace {

// The first line of standard input, without echo when it is a terminal.
std::string ReadPassword() {
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << "password: " << std::flush;
        termios quiet = saved;
        // Only the echo flag changes; the saved copy restores the rest afterwards.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    // Input with CRLF line ends leaves a carriage return that would become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

PasswdCommand::PasswdCommand(CLI::App& app) {
    command_ = app.add_subcommand("passwd", "set a user's password from standard input; ends their sessions");
    command_->add_option("--root", root_, "the appliance's root folder")->required()->check(CLI::ExistingDirectory);
    command_->add_option("--user", user_, "the user")->required();
}

int PasswdCommand::Run() const {
    const std::string password = ReadPassword();
    standin::Outcome set = standin::SetPassword(root_, user_, password);
    if (!set.ok) {
        std::cerr << "qiro-webapi: " << set.message << "\n";
        return 2;
    }
    std::string error;
    if (!EndSessionsOf(root_, user_, &error)) {
        // The new password stays in force here, although the status is 2.
        std::cerr << "qiro-webapi: the password is set, but " << error << "\n";
        return 2;
    }
    return 0;
}

}  // namespace qirohost
