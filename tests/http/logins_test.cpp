// Sessions end: idle, at their absolute limit, at logout and when the password changes; and
// failed logins are throttled per user and per address.
#include "host/http/http_errors.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qirotest {
namespace {

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

TEST(ServedLogins, SessionsEndWhenIdleAndAtTheirAbsoluteLimit) {
    ServedAppliance served({"--session-idle", "2", "--session-max", "5"});
    Client idle(served.Url());
    ASSERT_EQ(200, idle.LogIn("admin", "admin-pw").status);
    Client busy(served.Url());
    ASSERT_EQ(200, busy.LogIn("alice", "alice-pw").status);
    // Used every half second, the busy session outlives the idle one...
    for (int i = 0; i < 6; ++i) {
        Sleep(0.5);
        EXPECT_EQ(200, busy.Entry("get").status) << i;
    }
    Reply expired = idle.Entry("get");
    EXPECT_EQ(401, expired.status);
    EXPECT_EQ(qirohost::kHttpNotLoggedIn, expired.json["error"]["code"].asInt());
    // ...but not its absolute limit.
    for (int i = 0; i < 5; ++i) {
        Sleep(0.5);
        busy.Entry("get");
    }
    EXPECT_EQ(401, busy.Entry("get").status);
    EXPECT_EQ(200, busy.LogIn("alice", "alice-pw").status) << "a new login is a new session";
    EXPECT_EQ(200, busy.Entry("get").status);
}

TEST(ServedLogins, ASessionSharedByClientsOnEveryWorkerIsRefreshedWithoutAFailure) {
    // A short idle time refreshes the last use every quarter second, so that workers refresh
    // the same session at the same moments.
    ServedAppliance served({"--workers", "4", "--session-idle", "2"});
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    std::atomic<int> failures{0};
    std::atomic<long> lastFailure{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    auto run = [&] {
        Client client(served.Url());
        client.UseSessionOf(admin);
        while (std::chrono::steady_clock::now() < until) {
            const Reply reply = client.Send("GET", "/api/session");
            if (reply.status != 200) {
                ++failures;
                lastFailure = reply.status;
            }
        }
    };
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) clients.emplace_back(run);
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(0, failures.load()) << "the last failure: " << lastFailure.load();
    Sleep(2.5);
    EXPECT_EQ(401, admin.Send("GET", "/api/session").status) << "idle, it still ends";
}

TEST(ServedLogins, APasswordChangeEndsTheUsersSessionsAndOnlyTheNewPasswordLogsIn) {
    ServedAppliance served;
    Client first(served.Url());
    Client second(served.Url());
    Client other(served.Url());
    ASSERT_EQ(200, first.LogIn("admin", "admin-pw").status);
    ASSERT_EQ(200, second.LogIn("admin", "admin-pw").status);
    ASSERT_EQ(200, other.LogIn("alice", "alice-pw").status);
    ASSERT_EQ(0, served.Command({"passwd", "--root", served.Root(), "--user", "admin"}, "new secret\n"));
    EXPECT_EQ(401, first.Entry("get").status);
    EXPECT_EQ(401, second.Send("GET", "/api/session").status);
    EXPECT_EQ(200, other.Entry("get").status) << "another user's session goes on";
    EXPECT_EQ(401, first.LogIn("admin", "admin-pw").status);
    EXPECT_EQ(200, first.LogIn("admin", "new secret").status);
    EXPECT_NE(0, served.Command({"passwd", "--root", served.Root(), "--user", "mallory"}, "x\n")) << "no such user";
    EXPECT_NE(0, served.Command({"passwd", "--root", served.Root(), "--user", "alice"}, "\n")) << "empty";
    EXPECT_EQ(200, other.Entry("get").status);
    // The store keeps hashes only, owner-only, and dump shows neither.
    const std::string dump = Text(served.Dump());
    EXPECT_EQ(std::string::npos, dump.find("argon2")) << dump;
    EXPECT_EQ(std::string::npos, dump.find("secret")) << dump;
}

TEST(ServedLogins, FiveFailuresLockTheUserAndTheAddressEvenForTheRightPassword) {
    ServedAppliance served;
    RequestOptions fromTwo;
    fromTwo.interface = "127.0.0.2";
    RequestOptions fromThree;
    fromThree.interface = "127.0.0.3";
    Client attacker(served.Url(), fromTwo);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(401, attacker.LogIn("admin", "guess" + std::to_string(i)).status) << i;
    ASSERT_EQ(401, attacker.LogIn("nobody", "guess").status);  // the address's fifth, the user's first
    Reply locked = attacker.LogIn("alice", "alice-pw");
    EXPECT_EQ(429, locked.status) << "the address is locked";
    EXPECT_EQ(qirohost::kHttpTooManyLogins, locked.json["error"]["code"].asInt());

    Client elsewhere(served.Url(), fromThree);
    EXPECT_EQ(200, elsewhere.LogIn("alice", "alice-pw").status) << "another address, another user";
    ASSERT_EQ(401, elsewhere.LogIn("admin", "guess").status);  // the user's fifth failure
    EXPECT_EQ(429, elsewhere.LogIn("admin", "admin-pw").status) << "the user is locked, from anywhere";
    EXPECT_EQ(200, elsewhere.Entry("get").status) << "sessions already made go on";
}

}  // namespace
}  // namespace qirotest
