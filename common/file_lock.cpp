#include "common/file_lock.h"

#include "common/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace qiro::common {

namespace {

long long MonotonicMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool TakeFileLock(int fd, int operation, int timeoutMs) {
    const long long deadline = MonotonicMilliseconds() + timeoutMs;
    // Short naps at first, so that a lock handed over between requests is taken up at once.
    useconds_t nap = 200;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (MonotonicMilliseconds() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        ::usleep(nap);
        if (nap < 5000) nap *= 2;
    }
}

int OpenLockFile(const std::string& path) {
    const bool folder = MakeDirectories(ParentFolder(path));
    const int fd = folder ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644) : -1;
    if (fd >= 0 || errno != EROFS) return fd;
    // A lock is taken on any open descriptor: on a read-only file system, where nothing can be
    // written anyway, an existing lock file still serialises the readers with each other.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace qiro::common
