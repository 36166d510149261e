// `settings set` in process records its change in the history, with reads of its own that the
// request's journal and fault plan never see; `call` stays the bare runner and records nothing.
#include "appliance/core/layout.h"
#include "host/history/history_store.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/journal.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qiro::test {
namespace {

// Opens the store at the root and returns its entries, newest first. A failure is recorded against
// the test but does not stop it; the result is then empty, so callers must assert the size before
// they index into it.
std::vector<qiro::host::HistoryEntry> History(const std::string& root) {
    qiro::host::Result<std::unique_ptr<qiro::host::HistoryStore>> store = qiro::host::HistoryStore::Open(root);
    if (!store.Ok()) {
        ADD_FAILURE() << store.Message();
        return {};
    }
    qiro::host::Result<std::vector<qiro::host::HistoryEntry>> entries = store.Value()->List(0, 100);
    EXPECT_TRUE(entries.Ok()) << entries.Message();
    return entries.Ok() ? entries.Value() : std::vector<qiro::host::HistoryEntry>();
}

// Lists the methods of the journaled requests in the order they ran. It counts on the module
// asking for its method once per request: a get followed by a set gives two names.
std::vector<std::string> Methods(const Journal& journal) {
    std::vector<std::string> methods;
    for (const JournalCall& call : CallsOf(journal, "APIRequest::GetAPIMethod")) methods.push_back(call.result.asString());
    return methods;
}

// Makes two changes on one appliance, the first with a journal and the second with a fault plan,
// both handed over through the environment. The order matters, because the second part expects the
// first entry to be there already.
TEST(RecordedSet, SettingsSetIsRecordedAndItsOwnReadsStayOutOfTheJournal) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, J(R"({"users": [{"name": "admin", "uid": 1024, "gid": 100}],
        "groups": [{"name": "administrators", "gid": 101, "members": ["admin"]}],
        "defaults": {"supportvostrel": "yes"}, "config": {"sharing_default_limit": "5"}})"));
    const std::string journal = scratch / "journal";
    const CommandResult set = RunWebapi({"settings", "--root", root, "--user", "admin", "set", "sharing_default_limit=9"},
                                        RunOptions{"", "", {"QIRO_JOURNAL=" + journal}});
    ASSERT_EQ(0, set.status) << set.err;
    EXPECT_EQ((std::vector<std::string>{"get", "set"}), Methods(ReadJournal(journal)))
        << "the client's own get and its set; the host's reads around the set are not journaled";

    const std::vector<qiro::host::HistoryEntry> entries = History(root);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("admin", entries[0].user);
    EXPECT_EQ("local", entries[0].address);
    EXPECT_EQ("command line", entries[0].channel);
    EXPECT_EQ(0, entries[0].code);
    EXPECT_EQ(R"(["sharing_default_limit"])", Text(entries[0].changed));
    // The state file holds the limit as the text "5", but the entry must hold a number: asInt does
    // not convert a string.
    EXPECT_EQ(5, entries[0].before["sharing_default_limit"].asInt());
    EXPECT_EQ(9, entries[0].after["sharing_default_limit"].asInt());
    EXPECT_EQ(9, entries[0].params["sharing_default_limit"].asInt());

    // The fault plan fails the request's calls, not the host's reads: the entry still holds the
    // record after the failed set, with what it changed anyway.
    const std::string plan = scratch.Write("plan.json", R"([{"call": "SharingLinkUtils::SetSharingLimit", "result": false}])");
    const CommandResult failed = RunWebapi({"settings", "--root", root, "--user", "admin", "set", "sharing_default_limit=11"},
                                           RunOptions{"", "", {"QIRO_FAULTS=" + plan}});
    EXPECT_EQ(1, failed.status) << failed.err;
    const std::vector<qiro::host::HistoryEntry> after = History(root);
    // The failed set is recorded as well and stands in front of the earlier entry.
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ(401, after[0].code);
    // Although the request answers 401, the new limit 11 has already been stored, and the entry
    // must say so.
    EXPECT_EQ(11, after[0].after["sharing_default_limit"].asInt());
    EXPECT_EQ(R"(["sharing_default_limit"])", Text(after[0].changed));
}

// The set has to succeed first, since a request that failed early would leave no history either
// and the check below would prove nothing.
TEST(RecordedSet, CallRecordsNothing) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, J(R"({"users": [{"name": "admin", "uid": 1024, "gid": 100}],
        "groups": [{"name": "administrators", "gid": 101, "members": ["admin"]}],
        "defaults": {"supportvostrel": "yes"}})"));
    const CommandResult set = RunWebapi(CallArgs(root, "admin", "set", {"sharing_default_limit=3"}));
    ASSERT_EQ(0, set.status) << set.err;
    struct stat info;
    // stat answers nonzero when the path cannot be found, so this passes as long as no database
    // file was made.
    EXPECT_NE(0, ::stat((root + qiro::standin::kHistoryDbPath).c_str(), &info)) << "call keeps no history";
}

}  // namespace
}  // namespace qiro::test
