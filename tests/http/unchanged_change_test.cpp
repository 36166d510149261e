// A change that changes nothing adds no history entry and says so, whichever way it comes.
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/command_run.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using qiro::test::Client;
using qiro::test::CommandResult;
using qiro::test::Reply;
using qiro::test::ServedAppliance;
using qiro::test::Text;

std::vector<std::string> Headers(const Client& client) {
    return {"X-QIRO-Token: " + client.Token(), "Content-Type: application/json"};
}

Json::Value Entries(Client& client) {
    return client.Send("GET", "/api/history", "", Headers(client)).json["data"]["entries"];
}

struct Unchanged {
    const char* label;
    // Sends the change that keeps `record` as it is; whether it said that nothing changed.
    std::function<bool(const ServedAppliance&, Client&, const Json::Value& record)> send;
};

void PrintTo(const Unchanged& way, std::ostream* out) { *out << way.label; }

bool PatchSaysNothingChanged(Client& client, const std::string& body) {
    const Reply reply = client.Send("PATCH", "/api/settings", body, Headers(client));
    EXPECT_EQ(200, reply.status) << reply.body;
    return reply.json["host"]["nothing_changed"].asBool();
}

class UnchangedChange : public ::testing::TestWithParam<Unchanged> {};

TEST_P(UnchangedChange, AddsNoEntryAndSaysNothingChanged) {
    ServedAppliance served;
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    const Reply first = admin.Send("PATCH", "/api/settings", R"({"sharing_default_limit": 170})", Headers(admin));
    ASSERT_EQ(200, first.status) << first.body;
    const Json::Value before = Entries(admin);
    ASSERT_EQ(1u, before.size());
    const Json::Value record = admin.Entry("get").json["data"];

    EXPECT_TRUE(GetParam().send(served, admin, record));
    EXPECT_EQ(Text(before), Text(Entries(admin))) << "the history is unchanged";
    EXPECT_EQ(Text(record), Text(admin.Entry("get").json["data"]));
    // A real change after it is recorded as ever.
    ASSERT_EQ(200, admin.Send("PATCH", "/api/settings", R"({"sharing_default_limit": 66})", Headers(admin)).status);
    EXPECT_EQ(2u, Entries(admin).size());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnchangedChange,
    ::testing::Values(
        Unchanged{"patch_empty", [](const ServedAppliance&, Client& client, const Json::Value&) {
                      return PatchSaysNothingChanged(client, "{}");
                  }},
        Unchanged{"patch_current_value", [](const ServedAppliance&, Client& client, const Json::Value&) {
                      return PatchSaysNothingChanged(client, R"({"sharing_default_limit": 170})");
                  }},
        Unchanged{"settings_set_current_value", [](const ServedAppliance& served, Client&, const Json::Value&) {
                      const CommandResult run = qiro::test::RunWebapi(
                          {"settings", "--root", served.Root(), "--user", "admin", "set", "sharing_default_limit=170"});
                      EXPECT_EQ(0, run.status) << run.err;
                      return run.out == "nothing changed\n";
                  }},
        Unchanged{"settings_set_over_http", [](const ServedAppliance& served, Client&, const Json::Value&) {
                      const CommandResult run = qiro::test::RunWebapi(
                          {"settings", "--url", served.Url(), "--user", "admin", "set", "sharing_default_limit=170"},
                          qiro::test::WithInput("admin-pw\n"));
                      EXPECT_EQ(0, run.status) << run.err;
                      return run.out == "nothing changed\n";
                  }}),
    [](const ::testing::TestParamInfo<Unchanged>& info) { return std::string(info.param.label); });

}  // namespace
