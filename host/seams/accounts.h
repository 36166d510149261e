// The appliance's user database and password check, as the host needs them for logins and
// for the names on the page. The stand-in implements them over its own stores; a PAM-backed
// implementation (pam_authenticate, getgrnam) could replace it without a change to the host.
#pragma once

#include "host/result.h"

#include <json/value.h>

#include <string>

namespace qiro::host::seams {

enum class PasswordCheck { kMatch, kMismatch, kUnreadable };

// Whether `password` is the password of `user` on the appliance at `root`. A user without a
// password (or unknown) is a mismatch that takes about as long as a real check. On a match
// `mark` (optional) receives the user's password mark.
PasswordCheck CheckPassword(const std::string& root, const std::string& user,
                            const std::string& password, std::string* mark = nullptr);

// Makes what an unknown user's check compares with ahead of the first login, so that the
// first such check costs what the others do.
void PreparePasswordChecks();

// A short text that changes whenever the password of `user` is set anew (empty when the user
// has none); a login keeps it, so that a password change ends the sessions made before it.
// False when it cannot be read.
bool PasswordMark(const std::string& root, const std::string& user, std::string* mark);

// Sets the password of `user`, who must be in the user database.
Status SetPassword(const std::string& root, const std::string& user, const std::string& password);

// Whether `user` is a member of the appliance's administrators group.
bool IsAdministrator(const std::string& user);

// The users ([{"name", "uid", ...}]) and groups ([{"name", "gid", ...}]) of the user database.
Status ListAccounts(const std::string& root, Json::Value* users, Json::Value* groups);

}  // namespace qiro::host::seams
