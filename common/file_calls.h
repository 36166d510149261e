// The system calls through which a durable write or append goes. A test hands others in, a
// model of the disk, to see what a power cut keeps of each write (unflushed data dropped).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace qiro::common {

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*mkstemp)(char* pattern);
    ssize_t (*write)(int fd, const void* data, size_t size);
    ssize_t (*pread)(int fd, void* data, size_t size, off_t offset);
    int (*fstat)(int fd, struct stat* info);
    int (*fsync)(int fd);
    int (*fdatasync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

// The system's own calls.
const FileCalls& SystemFileCalls();

}  // namespace qiro::common
