// The sharing-link store's operations on an open database, each one transaction. Every
// failure sets the error record and returns false.
#pragma once

#include "appliance/sharing/sharing_db.h"

namespace qiro::standin {

// Every id of `profile` with its flag, in ascending id order; `flags` is replaced.
bool ReadPrivileges(SharingDbSession& session, int profile, FlagMap* flags);
// Records the flags of the ids given; other ids keep theirs.
bool StorePrivileges(SharingDbSession& session, int profile, const FlagMap& changes);
// Replaces every profile's flags (`profiles` has kProfileCount maps).
bool ReplaceAllPrivileges(SharingDbSession& session, const FlagMap* profiles);

bool ReadLimits(SharingDbSession& session, LimitMap* limits);
bool ReplaceLimits(SharingDbSession& session, const LimitMap& limits);

}  // namespace qiro::standin
