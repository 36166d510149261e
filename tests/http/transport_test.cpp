// What reaches the server below the endpoints: TLS, oversized headers, slow and idle
// connections. The server keeps answering other clients throughout.
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace qiro::test {
namespace {

int PortOf(const std::string& url) { return std::atoi(url.substr(url.rfind(':') + 1).c_str()); }

// A raw loopback connection that sends what it is given and nothing more.
class RawConnection {
public:
    // A failed connect is only recorded; the caller decides through Connected() whether it
    // matters. SOCK_CLOEXEC keeps the socket out of programs started later.
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into a failed expectation, where SIGPIPE
    // would end the whole test process.
    void Send(const std::string& bytes) { EXPECT_EQ(static_cast<ssize_t>(bytes.size()), ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)); }
    // True when the server closed the connection within `seconds` (whatever it sent first).
    bool ClosedWithin(int seconds) {
        char buffer[4096];
        // Each round waits at most 100 ms, so 6 seconds are 60 rounds. A round that reads data
        // ends sooner, which can make the total wait shorter.
        for (int waited = 0; waited < seconds * 10; ++waited) {
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) continue;
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as closed.
            if (got <= 0) return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST(ServedTransport, OverTlsTheCookieIsSecureAndEverythingWorks) {
    Scratch scratch;
    const std::string cert = scratch / "cert.pem";
    const std::string key = scratch / "key.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " 2>/dev/null";
    ASSERT_EQ(0, std::system(make.c_str()));
    ServedAppliance served({"--tls-cert", cert, "--tls-key", key});
    ASSERT_EQ(0u, served.Url().rfind("https://127.0.0.1:", 0)) << served.Url();
    RequestOptions trusting;
    trusting.caFile = cert;
    Client client(served.Url(), trusting);
    Reply login = client.LogIn("admin", "admin-pw");
    ASSERT_EQ(200, login.status) << login.error;
    ASSERT_EQ(2u, login.cookies.size()) << "the session and the known client";
    for (const std::string& cookie : login.cookies) EXPECT_NE(std::string::npos, cookie.find("; Secure")) << cookie;
    EXPECT_TRUE(client.Entry("get").json["success"].asBool());
    Client plain("http://127.0.0.1:" + std::to_string(PortOf(served.Url())));
    EXPECT_NE(200, plain.LogIn("admin", "admin-pw").status) << "no plain HTTP on a TLS port";
    EXPECT_TRUE(client.Entry("get").json["success"].asBool());
}

// The short timeout of 2 seconds lets the test see connections being cut off within its waits of 6
// seconds.
TEST(ServedTransport, HugeHeadersSlowClientsAndIdleConnectionsLeaveOthersAnswered) {
    ServedAppliance served({"--connection-timeout", "2"});
    Client client(served.Url());
    ASSERT_EQ(200, client.LogIn("admin", "admin-pw").status);

    Reply huge = client.Send("GET", "/api/session", "", {"X-Padding: " + std::string(100000, 'p')});
    // A dropped connection would give status 0 and fail here, so the server has to answer with a
    // client error.
    EXPECT_GE(huge.status, 400) << "headers over the connection's memory are refused";
    EXPECT_LT(huge.status, 500);

    // Held by pointer because a copied RawConnection would close the descriptor of the original
    // when it is destroyed.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawConnection>(PortOf(served.Url())));
        ASSERT_TRUE(idle.back()->Connected()) << i;
    }
    RawConnection slow(PortOf(served.Url()));
    // Announces 100 bytes of body but sends only 6, so the server is left waiting for the rest.
    slow.Send("POST /api/entry HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"api\"");
    // Uses a connection of its own with the session of the first client, so it shows that new
    // connections are served while the 200 idle ones are open.
    Client other(served.Url());
    other.UseSessionOf(client);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(200, other.Entry("get").status) << i;
    EXPECT_TRUE(slow.ClosedWithin(6)) << "a client that stops sending is cut off";
    EXPECT_TRUE(idle.front()->ClosedWithin(6)) << "an idle connection is closed";
    // The first client's kept connection may have been closed for idleness by now; libcurl then
    // opens a new one.
    EXPECT_EQ(200, client.Entry("get").status);
}

TEST(ServedTransport, ServeRefusesToStartOnWhatItCannotUseAndSaysWhy) {
    ServedAppliance served;
    Scratch scratch;
    const std::string garbage = scratch.Write("garbage.pem", "not a certificate\n");
    const std::string empty = scratch / "empty";
    ASSERT_EQ(0, std::system(("mkdir " + empty).c_str()));
    const std::vector<std::string> base = {"serve", "--root", served.Root(), "--listen", "127.0.0.1:0"};
    const struct {
        const char* label;
        std::vector<std::string> extra;
    } cases[] = {
        {"no modules", {"--modules", empty}},
        {"too many workers", {"--workers", "65"}},
        {"a certificate without a key", {"--tls-cert", garbage}},
        {"a certificate that is none", {"--tls-cert", garbage, "--tls-key", garbage}},
        {"a listen address without a port", {"--listen", "127.0.0.1"}},
        {"a zero timeout", {"--request-timeout", "0"}},
        {"a zero head timeout", {"--head-timeout", "0"}},
        {"no connection per address", {"--connections-per-address", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_NE(0, served.Command(args));
    }
    EXPECT_NE(0, served.Command({"serve", "--root", scratch / "nothing", "--listen", "127.0.0.1:0"}));
    EXPECT_EQ(std::string::npos, served.CommandLog().find("listening on")) << served.CommandLog();
    Client client(served.Url());
    EXPECT_EQ(200, client.LogIn("admin", "admin-pw").status) << "the running server is untouched";
}

}  // namespace
}  // namespace qiro::test
