// Nobody but an administrator can crowd the history: refused changes by another user leave no
// entry (a log line says so), and an unknown parameter is kept by its name only.
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using qiro::test::Client;
using qiro::test::Reply;
using qiro::test::ServedAppliance;
using qiro::test::Text;

std::vector<std::string> Headers(const Client& client) {
    return {"X-QIRO-Token: " + client.Token(), "Content-Type: application/json"};
}

Reply RawSet(Client& client, const Json::Value& params) {
    Json::Value entry(Json::objectValue);
    entry["api"] = "QIRO.Vostrel.Settings";
    entry["version"] = 1;
    entry["method"] = "set";
    entry["params"] = params;
    return client.Send("POST", "/api/entry", Text(entry), Headers(client));
}

Json::Value Entries(Client& admin) {
    return admin.Send("GET", "/api/history?count=200", "", Headers(admin)).json["data"]["entries"];
}

// The bytes of the history and its log: what the entries cost on disk.
long long HistoryBytes(const std::string& root) {
    long long bytes = 0;
    for (const char* suffix : {"", "-wal"}) {
        struct stat info;
        if (::stat((root + "/var/lib/standin/history.db" + suffix).c_str(), &info) == 0) bytes += info.st_size;
    }
    return bytes;
}

TEST(CrowdedHistory, RefusedSetsByAnotherUserLeaveEveryAdministratorEntry) {
    ServedAppliance served({"--history-entries", "5"});
    Client admin(served.Url()), alice(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    ASSERT_EQ(200, alice.LogIn("alice", "alice-pw").status);
    for (int limit = 1; limit <= 5; ++limit) {
        const std::string body = "{\"sharing_default_limit\": " + std::to_string(limit) + "}";
        ASSERT_EQ(200, admin.Send("PATCH", "/api/settings", body, Headers(admin)).status);
    }
    const Json::Value before = Entries(admin);
    ASSERT_EQ(5u, before.size());
    Json::Value params = admin.Entry("get").json["data"];
    params.removeMember("sharing_privilege");
    const int refusals = 300;
    for (int round = 0; round < refusals; ++round) {
        params["sharing_default_limit"] = 100 + round;
        const Reply refused = RawSet(alice, params);
        ASSERT_EQ(407, refused.json["error"]["code"].asInt()) << refused.body;
    }
    EXPECT_EQ(Text(before), Text(Entries(admin))) << "every administrator entry in place, no other added";
    EXPECT_NE(std::string::npos, served.Log().find(std::to_string(refusals) + " refused in this process")) << served.Log();
}

// Five sets with a 1 MiB unknown parameter cost the history no more than five with a one-byte
// one: measured against those, not from nothing, since each change has a cost of its own in
// the file and its log (its records, an index's page).
TEST(CrowdedHistory, AnUnknownParameterIsKeptByItsNameAlone) {
    ServedAppliance served;
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    ASSERT_EQ(200, admin.Send("PATCH", "/api/settings", R"({"sharing_default_limit": 3})", Headers(admin)).status);
    Json::Value params(Json::objectValue);
    const auto growth = [&](const std::string& unknown, int firstLimit) {
        const long long start = HistoryBytes(served.Root());
        params["unheard_of"] = unknown;
        for (int round = 0; round < 5; ++round) {
            params["sharing_default_limit"] = firstLimit + round;
            RawSet(admin, params);
        }
        return HistoryBytes(served.Root()) - start;
    };
    const long long small = growth("x", 4);
    const long long large = growth(std::string(1 << 20, 'x'), 9);
    const Json::Value newest = Entries(admin)[0];
    const Json::Value whole = admin.Send("GET", "/api/history/" + newest["id"].asString(), "", Headers(admin)).json["data"];
    EXPECT_FALSE(whole["params"].isMember("unheard_of")) << Text(whole["params"]).substr(0, 200);
    EXPECT_EQ("[\"unheard_of\"]", Text(whole["params"]["unknown_parameters"]));
    EXPECT_LT(large - small, 100 * 1024) << "with 1 MiB: " << large << " bytes, with one byte: " << small;
}

}  // namespace
