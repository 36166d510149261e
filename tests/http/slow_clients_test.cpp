// One client that opens many connections and trickles header lines into them cannot stall the
// server: its address holds only a few connections, and a head that does not arrive within
// its deadline ends its connection, however steadily it trickles. The short form runs here;
// QIRO_CAMPAIGN=full runs the long one (600 connections for 30 s at the default limits);
// QIRO_SLOW_CONNECTIONS and QIRO_SLOW_SECONDS set the count and the length.
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

bool FullCampaign() {
    const char* campaign = std::getenv("QIRO_CAMPAIGN");
    return campaign && std::string(campaign) == "full";
}

int Setting(const char* name, int shortForm, int fullForm) {
    const char* given = std::getenv(name);
    if (given && std::atoi(given) > 0) return std::atoi(given);
    return FullCampaign() ? fullForm : shortForm;
}

// Connections from `from` that each send a request line, then one header line every half
// second for `seconds`, never ending the head. They stay open until the object goes.
class Tricklers {
public:
    Tricklers(int port, const char* from, int count, int seconds) {
        for (int i = 0; i < count; ++i) {
            sockets_.push_back(std::make_unique<RawSocket>(port, from));
            sockets_.back()->Send("POST /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        feeder_ = std::thread([this, seconds] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!stop_.load() && std::chrono::steady_clock::now() < until) {
                for (auto& socket : sockets_) socket->Send("X-Slow: 1\r\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
    }
    ~Tricklers() {
        stop_.store(true);
        feeder_.join();
    }
private:
    std::vector<std::unique_ptr<RawSocket>> sockets_;
    std::atomic<bool> stop_{false};
    std::thread feeder_;
};

TEST(ServedSlowClients, ManySlowConnectionsFromOneAddressLeaveAnotherAddressServed) {
    const bool full = FullCampaign();
    const int count = Setting("QIRO_SLOW_CONNECTIONS", 100, 600);
    const int seconds = Setting("QIRO_SLOW_SECONDS", 4, 30);
    // The short form shrinks the connection table, so that fewer connections than the long
    // form's fill it as they would fill the default one.
    std::vector<std::string> options = {"--workers", "2", "--connections-per-address", "16"};
    if (!full) options.insert(options.end(), {"--connection-limit", "24"});
    ServedAppliance served(options);
    Tricklers slow(PortOfUrl(served.Url()), "127.0.0.2", count, seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let them be accepted first
    int served200 = 0;
    // Ten logins spread over the time the slow connections trickle.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 100));
        RequestOptions quick;
        quick.timeoutSeconds = 10;
        Client administrator(served.Url(), quick);
        const Reply reply = administrator.LogIn("admin", "admin-pw");
        EXPECT_EQ(200, reply.status) << i << ": " << reply.error;
        if (reply.status == 200) ++served200;
    }
    EXPECT_EQ(10, served200);
}

TEST(ServedSlowClients, AHeadThatTricklesPastItsDeadlineEndsItsConnection) {
    ServedAppliance served({"--head-timeout", "2", "--connection-timeout", "10"});
    const int port = PortOfUrl(served.Url());
    RawSocket trickle(port);
    ASSERT_TRUE(trickle.Connected());
    ASSERT_TRUE(trickle.Send("GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // One line every 300 ms keeps a connection timeout of 10 s from ever firing; the head's
    // deadline of 2 s ends it well before these 8 s are over.
    bool closed = false;
    for (int i = 0; i < 27 && !closed; ++i) {
        trickle.Receive(300, &closed);
        if (!closed && !trickle.Send("X-Slow: 1\r\n")) closed = true;
    }
    EXPECT_TRUE(closed) << "the connection outlived its head's deadline";

    // Heads that arrive in time are served, request after request on one connection.
    RawSocket kept(port);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(kept.Send("GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) << i;
        bool keptClosed = false;
        EXPECT_EQ(401, FirstStatus(kept.Receive(1000, &keptClosed))) << i;
        EXPECT_FALSE(keptClosed) << i;
    }
}

}  // namespace
}  // namespace qiro::test
