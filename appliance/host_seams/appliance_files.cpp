// The host's files over the stand-in's root layout and durable-file layer.
#include "host/seams/appliance_files.h"

#include "appliance/core/durable_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

namespace qirohost::seams {

bool HostStorePath(const std::string& root, HostStore store, std::string* path) {
    const char* where = store == HostStore::kSessions  ? standin::kSessionsDbPath
                        : store == HostStore::kHistory ? standin::kHistoryDbPath
                                                       : standin::kKnownClientKeyPath;
    return standin::PathUnder(root, where, path);
}

std::string LockFile(const std::string& root, const char* name) { return standin::LockFileFor(root, name); }

int LockWaitMilliseconds() { return standin::LockWaitMilliseconds(); }

bool TakeFileLock(int fd, int operation, int timeoutMs) { return standin::TakeFileLock(fd, operation, timeoutMs); }

std::string ParentFolder(const std::string& path) { return standin::ParentFolder(path); }

bool MakeDirectories(const std::string& path) { return standin::MakeDirectories(path); }

bool ReadWholeFile(const std::string& path, std::string* content) {
    return standin::ReadWholeFile(path, content) == standin::ReadResult::kRead;
}

}  // namespace qirohost::seams
