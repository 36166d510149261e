// The sharing-link store: privilege flags and link limits, their refusals, and the state
// sections that lay the store out and print it.
#include "appliance/boundary/error_record.h"
#include "appliance/state/sections.h"
#include "platform/sharing_link_utils.h"
#include "tests/appliance/appliance_test_support.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

using QIRO::SharingLinkUtils;
using Flags = std::map<unsigned int, bool>;
using Limits = std::map<unsigned int, int>;

// Privileges go from profile number to id to flag, limits from uid to the number of links. The
// tests read profile 0 as PROFILE_SHARING_USER, 1 as PROFILE_FILE_REQUEST_USER, 2 as
// PROFILE_SHARING_GROUP and 3 as PROFILE_FILE_REQUEST_GROUP. The last two are left out here and so
// start empty.
const char* const kState = R"({
  "sharing_privileges": {"0": {"7": true, "50": false}, "1": {"8": true}},
  "sharing_limits": {"7": 5, "12": 10}
})";

// A failed read marks the test as failed but does not stop it, since a function that returns a
// value cannot use the ASSERT macros; the caller then compares whatever the map holds.
Flags FlagsOf(QIRO::_tag_sharing_priv_profile profile) {
    Flags flags;
    EXPECT_TRUE(SharingLinkUtils::GetSharingPriv(profile, flags));
    return flags;
}

// Reads through the public call, so comparisons see what a user of the store would see, not the
// raw rows.
Limits StoredLimits() {
    Limits limits;
    EXPECT_TRUE(SharingLinkUtils::GetSharingLimit(limits));
    return limits;
}

TEST(SharingLinkStore, SetSharingPrivKeepsTheIdsItIsNotGiven) {
    TempAppliance appliance(ParseJson(kState));
    // One id changed, one added, one not mentioned: 50 turns true, 4294967295, the largest 32-bit
    // id, is new, and 7 must keep its flag.
    EXPECT_TRUE(SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER,
                                                 {{"50", "true"}, {"4294967295", "false"}}));
    EXPECT_EQ(FlagsOf(QIRO::PROFILE_SHARING_USER),
              (Flags{{7, true}, {50, true}, {4294967295u, false}}));
    // The same call must not reach into another profile.
    EXPECT_EQ(FlagsOf(QIRO::PROFILE_FILE_REQUEST_USER), (Flags{{8, true}}));
    EXPECT_TRUE(FlagsOf(QIRO::PROFILE_SHARING_GROUP).empty());
    // An empty change map is a transaction that changes nothing.
    EXPECT_TRUE(SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_GROUP, {}));
    EXPECT_TRUE(FlagsOf(QIRO::PROFILE_SHARING_GROUP).empty());
}

// The struct starts zeroed, so a failed stat gives a zero time along with the reported failure.
struct timespec ModifiedTime(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mtim;
}

// Nanoseconds count too, because two writes can easily fall within one second.
bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Past the file system's clock step, so that a write moves the file's times.
void LetTimePass() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// A "set" gives most rows back as they are: those writes leave the file untouched (nothing to
// flush), while a change, or a spoiled row given back, is written.
TEST(SharingLinkStore, WritingWhatIsStoredLeavesTheFileAloneButASpoiledRowIsRewritten) {
    TempAppliance appliance(ParseJson(kState));
    const std::string file = appliance.PathOf("/var/lib/standin/sharing_link.db");
    // The limits of kState again, in the list form the setter takes, so storing them changes no
    // row.
    Json::Value limits = ParseJson(R"([{"uid": 7, "limit": 5}, {"uid": 12, "limit": 10}])");
    // The wait stands between laying out the store and the first call under test; without it a
    // needless write could leave the same time on the file and go unnoticed.
    LetTimePass();
    const struct timespec before = ModifiedTime(file);
    EXPECT_TRUE(SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER, {{"7", "true"}, {"50", "false"}}));
    EXPECT_TRUE(SharingLinkUtils::SetSharingLimit(limits));
    EXPECT_TRUE(SameTime(ModifiedTime(file), before)) << "nothing changed, nothing written";

    // Only id 50 differs from what is stored, and that one change must move the file's time.
    EXPECT_TRUE(SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER, {{"50", "true"}}));
    EXPECT_FALSE(SameTime(ModifiedTime(file), before));
    EXPECT_EQ(FlagsOf(QIRO::PROFILE_SHARING_USER), (Flags{{7, true}, {50, true}}));

    // Spoils two rows behind the store's back through a connection of its own: a flag of 5,
    // neither 0 nor 1, and a limit of 9999999999, beyond the 2147483647 an int can hold.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE privilege SET flag = 5 WHERE profile = 0 AND id = 7", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE link_limit SET max_links = 9999999999 WHERE uid = 7", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // Closed before the store is used again, so this connection cannot stand in the way of the
    // writes below.
    sqlite3_close(db);
    // The value given back is the one the row once held. A comparison that asked only whether the
    // flag is nonzero would take 5 for true and skip the repair.
    EXPECT_TRUE(SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER, {{"7", "true"}}));
    EXPECT_TRUE(SharingLinkUtils::SetSharingLimit(limits));
    EXPECT_EQ(FlagsOf(QIRO::PROFILE_SHARING_USER), (Flags{{7, true}, {50, true}}));
    EXPECT_EQ(StoredLimits(), (Limits{{7, 5}, {12, 10}}));
}

TEST(SharingLinkStore, OneRefusedKeyOrValueStoresNothing) {
    // A key must be a plain decimal number up to 4294967295, without sign, space, prefix or
    // trailing letters, and a value exactly "true" or "false". The key "007" is well formed but
    // means id 7, which each change map below already holds.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"", "true"},   {"-7", "true"},  {"+7", "true"},          {" 7", "true"},
        {"7 ", "true"}, {"0x7", "true"}, {"4294967296", "true"},  {"99999999999999999999", "true"},
        {"7a", "true"}, {"9", "TRUE"},   {"9", "1"},              {"9", ""},
        {"9", "yes"},   {"9", "true "}, {"007", "false"} /* 7 again, with the other flag */};
    TempAppliance appliance(ParseJson(kState));
    const Json::Value before = appliance.Dump()["sharing_privileges"];
    for (const auto& entry : refused) {
        SCOPED_TRACE("key \"" + entry.first + "\" value \"" + entry.second + "\"");
        // Id 100 is not in the store, so it would show up if the good entries were written before
        // the refused one was noticed. The map is sorted by text, which puts some refused keys
        // ahead of the good ones and others behind them.
        std::map<std::string, std::string> changes = {{"7", "true"}, {"100", "true"}};
        changes[entry.first] = entry.second;
        EXPECT_FALSE(SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER, changes));
        EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrBadArgument);
        EXPECT_EQ(appliance.Dump()["sharing_privileges"], before);
    }
    Flags flags;
    // Four is one past the last profile number, and the cast is what lets it through the compiler.
    EXPECT_FALSE(SharingLinkUtils::SetSharingPriv(static_cast<QIRO::_tag_sharing_priv_profile>(4),
                                                  {{"7", "true"}}));
    EXPECT_FALSE(SharingLinkUtils::GetSharingPriv(static_cast<QIRO::_tag_sharing_priv_profile>(4),
                                                  flags));
    EXPECT_TRUE(flags.empty());
    EXPECT_EQ(appliance.Dump()["sharing_privileges"], before);
}

TEST(SharingLinkStore, SetSharingLimitReplacesTheListAndNullKeepsIt) {
    TempAppliance appliance(ParseJson(kState));
    // Both ends of the int range and the largest uid are accepted, negative limits are kept as
    // they are, and a member other than uid and limit is ignored.
    EXPECT_TRUE(SharingLinkUtils::SetSharingLimit(ParseJson(R"([
        {"uid": 12, "limit": -1, "name": "bob"},
        {"uid": 4294967295, "limit": 2147483647},
        {"uid": 0, "limit": -2147483648}])")));
    const Limits replaced = {{0, INT32_MIN}, {12, -1}, {4294967295u, INT32_MAX}};
    EXPECT_EQ(StoredLimits(), replaced);
    // Null and an empty list both succeed but mean different things: null leaves the stored limits
    // as they are, an empty list removes them all.
    EXPECT_TRUE(SharingLinkUtils::SetSharingLimit(Json::Value()));
    EXPECT_EQ(StoredLimits(), replaced);
    EXPECT_TRUE(SharingLinkUtils::SetSharingLimit(Json::Value(Json::arrayValue)));
    EXPECT_TRUE(StoredLimits().empty());
}

TEST(SharingLinkStore, OneRefusedElementStoresNoLimit) {
    // The types are strict: 7.0 is refused as a uid although it is a whole number, and so are "7"
    // and true. The limits just past each end of the int range are here too, and the last element
    // is good by itself but repeats the uid placed before it.
    const char* const refused[] = {
        R"(5)", R"("7")", R"(null)", R"([])", R"({"uid": 7})", R"({"limit": 1})",
        R"({"uid": -1, "limit": 1})", R"({"uid": 4294967296, "limit": 1})",
        R"({"uid": 7.0, "limit": 1})", R"({"uid": "7", "limit": 1})",
        R"({"uid": true, "limit": 1})",
        R"({"uid": 7, "limit": 2147483648})", R"({"uid": 7, "limit": -2147483649})",
        R"({"uid": 7, "limit": 1.5})", R"({"uid": 7, "limit": "1"})",
        R"({"uid": 1, "limit": 2})" /* uid 1 twice */};
    TempAppliance appliance(ParseJson(kState));
    const Limits before = StoredLimits();
    for (const char* element : refused) {
        SCOPED_TRACE(element);
        // A good element comes first, so a setter that stored as it went would already have
        // replaced the old list or added uid 1 when it met the bad one.
        Json::Value list = ParseJson(R"([{"uid": 1, "limit": 1}])");
        list.append(ParseJson(element));
        EXPECT_FALSE(SharingLinkUtils::SetSharingLimit(list));
        EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrBadArgument);
        EXPECT_EQ(StoredLimits(), before);
    }
    // Anything but a list is refused as a whole, even a single well-formed element. Null is not
    // among these because it is accepted and keeps the list.
    for (const char* value : {R"({"uid": 1, "limit": 1})", R"("x")", R"(5)", R"(true)"}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(SharingLinkUtils::SetSharingLimit(ParseJson(value)));
        EXPECT_EQ(StoredLimits(), before);
    }
}

TEST(SharingLinkStore, AFaultedWriteStoresNothingAndIsJournaledAsSent) {
    TempAppliance appliance(ParseJson(kState));
    const Json::Value before = appliance.Dump();
    {
        // FaultRule returns a list, so the second rule is taken out of its own list to join the
        // first. The first fault reports success: the caller sees true although nothing is stored,
        // which the comparison after the block confirms.
        Json::Value rules = FaultRule("SharingLinkUtils::SetSharingPriv", true);
        rules.append(FaultRule("SharingLinkUtils::SetSharingLimit", false, 0x0104)[0]);
        JournaledRequest request(appliance, rules);
        EXPECT_TRUE(SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_GROUP,
                                                     {{"100", "true"}, {"7", "false"}}));
        EXPECT_FALSE(SharingLinkUtils::SetSharingLimit(ParseJson(R"([{"uid": 3, "limit": 4}])")));
        EXPECT_EQ(qiro::standin::LastError().code, 0x0104u);
        Flags flags;
        // No rule names this call, so it really reads the store, and it appears in the journal
        // beside the faulted ones.
        EXPECT_TRUE(SharingLinkUtils::GetSharingPriv(QIRO::PROFILE_SHARING_USER, flags));

        const Journal journal = request.Journal();
        ASSERT_EQ(journal.size(), 3u);
        // The profile is journaled as its number and the changes as the strings the caller passed,
        // whatever answer the rule forced.
        EXPECT_EQ(journal[0].line, ParseJson(R"({"call": "SharingLinkUtils::SetSharingPriv",
            "args": [2, {"100": "true", "7": "false"}], "result": true})"));
        EXPECT_EQ(journal[1].line, ParseJson(R"({"call": "SharingLinkUtils::SetSharingLimit",
            "args": [[{"uid": 3, "limit": 4}]], "result": false})"));
        // Only the profile is listed as an argument; the map the call fills is not.
        EXPECT_EQ(journal[2].line, ParseJson(R"({"call": "SharingLinkUtils::GetSharingPriv",
            "args": [0], "result": true})"));
    }
    EXPECT_EQ(appliance.Dump()["sharing_privileges"], before["sharing_privileges"]);
    EXPECT_EQ(appliance.Dump()["sharing_limits"], before["sharing_limits"]);
}

// One connection per process, re-opened for another root: each appliance sees its own store.
TEST(SharingLinkStore, EachRootHasItsOwnStore) {
    TempAppliance first(ParseJson(R"({"sharing_limits": {"7": 5}})"));
    EXPECT_EQ(StoredLimits(), (Limits{{7, 5}}));
    {
        TempAppliance second(ParseJson(R"({"sharing_limits": {"8": 6}})"));
        EXPECT_EQ(StoredLimits(), (Limits{{8, 6}}));
    }
    // The second appliance is gone by now, so the first root is named again by hand; its limits
    // must still be there and not mixed with the second's.
    setenv("QIRO_ROOT", first.Root().c_str(), 1);
    EXPECT_EQ(StoredLimits(), (Limits{{7, 5}}));
}

// Writers in several processes wait for each other's transactions: none fails, none is lost.
TEST(SharingLinkStore, ConcurrentWritersInSeveralProcessesLoseNothing) {
    TempAppliance appliance;
    EXPECT_TRUE(StoredLimits().empty());  // the parent's connection is open before the fork
    constexpr int kWriters = 6;
    constexpr int kWritesEach = 25;
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        // Each child inherits the connection the parent has already opened, which is the situation
        // under test.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kWritesEach; ++i) {
                // Every writer has a range of its own: writer 2 in round 3 stores id 2003. With 25
                // rounds the ranges cannot meet, so 150 ids must be there at the end and a missing
                // one is a lost write.
                std::string id = std::to_string(writer * 1000 + i);
                // The call stands before "&& ok", so the remaining writes are still made after one
                // has failed.
                ok = SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER,
                                                      {{id, "true"}}) && ok;
            }
            // Ends the child here, without going back into the test framework or running the exit
            // handlers inherited from the parent. The exit code is the only word the parent gets:
            // a failed expectation inside the child would not reach it.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        // Each child is waited for before the store is read, and one killed by a signal counts as
        // a failure just like one that reports a failed write.
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Flags expected;
    for (int writer = 0; writer < kWriters; ++writer)
        for (int i = 0; i < kWritesEach; ++i) expected[writer * 1000 + i] = true;
    EXPECT_EQ(FlagsOf(QIRO::PROFILE_SHARING_USER), expected);
}

TEST(SharingLinkSections, InitAndDumpRoundTrip) {
    // All four profiles are written out, the empty one too, because the dump prints each of them
    // and is compared with this value whole.
    const Json::Value privileges = ParseJson(R"({"0": {"7": true, "50": false},
        "1": {}, "2": {"100": true}, "3": {"4294967295": false}})");
    const Json::Value limits = ParseJson(R"({"7": 5, "12": -1, "4294967295": 2147483647})");
    Json::Value state(Json::objectValue);
    state["sharing_privileges"] = privileges;
    state["sharing_limits"] = limits;
    TempAppliance appliance(state);
    EXPECT_EQ(appliance.Dump()["sharing_privileges"], privileges);
    EXPECT_EQ(appliance.Dump()["sharing_limits"], limits);
    EXPECT_EQ(FlagsOf(QIRO::PROFILE_FILE_REQUEST_GROUP), (Flags{{4294967295u, false}}));

    TempAppliance empty;
    // A store nothing was put into still lists its four profiles, whereas the limits are simply an
    // empty object.
    EXPECT_EQ(empty.Dump()["sharing_privileges"],
              ParseJson(R"({"0": {}, "1": {}, "2": {}, "3": {}})"));
    EXPECT_EQ(empty.Dump()["sharing_limits"], Json::Value(Json::objectValue));
}

TEST(SharingLinkSections, InitRefusesWhatTheStoreCannotHold) {
    // Names must be in their plain form, so "00" does not stand for profile 0. The ids "7" and
    // "07" are different keys in JSON but the same row in the store, so one of the two flags would
    // be lost. A flag must be a boolean and a limit a number that fits an int, with no conversion
    // from 1 or "5".
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"sharing_privileges", R"([])"},
        {"sharing_privileges", R"({"4": {}})"},
        {"sharing_privileges", R"({"00": {}})"},
        {"sharing_privileges", R"({"0": []})"},
        {"sharing_privileges", R"({"0": {"x": true}})"},
        {"sharing_privileges", R"({"0": {"7": 1}})"},
        {"sharing_privileges", R"({"0": {"7": true, "07": true}})"},
        {"sharing_limits", R"([])"},
        {"sharing_limits", R"({"7": "5"})"},
        {"sharing_limits", R"({"-7": 5})"},
        {"sharing_limits", R"({"7": 2147483648})"},
    };
    TempAppliance appliance;
    for (const auto& entry : refused) {
        SCOPED_TRACE(std::string(entry.first) + " " + entry.second);
        // One side is made a std::string so that the texts are compared; two plain pointers would
        // be compared by address.
        qiro::standin::Outcome outcome = entry.first == std::string("sharing_limits")
            ? qiro::standin::LayOutSection(appliance.Root(), "sharing_limits", ParseJson(entry.second))
            : qiro::standin::LayOutSection(appliance.Root(), "sharing_privileges", ParseJson(entry.second));
        EXPECT_FALSE(outcome.ok);
        // The message has to name the section, so that someone laying out a larger state can tell
        // which part was refused.
        EXPECT_NE(outcome.message.find(entry.first), std::string::npos) << outcome.message;
    }
}

}  // namespace
}  // namespace qiro::test
