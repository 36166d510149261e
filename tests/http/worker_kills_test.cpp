// Workers killed under load: 8 keep-alive clients send "get"s without pause on 2 workers while
// workers are killed one after another. Every request is answered 200 or not at all (never a
// wrong answer), the server answers after each kill, and the figure printed is the requests
// lost per kill. The clients never send a request again (libcurl would resend one that died on
// a reused connection), so each request the killed worker had taken counts.
#include "tests/campaigns/campaign_support.h"
#include "tests/http/served_appliance.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

constexpr int kClients = 8;

struct Tally {
    std::atomic<int> answered{0}, lost{0}, wrong{0};
};

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// One keep-alive connection writing a whole request and reading the answer by its length.
class RawClient {
public:
    RawClient(int port, std::string request) : port_(port), request_(std::move(request)) {}
    ~RawClient() { Close(); }

    // The status of the answer; 0 when the connection ended without one.
    int Exchange() {
        if (fd_ < 0 && !Connect()) return 0;
        if (::send(fd_, request_.data(), request_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request_.size()))
            return Fail();
        std::string got;
        size_t headEnd;
        while ((headEnd = got.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore(&got)) return Fail();
        const size_t length = got.find("Content-Length: ");
        if (length == std::string::npos || length > headEnd) return Fail();
        const size_t bodyBytes = std::strtoul(got.c_str() + length + 16, nullptr, 10);
        while (got.size() < headEnd + 4 + bodyBytes)
            if (!ReadMore(&got)) return Fail();
        return std::atoi(got.c_str() + 9);  // "HTTP/1.1 200 OK"
    }

private:
    bool Connect() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
        Close();
        return false;
    }
    bool ReadMore(std::string* got) {
        char buffer[16384];
        const ssize_t read = ::recv(fd_, buffer, sizeof buffer, 0);
        if (read <= 0) return false;
        got->append(buffer, static_cast<size_t>(read));
        return true;
    }
    int Fail() {
        Close();
        return 0;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int port_;
    std::string request_;
    int fd_ = -1;
};

std::string GetRequest(const Reply& login) {
    std::string cookie;
    for (const std::string& set : login.cookies)
        if (set.rfind("qiro_session=", 0) == 0) cookie = set.substr(0, set.find(';'));
    const std::string body = R"({"api": "QIRO.Vostrel.Settings", "version": 1, "method": "get"})";
    return "POST /api/entry HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nCookie: " + cookie +
           "\r\nX-QIRO-Token: " + login.json["data"]["token"].asString() +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(ServedFaults, WorkerKillsLoseOnlyUnansweredRequests) {
    const int kills = qiro::campaign::FullCampaign() ? 100 : 5;
    ServedAppliance served({"--workers", "2"});
    Client login(served.Url());
    const Reply loggedIn = login.LogIn("admin", "admin-pw");
    ASSERT_EQ(200, loggedIn.status);
    const std::string request = GetRequest(loggedIn);
    const int port = std::atoi(served.Url().substr(served.Url().rfind(':') + 1).c_str());
    Tally tally;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            RawClient client(port, request);
            while (!stop.load()) {
                const int status = client.Exchange();
                if (status == 0)
                    ++tally.lost;
                else if (status == 200)
                    ++tally.answered;
                else
                    ++tally.wrong;
            }
        });
    int killed = 0;
    for (int round = 0; round < kills; ++round) {
        Sleep(1.2);  // a worker killed within a second of its start would come back slower
        const std::vector<int> workers = served.Workers();
        if (workers.empty()) continue;
        if (::kill(workers[static_cast<size_t>(round) % workers.size()], SIGKILL) == 0) ++killed;
    }
    Sleep(0.3);
    stop.store(true);
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(0, tally.wrong.load());
    EXPECT_GT(tally.answered.load(), kills);
    EXPECT_EQ(200, login.Entry("get").status) << "the server answers after the kills";
    std::cout << "[campaign] worker kills: " << killed << " kills under " << kClients << " keep-alive clients, "
              << tally.answered.load() << " requests answered, " << tally.lost.load() << " lost ("
              << (killed ? static_cast<double>(tally.lost.load()) / killed : 0.0) << " per kill), "
              << tally.wrong.load() << " wrong" << std::endl;
}

}  // namespace
}  // namespace qiro::test
