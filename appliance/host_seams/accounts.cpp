// The host's accounts over the stand-in's user database and password store.
#include "host/seams/accounts.h"
#include "host/seams/user_directory.h"

#include "appliance/state/state_file.h"
#include "appliance/users/shadow_store.h"
#include "appliance/users/user_index.h"

namespace qiro::host::seams {

namespace {

// The store's message is passed on for a failure only.
Status StatusOf(const qiro::standin::Outcome& outcome) {
    return outcome.ok ? Success() : Failure(outcome.message);
}

// The two enums are separate types that share their value names, so each value is matched by name
// and not by number. A value that fits no case ends as kUnreadable, so it can never pass for a
// match.
PasswordCheck CheckOf(qiro::standin::PasswordCheck check) {
    switch (check) {
        case qiro::standin::PasswordCheck::kMatch: return PasswordCheck::kMatch;
        case qiro::standin::PasswordCheck::kMismatch: return PasswordCheck::kMismatch;
        case qiro::standin::PasswordCheck::kUnreadable: break;
    }
    return PasswordCheck::kUnreadable;
}

}  // namespace

PasswordCheck CheckPassword(const std::string& root, const std::string& user,
                            const std::string& password, std::string* mark) {
    return CheckOf(qiro::standin::CheckPassword(root, user, password, mark));
}

// The qualified name matters here: without it the function would call itself without end. The same
// holds for the other wrappers that share a name with the function they call.
void PreparePasswordChecks() { qiro::standin::PreparePasswordChecks(); }

bool PasswordMark(const std::string& root, const std::string& user, std::string* mark) {
    return qiro::standin::PasswordMark(root, user, mark);
}

Status SetPassword(const std::string& root, const std::string& user, const std::string& password) {
    return StatusOf(qiro::standin::SetPassword(root, user, password));
}

// An answer of exactly 1 is needed; any other result counts as not being an administrator.
bool IsAdministrator(const std::string& user) {
    // Outside a request (0): the index is read afresh.
    return qiro::standin::IsGroupMember(0, kAdministratorsGroup, user) == 1;
}

Status ListAccounts(const std::string& root, Json::Value* users, Json::Value* groups) {
    return StatusOf(qiro::standin::DumpAccounts(root, users, groups));
}

}  // namespace qiro::host::seams
