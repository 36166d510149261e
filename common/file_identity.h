// What tells one version of a file from another, from one stat: a file that keeps its identity
// has not been written since.
#pragma once

#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace qiro::common {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
    struct timespec changed = {0, 0};
    bool ownerOnly = false;  // no one but the owner may read it
};

// False (errno set) when the file cannot be stat'ed.
bool IdentityOfFile(const std::string& path, FileIdentity* identity);
FileIdentity IdentityOfStat(const struct stat& info);
bool SameFile(const FileIdentity& a, const FileIdentity& b);
// Whether the file was last changed long enough ago that any later change moves its times:
// only then may what was read from it be kept.
bool Settled(const FileIdentity& identity);

}  // namespace qiro::common
