// The users' password hashes, kept apart from the user database in a store that only its
// owner may read (kShadowPath), like a shadow file: user name -> argon2id hash (libsodium's
// crypto_pwhash_str). Passwords themselves are never stored.
#pragma once

#include "appliance/state/state_file.h"

#include <json/value.h>

#include <string>

namespace qiro::standin {

// Lays out the store from the state's "users" section: the hash of each user's "password";
// users without one get no entry (they cannot log in).
Outcome InitShadow(const std::string& root, const Json::Value& users);

// Hashes `password` and keeps it as the password of `user`, replacing the old one. The user
// must be in the user database.
Outcome SetPassword(const std::string& root, const std::string& user, const std::string& password);

enum class PasswordCheck { kMatch, kMismatch, kUnreadable };

// Whether `password` is the password of `user`. A user without a password (or unknown) is a
// mismatch that takes about as long as a real check. On a match `mark` (optional) receives
// the user's PasswordMark.
PasswordCheck CheckPassword(const std::string& root, const std::string& user,
                            const std::string& password, std::string* mark = nullptr);

// Makes what an unknown user's check compares with, so that the first such check after a
// process starts costs what the others do. Later checks make it themselves when needed.
void PreparePasswordChecks();

// A short text that changes whenever the password of `user` is set anew (empty when the user
// has none); a login remembers it, so that a password change ends the sessions made before.
// False when the store cannot be read. One stat per call while the store is unchanged.
bool PasswordMark(const std::string& root, const std::string& user, std::string* mark);

}  // namespace qiro::standin
