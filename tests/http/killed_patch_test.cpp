// The worker serving a PATCH of two keys in two stores killed with SIGKILL at moments spread
// over the request: once a worker has started again, the change is whole or absent, the
// history says which, no entry is left pending, and an acknowledged change is whole and in it.
#include "tests/campaigns/campaign_support.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

namespace {

using qiro::test::Client;
using qiro::test::Reply;
using qiro::test::ServedAppliance;
using qiro::test::Text;

constexpr const char* kLimitKey = "sharing_default_limit";  // in the config file
constexpr const char* kModeKey = "vd_allow";                // in the mount settings

std::vector<std::string> Headers(const Client& client) {
    return {"X-QIRO-Token: " + client.Token(), "Content-Type: application/json"};
}

// The one worker other than `other`, once it answers and has lived past the time in which the
// supervisor takes a death for a crash loop (and waits longer to respawn); -1 when none came
// up in time.
int AwaitWorker(const ServedAppliance& served, int other) {
    for (int round = 0; round < 400; ++round) {
        const std::vector<int> workers = served.Workers();
        if (workers.size() == 1 && workers[0] != other) {
            const auto seen = std::chrono::steady_clock::now();
            Client probe(served.Url());
            if (probe.Send("GET", "/api/openapi.json").status != 200) continue;
            std::this_thread::sleep_until(seen + std::chrono::milliseconds(1100));
            return workers[0];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Waits (bounded) until the history holds a pending entry or `done` is set: the moment a
// change has written its intent and runs its "set"s.
void AwaitPending(const std::string& historyPath, const std::atomic<bool>& done) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(historyPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 100);
        for (int round = 0; round < 200000 && !done.load(); ++round) {
            sqlite3_stmt* query = nullptr;
            bool pending = false;
            if (sqlite3_prepare_v2(db, "SELECT 1 FROM history WHERE state = 'pending'", -1, &query, nullptr) == SQLITE_OK)
                pending = sqlite3_step(query) == SQLITE_ROW;
            sqlite3_finalize(query);
            if (pending) break;
        }
    }
    sqlite3_close(db);
}

struct Tally {
    int killed = 0, acknowledged = 0, applied = 0, notApplied = 0, foundApplied = 0, rolledBack = 0;
    int halfApplied = 0, appliedUnrecorded = 0, recordedNotApplied = 0, pendingLeft = 0, acknowledgedLost = 0;
};

TEST(KilledWorker, APatchOfTwoKeysEndsWholeOrAbsentAndRecordedEitherWay) {
    ServedAppliance served({"--workers", "1"});
    int worker = AwaitWorker(served, -1);
    ASSERT_GT(worker, 0) << served.Log();
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    // An unkilled change, the first of a fresh worker as each trial's is, spreads the kill
    // moments over a whole request and a little past it.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(200, admin.Send("PATCH", "/api/settings", R"({"sharing_default_limit": 99, "vd_allow": "admin"})",
                              Headers(admin)).status);
    const double span = 1.2 * std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const int trials = qiro::campaign::FullCampaign() ? 200 : 16;
    std::mt19937 random(29);
    std::uniform_real_distribution<double> moment(0.0, span);
    Tally tally;
    Json::Value record = admin.Entry("get").json["data"];
    long long lastId = admin.Send("GET", "/api/history", "", Headers(admin)).json["data"]["entries"][0]["id"].asInt64();
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        Json::Value body(Json::objectValue);
        body[kLimitKey] = 100 + trial;
        body[kModeKey] = record[kModeKey].asString() == "admin" ? "everyone" : "admin";
        Reply patched;
        std::atomic<bool> done{false};
        // A connection of its own: libcurl sends a request again on a new connection when a
        // reused one dies before any answer, which would hide the kill.
        Client once(served.Url());
        once.UseSessionOf(admin);
        std::thread client([&] {
            patched = once.Send("PATCH", "/api/settings", Text(body), Headers(admin));
            done = true;
        });
        // Every other kill comes while the change runs its "set"s, the others at any moment.
        if (trial % 2 == 0) AwaitPending(served.Root() + "/var/lib/standin/history.db", done);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random) * (trial % 2 == 0 ? 0.2 : 1.0)));
        const bool killed = ::kill(worker, SIGKILL) == 0;
        client.join();
        worker = AwaitWorker(served, worker);
        ASSERT_GT(worker, 0) << served.Log();
        if (killed && patched.status != 200) ++tally.killed;

        const Json::Value entries = admin.Send("GET", "/api/history", "", Headers(admin)).json["data"]["entries"];
        record = admin.Entry("get").json["data"];
        ASSERT_TRUE(record.isObject());
        const bool limitNew = record[kLimitKey] == body[kLimitKey];
        const bool modeNew = record[kModeKey] == body[kModeKey];
        for (const Json::Value& entry : entries)
            if (entry["state"] == "pending") ++tally.pendingLeft;
        const Json::Value newest = entries.empty() ? Json::Value() : entries[0];
        const bool newestIsThis = newest["id"].asInt64() > lastId;
        if (newestIsThis) lastId = newest["id"].asInt64();
        if (newestIsThis && newest["state"] == "found applied") ++tally.foundApplied;
        if (newestIsThis && newest["state"] == "rolled back") ++tally.rolledBack;
        if (patched.status == 200) {
            ++tally.acknowledged;
            if (!limitNew || !modeNew) ++tally.acknowledgedLost;
        }
        if (limitNew != modeNew) {
            ++tally.halfApplied;
            ADD_FAILURE() << "half applied: " << Text(record);
        } else if (limitNew) {
            ++tally.applied;
            if (!newestIsThis || newest["code"].asInt() != 0 ||
                newest["changes"][kLimitKey]["after"] != body[kLimitKey] || newest["changes"][kModeKey]["after"] != body[kModeKey]) {
                ++tally.appliedUnrecorded;
                ADD_FAILURE() << "applied but not recorded: " << Text(newest);
            }
        } else {
            ++tally.notApplied;
            if (newestIsThis && newest["code"].asInt() == 0) {
                ++tally.recordedNotApplied;
                ADD_FAILURE() << "recorded but not applied: " << Text(newest);
            }
        }
    }
    EXPECT_EQ(0, tally.halfApplied);
    EXPECT_EQ(0, tally.appliedUnrecorded);
    EXPECT_EQ(0, tally.recordedNotApplied);
    EXPECT_EQ(0, tally.pendingLeft);
    EXPECT_EQ(0, tally.acknowledgedLost);
    EXPECT_GT(tally.killed, 0) << "no kill stopped a request";
    RecordProperty("trials", trials);
    RecordProperty("killed", tally.killed);
    RecordProperty("found_applied", tally.foundApplied);
    RecordProperty("rolled_back", tally.rolledBack);
    std::cout << "killed worker serving a PATCH: " << trials << " trials, " << tally.killed << " killed unanswered, "
              << tally.acknowledged << " acknowledged, " << tally.applied << " applied, " << tally.notApplied
              << " not applied, " << tally.foundApplied << " found applied, " << tally.rolledBack << " rolled back, "
              << tally.halfApplied << " half applied, " << tally.appliedUnrecorded << " applied unrecorded, "
              << tally.recordedNotApplied << " recorded not applied, " << tally.pendingLeft << " pending left\n";
}

}  // namespace
