// The host's files over the stand-in's root layout and durable-file layer.
#include "host/seams/appliance_files.h"

#include "appliance/core/durable_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

namespace qiro::host::seams {

bool HostStorePath(const std::string& root, HostStore store, std::string* path) {
    const char* where = store == HostStore::kSessions  ? qiro::standin::kSessionsDbPath
                        : store == HostStore::kHistory ? qiro::standin::kHistoryDbPath
                                                       : qiro::standin::kKnownClientKeyPath;
    return qiro::standin::PathUnder(root, where, path);
}

std::string LockFile(const std::string& root, const char* name) { return qiro::standin::LockFileFor(root, name); }

int LockWaitMilliseconds() { return qiro::standin::LockWaitMilliseconds(); }

bool TakeFileLock(int fd, int operation, int timeoutMs) { return qiro::standin::TakeFileLock(fd, operation, timeoutMs); }

std::string ParentFolder(const std::string& path) { return qiro::standin::ParentFolder(path); }

bool MakeDirectories(const std::string& path) { return qiro::standin::MakeDirectories(path); }

bool ReadWholeFile(const std::string& path, std::string* content) {
    return qiro::standin::ReadWholeFile(path, content) == qiro::standin::ReadResult::kRead;
}

}  // namespace qiro::host::seams
