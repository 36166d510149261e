// Where the host keeps its own files on the appliance, and the appliance's locks: where its
// lock files are and how long its locks wait. The stand-in implements them over its root
// folder. The durable files and the locks themselves are common/'s.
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

}  // namespace qiro::host::seams
