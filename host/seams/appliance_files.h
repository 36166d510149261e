// Where the host keeps its own files on the appliance, and the file helpers it shares with the
// appliance's stores: a lock the appliance's writers respect, folders made as they make them.
// The stand-in implements them over its root folder.
#pragma once

#include <string>

namespace qiro::host::seams {

enum class HostStore {
    kSessions,  // logins and their throttle, owner-only
    kHistory,   // the settings history, owner-only
    kKnownClientKey,  // the key that signs known-client cookies, owner-only
};

// The path of `store` on the appliance at `root`. False when `root` is empty.
bool HostStorePath(const std::string& root, HostStore store, std::string* path);

// The lock file named `name` among the appliance's lock files under `root`.
std::string LockFile(const std::string& root, const char* name);

// How long a lock waits for another holder before the caller gives up.
int LockWaitMilliseconds();

// Takes the flock `operation` (LOCK_SH or LOCK_EX) on `fd`, trying until `timeoutMs` have
// passed. False, errno EWOULDBLOCK, when another holder kept it that long.
bool TakeFileLock(int fd, int operation, int timeoutMs);

// The folder part of a path ("/r/etc/a.json" gives "/r/etc").
std::string ParentFolder(const std::string& path);

// Creates `path` and its parents.
bool MakeDirectories(const std::string& path);

// The whole file at `path`; false when it is missing or cannot be read.
bool ReadWholeFile(const std::string& path, std::string* content);

}  // namespace qiro::host::seams
