#include "host/passwd_command.h"

#include "appliance/standin.h"
#include "host/http/session_store.h"
#include "host/password_input.h"

#include <iostream>

namespace qirohost {

PasswdCommand::PasswdCommand(CLI::App& app) {
    command_ = app.add_subcommand("passwd", "set a user's password from standard input; ends their sessions");
    command_->add_option("--root", root_, "the appliance's root folder")->required()->check(CLI::ExistingDirectory);
    command_->add_option("--user", user_, "the user")->required();
}

int PasswdCommand::Run() const {
    std::string password;
    ReadPasswordLine(&password);
    standin::Outcome set = standin::SetPassword(root_, user_, password);
    if (!set.ok) {
        std::cerr << "qiro-webapi: " << set.message << "\n";
        return 2;
    }
    std::string error;
    if (!EndSessionsOf(root_, user_, &error)) {
        std::cerr << "qiro-webapi: the password is set, but " << error << "\n";
        return 2;
    }
    return 0;
}

}  // namespace qirohost
