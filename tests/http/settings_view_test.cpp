// What the settings say for one user or group: every rule over GET
// /api/users/{name}/settings-view (and the group path), the same view from `settings explain`
// in process and over --url, and the refusals: an unknown account with its close names, and
// another user's view asked by a non-administrator.
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/module_harness.h"

#include <gtest/gtest.h>

#include <map>

namespace qiro::test {
namespace {

// alice is in two chosen groups (staff, dev) and has no limit of her own; carol is chosen by
// name and through staff, with a limit of 4; bob is in no chosen group. File requests are for
// administrators only, though alice is on their list. rf_allow is for everyone while the
// user-home service is stopped; vd_allow for administrators.
Json::Value ChosenState() {
    Json::Value state = ServedState();
    state["users"].append(J(R"({"name": "carol", "uid": 1027, "gid": 100})"));
    state["groups"] = J(R"([{"name": "administrators", "gid": 101, "members": ["admin"]},
        {"name": "everyone", "gid": 100, "members": ["admin", "alice", "bob", "carol"]},
        {"name": "staff", "gid": 102, "members": ["alice", "carol"]},
        {"name": "dev", "gid": 103, "members": ["alice"]}])");
    state["config"]["FB_SHARING_SETTING"] = "per_user";
    state["config"]["FILE_REQUEST_SETTING"] = "admin_only";
    state["config"]["sharing_default_limit"] = "77";
    state["config"]["enable_list_usergrp"] = "yes";
    state["config"]["FB_SHARING_CUSTOM_SETTING"] = "false";
    state["services"]["userhome"] = false;
    state["mount"] = J(R"({"rf_everyone": 1, "vd_everyone": 0})");
    state["sharing_privileges"] = J(R"({"0": {"1027": true}, "1": {"1025": true}, "2": {"102": true, "103": true}, "3": {}})");
    state["sharing_limits"] = J(R"({"1027": 4})");
    state["bandwidth"] = J(R"({"1": {"mode": 3, "schedule_plan": "mon 08-18 | nonsense kept"}})");
    return state;
}

// Sharing links for everyone, file requests for chosen ones (staff), rf_allow for
// administrators and vd_allow for everyone, the user-home service running.
Json::Value EveryoneState() {
    Json::Value state = ChosenState();
    state["config"]["FB_SHARING_SETTING"] = "all";
    state["config"]["FILE_REQUEST_SETTING"] = "per_user";
    state["config"]["enable_list_usergrp"] = "no";
    state["config"]["FB_SHARING_CUSTOM_SETTING"] = "true";
    state["services"]["userhome"] = true;
    state["mount"] = J(R"({"rf_everyone": 0, "vd_everyone": 1})");
    state["sharing_privileges"] = J(R"({"0": {}, "1": {}, "2": {}, "3": {"102": true}})");
    state["bandwidth"] = J(R"({"1": {"mode": 1, "schedule_plan": ""}})");
    return state;
}

struct ViewCase {
    const char* label;
    bool everyone;     // EveryoneState, else ChosenState
    const char* path;  // "users/NAME" or "groups/NAME"
    // member of the view -> its expected value (JSON)
    std::map<std::string, const char*> expected;
    const char* sentence;  // a text one of the sentences must hold
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.label; }

const ViewCase kCases[] = {
    {"in two chosen groups, no limit of her own", false, "users/alice",
     {{"sharing_links", R"({"allowed": true, "mode": "per_user", "rule": "listed_through_group", "groups": ["staff", "dev"]})"},
      {"file_requests", R"({"allowed": false, "mode": "admin", "rule": "not_administrator", "groups": []})"},
      {"link_limit", R"({"limit": 77, "rule": "default"})"},
      {"rf_allow", R"({"held": true, "rule": "everyone", "user_home_running": false})"},
      {"vd_allow", R"({"held": false, "rule": "not_administrator"})"},
      {"list_users_and_groups", R"({"allowed": true})"},
      {"change_link_settings", R"({"allowed": false})"},
      {"bandwidth", R"({"mode": "bandwidth_schedule", "schedule_plan": "mon 08-18 | nonsense kept"})"}},
     "the user's groups staff and dev are chosen"},
    {"chosen by name, with a limit of her own", false, "users/carol",
     {{"sharing_links", R"({"allowed": true, "mode": "per_user", "rule": "listed_by_name", "groups": ["staff"]})"},
      {"link_limit", R"({"limit": 4, "rule": "own"})"}},
     "carol may make 4 sharing links: a limit of their own"},
    {"not chosen", false, "users/bob",
     {{"sharing_links", R"({"allowed": false, "mode": "per_user", "rule": "not_listed", "groups": []})"},
      {"subject", R"({"kind": "user", "name": "bob", "uid": 1026, "administrator": false,
                      "groups": [{"gid": 100, "name": "everyone"}]})"}},
     "user-home service, which is not running"},
    {"an administrator under administrators only", false, "users/admin",
     {{"file_requests", R"({"allowed": true, "mode": "admin", "rule": "administrator", "groups": []})"},
      {"vd_allow", R"({"held": true, "rule": "administrator"})"}},
     "the user is in the administrators group"},
    {"a chosen group", false, "groups/staff",
     {{"sharing_links", R"({"allowed": true, "mode": "per_user", "rule": "listed_through_group", "groups": ["staff"]})"},
      {"file_requests", R"({"allowed": false, "mode": "admin", "rule": "not_administrator", "groups": []})"},
      {"subject", R"({"kind": "group", "name": "staff", "gid": 102})"}},
     "members of staff may create sharing links"},
    {"a group not chosen", false, "groups/everyone",
     {{"sharing_links", R"({"allowed": false, "mode": "per_user", "rule": "not_listed", "groups": []})"}},
     "a member may still be chosen by name"},
    {"the administrators group", false, "groups/administrators",
     {{"file_requests", R"({"allowed": true, "mode": "admin", "rule": "administrator", "groups": []})"}},
     "members of administrators may create file requests"},
    {"mode everyone", true, "users/bob",
     {{"sharing_links", R"({"allowed": true, "mode": "everyone", "rule": "everyone", "groups": []})"},
      {"file_requests", R"({"allowed": false, "mode": "per_user", "rule": "not_listed", "groups": []})"},
      {"rf_allow", R"({"held": false, "rule": "not_administrator", "user_home_running": true})"},
      {"vd_allow", R"({"held": true, "rule": "everyone"})"},
      {"list_users_and_groups", R"({"allowed": false})"},
      {"change_link_settings", R"({"allowed": true})"},
      {"bandwidth", R"({"mode": "bandwidth_enable", "schedule_plan": ""})"}},
     "bob may create sharing links: the mode is \"everyone\""},
    {"file requests through a group", true, "users/carol",
     {{"file_requests", R"({"allowed": true, "mode": "per_user", "rule": "listed_through_group", "groups": ["staff"]})"},
      {"rf_allow", R"({"held": false, "rule": "not_administrator", "user_home_running": true})"}},
     "the user's group staff is chosen"},
};

class SettingsView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(SettingsView, SaysEachRightWithItsRuleOverTheApiAndTheCommand) {
    const ViewCase& c = GetParam();
    ServedAppliance served({}, c.everyone ? EveryoneState() : ChosenState());
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);

    const Reply reply = admin.Send("GET", std::string("/api/") + c.path + "/settings-view", "", {"X-QIRO-Token: " + admin.Token()});
    ASSERT_EQ(200, reply.status) << reply.body;
    const Json::Value& view = reply.json["data"];
    for (const auto& [member, expected] : c.expected) EXPECT_EQ(Text(J(expected)), Text(view[member])) << member;
    std::string sentences;
    for (const Json::Value& sentence : view["sentences"]) sentences += sentence.asString() + "\n";
    EXPECT_NE(std::string::npos, sentences.find(c.sentence)) << sentences;

    const std::string path = c.path;
    const bool group = path.compare(0, 7, "groups/") == 0;
    std::vector<std::string> explain = {"explain", path.substr(path.find('/') + 1), "--json"};
    if (group) explain.push_back("--group");
    std::vector<std::string> inProcess = {"settings", "--root", served.Root(), "--user", "admin"};
    inProcess.insert(inProcess.end(), explain.begin(), explain.end());
    const CommandResult local = RunWebapi(inProcess);
    ASSERT_EQ(0, local.status) << local.err;
    EXPECT_EQ(Text(reply.json), Text(J(local.out))) << "in process";
    std::vector<std::string> overUrl = {"settings", "--url", served.Url(), "--user", "admin"};
    overUrl.insert(overUrl.end(), explain.begin(), explain.end());
    const CommandResult remote = RunWebapi(overUrl, WithInput("admin-pw\n"));
    ASSERT_EQ(0, remote.status) << remote.err;
    EXPECT_EQ(Text(reply.json), Text(J(remote.out))) << "over --url";
}

INSTANTIATE_TEST_SUITE_P(Rules, SettingsView, ::testing::ValuesIn(kCases));

TEST(SettingsViewRefusals, AnUnknownAccountIs404WithTheNamesItIsCloseTo) {
    ServedAppliance served({}, ChosenState());
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    const struct {
        const char* path;
        const char* closeNames;
    } unknown[] = {{"users/Alic", R"(["alice"])"}, {"groups/staf", R"(["staff"])"}, {"users/zzzzzz", "[]"}};
    for (const auto& u : unknown) {
        const Reply reply = admin.Send("GET", std::string("/api/") + u.path + "/settings-view", "", {"X-QIRO-Token: " + admin.Token()});
        EXPECT_EQ(404, reply.status) << u.path;
        EXPECT_EQ(9015, reply.json["error"]["code"].asInt()) << reply.body;
        EXPECT_EQ(u.closeNames, Text(reply.json["error"]["errors"][0]["did_you_mean"])) << u.path;
    }
    for (const std::vector<std::string>& where :
         {std::vector<std::string>{"--root", served.Root()}, std::vector<std::string>{"--url", served.Url()}}) {
        std::vector<std::string> args = {"settings", where[0], where[1], "--user", "admin", "explain", "alic"};
        const CommandResult run = RunWebapi(args, WithInput("admin-pw\n"));
        EXPECT_EQ(2, run.status) << where[0];
        EXPECT_NE(std::string::npos, run.err.find("no user \"alic\"; did you mean alice?")) << run.err;
    }
}

// Her own view names the users and groups the lists choose, and no other: not one that is only
// switched off in a list, not one the database does not know.
TEST(SettingsViewRefusals, AUserSeesHerOwnViewOnlyAndAGroupsIsForAdministrators) {
    Json::Value state = ChosenState();
    state["sharing_privileges"]["0"] = J(R"({"1027": true, "1026": false, "1099": true})");
    state["sharing_privileges"]["3"] = J(R"({"101": true, "4242": true})");
    ServedAppliance served({}, state);
    Client alice(served.Url());
    ASSERT_EQ(200, alice.LogIn("alice", "alice-pw").status);
    const Reply own = alice.Send("GET", "/api/users/alice/settings-view", "", {"X-QIRO-Token: " + alice.Token()});
    EXPECT_EQ(200, own.status) << own.body;
    EXPECT_EQ("listed_through_group", own.json["data"]["sharing_links"]["rule"].asString());
    EXPECT_EQ(Text(J(R"({"users": [{"uid": 1025, "name": "alice"}, {"uid": 1027, "name": "carol"}],
                        "groups": [{"gid": 101, "name": "administrators"}, {"gid": 102, "name": "staff"},
                                   {"gid": 103, "name": "dev"}]})")),
              Text(own.json["data"]["chosen"]));
    for (const char* path : {"/api/users/admin/settings-view", "/api/groups/staff/settings-view"}) {
        const Reply other = alice.Send("GET", path, "", {"X-QIRO-Token: " + alice.Token()});
        EXPECT_EQ(403, other.status) << path;
        EXPECT_EQ(9110, other.json["error"]["code"].asInt()) << other.body;
    }
}

}  // namespace
}  // namespace qiro::test
