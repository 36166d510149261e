// A raw loopback TCP connection for requests that no HTTP client library would send: bytes
// exactly as given, from a chosen loopback source address, reading what comes back.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace qiro::test {

inline int PortOfUrl(const std::string& url) { return std::atoi(url.substr(url.rfind(':') + 1).c_str()); }

// A loopback port the kernel gave as free a moment ago, for servers that cannot take port 0 and
// say which (nginx, systemd-socket-activate); another process may take it first, which the
// caller sees and tries again.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class RawSocket {
public:
    RawSocket(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Connected() const { return connected_; }
    // The client's own port.
    int LocalPort() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return -1;
        return ntohs(local.sin_port);
    }
    // False once the server has closed (or reset) the connection.
    bool Send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What the server sends within `milliseconds`; `closed` tells whether it closed by then.
    // Once one whole answer is in, it waits only `afterAnswerMs` more (for a close, or more).
    std::string Receive(int milliseconds, bool* closed, int afterAnswerMs = -1) {
        std::string got;
        *closed = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        bool shortened = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (afterAnswerMs >= 0 && !shortened && HoldsWholeAnswer(got)) {
                shortened = true;
                deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(afterAnswerMs));
            }
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t read = ::recv(fd_, buffer, sizeof buffer, 0);
            if (read <= 0) {
                *closed = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(read));
        }
        return got;
    }

    // What the server has sent and is there now, without waiting.
    std::string Available() {
        std::string got;
        char buffer[4096];
        for (ssize_t read; (read = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            got.append(buffer, static_cast<size_t>(read));
        return got;
    }

private:
    // Whether `text` begins with an answer's head and as much body as its Content-Length says.
    static bool HoldsWholeAnswer(const std::string& text) {
        const size_t end = text.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const size_t length = text.find("Content-Length: ");
        if (length == std::string::npos || length > end) return true;
        return text.size() >= end + 4 + std::strtoul(text.c_str() + length + 16, nullptr, 10);
    }

    int fd_ = -1;
    bool connected_ = false;
};

// The status of the first answer in `text`, 0 when there is none.
inline int FirstStatus(const std::string& text) {
    if (text.compare(0, 9, "HTTP/1.1 ") != 0 && text.compare(0, 9, "HTTP/1.0 ") != 0) return 0;
    return std::atoi(text.c_str() + 9);
}

// How many answers `text` holds.
inline int AnswerCount(const std::string& text) {
    int count = 0;
    for (size_t at = text.find("HTTP/1."); at != std::string::npos; at = text.find("HTTP/1.", at + 1))
        if (at == 0 || text.compare(at - 2, 2, "\r\n") == 0) ++count;
    return count;
}

}  // namespace qiro::test
