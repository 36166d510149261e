// A change of two keys in two stores killed with SIGKILL at moments spread over its run: after
// the next start of `settings` the change is whole or absent, and the history says which,
// with no entry left pending.
#include "tests/campaigns/campaign_support.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/json_text.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using qiro::test::CommandResult;
using qiro::test::RunOptions;

// sharing_default_limit lives in the config file, vd_allow in the mount settings: a change of
// both writes two stores.
constexpr const char* kLimitKey = "sharing_default_limit";
constexpr const char* kModeKey = "vd_allow";

std::vector<std::string> Settings(const std::string& root, std::vector<std::string> rest) {
    std::vector<std::string> args = {"settings", "--root", root, "--user", "admin"};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

struct Seen {
    Json::Value record;
    Json::Value entries;  // newest first
};

// What the next start of `settings` finds: the history (read first, so that the start resolves
// a pending change before anything else) and the record.
Seen NextStart(const std::string& root) {
    Seen seen;
    const CommandResult history = qiro::test::RunWebapi(Settings(root, {"--json", "history", "-n", "200"}));
    EXPECT_EQ(0, history.status) << history.err;
    seen.entries = qiro::test::ParseJson(history.out)["data"]["entries"];
    const CommandResult shown = qiro::test::RunWebapi(Settings(root, {"--json", "show"}));
    EXPECT_EQ(0, shown.status) << shown.err;
    seen.record = qiro::test::ParseJson(shown.out)["data"];
    return seen;
}

struct Tally {
    int killed = 0, applied = 0, notApplied = 0;
    int foundApplied = 0, rolledBack = 0;  // resolved at the next start
    int halfApplied = 0, appliedUnrecorded = 0, recordedNotApplied = 0, pendingLeft = 0;
};

// One killed change checked against the record before it; the record after it is returned.
// `lastId` is the newest entry's id before the change, and after it on return.
Json::Value CheckOne(const std::string& root, const Json::Value& before, int trial, const RunOptions& killing,
                     long long* lastId, Tally* tally) {
    const Json::Value limit(100 + trial);
    const Json::Value mode(before[kModeKey].asString() == "admin" ? "everyone" : "admin");
    const CommandResult run = qiro::test::RunWebapi(
        Settings(root, {"set", std::string(kLimitKey) + "=" + limit.asString(), std::string(kModeKey) + "=" + mode.asString()}),
        killing);
    if (run.killed) ++tally->killed;
    const Seen seen = NextStart(root);
    const bool limitNew = seen.record[kLimitKey] == limit;
    const bool modeNew = seen.record[kModeKey] == mode;
    if (limitNew != modeNew) {
        ++tally->halfApplied;
        ADD_FAILURE() << "trial " << trial << ": half applied: " << qiro::test::Text(seen.record);
    }
    for (const Json::Value& entry : seen.entries)
        if (entry["state"] == "pending") ++tally->pendingLeft;
    const Json::Value& newest = seen.entries.empty() ? Json::Value() : seen.entries[0];
    const bool newestIsThis = newest["id"].asInt64() > *lastId;
    if (newestIsThis) *lastId = newest["id"].asInt64();
    if (newestIsThis && newest["state"] == "found applied") ++tally->foundApplied;
    if (newestIsThis && newest["state"] == "rolled back") ++tally->rolledBack;
    if (limitNew && modeNew) {
        ++tally->applied;
        if (!newestIsThis || newest["code"].asInt() != 0 || newest["changes"][kLimitKey]["after"] != limit ||
            newest["changes"][kModeKey]["after"] != mode) {
            ++tally->appliedUnrecorded;
            ADD_FAILURE() << "trial " << trial << ": applied but not recorded: " << qiro::test::Text(newest);
        }
    } else if (!limitNew && !modeNew) {
        ++tally->notApplied;
        // An entry of this change that says it was stored while the record does not hold it.
        if (newestIsThis && newest["code"].asInt() == 0) {
            ++tally->recordedNotApplied;
            ADD_FAILURE() << "trial " << trial << ": recorded but not applied: " << qiro::test::Text(newest);
        }
    }
    return seen.record;
}

TEST(KilledChange, ASettingsSetOfTwoKeysEndsWholeOrAbsentAndRecordedEitherWay) {
    qiro::test::TempAppliance appliance(qiro::test::BaseState());
    const std::string root = appliance.Root();
    // An unkilled change, journaled: its platform calls are the kill points, its time spreads
    // the kill moments over a whole run (and a little past it).
    RunOptions journaled;
    journaled.env = {"QIRO_JOURNAL=" + root + "/journal.jsonl"};
    const CommandResult whole = qiro::test::RunWebapi(
        Settings(root, {"set", std::string(kLimitKey) + "=99", std::string(kModeKey) + "=admin"}), journaled);
    ASSERT_EQ(0, whole.status) << whole.err;
    const std::string lines = qiro::test::ReadFile(root + "/journal.jsonl");
    const int calls = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
    ASSERT_GT(calls, 2);
    const double span = whole.seconds * 1.2;
    const Seen first = NextStart(root);
    Json::Value record = first.record;
    ASSERT_EQ(Json::Value(99), record[kLimitKey]);

    std::vector<RunOptions> kills;
    for (int call = 1; call <= calls; ++call) {
        RunOptions atCall;
        atCall.env = {"QIRO_KILL_AT_CALL=" + std::to_string(call)};
        kills.push_back(atCall);
    }
    std::mt19937 random(29);
    std::uniform_real_distribution<double> moment(0.0, span);
    for (int k = 0; k < (qiro::campaign::FullCampaign() ? 200 : 24); ++k) {
        RunOptions atMoment;
        atMoment.killAfterSeconds = moment(random);
        kills.push_back(atMoment);
    }
    const int trials = static_cast<int>(kills.size());
    Tally tally;
    long long lastId = first.entries.empty() ? 0 : first.entries[0]["id"].asInt64();
    for (int trial = 0; trial < trials; ++trial)
        record = CheckOne(root, record, trial, kills[static_cast<size_t>(trial)], &lastId, &tally);

    EXPECT_EQ(0, tally.halfApplied);
    EXPECT_EQ(0, tally.appliedUnrecorded);
    EXPECT_EQ(0, tally.recordedNotApplied);
    EXPECT_EQ(0, tally.pendingLeft);
    EXPECT_EQ(trials, tally.applied + tally.notApplied);
    // Figures for docs/evidence.md; the kills must have hit some changes for the test to mean anything.
    EXPECT_GT(tally.killed, 0);
    EXPECT_GT(tally.rolledBack + tally.foundApplied, 0) << "no kill stopped a change between its entry and its answer";
    RecordProperty("trials", trials);
    RecordProperty("kill_points", calls);
    RecordProperty("killed", tally.killed);
    RecordProperty("applied", tally.applied);
    RecordProperty("not_applied", tally.notApplied);
    RecordProperty("found_applied", tally.foundApplied);
    RecordProperty("rolled_back", tally.rolledBack);
    std::cout << "killed settings set: " << trials << " trials, " << tally.killed << " killed, " << tally.applied
              << " applied, " << tally.notApplied << " not applied, " << tally.foundApplied << " found applied, "
              << tally.rolledBack << " rolled back, " << tally.halfApplied << " half applied, "
              << tally.appliedUnrecorded << " applied unrecorded, " << tally.recordedNotApplied
              << " recorded not applied, " << tally.pendingLeft << " pending left\n";
}

}  // namespace
