// The stand-in's stores on disk: the common durable files and locks, with what the stand-in
// adds to them. Reads go through the file cache and writes drop what it keeps of the file;
// a store lock that is not taken says why in the error record.
#pragma once

#include "common/durable_file.h"
#include "common/file_lock.h"

#include <string>

namespace qiro::standin {

using qiro::common::MakeDirectories;
using qiro::common::OpenLockFile;
using qiro::common::ParentFolder;
using qiro::common::ReadResult;

// The whole file at `path`, through the file cache.
ReadResult ReadWholeFile(const std::string& path, std::string* content);

// The common durable write and append, through the file calls in use, after dropping what the
// file cache keeps of `path`.
bool WriteFileAtomically(const std::string& path, const std::string& content,
                         unsigned int mode = 0644);
bool AppendLineDurably(const std::string& path, const std::string& line);

// How long any lock of the stand-in waits for another holder before the call fails with
// kErrLockTimeout: 30 seconds, so that concurrent requests take turns (32 concurrent "set"s
// queue on one store's lock, each holding it for its flushes: 10 s was seen to run out on a
// loaded machine) but a lock held by a stuck process stops no request for ever. It is the
// served request timeout: serve ends a request that waits longer anyway.
constexpr int kLockWaitMilliseconds = 30 * 1000;
int LockWaitMilliseconds();
// Changes the limit for this process (tests shorten it); 0 or less puts back the default.
void SetLockWaitMilliseconds(int milliseconds);

// The common TakeFileLock; an exclusive lock is also noted in the file cache, so that reads
// made to change a store under it see every other writer's change.
bool TakeFileLock(int fd, int operation, int timeoutMs);

// A lock on the lock file of a store (common/file_lock.h). Shared or exclusive; waits at most
// LockWaitMilliseconds(). When it is not held, the error record says why: kErrLockTimeout, or
// kErrIo when the lock file cannot be opened; `file` and `line` name the caller's place.
class StoreLock {
public:
    StoreLock(const std::string& lockFile, bool exclusive, const char* file = __builtin_FILE(),
              int line = __builtin_LINE());
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The lock file that serialises the writers of the store `storeName` under `root`.
std::string LockFileFor(const std::string& root, const char* storeName);

}  // namespace qiro::standin
