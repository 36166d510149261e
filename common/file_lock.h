// Locks serialised between processes: a flock on a separate, stable lock file (a rename
// replaces the inode that a lock on the store file itself would hold), taken with a bound.
#pragma once

#include <string>

namespace qiro::common {

// Takes the flock `operation` (LOCK_SH or LOCK_EX) on `fd`, trying until `timeoutMs` have
// passed (0: one try). False, errno EWOULDBLOCK, when another holder kept it that long.
bool TakeFileLock(int fd, int operation, int timeoutMs);

// Opens (creating it and its folder when missing) a lock file; on a read-only file system an
// existing one is opened for reading, which is all a lock needs. -1 with errno on failure.
int OpenLockFile(const std::string& path);

}  // namespace qiro::common
