// The login throttle's rules on its own store, with the clock given: growing waits per (user,
// address) pair, the address and user ceilings, known clients counted apart, successes,
// finished rows removed, clearing, and a store that cannot count refusing.
#include "host/http/login_throttle.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

namespace qiro::test {
namespace {

using qiro::host::LoginAdmission;
using qiro::host::LoginThrottle;

// Drives the throttle over a real session database in a temp folder, passing the time to each call
// so that waits of minutes or hours cost nothing. Admit both asks and counts: an admitted attempt
// stands as a failure until Succeeded takes it back, so the tests produce failures just by calling
// Admit. The thresholds they reach are 5 failures for a pair or a known client, 20 for an address
// and 100 for a user, and each test keeps the other counts low enough to see one rule at work.
constexpr int64_t kSecond = 1000;
constexpr int64_t kStart = 1800000000000;  // any wall-clock time

// gtest builds a new fixture for each test, so every test starts with its own folder and an empty
// store.
class Throttle : public ::testing::Test {
protected:
    // Done here and not in a constructor because ASSERT_TRUE needs a function returning void; when
    // it fails, gtest skips the test body.
    void SetUp() override {
        qiro::host::Result<std::unique_ptr<qiro::host::SessionsDb>> opened = qiro::host::SessionsDb::Open(folder_.Path());
        ASSERT_TRUE(opened.Ok()) << opened.Message();
        db_ = std::move(opened.Value());
        // The throttle is built on a reference to the database, so db_ must be set first and
        // outlive it.
        throttle_.reset(new LoginThrottle(*db_));
    }

    // Keeps only the outcome; a test that needs waitMs calls throttle_ directly. An empty client
    // means an attempt without a known client.
    LoginAdmission Admit(const std::string& user, const std::string& address, int64_t at,
                         const std::string& client = "") {
        return throttle_->Admit(user, address, client, at).outcome;
    }
    // Failed attempts until the pair is refused; how many were admitted.
    int FailUntilRefused(const std::string& user, const std::string& address, int64_t at) {
        // The refused call is not in the result: five admitted and a sixth refused gives 5. Any
        // outcome but kAdmitted ends the loop, a store failure included, and -1 means that 1000
        // attempts met no refusal.
        for (int admitted = 0; admitted < 1000; ++admitted)
            if (Admit(user, address, at) != LoginAdmission::kAdmitted) return admitted;
        return -1;
    }
    // Counts the table itself, finished rows included. If the prepare fails, the statement stays
    // null, the step then yields no row and the result is -1.
    int64_t Rows() {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db_->Handle(), "SELECT count(*) FROM login_throttle", -1, &count, nullptr);
        const int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_finalize(count);
        return rows;
    }

    // Members are destroyed in reverse order: the throttle before the database it refers to, and
    // the database before the folder that holds its file.
    TempFolder folder_{"qiro-throttle"};
    std::unique_ptr<qiro::host::SessionsDb> db_;
    std::unique_ptr<LoginThrottle> throttle_;
};

TEST_F(Throttle, APairWaitsAfterFiveFailuresLongerEachRoundUpToTheLongestWait) {
    const qiro::host::ThrottleRule& pair = qiro::host::ThrottleRules().pair;
    const struct {
        int64_t round;
        int64_t waitSeconds;
    } rounds[] = {{1, 30}, {2, 60}, {3, 120}, {4, 240}, {5, 480}, {6, 900}, {7, 900}, {40, 900}};
    // The wait doubles from 30 s until the cap: round 5 gives 480 s, round 6 would give 960 s and
    // is held at 900 s. Round 40 shows that the cap still holds far beyond it.
    for (const auto& round : rounds)
        EXPECT_EQ(round.waitSeconds * kSecond, qiro::host::WaitOfRound(pair, round.round)) << round.round;

    int64_t now = kStart;
    for (int round = 1; round <= 7; ++round) {
        ASSERT_EQ(5, FailUntilRefused("admin", "127.0.0.2", now)) << "round " << round;
        const int64_t wait = qiro::host::WaitOfRound(pair, round);
        // Checks the last millisecond of the wait. This refused try and the one inside
        // FailUntilRefused must not lengthen it, or the next round could not start at now + wait.
        EXPECT_EQ(LoginAdmission::kWait, Admit("admin", "127.0.0.2", now + wait - 1)) << "round " << round;
        now += wait;  // the wait is over: the next round begins
    }
}

TEST_F(Throttle, TheAttackersFailuresNeverDelayTheSameUserFromAnotherAddress) {
    EXPECT_EQ(5, FailUntilRefused("admin", "127.0.0.2", kStart));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(LoginAdmission::kWait, Admit("admin", "127.0.0.2", kStart + i)) << i;
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.1", kStart + 1));
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("alice", "127.0.0.3", kStart + 1));
}

TEST_F(Throttle, ASuccessResetsThePairAndTakesItsAttemptBackFromTheAddress) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.1", kStart));
    ASSERT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.1", kStart));
    // Clears the pair's five failures but takes only one back from the address, which keeps four.
    ASSERT_TRUE(throttle_->Succeeded("admin", "127.0.0.1", "", kStart));
    EXPECT_EQ(5, FailUntilRefused("admin", "127.0.0.1", kStart + 1)) << "a fresh pair, not one at its fifth";
    // The address has 4 + 5 failures; 11 more from other names reach its 20, then it waits.
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(LoginAdmission::kAdmitted, Admit("user" + std::to_string(i), "127.0.0.1", kStart + 2)) << i;
    // The address is now at 4 + 5 + 11 = 20. The try refused at the end of FailUntilRefused was
    // not counted, or the last of the eleven names would already have been refused.
    EXPECT_EQ(LoginAdmission::kWait, Admit("alice", "127.0.0.1", kStart + 2));
}

TEST_F(Throttle, AnAddressTryingManyNamesWaits) {
    // A different name each time leaves every pair at one failure, so only the address count can
    // cause the wait.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(LoginAdmission::kAdmitted, Admit("name" + std::to_string(i), "127.0.0.2", kStart)) << i;
    EXPECT_EQ(LoginAdmission::kWait, Admit("alice", "127.0.0.2", kStart));
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("alice", "127.0.0.3", kStart)) << "another address";
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("alice", "127.0.0.2", kStart + 30 * kSecond));
}

TEST_F(Throttle, AnIpv6ClientsWholeSlash64CountsAsOneAddressAndAnIpv4ClientItsOwn) {
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(LoginAdmission::kAdmitted,
                  Admit("name" + std::to_string(i), "2001:db8:1:2::" + std::to_string(i + 1), kStart)) << i;
    // Shares the first 64 bits, 2001:db8:1:2, with the twenty addresses above and differs only in
    // the rest.
    EXPECT_EQ(LoginAdmission::kWait, Admit("alice", "2001:db8:1:2:ffff::1", kStart));
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("alice", "2001:db8:1:3::1", kStart)) << "another /64";
    // IPv4 clients through a dual-stack socket are each their own address.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(LoginAdmission::kAdmitted, Admit("name" + std::to_string(i), "::ffff:10.0.0.1", kStart)) << i;
    EXPECT_EQ(LoginAdmission::kWait, Admit("alice", "::ffff:10.0.0.1", kStart));
    // IPv4 addresses in the ::ffff: form all share their first 64 bits, so counting them by /64
    // would make this one wait too.
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("alice", "::ffff:10.0.0.2", kStart));
}

TEST_F(Throttle, AUserGuessedFromManyAddressesWaitsOnlyFromAddressesItNeverLoggedInFrom) {
    ASSERT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.1", kStart));
    ASSERT_TRUE(throttle_->Succeeded("admin", "127.0.0.1", "", kStart));
    // 100 failures from 25 addresses, 4 each: no pair and no address reaches its own threshold.
    for (int address = 0; address < 25; ++address)
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(LoginAdmission::kAdmitted, Admit("admin", "10.0.0." + std::to_string(address), kStart + kSecond))
                << address;
    EXPECT_EQ(LoginAdmission::kWait, Admit("admin", "10.0.1.1", kStart + 2 * kSecond)) << "a new address";
    EXPECT_EQ(LoginAdmission::kWait, Admit("admin", "10.0.0.0", kStart + 2 * kSecond)) << "an attacker's";
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.1", kStart + 2 * kSecond)) << "a known one";
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("alice", "10.0.1.1", kStart + 2 * kSecond)) << "another user";
    // One minute is the longest wait for a user, so it is over by now whatever its round.
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", "10.0.1.1", kStart + 2 * kSecond + 60 * kSecond))
        << "after the user's wait";
}

// The per-user ceiling only slows: past it each try waits longer than the one before, never
// more than a minute, and the wait the answer gives is the one that holds.
TEST_F(Throttle, PastTheUsersCeilingEachTryWaitsLongerButNeverOverAMinute) {
    // 25 addresses with 4 failures each bring the user to 100 while every pair and address stays
    // under its own threshold.
    for (int address = 0; address < 25; ++address)
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(LoginAdmission::kAdmitted, Admit("admin", "10.0.0." + std::to_string(address), kStart)) << address;
    int64_t now = kStart;
    int64_t previous = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        // With no earlier failures from this address, only the user's count can refuse it.
        const std::string from = "10.2.0." + std::to_string(attempt);  // a fresh address each time
        const qiro::host::Admission refused = throttle_->Admit("admin", from, "", now);
        ASSERT_EQ(LoginAdmission::kWait, refused.outcome) << attempt;
        EXPECT_GT(refused.waitMs, 0) << attempt;
        EXPECT_LE(refused.waitMs, 60 * kSecond) << attempt;
        EXPECT_EQ(LoginAdmission::kWait, Admit("admin", from, now + refused.waitMs - 1)) << attempt;
        now += refused.waitMs;
        // This admitted try counts as one more failure past the ceiling, and so starts the wait
        // that the next pass meets.
        EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", from, now)) << "once the wait given is over " << attempt;
        // Equality is allowed because the waits stop growing at 60 s.
        EXPECT_GE(refused.waitMs, std::min<int64_t>(previous, 60 * kSecond)) << attempt;
        previous = refused.waitMs;
    }
    EXPECT_EQ(60 * kSecond, previous) << "grown to the longest wait";
}

TEST_F(Throttle, AKnownClientIsLimitedByItsOwnFailuresOnly) {
    // Strangers put the pair, the address and the user in a wait.
    for (int address = 0; address < 25; ++address)
        for (int i = 0; i < 5; ++i) Admit("admin", "127.0.0." + std::to_string(address), kStart);
    ASSERT_EQ(LoginAdmission::kWait, Admit("admin", "127.0.0.1", kStart + 1));
    // An address not used before, so only the user's own wait can refuse it.
    ASSERT_EQ(LoginAdmission::kWait, Admit("admin", "10.9.9.9", kStart + 1));
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.1", kStart + 1, "client-a"));
    // Resets client-a's count; otherwise the attempt just admitted would leave room for only four
    // below.
    ASSERT_TRUE(throttle_->Succeeded("admin", "127.0.0.1", "client-a", kStart + 1));
    // Its own failures: five, then it waits; another known client does not.
    EXPECT_EQ(5, [&] {
        // Counts by hand because FailUntilRefused takes no client; the bound of 100 stops the loop
        // if no refusal comes.
        int admitted = 0;
        while (admitted < 100 && Admit("admin", "127.0.0.1", kStart + 2, "client-a") == LoginAdmission::kAdmitted)
            ++admitted;
        return admitted;
    }());
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.1", kStart + 2, "client-b"));
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("alice", "127.0.0.1", kStart + 2, "client-a"))
        << "a client is known for one user";
}

TEST_F(Throttle, ClearingAUserRemovesItsWaitsAndLeavesTheOthers) {
    for (int i = 0; i < 5; ++i) {
        Admit("admin", "127.0.0.2", kStart);
        Admit("alice", "127.0.0.3", kStart);
        Admit("admin", "127.0.0.4", kStart, "client-a");
    }
    // The success leaves a "known" record for admin at this address, which Rows must not list
    // among the waits.
    ASSERT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.5", kStart));
    ASSERT_TRUE(throttle_->Succeeded("admin", "127.0.0.5", "", kStart));
    qiro::host::Result<std::vector<qiro::host::ThrottleRowView>> before = throttle_->Rows(kStart);
    ASSERT_TRUE(before.Ok()) << before.Message();
    int adminWaits = 0;
    for (const auto& row : before.Value()) {
        EXPECT_NE("known", row.kind) << "known addresses are not waits";
        // Admin's user row may be listed as well, but far below 100 failures it has no wait and is
        // not counted.
        if (row.user == "admin" && row.waitUntil > kStart) ++adminWaits;
    }
    EXPECT_EQ(2, adminWaits) << "the pair and the client";
    ASSERT_TRUE(throttle_->Clear("admin").Ok());
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.2", kStart + 1));
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.4", kStart + 1, "client-a"));
    EXPECT_EQ(LoginAdmission::kWait, Admit("alice", "127.0.0.3", kStart + 1)) << "another user's wait stays";
    // An empty name clears every user's waits, not those of a user named "".
    ASSERT_TRUE(throttle_->Clear("").Ok());
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("alice", "127.0.0.3", kStart + 1));
}

TEST_F(Throttle, FinishedRowsAreRemovedAndOnlyThey) {
    // Distinct names and addresses, so no two attempts share a row: 200 × 3 = 600.
    for (int i = 0; i < 200; ++i) Admit("name" + std::to_string(i), "10.1." + std::to_string(i) + ".1", kStart);
    const int64_t crowded = Rows();
    EXPECT_EQ(600, crowded) << "a pair, an address and a user for each";
    // Still within their memory: nothing goes.
    Admit("alice", "127.0.0.9", kStart + 14 * 60 * kSecond);
    // Alice's attempt adds her own pair, address and user rows.
    EXPECT_EQ(crowded + 3, Rows());
    // The pairs and addresses are forgotten after 15 quiet minutes, the users after an hour.
    Admit("alice", "127.0.0.9", kStart + 15 * 60 * kSecond + 1);
    // It is Admit that removes finished rows: 200 pairs and 200 addresses go, the 200 user rows
    // stay. Alice's three were used a minute ago and stay too.
    EXPECT_EQ(200 + 3, Rows());
    Admit("alice", "127.0.0.9", kStart + 60 * 60 * kSecond + 1);
    // The 200 user rows are gone, and Alice's attempt has left her with one row of each kind.
    EXPECT_EQ(3, Rows());
}

// The flood of failed logins from many addresses grows the file by a few rows per address,
// and once they are forgotten the file gives the space back (auto-vacuum), not only its rows.
TEST_F(Throttle, AFloodFromManyAddressesGrowsTheFileBoundedlyAndItShrinksOnceForgotten) {
    const std::string path = folder_.Path() + "/var/lib/standin/sessions.db";
    const auto fileBytes = [&] {
        // Moves the write-ahead log into the main file first; without this, stat would miss pages
        // still in the log, and a shrunken database would not yet show in the file's size.
        sqlite3_exec(db_->Handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    };
    // The size before any attempt, the baseline for the last check.
    const int64_t empty = fileBytes();
    for (int address = 0; address < 2000; ++address)
        for (int i = 0; i < 5; ++i)
            Admit("user-" + std::to_string(address), "10." + std::to_string(address / 250) + "." +
                  std::to_string(address % 250) + ".1", kStart);
    const int64_t flooded = fileBytes();
    EXPECT_LT(flooded, 2000 * 400) << "at most 400 bytes for each address of the flood";
    Admit("alice", "127.0.0.9", kStart + 2 * 60 * 60 * kSecond);  // every row of the flood forgotten
    EXPECT_EQ(3, Rows());
    const int64_t after = fileBytes();
    // Allows 32,768 bytes over the baseline, since the file need not return to exactly its first
    // size.
    EXPECT_LE(after, empty + 8 * 4096) << "flooded: " << flooded << " bytes";
}

TEST_F(Throttle, ARoundIsRememberedUntilThePairHasBeenQuietFifteenMinutesAfterItsWait) {
    const qiro::host::ThrottleRule& pair = qiro::host::ThrottleRules().pair;
    int64_t now = kStart;
    for (int round = 1; round <= 6; ++round) {
        ASSERT_EQ(5, FailUntilRefused("admin", "127.0.0.2", now)) << round;
        now += qiro::host::WaitOfRound(pair, round);
    }
    ASSERT_EQ(5, FailUntilRefused("admin", "127.0.0.2", now));  // the seventh round: 15 minutes
    EXPECT_EQ(LoginAdmission::kWait, Admit("admin", "127.0.0.2", now + 15 * 60 * kSecond - 1));
    // One millisecond after the seventh wait: the pair may try again, but its round is still
    // remembered.
    const int64_t after = now + 15 * 60 * kSecond + 1;
    ASSERT_EQ(5, FailUntilRefused("admin", "127.0.0.2", after));
    // A first round's 30 s would be over by now, so this refusal shows that the count of rounds
    // went on.
    EXPECT_EQ(LoginAdmission::kWait, Admit("admin", "127.0.0.2", after + 30 * kSecond + 1))
        << "the eighth round waits 15 minutes, not 30 s";
    // The eighth wait of 15 minutes, then 15 quiet minutes and one millisecond more.
    const int64_t forgotten = after + 30 * 60 * kSecond + 1;
    ASSERT_EQ(5, FailUntilRefused("admin", "127.0.0.2", forgotten));
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.2", forgotten + 30 * kSecond))
        << "forgotten: the first round's wait again";
}

TEST_F(Throttle, AnAttemptTheStoreCannotCountIsRefused) {
    // Makes every insert into the table fail, as a full disk would. RAISE(FAIL) does not undo what
    // the statement has already changed, so the row count below is a real check.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db_->Handle(),
                                      "CREATE TRIGGER full BEFORE INSERT ON login_throttle "
                                      "BEGIN SELECT RAISE(FAIL, 'disk full'); END;",
                                      nullptr, nullptr, nullptr));
    // Refused rather than let through uncounted, which would leave guesses unlimited while the
    // store cannot write.
    EXPECT_EQ(LoginAdmission::kStoreFailed, Admit("admin", "127.0.0.1", kStart));
    EXPECT_EQ(0, Rows()) << "nothing half-counted";
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db_->Handle(), "DROP TRIGGER full", nullptr, nullptr, nullptr));
    // Admitted on the same connection and at the same time, so the failed attempt left nothing
    // behind that blocks later ones.
    EXPECT_EQ(LoginAdmission::kAdmitted, Admit("admin", "127.0.0.1", kStart));
}

}  // namespace
}  // namespace qiro::test
