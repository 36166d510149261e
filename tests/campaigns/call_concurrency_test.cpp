// Concurrent `call … set`s on one root take turns at the stores' locks: none fails as busy,
// while readers run "get" beside them.
#include "tests/campaigns/campaign_support.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

TEST(CallConcurrency, ThirtyTwoWritersAndEightReadersNeverFailAsBusy) {
    const int writers = 32, readers = 8;
    const int sets = qiro::campaign::FullCampaign() ? 100 : 3;
    qiro::test::TempAppliance appliance(qiro::test::BaseState());
    std::atomic<int> failedSets{0}, failedGets{0}, gets{0};
    std::atomic<bool> writing{true};
    std::string firstFailure;
    std::mutex failureLock;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int round = 0; round < sets; ++round) {
                Json::Value params(Json::objectValue);
                params["sharing_default_limit"] = w * 1000 + round;
                params["vd_allow"] = round % 2 ? "admin" : "everyone";
                const qiro::test::CommandResult run = qiro::test::RunWebapi(qiro::campaign::CallArgs(appliance.Root(), "set", params));
                if (run.status == 0) continue;
                ++failedSets;
                std::lock_guard<std::mutex> held(failureLock);
                if (firstFailure.empty()) firstFailure = run.out + run.err;
            }
        });
    std::vector<std::thread> reading;
    for (int r = 0; r < readers; ++r)
        reading.emplace_back([&] {
            while (writing.load()) {
                const qiro::test::CommandResult run =
                    qiro::test::RunWebapi(qiro::campaign::CallArgs(appliance.Root(), "get", Json::Value(Json::objectValue)));
                if (run.status != 0) ++failedGets;
                ++gets;
            }
        });
    for (std::thread& thread : threads) thread.join();
    writing = false;
    for (std::thread& thread : reading) thread.join();
    EXPECT_EQ(0, failedSets.load()) << firstFailure;
    EXPECT_EQ(0, failedGets.load());
    EXPECT_GT(gets.load(), 0);
    RecordProperty("sets", writers * sets);
    std::cout << "[campaign] call concurrency: " << writers << " x " << sets << " sets, " << failedSets.load()
              << " failed; " << readers << " readers: " << gets.load() << " gets, " << failedGets.load() << " failed\n";
}

}  // namespace
