// A `settings set` that takes more than one "set" (a list changed while its kind is not in
// per-user mode) is one change: one entry of the history, resolved whole after a stop.
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/json_text.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

namespace {

using qiro::test::CommandResult;

// Each call is a complete run of the command on the same root, so what one call stores is there
// for the next one to read.
CommandResult Settings(const std::string& root, std::vector<std::string> rest) {
    std::vector<std::string> args = {"settings", "--root", root, "--user", "admin"};
    args.insert(args.end(), rest.begin(), rest.end());
    return qiro::test::RunWebapi(args);
}

// The starting mode is asserted first because the case rests on it: in per-user mode the list
// could be changed with a single "set", and one entry would prove nothing.
TEST(WholeChange, AListChangeOutsidePerUserModeIsOneEntry) {
    qiro::test::TempAppliance appliance(qiro::test::BaseState());
    ASSERT_EQ("everyone\n", Settings(appliance.Root(), {"show", "sharing_allow"}).out) << "not per-user mode";
    // The mode is named with the value it already has, so the command must end on "everyone"
    // although the list change passes through per-user mode.
    const CommandResult changed = Settings(appliance.Root(), {"set", "sharing_users+=alice", "sharing_allow=everyone"});
    ASSERT_EQ(0, changed.status) << changed.err;
    const CommandResult history = Settings(appliance.Root(), {"--json", "history"});
    ASSERT_EQ(0, history.status) << history.err;
    const Json::Value entries = qiro::test::ParseJson(history.out)["data"]["entries"];
    ASSERT_EQ(1u, entries.size()) << history.out;
    EXPECT_TRUE(entries[0]["changes"].isMember("sharing_privilege")) << qiro::test::Text(entries[0]);
    const CommandResult whole = Settings(appliance.Root(), {"--json", "show"});
    EXPECT_EQ("everyone", qiro::test::ParseJson(whole.out)["data"]["sharing_allow"].asString())
        << "the per-user mode of the first \"set\" is undone by the second";
}

// The sets leave entries 1 (11) and 2 (12). Restoring entry 1 brings back the value that entry 1
// stored, 11, not the one it replaced, hence "12 -> 11".
TEST(WholeChange, ARestoreSaysWhichEntryItBroughtBack) {
    qiro::test::TempAppliance appliance(qiro::test::BaseState());
    ASSERT_EQ(0, Settings(appliance.Root(), {"set", "sharing_default_limit=11"}).status);
    ASSERT_EQ(0, Settings(appliance.Root(), {"set", "sharing_default_limit=12"}).status);
    const CommandResult restored = Settings(appliance.Root(), {"restore", "1"});
    ASSERT_EQ(0, restored.status) << restored.err;
    // The restore is itself recorded, so the newest entry, the only one asked for, is the
    // restore's own.
    const CommandResult history = Settings(appliance.Root(), {"history", "-n", "1"});
    EXPECT_NE(std::string::npos, history.out.find("restore of entry 1")) << history.out;
    EXPECT_NE(std::string::npos, history.out.find("12 -> 11")) << history.out;
}

}  // namespace
