// A `settings set` that takes more than one "set" (a list changed while its kind is not in
// per-user mode) is one change: one entry of the history, resolved whole after a stop.
#include "tests/support/command_run.h"
#include "tests/support/json_text.h"
#include "tests/support/module_harness.h"
#include "tests/support/temp_appliance.h"

#include <gtest/gtest.h>

namespace {

using qirotest::CommandResult;

CommandResult Settings(const std::string& root, std::vector<std::string> rest) {
    std::vector<std::string> args = {"settings", "--root", root, "--user", "admin"};
    args.insert(args.end(), rest.begin(), rest.end());
    return qirotest::RunWebapi(args);
}

TEST(WholeChange, AListChangeOutsidePerUserModeIsOneEntry) {
    qirotest::TempAppliance appliance(qirotest::BaseState());
    ASSERT_EQ("everyone\n", Settings(appliance.Root(), {"show", "sharing_allow"}).out) << "not per-user mode";
    const CommandResult changed = Settings(appliance.Root(), {"set", "sharing_users+=alice", "sharing_allow=everyone"});
    ASSERT_EQ(0, changed.status) << changed.err;
    const CommandResult history = Settings(appliance.Root(), {"--json", "history"});
    ASSERT_EQ(0, history.status) << history.err;
    const Json::Value entries = qirotest::ParseJson(history.out)["data"]["entries"];
    ASSERT_EQ(1u, entries.size()) << history.out;
    EXPECT_TRUE(entries[0]["changes"].isMember("sharing_privilege")) << qirotest::Text(entries[0]);
    const CommandResult whole = Settings(appliance.Root(), {"--json", "show"});
    EXPECT_EQ("everyone", qirotest::ParseJson(whole.out)["data"]["sharing_allow"].asString())
        << "the per-user mode of the first \"set\" is undone by the second";
}

}  // namespace
