// The attack that used to lock the administrator out: 100 wrong passwords for "admin" from
// 25 loopback addresses, 4 each, so that no pair and no address reaches its own threshold and
// only the per-user ceiling is left. On a fresh appliance the administrator gets in after the
// waits the answers give, which add up to less than a minute; with the known-client cookie of
// an earlier login, at once, however the flood goes on.
#include "host/http_errors.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/command_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace qiro::test {
namespace {

// 100 failures for `user`, from addresses 127.0.<block>.1 to 127.0.<block>.25.
void Flood(const ServedAppliance& served, int block) {
    for (int address = 1; address <= 25; ++address) {
        RequestOptions from;
        from.interface = "127.0." + std::to_string(block) + "." + std::to_string(address);
        Client attacker(served.Url(), from);
        for (int i = 0; i < 4; ++i) {
            const Reply reply = attacker.LogIn("admin", "guess-" + std::to_string(i));
            ASSERT_TRUE(reply.status == 401 || reply.status == 429) << reply.status << " " << reply.error;
        }
    }
}

bool HasKnownClientCookie(const Reply& reply) {
    for (const std::string& cookie : reply.cookies)
        if (cookie.rfind("qiro_known=", 0) == 0) return true;
    return false;
}

// The Retry-After of a 429, checked to be a whole number of seconds from 1 to 60.
int RetryAfter(const Reply& reply) {
    const auto found = reply.headers.find("retry-after");
    if (found == reply.headers.end()) return -1;
    const int seconds = std::atoi(found->second.c_str());
    return seconds >= 1 && seconds <= 60 && std::to_string(seconds) == found->second ? seconds : -1;
}

TEST(ServedNoLockout, AFloodFromManyAddressesOnlySlowsTheAdministratorAndNeverAKnownClient) {
    ServedAppliance served;
    Flood(served, 1);

    // A fresh appliance: "admin" never logged in, so no client and no address is known.
    RequestOptions desk;
    desk.interface = "127.0.0.1";
    Client administrator(served.Url(), desk);
    int waited = 0;
    Reply reply = administrator.LogIn("admin", "admin-pw");
    for (int tries = 0; reply.status == 429 && tries < 10; ++tries) {
        EXPECT_EQ(qiro::host::kHttpTooManyLogins, reply.json["error"]["code"].asInt());
        const int seconds = RetryAfter(reply);
        ASSERT_GT(seconds, 0) << "a 429 says how long to wait, at most a minute";
        waited += seconds;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        reply = administrator.LogIn("admin", "admin-pw");
    }
    ASSERT_EQ(200, reply.status) << reply.body;
    EXPECT_LE(waited, 60) << "the waits the answers gave";
    ASSERT_TRUE(HasKnownClientCookie(reply)) << "a login makes its client known";

    // The flood again: the administrator's client, known now, is let in at once each time.
    for (int block = 2; block <= 3; ++block) {
        Flood(served, block);
        const Reply known = administrator.LogIn("admin", "admin-pw");
        EXPECT_EQ(200, known.status) << "flood " << block << ": " << known.body;
        RequestOptions elsewhere;
        elsewhere.interface = "127.0.9." + std::to_string(block);
        Client stranger(served.Url(), elsewhere);
        const Reply unknown = stranger.LogIn("admin", "admin-pw");
        if (unknown.status == 429) EXPECT_GT(RetryAfter(unknown), 0) << "without the cookie: slowed, at most a minute";
        else EXPECT_EQ(200, unknown.status) << unknown.body;
    }
    EXPECT_EQ(200, administrator.Entry("get").status);

    EXPECT_EQ(std::string::npos, served.Log().find("qiro_known=")) << "no cookie in the log";
}

// The wait_seconds of the line of `throttle show` that begins with `start`; -1 without one.
int WaitShown(const std::string& out, const std::string& start) {
    const size_t line = out.find("\n" + start);
    if (line == std::string::npos) return -1;
    const size_t end = out.find('\n', line + 1);
    const size_t field = out.rfind('\t', end);
    return std::atoi(out.c_str() + field + 1);
}

// From the machine itself: the waits shown, one user's cleared (and that in the history), the
// others kept.
TEST(ServedNoLockout, TheThrottleCommandShowsTheWaitsAndClearsOneUsers) {
    ServedAppliance served;
    RequestOptions from;
    from.interface = "127.0.0.2";
    Client attacker(served.Url(), from);
    for (const char* user : {"admin", "alice"})
        for (int i = 0; i < 6; ++i) attacker.LogIn(user, "guess");
    ASSERT_EQ(429, attacker.LogIn("admin", "admin-pw").status);

    const CommandResult shown = RunWebapi({"throttle", "--root", served.Root(), "show"});
    ASSERT_EQ(0, shown.status) << shown.err;
    EXPECT_NE(std::string::npos, shown.out.find("pair\tadmin\t127.0.0.2\t")) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("pair\talice\t127.0.0.2\t")) << shown.out;
    EXPECT_GT(WaitShown(shown.out, "pair\tadmin\t127.0.0.2\t"), 0) << shown.out;

    const CommandResult cleared = RunWebapi({"throttle", "--root", served.Root(), "clear", "--user", "admin"});
    ASSERT_EQ(0, cleared.status) << cleared.err;
    const CommandResult after = RunWebapi({"throttle", "--root", served.Root(), "show"});
    EXPECT_EQ(std::string::npos, after.out.find("\tadmin\t")) << after.out;
    EXPECT_NE(std::string::npos, after.out.find("pair\talice\t127.0.0.2\t")) << after.out;

    // The address itself keeps its count of 12 failures, below its own threshold of 20.
    EXPECT_EQ(200, attacker.LogIn("admin", "admin-pw").status) << "the pair's wait is gone";
    Client reader(served.Url());
    ASSERT_EQ(200, reader.LogIn("admin", "admin-pw").status);
    const Reply entry = reader.Send("GET", "/api/history/1", "", {"X-QIRO-Token: " + reader.Token()});
    ASSERT_EQ(200, entry.status) << entry.body;
    EXPECT_EQ("command line", entry.json["data"]["channel"].asString()) << entry.body;
    EXPECT_EQ("clear", entry.json["data"]["params"]["throttle"].asString()) << entry.body;
    EXPECT_EQ("admin", entry.json["data"]["params"]["user"].asString()) << entry.body;
}

}  // namespace
}  // namespace qiro::test
