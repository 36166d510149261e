// What one client address may hold, and for how long: exactly its limit of open connections
// (a slot freed once a connection is closed), a head deadline armed again for every request of
// a keep-alive connection, and a body deadline (the head's plus 1 s per 64 KiB) that ends a
// body trickled in, with 408 and the connection closed, while other clients are answered.
#include "host/http_errors.h"
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

const std::string kGet = "GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Sends one request on `connection`; its status, 0 when none came (`closed` says whether the
// server closed the connection).
int Ask(RawSocket& connection, bool* closed) {
    connection.Send(kGet);
    return FirstStatus(connection.Receive(3000, closed, 200));
}

TEST(ServedConnectionLimits, AnAddressHoldsExactlyItsLimitAndAClosedConnectionFreesItsSlot) {
    ServedAppliance served({"--connections-per-address", "3"});
    const int port = PortOfUrl(served.Url());
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawSocket>(port, "127.0.0.8"));
        bool closed = false;
        EXPECT_EQ(401, Ask(*held.back(), &closed)) << "connection " << i + 1 << " of 3";
        EXPECT_FALSE(closed) << i;
    }
    RawSocket fourth(port, "127.0.0.8");
    bool closed = false;
    EXPECT_EQ(0, Ask(fourth, &closed)) << "a fourth connection of the address is not served";
    EXPECT_TRUE(closed);
    RawSocket other(port, "127.0.0.9");
    EXPECT_EQ(401, Ask(other, &closed)) << "another address is";

    held.front().reset();  // the client closes one: its slot is the address's again
    RawSocket again(port, "127.0.0.8");
    EXPECT_EQ(401, Ask(again, &closed)) << "the slot of the closed connection";
    EXPECT_FALSE(closed);
}

TEST(ServedConnectionLimits, TheHeadDeadlineHoldsForEachRequestOfAKeptConnection) {
    ServedAppliance served({"--head-timeout", "2", "--connection-timeout", "10"});
    RawSocket kept(PortOfUrl(served.Url()));
    bool closed = false;
    ASSERT_EQ(401, Ask(kept, &closed));
    ASSERT_FALSE(closed);
    // The second request's head trickles in, a line every 300 ms, never done: its own deadline
    // ends the connection well within these 8 s.
    ASSERT_TRUE(kept.Send("GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    for (int i = 0; i < 27 && !closed; ++i) {
        kept.Receive(300, &closed);
        if (!closed && !kept.Send("X-Slow: 1\r\n")) closed = true;
    }
    EXPECT_TRUE(closed) << "the kept connection's second head outlived its deadline";
}

const std::string kSlowHead =
    "POST /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{";

TEST(ServedConnectionLimits, ABodyTrickledPastItsDeadlineIsAnswered408AndItsConnectionClosed) {
    ServedAppliance served({"--head-timeout", "2", "--connection-timeout", "30"});
    RawSocket slow(PortOfUrl(served.Url()));
    ASSERT_TRUE(slow.Send(kSlowHead));
    // A byte every 300 ms keeps the connection timeout of 30 s from firing; the body's deadline
    // (2 s for the head's, and a fraction of a second for its 1,000 bytes) ends it.
    std::string got;
    bool closed = false;
    for (int i = 0; i < 27 && !closed; ++i) {
        got += slow.Receive(300, &closed);
        if (!closed && !slow.Send(" ")) closed = true;
    }
    EXPECT_EQ(408, FirstStatus(got)) << got;
    EXPECT_NE(std::string::npos, got.find("\"code\":" + std::to_string(qiro::host::kHttpBodyTooSlow))) << got;
    EXPECT_TRUE(closed);
}

// Connections that each send a head and then a byte of their body every 300 ms, from many
// addresses, each address under its limit.
class SlowBodies {
public:
    SlowBodies(int port, int addresses, int perAddress) {
        for (int a = 0; a < addresses; ++a)
            for (int c = 0; c < perAddress; ++c) {
                const std::string from = "127.0.3." + std::to_string(a + 1);
                sockets_.push_back(std::make_unique<RawSocket>(port, from.c_str()));
                sockets_.back()->Send(kSlowHead);
            }
    }
    // Trickles for `seconds`: how many connections the server ended by then.
    int Trickle(int seconds) {
        std::vector<bool> ended(sockets_.size(), false);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            for (size_t i = 0; i < sockets_.size(); ++i)
                if (!ended[i] && !sockets_[i]->Send(" ")) ended[i] = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        int count = 0;
        for (size_t i = 0; i < sockets_.size(); ++i) {
            bool closed = false;
            if (!ended[i]) sockets_[i]->Receive(50, &closed);
            if (ended[i] || closed) ++count;
        }
        return count;
    }
    int Count() const { return static_cast<int>(sockets_.size()); }

private:
    std::vector<std::unique_ptr<RawSocket>> sockets_;
};

TEST(ServedConnectionLimits, ManySlowBodiesFromManyAddressesEndWhileAFreshClientIsAnswered) {
    ServedAppliance served({"--head-timeout", "2", "--connection-timeout", "30"});
    const int port = PortOfUrl(served.Url());
    SlowBodies slow(port, 20, 15);  // 300 connections
    std::atomic<int> answered{0}, asked{0};
    std::thread fresh([&] {
        for (int i = 0; i < 8; ++i) {
            RequestOptions quick;
            quick.interface = "127.0.4.1";
            quick.timeoutSeconds = 5;
            Client client(served.Url(), quick);
            ++asked;
            if (client.Send("GET", "/api/session").status == 401) ++answered;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    const int ended = slow.Trickle(8);
    fresh.join();
    EXPECT_EQ(asked.load(), answered.load()) << "a fresh client is answered beside the slow bodies";
    EXPECT_EQ(slow.Count(), ended) << "every trickled body ended its connection within 8 s";
    EXPECT_NE(std::string::npos, served.Log().find(" 408 ")) << served.Log().substr(0, 2000);
}

// Every connection slot of the only worker held by bodies far from their deadline: a new client
// is let in by ending the slowest of them, not left to wait for a deadline.
TEST(ServedConnectionLimits, AFullServerEndsItsSlowestConnectionForANewClient) {
    ServedAppliance served({"--workers", "1", "--connection-limit", "8", "--head-timeout", "60",
                            "--connection-timeout", "60"});
    const int port = PortOfUrl(served.Url());
    SlowBodies slow(port, 2, 4);  // the 8 slots
    int answered = 0;
    for (int i = 0; i < 3; ++i) {
        RequestOptions quick;
        quick.interface = "127.0.4.2";
        quick.timeoutSeconds = 10;
        Client client(served.Url(), quick);
        if (client.Send("GET", "/api/session").status == 401) ++answered;
    }
    EXPECT_EQ(3, answered) << "a new client waited for a slot that only a deadline 60 s away would free";
    EXPECT_GT(slow.Trickle(1), 0) << "no slow body was ended to make room";
}

}  // namespace
}  // namespace qiro::test
