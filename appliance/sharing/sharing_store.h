// The sharing-link store's operations on an open database, each one transaction. Every
// failure sets the error record and returns false.
#pragma once

#include "appliance/sharing/sharing_values.h"

#include <sqlite3.h>

namespace standin {

constexpr int kProfileCount = 4;  // the four privilege profiles, 0 to 3

// Every id of `profile` with its flag, in ascending id order; `flags` is replaced.
bool ReadPrivileges(sqlite3* db, int profile, FlagMap* flags);
// Records the flags of the ids given; other ids keep theirs.
bool StorePrivileges(sqlite3* db, int profile, const FlagMap& changes);
// Replaces every profile's flags (`profiles` has kProfileCount maps).
bool ReplaceAllPrivileges(sqlite3* db, const FlagMap* profiles);

bool ReadLimits(sqlite3* db, LimitMap* limits);
bool ReplaceLimits(sqlite3* db, const LimitMap& limits);

}  // namespace standin
