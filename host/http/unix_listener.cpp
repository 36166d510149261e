/*
 * Opens the listening socket for the unix and systemd forms of the listen setting. For a path, the
 * rules are checked, a dead socket file is cleared, and the new one is bound without permissions,
 * put to listen, given its group and last its mode; a failure in those steps closes the descriptor
 * and removes the file. For systemd, the inherited descriptor is checked and its flags are set.
 * Both hand the caller a non-blocking descriptor that closes on exec.
 */
#include "host/http/unix_listener.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qiro::host {

namespace {

constexpr int kListenBacklog = 511;

std::string ErrnoText() { return std::strerror(errno); }

bool ParseMode(const std::string& text, mode_t* mode) {
    // At most four octal digits, so std::stoi cannot throw; "0660" gives 432, the bits rw-rw----.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("01234567") != std::string::npos) return false;
    *mode = static_cast<mode_t>(std::stoi(text, nullptr, 8));
    return true;
}

Result<gid_t> GroupOf(const std::string& name) {
    if (name.empty()) return ::getegid();
    group entry;
    group* found = nullptr;
    char buffer[4096];
    if (::getgrnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return Failure("--socket-group: no group \"" + name + "\"");
    return found->gr_gid;
}

// A socket file that nothing answers on is a dead server's: it may go.
Status ClearStaleSocket(const sockaddr_un& address) {
    struct stat info;
    // lstat does not follow a symbolic link, so a link at the path is refused as no socket, even
    // when it points to one.
    if (::lstat(address.sun_path, &info) != 0) return errno == ENOENT ? Success() : Failure(ErrnoText());
    if (!S_ISSOCK(info.st_mode)) return Failure("it exists and is not a socket");
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return Failure(ErrnoText());
    const bool answers = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    if (answers) return Failure("another server listens there");
    if (::unlink(address.sun_path) != 0) return Failure(ErrnoText());
    return Success();
}

Status BindAndListen(int fd, const sockaddr_un& address) {
    // Made with no permission for anyone, so that no client connects before the mode and
    // group are set.
    const mode_t old = ::umask(0777);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound) return Failure(ErrnoText());
    if (::listen(fd, kListenBacklog) != 0) return Failure(ErrnoText());
    return Success();
}

}  // namespace

bool IsUnixListen(const std::string& listen) {
    return listen.compare(0, std::strlen(kUnixListenPrefix), kUnixListenPrefix) == 0;
}

std::string UnixSocketPath(const std::string& listen) { return listen.substr(std::strlen(kUnixListenPrefix)); }

bool IsSystemdListen(const std::string& listen) { return listen == kSystemdListen; }

std::string UnixListenText(const std::string& listen) {
    return IsSystemdListen(listen) ? "the socket systemd passed" : listen;
}

Result<int> ListenOnUnixSocket(const std::string& path, const UnixSocketRules& rules) {
    const std::string where = "cannot listen on " + std::string(kUnixListenPrefix) + path + ": ";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict bound leaves room for the closing NUL, which the copy below takes along: with the
    // 108 bytes of Linux, a path has at most 107.
    if (path.empty() || path[0] != '/' || path.size() >= sizeof address.sun_path)
        return Failure(where + "the path must be absolute and shorter than " +
                       std::to_string(sizeof address.sun_path) + " bytes");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    mode_t mode = 0;
    // Mode and group are checked before anything on disk changes, so a wrong one leaves a stale
    // socket file where it was.
    if (!ParseMode(rules.mode, &mode)) return Failure("--socket-mode takes an octal mode such as 0660");
    const Result<gid_t> group = GroupOf(rules.group);
    if (!group.Ok()) return group.GetStatus();
    const Status cleared = ClearStaleSocket(address);
    if (!cleared.Ok()) return Failure(where + cleared.Message());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Failure(where + ErrnoText());
    Status ready = BindAndListen(fd, address);
    // A uid of -1 keeps the owner. The group is set before the mode, so that the permissions open
    // only once the file has the right group.
    if (ready.Ok() && ::chown(path.c_str(), static_cast<uid_t>(-1), group.Value()) != 0)
        ready = Failure("cannot give it the group: " + ErrnoText());
    if (ready.Ok() && ::chmod(path.c_str(), mode) != 0) ready = Failure(ErrnoText());
    if (!ready.Ok()) {
        ::close(fd);
        ::unlink(path.c_str());
        return Failure(where + ready.Message());
    }
    return fd;
}

Result<int> SystemdSocket() {
    // The 1 removes systemd's variables from the environment: a second call would find no socket,
    // and a child process does not inherit them.
    const int count = sd_listen_fds(1);
    if (count < 0) return Failure(std::string("cannot take systemd's socket: ") + std::strerror(-count));
    if (count != 1)
        return Failure("--listen systemd takes exactly one socket from systemd, not " + std::to_string(count) +
                       " (is qiro-webapi.socket active?)");
    const int fd = SD_LISTEN_FDS_START;
    // AF_UNSPEC accepts any family, so a TCP socket passes as well as a unix one; 0 means a
    // mismatch, a negative value a failed check.
    if (sd_is_socket(fd, AF_UNSPEC, SOCK_STREAM, 1) <= 0) return Failure("systemd's socket is not a listening stream");
    // F_SETFL replaces the status flags as a set, so the present ones are read first and kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        return Failure("cannot set up systemd's socket: " + ErrnoText());
    return fd;
}

}  // namespace qiro::host
