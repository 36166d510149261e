// The host's accounts over the stand-in's user database and password store.
#include "host/seams/accounts.h"
#include "host/seams/user_directory.h"

#include "appliance/state/state_file.h"
#include "appliance/users/shadow_store.h"
#include "appliance/users/user_index.h"

namespace qirohost::seams {

namespace {

Status StatusOf(const standin::Outcome& outcome) {
    return outcome.ok ? Success() : Failure(outcome.message);
}

PasswordCheck CheckOf(standin::PasswordCheck check) {
    switch (check) {
        case standin::PasswordCheck::kMatch: return PasswordCheck::kMatch;
        case standin::PasswordCheck::kMismatch: return PasswordCheck::kMismatch;
        case standin::PasswordCheck::kUnreadable: break;
    }
    return PasswordCheck::kUnreadable;
}

}  // namespace

PasswordCheck CheckPassword(const std::string& root, const std::string& user,
                            const std::string& password, std::string* mark) {
    return CheckOf(standin::CheckPassword(root, user, password, mark));
}

void PreparePasswordChecks() { standin::PreparePasswordChecks(); }

bool PasswordMark(const std::string& root, const std::string& user, std::string* mark) {
    return standin::PasswordMark(root, user, mark);
}

Status SetPassword(const std::string& root, const std::string& user, const std::string& password) {
    return StatusOf(standin::SetPassword(root, user, password));
}

bool IsAdministrator(const std::string& user) {
    // Outside a request (0): the index is read afresh.
    return standin::IsGroupMember(0, kAdministratorsGroup, user) == 1;
}

Status ListAccounts(const std::string& root, Json::Value* users, Json::Value* groups) {
    return StatusOf(standin::DumpAccounts(root, users, groups));
}

}  // namespace qirohost::seams
