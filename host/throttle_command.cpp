#include "host/throttle_command.h"

#include "host/answer_output.h"
#include "host/history/local_action.h"
#include "host/http/login_throttle.h"

#include <iostream>

namespace qiro::host {

namespace {

int Failed(const std::string& message) {
    std::cerr << "qiro-webapi: " << message << "\n";
    return kExitHostFailure;
}

Status Record(const std::string& root, const std::string& user, int removed) {
    Json::Value params(Json::objectValue);
    params["throttle"] = "clear";
    params["user"] = user.empty() ? Json::Value() : Json::Value(user);
    params["removed"] = removed;
    return RecordLocalAction(root, params);
}

}  // namespace

ThrottleCommand::ThrottleCommand(CLI::App& app) {
    command_ = app.add_subcommand("throttle", "show or clear the login throttle's waits");
    command_->require_subcommand(1);
    command_->add_option("--root", root_, "the appliance's root folder")->required()->check(CLI::ExistingDirectory);
    show_ = command_->add_subcommand("show", "one line for each counted subject: kind, user, address, failures, wait");
    clear_ = command_->add_subcommand("clear", "remove the waits and counts (of one user with --user); in the history");
    clear_->add_option("--user", user_, "only this user's");
}

int ThrottleCommand::Run() const { return show_->parsed() ? Show() : Clear(); }

int ThrottleCommand::Show() const {
    Result<std::unique_ptr<SessionsDb>> db = SessionsDb::Open(root_);
    if (!db.Ok()) return Failed(db.Message());
    LoginThrottle throttle(*db.Value());
    const int64_t now = NowMilliseconds();
    Result<std::vector<ThrottleRowView>> rows = throttle.Rows(now);
    if (!rows.Ok()) return Failed(rows.Message());
    std::cout << "kind\tuser\taddress\tfailures\twait_seconds\n";
    for (const ThrottleRowView& row : rows.Value()) {
        const int64_t wait = row.waitUntil > now ? (row.waitUntil - now + 999) / 1000 : 0;
        std::cout << row.kind << "\t" << (row.user.empty() ? "-" : row.user) << "\t"
                  << (row.address.empty() ? "-" : row.address) << "\t" << row.failures << "\t" << wait << "\n";
    }
    return 0;
}

int ThrottleCommand::Clear() const {
    Result<std::unique_ptr<SessionsDb>> db = SessionsDb::Open(root_);
    if (!db.Ok()) return Failed(db.Message());
    LoginThrottle throttle(*db.Value());
    Result<int> removed = throttle.Clear(user_);
    if (!removed.Ok()) return Failed(removed.Message());
    const Status recorded = Record(root_, user_, removed.Value());
    if (!recorded.Ok()) return Failed("the waits are cleared, but the history has no entry of it: " + recorded.Message());
    std::cout << removed.Value() << " removed\n";
    return 0;
}

}  // namespace qiro::host
