#include "host/passwd_command.h"

#include "host/common_passwords.h"
#include "host/http/http_exchange.h"
#include "host/seams/accounts.h"
#include "host/http/session_store.h"
#include "host/password_input.h"

#include <iostream>

namespace qiro::host {

namespace {

// Characters, not bytes: a UTF-8 continuation byte does not start one.
size_t CharacterCount(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

PasswdCommand::PasswdCommand(CLI::App& app) {
    command_ = app.add_subcommand("passwd", "set a user's password from standard input; ends their sessions");
    command_->add_option("--root", root_, "the appliance's root folder")->required()->check(CLI::ExistingDirectory);
    command_->add_option("--user", user_, "the user")->required();
    command_->add_flag("--allow-short", allowShort_,
                       "accept a password shorter than " + std::to_string(kShortestPassword) + " characters");
    command_->add_flag("--allow-weak", allowWeak_, "accept a common password, or one of three characters or fewer");
}

int PasswdCommand::Run() const {
    std::string password;
    ReadPasswordLine(&password);
    if (!allowShort_ && !password.empty() && CharacterCount(password) < kShortestPassword) {
        std::cerr << "qiro-webapi: a password has at least " << kShortestPassword
                  << " characters (--allow-short to set a shorter one)\n";
        return 2;
    }
    // A login takes no longer password: one set longer could never be used.
    if (password.size() > kMaxLoginPasswordBytes) {
        std::cerr << "qiro-webapi: a password has at most " << kMaxLoginPasswordBytes
                  << " bytes, the most a login takes\n";
        return 2;
    }
    const std::string weak = password.empty() ? "" : WeakPasswordReason(password);
    if (!allowWeak_ && !weak.empty()) {
        std::cerr << "qiro-webapi: this password is refused: " << weak << " (--allow-weak to set it anyway)\n";
        return 2;
    }
    const Status set = seams::SetPassword(root_, user_, password);
    if (!set.Ok()) {
        std::cerr << "qiro-webapi: " << set.Message() << "\n";
        return 2;
    }
    const Status ended = EndSessionsOf(root_, user_);
    if (!ended.Ok()) {
        std::cerr << "qiro-webapi: the password is set, but " << ended.Message() << "\n";
        return 2;
    }
    return 0;
}

}  // namespace qiro::host
