// Under systemd (Type=notify, NotifyAccess=main) the server's own process says READY=1 once it
// answers and STOPPING=1 when SIGTERM starts the drain; its workers say nothing, since systemd
// would ignore them and a worker's READY=1 would mean the supervisor never said it.
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qiro::test {
namespace {

struct Notice {
    std::string text;
    pid_t sender = 0;
};

// systemd's side of NOTIFY_SOCKET: a datagram socket that learns each sender's pid.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const int on = 1;
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                 ::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) == 0;
    }
    ~NotifySocket() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    bool Bound() const { return bound_; }

    // Up to `most` notices, each coming within `seconds` of the one before.
    std::vector<Notice> Receive(size_t most, int seconds) {
        timeval timeout{seconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::vector<Notice> notices;
        while (notices.size() < most) {
            char text[512];
            char control[CMSG_SPACE(sizeof(ucred))];
            iovec piece{text, sizeof(text)};
            msghdr message{};
            message.msg_iov = &piece;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            const ssize_t got = ::recvmsg(fd_, &message, 0);
            if (got < 0) break;
            Notice notice;
            notice.text.assign(text, static_cast<size_t>(got));
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
                    ucred credentials{};
                    std::memcpy(&credentials, CMSG_DATA(header), sizeof(credentials));
                    notice.sender = credentials.pid;
                }
            }
            notices.push_back(notice);
        }
        return notices;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

TEST(ServiceNotify, TheServerSaysReadyOnceItAnswersAndStoppingOnSigterm) {
    TempFolder scratch("qiro-notify");
    NotifySocket socket(scratch / "notify");
    ASSERT_TRUE(socket.Bound());
    ::setenv("NOTIFY_SOCKET", (scratch / "notify").c_str(), 1);
    ServedAppliance served({"--workers", "2"});
    ::unsetenv("NOTIFY_SOCKET");

    const pid_t server = served.Pid();
    const std::vector<Notice> started = socket.Receive(1, 10);
    ASSERT_EQ(1u, started.size()) << served.Log();
    EXPECT_EQ("READY=1", started[0].text);
    EXPECT_EQ(server, started[0].sender);
    Client client(served.Url());
    EXPECT_EQ(200, client.Send("GET", "/api/openapi.json").status);

    // Everything said after READY=1, the workers' words included, until the server is gone.
    EXPECT_EQ(0, served.Stop());
    const std::vector<Notice> later = socket.Receive(16, 1);
    ASSERT_EQ(1u, later.size());
    EXPECT_EQ("STOPPING=1", later[0].text);
    EXPECT_EQ(server, later[0].sender);
}

TEST(ServiceNotify, WithoutNotifySocketTheServerStartsAndStopsAsBefore) {
    ASSERT_EQ(nullptr, std::getenv("NOTIFY_SOCKET"));
    ServedAppliance served;
    Client client(served.Url());
    EXPECT_EQ(200, client.Send("GET", "/api/openapi.json").status);
    EXPECT_EQ(0, served.Stop());
}

}  // namespace
}  // namespace qiro::test
