// The host's files and locks over the stand-in's root layout and lock wait.
#include "host/seams/appliance_files.h"

#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"

namespace qiro::host::seams {

// The last branch takes every store other than kSessions and kHistory, so a new HostStore value
// without its own case would share the known client key's path. When PathUnder refuses, `path` is
// left untouched.
bool HostStorePath(const std::string& root, HostStore store, std::string* path) {
    const char* where = store == HostStore::kSessions  ? qiro::standin::kSessionsDbPath
                        : store == HostStore::kHistory ? qiro::standin::kHistoryDbPath
                                                       : qiro::standin::kKnownClientKeyPath;
    return qiro::standin::PathUnder(root, where, path);
}

std::string LockFile(const std::string& root, const char* name) { return qiro::standin::LockFileFor(root, name); }

int LockWaitMilliseconds() { return qiro::standin::LockWaitMilliseconds(); }

}  // namespace qiro::host::seams
