// Many clients at once on one appliance: every request answered, and the stores whole after.
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

namespace qiro::test {
namespace {

// Starts one thread per client, all sharing the admin's single login, and lets them send "set" and
// "get" requests to four workers at once. Each value is noted before it is sent, and failures are
// gathered under the same mutex. Once all threads have joined, the stores are dumped and must hold
// values from those notes.
constexpr int kClients = 32;
// Every fourth request is a "set": 25 sets and 75 gets for each client, 3200 requests in all.
constexpr int kRequestsEach = 100;

TEST(ServedLoad, ThirtyTwoClientsMixingGetAndSetAllAnsweredAndTheStoresHoldAWrittenValue) {
    ServedAppliance served({"--workers", "4"});
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);

    std::mutex mutex;
    std::set<std::string> limitsWritten;
    std::set<std::string> plansWritten;
    std::vector<std::string> failures;
    // Captures the locals by reference, so every thread must be joined before they go out of
    // scope.
    auto run = [&](int clientIndex) {
        Client client(served.Url());
        client.UseSessionOf(admin);
        for (int i = 0; i < kRequestsEach; ++i) {
            const bool set = i % 4 == 0;
            Json::Value params(Json::objectValue);
            // Unique across the run because i stays below 1000: client 3 at i = 8 writes 3008 and
            // "plan 3-8".
            const int limit = clientIndex * 1000 + i;
            const std::string plan = "plan " + std::to_string(clientIndex) + "-" + std::to_string(i);
            if (set) {
                params = ParseJson(R"({"transfer_log_enable": false, "vd_allow": "admin", "rf_allow": "admin",
                    "bandwidth_enable": "bandwidth_enable", "sharing_allow": "everyone", "file_request_allow": "everyone",
                    "link_limit": []})");
                params["sharing_default_limit"] = limit;
                params["schedule_plan"] = plan;
                // Noted before sending, so a value that is stored although its reply fails still
                // counts as written. The lock ends with this block and is not held during the
                // request, which would make the clients take turns.
                std::lock_guard<std::mutex> guard(mutex);
                limitsWritten.insert(std::to_string(limit));
                plansWritten.insert(plan);
            }
            const Reply reply = client.Entry(set ? "set" : "get", params);
            if (reply.status != 200 || !reply.json["success"].asBool()) {
                std::lock_guard<std::mutex> guard(mutex);
                failures.push_back(std::to_string(reply.status) + " " + reply.error + " " + reply.body.substr(0, 200));
            }
        }
    };
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) clients.emplace_back(run, c);
    for (std::thread& client : clients) client.join();

    // front() on an empty vector would be undefined, but gtest evaluates the message only when the
    // check fails.
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
    const Json::Value state = served.Dump();
    // Which "set" came last is unknown, so any noted value will do.
    EXPECT_EQ(1u, limitsWritten.count(state["config"]["sharing_default_limit"].asString()))
        << Text(state["config"]);
    EXPECT_EQ(1u, plansWritten.count(state["bandwidth"]["1"]["schedule_plan"].asString()))
        << Text(state["bandwidth"]);
    EXPECT_TRUE(admin.Entry("get").json["success"].asBool());
}

}  // namespace
}  // namespace qiro::test
