// QLIBCFileLock / QLIBCFileUnlock: locks between processes, one lock file per lock word's high
// part under the root's lock folder. The low bits choose the kind: 5 shared, 6 exclusive.
#include "platform/qlibc.h"

#include "appliance/qlibc/file_locks.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

namespace qiro::standin {

std::string LockWordFileName(unsigned int high) {
    char name[32];
    std::snprintf(name, sizeof name, "qlibc-%08x", high);
    return name;
}

}  // namespace qiro::standin

using qiro::standin::ArgList;
using qiro::standin::FaultAsInt;
using qiro::standin::PlatformCall;

namespace {

constexpr unsigned int kKindMask = 0xF;
constexpr unsigned int kShared = 5;
constexpr unsigned int kExclusive = 6;

struct HeldLock {
    int fd;
    unsigned int kind;
};

// The locks this process holds, by high part; closing a descriptor releases its lock.
std::mutex gHeldMutex;
std::map<unsigned int, HeldLock> gHeld;

// A child process holds none of its parent's locks: it drops its copies of the descriptors
// (the parent's locks stay, as the parent still has them open).
void ForgetInheritedLocks() {
    for (auto& held : gHeld) ::close(held.second.fd);
    gHeld.clear();
}

const bool gForkHandlerInstalled = pthread_atfork(nullptr, nullptr, ForgetInheritedLocks) == 0;

int OpenLockFile(const std::string& root, unsigned int high) {
    return qiro::standin::OpenLockFile(qiro::standin::LockFileFor(root, qiro::standin::LockWordFileName(high).c_str()));
}

// The caller's timeout, never beyond the stand-in's lock limit; 0 is a single try.
int WaitMilliseconds(int timeoutSeconds) {
    return static_cast<int>(
        std::min<long long>(timeoutSeconds * 1000LL, qiro::standin::LockWaitMilliseconds()));
}

int Lock(unsigned int lock, int timeoutSeconds) {
    const unsigned int kind = lock & kKindMask;
    const unsigned int high = lock & ~kKindMask;
    if ((kind != kShared && kind != kExclusive) || timeoutSeconds < 0) return qiro::standin::BadArgument();
    std::string root;
    if (!qiro::standin::RootForCall(&root)) return -1;
    std::lock_guard<std::mutex> guard(gHeldMutex);
    auto held = gHeld.find(high);
    if (held != gHeld.end() && held->second.kind == kind) return 0;
    // A lock held in the other kind is converted on its own descriptor. The kernel drops the
    // old lock before it takes the new one, so a failed conversion leaves nothing held.
    const bool fresh = held == gHeld.end();
    const int fd = fresh ? OpenLockFile(root, high) : held->second.fd;
    if (fd < 0) {
        qiro::standin::RecordIoFailure();
        return -1;
    }
    if (!qiro::standin::TakeFileLock(fd, kind == kShared ? LOCK_SH : LOCK_EX, WaitMilliseconds(timeoutSeconds))) {
        ::close(fd);
        if (!fresh) gHeld.erase(held);
        qiro::standin::RecordError(qiro::standin::kErrLockTimeout, EWOULDBLOCK);
        return -1;
    }
    gHeld[high] = HeldLock{fd, kind};
    return 0;
}

int Unlock(unsigned int lock) {
    std::lock_guard<std::mutex> guard(gHeldMutex);
    auto held = gHeld.find(lock & ~kKindMask);
    if (held == gHeld.end()) return 0;
    ::flock(held->second.fd, LOCK_UN);
    ::close(held->second.fd);
    gHeld.erase(held);
    return 0;
}

}  // namespace

extern "C" int QLIBCFileLock(unsigned int lock, int timeoutSeconds) {
    return PlatformCall(qiro::standin::Call::kQLIBCFileLock, [&] { return ArgList({lock, timeoutSeconds}); }, FaultAsInt,
                        [&] { return Lock(lock, timeoutSeconds); });
}

extern "C" int QLIBCFileUnlock(unsigned int lock) {
    return PlatformCall(qiro::standin::Call::kQLIBCFileUnlock, [&] { return ArgList({lock}); }, FaultAsInt,
                        [&] { return Unlock(lock); });
}
