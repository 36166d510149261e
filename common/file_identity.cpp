#include "common/file_identity.h"

namespace qiro::common {

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File times advance in clock steps (a few milliseconds), so a file changed less than this
// long before it was read may change again without its times moving. Well above any local
// file system's step.
constexpr long long kSettledNanoseconds = 100LL * 1000 * 1000;

long long Nanoseconds(const struct timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

FileIdentity IdentityOfStat(const struct stat& info) {
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
    identity.ownerOnly = (info.st_mode & (S_IRGRP | S_IROTH)) == 0;
    return identity;
}

bool IdentityOfFile(const std::string& path, FileIdentity* identity) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    *identity = IdentityOfStat(info);
    return true;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

bool Settled(const FileIdentity& identity) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const long long read = Nanoseconds(now);
    return Nanoseconds(identity.modified) + kSettledNanoseconds < read &&
           Nanoseconds(identity.changed) + kSettledNanoseconds < read;
}

}  // namespace qiro::common
