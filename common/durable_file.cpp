#include "common/durable_file.h"

#include "common/file_identity.h"
#include "common/path_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace qiro::common {

namespace {

bool WriteAll(const FileCalls& calls, int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = calls.write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A rename or a new name is durable only once its folder is flushed too; a write whose folder
// cannot be flushed has failed, though its new content is in place. errno says why.
bool SyncFolder(const FileCalls& calls, const std::string& folder) {
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool synced = calls.fsync(fd) == 0;
    const int syncErrno = errno;
    calls.close(fd);
    if (!synced) errno = syncErrno;
    return synced;
}

constexpr const char* kTemporaryMark = ".tmp.";

std::string BaseName(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file's writer is gone when no process has its pid (a name without one comes
// from no writer of ours that is still running). Our own process's files are never stale:
// another thread may be writing one.
bool WriterIsGone(const std::string& afterMark) {
    char* end = nullptr;
    const long pid = std::strtol(afterMark.c_str(), &end, 10);
    if (end == afterMark.c_str() || *end != '.' || pid <= 0) return true;
    if (pid == static_cast<long>(::getpid())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporary files that interrupted writes of `path` left beside it. The caller
// holds the store's exclusive lock, so no writer of the store is between its write and its
// rename.
void RemoveStaleTemporaries(const std::string& path) {
    const int savedErrno = errno;
    const std::string folder = ParentFolder(path);
    const std::string prefix = BaseName(path) + kTemporaryMark;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            if (WriterIsGone(name.substr(prefix.size()))) ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    errno = savedErrno;
}

// Whether the file open at `fd` is empty or its last byte ends a line.
bool EndsWithLineBreak(const FileCalls& calls, int fd, bool* ends) {
    struct stat info;
    char last = '\n';
    if (calls.fstat(fd, &info) != 0) return false;
    if (info.st_size > 0 && calls.pread(fd, &last, 1, info.st_size - 1) != 1) return false;
    *ends = last == '\n';
    return true;
}

// Whether the file at `fd` holds exactly `content`, with the permission bits `mode`.
bool Holds(const FileCalls& calls, int fd, const std::string& content, unsigned int mode) {
    struct stat info;
    if (calls.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & 07777) != static_cast<mode_t>(mode) ||
        info.st_size != static_cast<off_t>(content.size()))
        return false;
    std::string stored(content.size(), '\0');
    size_t got = 0;
    while (got < stored.size()) {
        const ssize_t read = calls.pread(fd, &stored[got], stored.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return false;
        got += static_cast<size_t>(read);
    }
    return stored == content;
}

enum class Holding { kFlushed, kFailed, kOther };

// The files this process made durable (written and renamed, or flushed, each with its
// folder), by the identity each had then. A file that still has that identity has not been
// touched since: it needs no flush for the same bytes. A "set" writes the keys of one file
// one by one, most of them unchanged.
using DurableFiles = PathTable<FileIdentity>;

DurableFiles& TheDurableFiles() {
    static DurableFiles* files = new DurableFiles;  // never destroyed: calls at exit use it
    return *files;
}

void NoteDurable(const std::string& path, const FileIdentity& identity) {
    DurableFiles& durable = TheDurableFiles();
    std::lock_guard<std::mutex> hold(durable.mutex);
    durable.Put(path, identity);
}

bool DurableSince(const std::string& path, const FileIdentity& identity) {
    DurableFiles& durable = TheDurableFiles();
    std::lock_guard<std::mutex> hold(durable.mutex);
    auto found = durable.entries.find(path);
    return found != durable.entries.end() && SameFile(found->second, identity);
}

bool IdentityOfOpenFile(const FileCalls& calls, int fd, FileIdentity* identity) {
    struct stat info;
    if (calls.fstat(fd, &info) != 0) return false;
    *identity = IdentityOfStat(info);
    return true;
}

// The file this process has just renamed into place and made durable with its folder, noted
// by its identity after the rename (which moves its change time), if it is still that file.
void NoteRenamedDurable(const FileCalls& calls, const std::string& path, const FileIdentity& written) {
    const int savedErrno = errno;
    const int fd = calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    FileIdentity now;
    if (fd >= 0 && IdentityOfOpenFile(calls, fd, &now) && now.device == written.device && now.inode == written.inode &&
        now.size == written.size)
        NoteDurable(path, now);
    if (fd >= 0) calls.close(fd);
    errno = savedErrno;
}

// A file that already holds the bytes to be written is not written again, only flushed with
// its folder (cheap when nothing is pending), so that it is as durable as a write would make
// it; not even flushed when this process made it durable and nothing changed it since.
Holding FlushIfHolding(const FileCalls& calls, const std::string& path, const std::string& content,
                       unsigned int mode) {
    const int savedErrno = errno;
    const int fd = calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        errno = savedErrno;
        return Holding::kOther;
    }
    if (!Holds(calls, fd, content, mode)) {
        calls.close(fd);
        errno = savedErrno;
        return Holding::kOther;
    }
    FileIdentity identity;
    const bool known = IdentityOfOpenFile(calls, fd, &identity);
    if (known && DurableSince(path, identity)) {
        calls.close(fd);
        errno = savedErrno;
        return Holding::kFlushed;
    }
    const bool flushed = calls.fsync(fd) == 0;
    if (calls.close(fd) != 0 || !flushed) return Holding::kFailed;
    if (!SyncFolder(calls, ParentFolder(path))) return Holding::kFailed;
    if (known) NoteDurable(path, identity);
    return Holding::kFlushed;
}

}  // namespace

std::string ParentFolder(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool ReadAll(int fd, std::string* text) {
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        text->append(chunk, static_cast<size_t>(got));
    }
}

ReadResult ReadWholeFile(const std::string& path, std::string* content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    std::string text;
    const bool read = ReadAll(fd, &text);
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (!read) return ReadResult::kFailed;
    *content = std::move(text);
    return ReadResult::kRead;
}

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned int mode,
                         const FileCalls& calls) {
    RemoveStaleTemporaries(path);
    switch (FlushIfHolding(calls, path, content, mode)) {
        case Holding::kFlushed: return true;
        case Holding::kFailed: return false;
        case Holding::kOther: break;
    }
    std::string temporary = path + kTemporaryMark + std::to_string(::getpid()) + ".XXXXXX";
    const int fd = calls.mkstemp(&temporary[0]);
    if (fd < 0) return false;
    // Stores are readable by every process of the appliance (or by their owner only, where
    // the caller says so), whatever the caller's mask.
    bool written = calls.fchmod(fd, static_cast<mode_t>(mode)) == 0 &&
                   WriteAll(calls, fd, content.data(), content.size()) && calls.fsync(fd) == 0;
    FileIdentity ours;
    const bool known = written && IdentityOfOpenFile(calls, fd, &ours);
    written = (calls.close(fd) == 0) && written;
    if (!written || calls.rename(temporary.c_str(), path.c_str()) != 0) {
        const int savedErrno = errno;
        calls.unlink(temporary.c_str());
        errno = savedErrno;
        return false;
    }
    if (!SyncFolder(calls, ParentFolder(path))) return false;
    if (known) NoteRenamedDurable(calls, path, ours);
    return true;
}

bool AppendLineDurably(const std::string& path, const std::string& line, const FileCalls& calls) {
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
    if (!EndsWithLineBreak(calls, fd, &ends)) {
        calls.close(fd);
        return false;
    }
    const std::string whole = (ends ? "" : "\n") + line + "\n";
    // One write: a reader or a crash sees the line whole or not at all (a torn tail is ignored).
    const ssize_t written = calls.write(fd, whole.data(), whole.size());
    bool ok = written == static_cast<ssize_t>(whole.size()) && calls.fdatasync(fd) == 0;
    ok = (calls.close(fd) == 0) && ok;
    if (ok && created) ok = SyncFolder(calls, ParentFolder(path));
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

}  // namespace qiro::common
