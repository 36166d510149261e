// 32 clients at once against the HTTP host, each logged in as the administrator and
// alternating a "set" of its own user's link limit and the default limit with a "get":
// every request answers 200 with success, every "get" reads a record that some order of
// the "set"s made, and what stays is the last "set" of some client.
#include "tests/campaigns/campaign_support.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

constexpr int kClients = 32;
constexpr unsigned int kFirstUid = 3000;

Json::Value LoadState() {
    Json::Value state = ServedState();
    qiro::campaign::AddUsers(&state, "client", kFirstUid, kClients);
    state["sharing_limits"] = ParseJson(R"({"3000": 0})");
    return state;
}

// The default limit a client's round writes: the client in the thousands, the round below.
int DefaultLimitOf(int client, int round) { return (client + 1) * 1000 + round; }

struct Counts {
    int requests = 0, failed = 0, torn = 0;
};

// A "get" some order of the "set"s could have made: one client's list, one client's default.
bool Whole(const Json::Value& data, int rounds, std::map<unsigned, int>* lastLimit) {
    const Json::Value& list = data["link_limit"];
    if (!list.isArray() || list.size() != 1) return false;
    const unsigned uid = list[0]["uid"].asUInt();
    const int limit = list[0]["limit"].asInt();
    if (uid < kFirstUid || uid >= kFirstUid + kClients || limit < 0 || limit > rounds) return false;
    if (limit < (*lastLimit)[uid]) return false;
    (*lastLimit)[uid] = limit;
    const int defaultLimit = data["sharing_default_limit"].asInt();
    return defaultLimit == 1000 || (defaultLimit % 1000 >= 1 && defaultLimit % 1000 <= rounds &&
                                    defaultLimit / 1000 >= 1 && defaultLimit / 1000 <= kClients);
}

void RunClient(const std::string& url, int client, int rounds, Counts* counts) {
    Client http(url);
    ++counts->requests;
    if (http.LogIn("admin", "admin-pw").status != 200) {
        ++counts->failed;
        return;
    }
    std::map<unsigned, int> lastLimit;
    for (int round = 1; round <= rounds; ++round) {
        Json::Value params(Json::objectValue);
        params["sharing_default_limit"] = DefaultLimitOf(client, round);
        Json::Value limit(Json::objectValue);
        limit["uid"] = kFirstUid + client;
        limit["limit"] = round;
        params["link_limit"].append(limit);
        const Reply set = http.Entry("set", params);
        const Reply get = http.Entry("get");
        counts->requests += 2;
        if (set.status != 200 || !set.json["success"].asBool()) ++counts->failed;
        if (get.status != 200 || !get.json["success"].asBool()) {
            ++counts->failed;
            continue;
        }
        if (!Whole(get.json["data"], rounds, &lastLimit)) ++counts->torn;
    }
}

TEST(ServedConcurrency, ThirtyTwoClientsLoseNothingAndReadNoTornRecord) {
    const int rounds = qiro::campaign::FullCampaign() ? 100 : 15;
    ServedAppliance served({"--workers", "4"}, LoadState());
    ASSERT_FALSE(served.Url().empty());
    std::vector<Counts> counts(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) clients.emplace_back(RunClient, served.Url(), c, rounds, &counts[c]);
    for (std::thread& client : clients) client.join();

    Counts all;
    for (const Counts& c : counts) {
        all.requests += c.requests;
        all.failed += c.failed;
        all.torn += c.torn;
    }
    EXPECT_EQ(all.failed, 0);
    EXPECT_EQ(all.torn, 0);

    const Json::Value dump = served.Dump();
    int lost = 0;
    // The last "set" of all is some client's last round, for each store it wrote.
    const Json::Value& limits = dump["sharing_limits"];
    if (limits.size() != 1 || limits[limits.getMemberNames()[0]].asInt() != rounds) ++lost;
    const int defaultLimit = std::stoi(dump["config"]["sharing_default_limit"].asString());
    if (defaultLimit % 1000 != rounds) ++lost;
    EXPECT_EQ(lost, 0) << Text(limits) << " " << defaultLimit;
    std::cout << "[campaign] HTTP: " << kClients << " clients, " << all.requests << " requests ("
              << kClients * rounds << " sets), " << all.failed << " failed, " << all.torn << " torn, "
              << lost << " lost\n";
}

}  // namespace
}  // namespace qiro::test
