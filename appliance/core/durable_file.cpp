#include "appliance/core/durable_file.h"

#include "appliance/core/file_calls.h"
#include "appliance/core/layout.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace standin {

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = CurrentFileCalls().write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A rename or a new name is durable only once its folder is flushed too.
bool SyncFolder(const std::string& folder) {
    const FileCalls& calls = CurrentFileCalls();
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool synced = calls.fsync(fd) == 0;
    calls.close(fd);
    return synced;
}

// Whether the file open at `fd` is empty or its last byte ends a line.
bool EndsWithLineBreak(int fd, bool* ends) {
    const FileCalls& calls = CurrentFileCalls();
    struct stat info;
    char last = '\n';
    if (calls.fstat(fd, &info) != 0) return false;
    if (info.st_size > 0 && calls.pread(fd, &last, 1, info.st_size - 1) != 1) return false;
    *ends = last == '\n';
    return true;
}

}  // namespace

std::string ParentFolder(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

ReadResult ReadWholeFile(const std::string& path, std::string* content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadResult::kFailed;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    content->swap(text);
    return ReadResult::kRead;
}

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned int mode) {
    const FileCalls& calls = CurrentFileCalls();
    std::string temporary = path + ".tmp.XXXXXX";
    const int fd = calls.mkstemp(&temporary[0]);
    if (fd < 0) return false;
    // Stores are readable by every process of the appliance (or by their owner only, where
    // the caller says so), whatever the caller's mask.
    bool written = calls.fchmod(fd, static_cast<mode_t>(mode)) == 0 &&
                   WriteAll(fd, content.data(), content.size()) && calls.fsync(fd) == 0;
    written = (calls.close(fd) == 0) && written;
    if (!written || calls.rename(temporary.c_str(), path.c_str()) != 0) {
        const int savedErrno = errno;
        calls.unlink(temporary.c_str());
        errno = savedErrno;
        return false;
    }
    return SyncFolder(ParentFolder(path));
}

bool AppendLineDurably(const std::string& path, const std::string& line) {
    const FileCalls& calls = CurrentFileCalls();
    bool created = false;
    int fd = calls.open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC, 0);
    if (fd < 0 && errno == ENOENT) {
        fd = calls.open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        created = fd >= 0;
    }
    if (fd < 0) return false;
    // A torn last line (an append cut by a crash) is ended first, so that it cannot swallow
    // this line; readers skip it as a line that does not parse.
    bool ends = true;
    if (!EndsWithLineBreak(fd, &ends)) {
        calls.close(fd);
        return false;
    }
    const std::string whole = (ends ? "" : "\n") + line + "\n";
    // One write: a reader or a crash sees the line whole or not at all (a torn tail is ignored).
    const ssize_t written = calls.write(fd, whole.data(), whole.size());
    bool ok = written == static_cast<ssize_t>(whole.size()) && calls.fdatasync(fd) == 0;
    ok = (calls.close(fd) == 0) && ok;
    if (ok && created) ok = SyncFolder(ParentFolder(path));
    return ok;
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::string parent = ParentFolder(path);
    if (parent != path && parent != "." && !MakeDirectories(parent)) return false;
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    // Another process may have made it meanwhile.
    return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

StoreLock::StoreLock(const std::string& lockFile, bool exclusive) {
    if (!MakeDirectories(ParentFolder(lockFile))) return;
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    int locked;
    do {
        locked = ::flock(fd, exclusive ? LOCK_EX : LOCK_SH);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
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

}  // namespace standin
