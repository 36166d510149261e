// Sessions end: idle, at their absolute limit, at logout and when the password changes; and
// failed logins are throttled per (user, address) pair, per address and per user.
#include "host/http_errors.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

TEST(ServedLogins, SessionsEndWhenIdleAndAtTheirAbsoluteLimit) {
    // The idle limit is 2 s and the absolute limit 5 s, so the sleeps below can cross one without
    // the other.
    ServedAppliance served({"--session-idle", "2", "--session-max", "5"});
    Client idle(served.Url());
    ASSERT_EQ(200, idle.LogIn("admin", "admin-pw").status);
    Client busy(served.Url());
    ASSERT_EQ(200, busy.LogIn("alice", "alice-pw").status);
    // Used every half second, the busy session outlives the idle one...
    for (int i = 0; i < 6; ++i) {
        // Six sleeps of 0.5 s make about 3 s: past the 2 s idle limit for `idle`, which has sent
        // nothing since its login, while `busy` has gaps of about 0.5 s and is still younger than
        // 5 s.
        Sleep(0.5);
        EXPECT_EQ(200, busy.Entry("get").status) << i;
    }
    Reply expired = idle.Entry("get");
    EXPECT_EQ(401, expired.status);
    EXPECT_EQ(qiro::host::kHttpNotLoggedIn, expired.json["error"]["code"].asInt());
    // ...but not its absolute limit.
    for (int i = 0; i < 5; ++i) {
        // With the six sleeps before, these five bring the session's age to at least 5.5 s. The
        // limit falls somewhere inside this loop, so the statuses are checked after it and not on
        // the way.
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
    // Eight threads write these, hence the atomics; the assertion waits until they are joined.
    std::atomic<int> failures{0};
    std::atomic<long> lastFailure{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    auto run = [&] {
        Client client(served.Url());
        // Each thread has a client of its own but presents the admin's session, so the requests
        // meet on one session record.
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
    // The last request was sent before the joins returned, so 2.5 s of silence exceeds the 2 s
    // idle limit. This shows that the many refreshes did not leave the session open for good.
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
    // The command runs while the server is up, so the sessions must end without a restart. The
    // newline ends the input and is not part of the password: the login below succeeds with "new
    // secret" alone.
    ASSERT_EQ(0, served.Command({"passwd", "--root", served.Root(), "--user", "admin"}, "new secret\n"));
    EXPECT_EQ(401, first.Entry("get").status);
    EXPECT_EQ(401, second.Send("GET", "/api/session").status);
    EXPECT_EQ(200, other.Entry("get").status) << "another user's session goes on";
    // One failure stays below the pair's threshold of five, so the right password is still
    // accepted on the next line.
    EXPECT_EQ(401, first.LogIn("admin", "admin-pw").status);
    EXPECT_EQ(200, first.LogIn("admin", "new secret").status);
    EXPECT_NE(0, served.Command({"passwd", "--root", served.Root(), "--user", "mallory"}, "x\n")) << "no such user";
    EXPECT_NE(0, served.Command({"passwd", "--root", served.Root(), "--user", "alice"}, "\n")) << "empty";
    // The refused change to alice's password must leave her session open, unlike the successful
    // one for admin.
    EXPECT_EQ(200, other.Entry("get").status);
    // The store keeps hashes only, owner-only, and dump shows neither.
    const std::string dump = Text(served.Dump());
    // Encoded Argon2 hashes carry this word in their prefix, so finding it would mean that a hash
    // was dumped.
    EXPECT_EQ(std::string::npos, dump.find("argon2")) << dump;
    EXPECT_EQ(std::string::npos, dump.find("secret")) << dump;
}

Client From(const ServedAppliance& served, const std::string& address) {
    RequestOptions options;
    options.interface = address;
    return Client(served.Url(), options);
}

std::string SessionsDbPath(const ServedAppliance& served) { return served.Root() + "/var/lib/standin/sessions.db"; }

// The session store's file and its write-ahead log, in bytes.
long long StoreBytes(const ServedAppliance& served) {
    long long bytes = 0;
    // In WAL mode SQLite appends changes to the -wal file and moves them to the main file at a
    // checkpoint, so the main file's size alone could miss recent growth.
    for (const char* suffix : {"", "-wal"}) {
        struct stat info;
        // A file that does not exist, as the log may not, counts as zero bytes.
        if (::stat((SessionsDbPath(served) + suffix).c_str(), &info) == 0) bytes += info.st_size;
    }
    return bytes;
}

TEST(ServedLogins, AnAttackersFailuresDelayOnlyTheAttackerNeverLockingTheAdministratorOut) {
    ServedAppliance served;
    Client attacker = From(served, "127.0.0.2");
    for (int i = 0; i < 50; ++i) {
        const Reply reply = attacker.LogIn("admin", "guess" + std::to_string(i));
        // The pair's threshold is five: tries 1 to 5 (i from 0 to 4) have their password checked
        // and get 401, and from try 6 on the answer is 429.
        EXPECT_EQ(i < 5 ? 401 : 429, reply.status) << "try " << i + 1;
        if (i >= 5) {
            EXPECT_EQ(qiro::host::kHttpTooManyLogins, reply.json["error"]["code"].asInt());
        }
    }
    EXPECT_EQ(429, attacker.LogIn("admin", "admin-pw").status) << "the pair waits, with the right password too";
    Client administrator = From(served, "127.0.0.1");
    EXPECT_EQ(200, administrator.LogIn("admin", "admin-pw").status) << "the same user from another address";
    EXPECT_EQ(200, administrator.Entry("get").status);
    EXPECT_EQ(200, attacker.LogIn("alice", "alice-pw").status) << "the attacker's address, another user";
}

TEST(ServedLogins, ConcurrentFailuresReachThePasswordCheckNoMoreOftenThanTheThreshold) {
    ServedAppliance served({"--workers", "4"});
    std::atomic<int> checked{0}, waited{0}, other{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 40; ++c)
        clients.emplace_back([&, c] {
            // One address and one user for all 40 threads, so that they compete for the same
            // pair's count.
            Client client = From(served, "127.0.0.2");
            const long status = client.LogIn("admin", "guess" + std::to_string(c)).status;
            // The conditional picks one of the three counters itself, not a copy, and the
            // increment applies to that one.
            ++(status == 401 ? checked : status == 429 ? waited : other);
        });
    for (std::thread& client : clients) client.join();
    // If a worker counted a failure after checking the password, several workers could pass the
    // threshold together and more than five guesses would be checked.
    EXPECT_LE(checked.load(), 5) << "each 401 is a password checked";
    // Without a lower bound, a server that checked no password at all would pass.
    EXPECT_GE(checked.load(), 1);
    // For example 5 checked and 35 waiting make 40; a server error under contention would land in
    // `other` and break the sum.
    EXPECT_EQ(40, checked.load() + waited.load()) << other.load() << " other answers";
}

TEST(ServedLogins, LongNamesAndPasswordsAreRefusedBeforeAnythingIsCountedOrStored) {
    ServedAppliance served;
    // The sizes sit on both sides of each limit: 256 bytes of name and 4096 of password are still
    // checked and get 401, one byte more gets 400.
    const struct {
        size_t userBytes;
        size_t passwordBytes;
        long status;
    } cases[] = {{256, 8, 401}, {257, 8, 400}, {8, 4096, 401}, {8, 4097, 400}, {1024 * 1000, 8, 400}};
    int counted = 0;
    for (const auto& shape : cases) {
        Client client = From(served, "127.0.0.3");
        const Reply reply = client.LogIn(std::string(shape.userBytes, 'u'), std::string(shape.passwordBytes, 'p'));
        EXPECT_EQ(shape.status, reply.status) << shape.userBytes << " / " << shape.passwordBytes;
        if (shape.status == 400) {
            EXPECT_EQ(qiro::host::kHttpMalformed, reply.json["error"]["code"].asInt());
        }
        if (reply.status == 401) ++counted;
    }
    // Refused ones are not counted: 20 more, and the address is still at its two failures.
    Client client = From(served, "127.0.0.3");
    // Had these 20 been counted, the address would stand at 22 failures, past its threshold of 20,
    // and the logins below would get 429.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(400, client.LogIn(std::string(300, 'n'), "x").status);
    // `counted` is 2 after the table, so this adds two failures for alice: four for the address
    // and two for her pair, both below their thresholds, and the right password then works.
    for (int i = counted; i < 4; ++i) ASSERT_EQ(401, client.LogIn("alice", "guess").status) << i;
    EXPECT_EQ(200, client.LogIn("alice", "alice-pw").status);

    // Five names of 1 MB used to grow the store by 5 MB; 10,000 distinct names of 256 bytes
    // from one address grow it by what the address's threshold lets through.
    const long long before = StoreBytes(served);
    Client attacker = From(served, "127.0.0.2");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(400, attacker.LogIn(std::string(1000 * 1000, 'a' + i), "x").status);
    for (int i = 0; i < 10000; ++i) {
        std::string name = std::to_string(i);
        // Padding after the digits brings the name to the longest accepted length and keeps it
        // distinct from the others, since no digit follows the first 'n'.
        name.resize(256, 'n');
        const long status = attacker.LogIn(name, "x").status;
        ASSERT_TRUE(status == 401 || status == 429) << i << ": " << status;
    }
    // Stored without a throttle, the names alone would take 10,000 × 256 bytes, about 2.5 MB, so
    // the bound of 1 MiB does tell the two cases apart.
    EXPECT_LT(StoreBytes(served) - before, 1024 * 1024);
}

TEST(ServedLogins, ALoginTheStoreCannotCountIsRefusedWhateverThePassword) {
    ServedAppliance served;
    sqlite3* db = nullptr;
    // A second connection to the database the running server uses, so that the test can make its
    // writes fail from outside.
    ASSERT_EQ(SQLITE_OK, sqlite3_open(SessionsDbPath(served).c_str(), &db));
    // The store refuses every new row, as a full disk does.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "CREATE TRIGGER full BEFORE INSERT ON login_throttle "
                                      "BEGIN SELECT RAISE(FAIL, 'disk full'); END;",
                                      nullptr, nullptr, nullptr));
    Client client(served.Url());
    // The right password stands between two wrong ones: all three must get the same 500, so that
    // an answer does not tell whether an uncounted guess was right.
    for (const char* password : {"guess", "admin-pw", "guess again"}) {
        Reply reply = client.LogIn("admin", password);
        EXPECT_EQ(500, reply.status) << password;
        EXPECT_EQ(qiro::host::kHttpServerFailure, reply.json["error"]["code"].asInt());
        EXPECT_EQ("DENY", reply.headers["x-frame-options"]) << "a failure's answer is guarded too";
        EXPECT_EQ("no-store", reply.headers["cache-control"]);
    }
    // The trigger is stored in the database file and would outlast this connection, so it has to
    // be dropped before the server can insert again. The login below shows that the server
    // recovers without a restart.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "DROP TRIGGER full", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    EXPECT_EQ(200, client.LogIn("admin", "admin-pw").status);
}

}  // namespace
}  // namespace qiro::test
