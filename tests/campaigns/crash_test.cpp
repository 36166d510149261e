// A "set" killed with SIGKILL at each platform call in turn, and at moments spread over the
// whole request: afterwards every store parses, each value is the old or the new one, the
// sharing-link store passes its integrity check, and the next "get" answers.
#include "appliance/core/layout.h"
#include "appliance/standin.h"
#include "tests/campaigns/campaign_support.h"
#include "tests/settings_requests/settings_fixture.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qiro::test::CommandResult;
using qiro::test::RunOptions;

Json::Value CampaignState() {
    Json::Value state = qiro::test::BaseState();
    state["config"]["FB_SHARING_SETTING"] = "admin_only";
    state["config"]["sharing_default_limit"] = "1000";
    state["mount"] = qiro::test::J(R"({"vd_everyone": 0, "rf_everyone": 0})");
    state["sharing_privileges"] = qiro::test::J(R"({"0": {"50": true}, "1": {}, "2": {"100": true}, "3": {}})");
    state["sharing_limits"] = qiro::test::J(R"({"1025": 20, "1024": 3})");
    // Unlike the whole "set" in every section.
    state["bandwidth"] = qiro::test::J(R"({"1": {"mode": 3, "schedule_plan": "plan-b"}})");
    return state;
}

struct Sides {
    Json::Value before;
    Json::Value after;
    int calls = 0;          // platform calls of the whole "set"
    double seconds = 0;     // how long the whole "set" took
};

// One "set" run to its end, journaled, on a fresh appliance.
Sides WholeSet(const Json::Value& state) {
    qiro::test::TempAppliance appliance(state);
    Sides sides;
    sides.before = appliance.Dump();
    const std::string journal = appliance.Root() + "/journal.jsonl";
    RunOptions journaled;
    journaled.env = {"QIRO_JOURNAL=" + journal};
    const CommandResult run = qiro::test::RunWebapi(
        qiro::campaign::CallArgs(appliance.Root(), "set", qiro::fixture::EverySectionParams()), journaled);
    EXPECT_EQ(run.status, 0);
    sides.after = appliance.Dump();
    const std::string lines = qiro::test::ReadFile(journal);
    sides.calls = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
    sides.seconds = run.seconds;
    return sides;
}

// The checks after a crash; false (with the failures added) when a store is broken.
bool StoresSurvive(const qiro::test::TempAppliance& appliance, const Sides& sides, const std::string& label) {
    bool whole = true;
    Json::Value seen;
    const qiro::standin::Outcome dumped = qiro::standin::DumpAppliance(appliance.Root(), &seen);
    if (!dumped.ok) {
        ADD_FAILURE() << label << ": the dump fails: " << dumped.message;
        return false;
    }
    for (const std::string& mixed : qiro::campaign::MixedLeaves(sides.before, sides.after, seen)) {
        ADD_FAILURE() << label << ": " << mixed;
        whole = false;
    }
    const std::string integrity = qiro::campaign::IntegrityCheck(appliance.PathOf(qiro::standin::kSharingDbPath));
    if (integrity != "ok") {
        ADD_FAILURE() << label << ": integrity check: " << integrity;
        whole = false;
    }
    const qiro::test::Outcome get = qiro::test::Call("admin", "get");
    if (get.answer.code != 0) {
        ADD_FAILURE() << label << ": the next \"get\" answers " << get.answer.code;
        whole = false;
    }
    return whole;
}

// Every call in the full campaign; about 40 spread over the request otherwise, first and
// last among them.
std::vector<int> KillPoints(int calls) {
    std::vector<int> points;
    const int stride = qiro::campaign::FullCampaign() ? 1 : std::max(1, calls / 40);
    for (int n = 1; n <= calls; n += stride) points.push_back(n);
    if (points.back() != calls) points.push_back(calls);
    return points;
}

TEST(CrashCampaign, KilledAtEachPlatformCallEveryStoreIsOldOrNew) {
    const Json::Value state = CampaignState();
    const Sides sides = WholeSet(state);
    ASSERT_GT(sides.calls, 20);
    ASSERT_NE(qiro::test::Text(sides.before["config"]), qiro::test::Text(sides.after["config"]));

    int tried = 0, broken = 0;
    for (int n : KillPoints(sides.calls)) {
        qiro::test::TempAppliance appliance(state);
        RunOptions killedAtCall;
        killedAtCall.env = {"QIRO_KILL_AT_CALL=" + std::to_string(n)};
        const CommandResult run = qiro::test::RunWebapi(
            qiro::campaign::CallArgs(appliance.Root(), "set", qiro::fixture::EverySectionParams()), killedAtCall);
        EXPECT_TRUE(run.killed) << "call " << n << " of " << sides.calls;
        ++tried;
        if (!StoresSurvive(appliance, sides, "killed at call " + std::to_string(n))) ++broken;
    }
    std::cout << "[campaign] kill at platform call: " << tried << " of " << sides.calls
              << " points tried, " << broken << " broken\n";
    EXPECT_EQ(broken, 0);
}

TEST(CrashCampaign, KilledAtMomentsSpreadOverTheRequestEveryStoreIsOldOrNew) {
    const Json::Value state = CampaignState();
    const Sides sides = WholeSet(state);
    const int kills = qiro::campaign::FullCampaign() ? 200 : 16;
    int tried = 0, broken = 0, finished = 0;
    for (int k = 0; k < kills; ++k) {
        qiro::test::TempAppliance appliance(state);
        // Evenly over the time a whole "set" takes, start-up included.
        const double moment = sides.seconds * (k + 0.5) / kills;
        RunOptions killedAtMoment;
        killedAtMoment.killAfterSeconds = moment;
        const CommandResult run = qiro::test::RunWebapi(
            qiro::campaign::CallArgs(appliance.Root(), "set", qiro::fixture::EverySectionParams()), killedAtMoment);
        if (!run.killed) ++finished;
        ++tried;
        std::ostringstream label;
        label << "killed after " << moment * 1000 << " ms";
        if (!StoresSurvive(appliance, sides, label.str())) ++broken;
    }
    std::cout << "[campaign] kill at spread moments: " << tried << " tried (" << finished
              << " finished first), " << broken << " broken\n";
    EXPECT_EQ(broken, 0);
}

}  // namespace
