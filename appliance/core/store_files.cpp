/*
 * Wraps the common durable file and lock functions for use by the stores. Reads come through the
 * file cache; writes first drop the cached copy of their path and then use the current file calls;
 * a request for an exclusive lock is noted in the cache. StoreLock ties a lock to a scope: callers
 * construct it, test Held(), and finish their work on the store before it is destroyed.
 */
#include "appliance/core/store_files.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/file_cache.h"
#include "appliance/core/file_calls.h"
#include "appliance/core/layout.h"

#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace qiro::standin {

namespace {

std::atomic<int> gLockWaitMilliseconds{kLockWaitMilliseconds};

}  // namespace

ReadResult ReadWholeFile(const std::string& path, std::string* content) {
    std::shared_ptr<const std::string> text;
    const ReadResult read = ReadWholeFileShared(path, &text);
    // On any other result `content` keeps what the caller had in it.
    if (read == ReadResult::kRead) *content = *text;
    return read;
}

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned int mode) {
    ForgetFile(path);
    return qiro::common::WriteFileAtomically(path, content, mode, CurrentFileCalls());
}

bool AppendLineDurably(const std::string& path, const std::string& line) {
    ForgetFile(path);
    return qiro::common::AppendLineDurably(path, line, CurrentFileCalls());
}

int LockWaitMilliseconds() { return gLockWaitMilliseconds.load(std::memory_order_relaxed); }

void SetLockWaitMilliseconds(int milliseconds) {
    gLockWaitMilliseconds.store(milliseconds > 0 ? milliseconds : kLockWaitMilliseconds,
                                std::memory_order_relaxed);
}

bool TakeFileLock(int fd, int operation, int timeoutMs) {
    // Noted before the lock is obtained, so the note stands even when the wait then fails.
    if (operation & LOCK_EX) NoteWritersLock();
    return qiro::common::TakeFileLock(fd, operation, timeoutMs);
}

StoreLock::StoreLock(const std::string& lockFile, bool exclusive, const char* file, int line) {
    const int fd = OpenLockFile(lockFile);
    if (fd < 0) {
        RecordError(kErrIo, errno ? errno : EIO, file, line);
        return;
    }
    if (!TakeFileLock(fd, exclusive ? LOCK_EX : LOCK_SH, LockWaitMilliseconds())) {
        // close() may change errno, so the reason is kept first. EWOULDBLOCK is recorded as a
        // timeout, and a zero errno becomes EIO.
        const int why = errno;
        ::close(fd);
        RecordError(why == EWOULDBLOCK ? kErrLockTimeout : kErrIo, why ? why : EIO, file, line);
        return;
    }
    fd_ = fd;
}

StoreLock::~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

std::string LockFileFor(const std::string& root, const char* storeName) {
    return root + kLockDirPath + "/" + storeName + ".lock";
}

}  // namespace qiro::standin
