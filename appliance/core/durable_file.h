// Durable, atomic file access for the stand-in's stores.
#pragma once

#include <string>

namespace qiro::standin {

enum class ReadResult { kRead, kMissing, kFailed };

ReadResult ReadWholeFile(const std::string& path, std::string* content);

// Replaces `path` with `content`: a temporary file in the same folder, flushed to disk and
// renamed over the old one, then the folder flushed, so that a reader sees the old or the new
// file whole and a crash leaves one of them. Callers serialise writers with a StoreLock.
// The temporary files of `path` that an interrupted write left (their writer's process has
// gone) are removed first. `mode` is the file's permission bits, whatever the caller's mask.
// A file that already holds `content` with `mode` is not replaced, only flushed with its
// folder: a "set" rewrites only the stores whose bytes change, each as durable as before.
bool WriteFileAtomically(const std::string& path, const std::string& content,
                         unsigned int mode = 0644);

// Appends `line` and a line break in one write, flushed to disk; after a torn last line (an
// append cut short) a line break first. Readers ignore a torn last line.
bool AppendLineDurably(const std::string& path, const std::string& line);

// The folder part of a host path ("/r/etc/a.json" gives "/r/etc").
std::string ParentFolder(const std::string& path);

// Creates `path` and its parents.
bool MakeDirectories(const std::string& path);

// How long any lock of the stand-in waits for another holder before the call fails with
// kErrLockTimeout: 30 seconds, so that concurrent requests take turns (32 concurrent "set"s
// queue on one store's lock, each holding it for its flushes: 10 s was seen to run out on a
// loaded machine) but a lock held by a stuck process stops no request for ever. It is the
// served request timeout: serve ends a request that waits longer anyway.
constexpr int kLockWaitMilliseconds = 30 * 1000;
int LockWaitMilliseconds();
// Changes the limit for this process (tests shorten it); 0 or less puts back the default.
void SetLockWaitMilliseconds(int milliseconds);

// Takes the flock `operation` (LOCK_SH or LOCK_EX) on `fd`, trying until `timeoutMs` have
// passed (0: one try). False, errno EWOULDBLOCK, when another holder kept it that long.
bool TakeFileLock(int fd, int operation, int timeoutMs);

// A lock on a separate, stable lock file (a rename replaces the inode that a lock on the store
// file itself would hold). Shared or exclusive; waits at most LockWaitMilliseconds(). When it
// is not held, the error record says why: kErrLockTimeout, or kErrIo when the lock file
// cannot be opened; `file` and `line` name the caller's place.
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

// Opens (creating it and its folder when missing) a lock file; on a read-only file system an
// existing one is opened for reading, which is all a lock needs. -1 with errno on failure.
int OpenLockFile(const std::string& path);

}  // namespace qiro::standin
