// The four privilege profiles: read into {"items": [...]} lists, and the enable and disable
// lists of a kind turned into change maps for the sharing-link store.
#include "tests/support/module_harness.h"
#include "tests/support/temp_appliance.h"

#include <gtest/gtest.h>

#include <ostream>
namespace qirotest {
namespace {

Json::Value WithPrivileges(const char* privileges) {
    Json::Value state = BaseState();
    state["sharing_privileges"] = J(privileges);
    return state;
}

// The exact change map of the one store call for `profile`.
std::string ChangesSent(const Outcome& out, int profile) {
    std::string sent;
    for (const JournalCall& call : CallsOf(out.journal, "SharingLinkUtils::SetSharingPriv"))
        if (call.args[0].asInt() == profile) sent += Text(call.args[1]);
    return sent;
}

TEST(PrivilegeListsLoad, OnlyIdsWithTheFlagTrueInAscendingIdOrder) {
    TempAppliance appliance(WithPrivileges(R"({"0": {"100": true, "20": true, "7": true, "50": false},
        "1": {}, "2": {"5": true}, "3": {"9": false}})"));
    Outcome out = Call("alice", "get");
    ASSERT_EQ(0, out.answer.code);
    const Json::Value& record = out.answer.data;
    EXPECT_EQ(Text(J(R"({"items": [{"uid": 7, "enabled": true}, {"uid": 20, "enabled": true},
                                   {"uid": 100, "enabled": true}]})")),
              Text(record["sharing_privilege"]));
    EXPECT_EQ(Text(J(R"({"items": []})")), Text(record["file_request_privilege"]));
    EXPECT_EQ(Text(J(R"({"items": [{"gid": 5, "enabled": true}]})")), Text(record["sharing_group_privilege"]))
        << "a group profile's elements carry gid and no uid";
    EXPECT_EQ(Text(J(R"({"items": []})")), Text(record["file_request_group_privilege"]))
        << "an id stored with false is left out";
    EXPECT_EQ(Json::uintValue, record["sharing_privilege"]["items"][0]["uid"].type());
    EXPECT_EQ(Json::uintValue, record["sharing_group_privilege"]["items"][0]["gid"].type());
}

TEST(PrivilegeListsLoad, ProfilesAreReadInTheOrderSharingThenFileRequests) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("alice", "get");
    ASSERT_EQ(0, out.answer.code);
    std::vector<int> profiles;
    for (const JournalCall& call : CallsOf(out.journal, "SharingLinkUtils::GetSharingPriv"))
        profiles.push_back(call.args[0].asInt());
    EXPECT_EQ((std::vector<int>{0, 2, 1, 3}), profiles);
}

struct UpdateCase {
    const char* label;
    const char* params;  // sharing_allow and file_request_allow are "per_user" unless given
    const char* sent[4];  // the change map sent for profiles 0 to 3, "" when not called
};

const UpdateCase kUpdates[] = {
    {"enable and disable merged, enable first",
     R"({"enabled_sharing_privilege": "7,100", "disabled_sharing_privilege": "100,200"})",
     {R"({"100":"true","200":"false","7":"true"})", "{}", "{}", "{}"}},
    {"an id named twice is sent once", R"({"enabled_sharing_privilege": "7,7"})",
     {R"({"7":"true"})", "{}", "{}", "{}"}},
    {"nothing given: empty maps", "{}", {"{}", "{}", "{}", "{}"}},
    {"each parameter to its profile",
     R"({"enabled_sharing_group_privilege": "100", "enabled_file_request_privilege": "1025",
         "disabled_file_request_group_privilege": "5,6", "disabled_sharing_privilege": "8"})",
     {R"({"8":"false"})", R"({"1025":"true"})", R"({"100":"true"})", R"({"5":"false","6":"false"})"}},
    {"file requests for administrators only",
     R"({"file_request_allow": "admin", "enabled_file_request_privilege": "1025"})",
     {"{}", "", "{}", ""}},
    {"sharing for everyone", R"({"sharing_allow": "everyone", "enabled_sharing_privilege": "7"})",
     {"", "{}", "", "{}"}},
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.label; }

class ListUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(ListUpdate, SendsTheStoreExactlyTheseChanges) {
    const UpdateCase& c = GetParam();
    TempAppliance appliance(BaseState());
    Json::Value params = J(R"({"sharing_allow": "per_user", "file_request_allow": "per_user"})");
    const Json::Value given = J(c.params);
    for (const std::string& name : given.getMemberNames()) params[name] = given[name];
    Outcome out = Call("admin", "set", params);
    EXPECT_EQ(0, out.answer.code) << out.JournalText();
    for (int profile = 0; profile < 4; ++profile) {
        SCOPED_TRACE(profile);
        EXPECT_EQ(c.sent[profile], ChangesSent(out, profile));
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ListUpdate, ::testing::ValuesIn(kUpdates),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST(PrivilegeListsApply, EachListIsAllocatedReadSplitAndFreedInTurn) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("admin", "set", J(R"({"sharing_allow": "per_user", "file_request_allow": "admin",
        "enabled_sharing_privilege": "7,8", "disabled_sharing_privilege": "9"})"));
    ASSERT_EQ(0, out.answer.code);
    EXPECT_TRUE(InOrder(out.journal, {
        {"QLIBCSzListAlloc", J("[256]")}, {"APIRequest::GetParam", J(R"(["enabled_sharing_privilege", ""])")},
        {"QLIBCStrSep", J(R"(["7,8", ","])")}, "QLIBCSzListFree",
        {"QLIBCSzListAlloc", J("[256]")}, {"APIRequest::GetParam", J(R"(["disabled_sharing_privilege", ""])")},
        {"QLIBCStrSep", J(R"(["9", ","])")}, "QLIBCSzListFree",
        {"SharingLinkUtils::SetSharingPriv", J("[0]")},
        {"APIRequest::GetParam", J(R"(["enabled_sharing_group_privilege", ""])")},
        {"APIRequest::GetParam", J(R"(["disabled_sharing_group_privilege", ""])")},
        {"SharingLinkUtils::SetSharingPriv", J("[2]")}}))
        << out.JournalText();
    EXPECT_EQ(4, CountOf(out.journal, "QLIBCSzListAlloc"));
    EXPECT_EQ(4, CountOf(out.journal, "QLIBCSzListFree"));
    const Json::Value stored = appliance.Dump()["sharing_privileges"]["0"];
    EXPECT_TRUE(stored["7"].asBool());
    EXPECT_TRUE(stored["8"].asBool());
    EXPECT_FALSE(stored.isMember("9") && stored["9"].asBool());
}

TEST(PrivilegeListsApply, ATokenWithALeadingBlankReachesTheStoreAsItStands) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("admin", "set", J(R"({"sharing_allow": "per_user", "enabled_sharing_privilege": "7, 8"})"));
    EXPECT_EQ(R"({" 8":"true","7":"true"})", ChangesSent(out, 0));
    // The store refuses a key that is not an id, and with it the whole call.
    EXPECT_EQ(401, out.answer.code);
    EXPECT_FALSE(appliance.Dump()["sharing_privileges"]["0"].isMember("7"));
}

TEST(PrivilegeListsApply, AFailedFirstStoreCallSkipsTheSecondProfile) {
    TempAppliance appliance(WithPrivileges(R"({"0": {}, "1": {}, "2": {"100": true}, "3": {}})"));
    Outcome out = Call("admin", "set",
                       J(R"({"sharing_allow": "per_user", "enabled_sharing_group_privilege": "200"})"),
                       J(R"([{"call": "SharingLinkUtils::SetSharingPriv", "args": [0], "result": false}])"));
    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    EXPECT_TRUE(out.logs.empty()) << out.logs[0];
    EXPECT_EQ(-1, IndexOf(out.journal, "APIRequest::GetParam", J(R"(["enabled_sharing_group_privilege"])")));
    EXPECT_EQ(-1, IndexOf(out.journal, "APIRequest::GetParam", J(R"(["disabled_sharing_group_privilege"])")));
    EXPECT_EQ(-1, IndexOf(out.journal, "SharingLinkUtils::SetSharingPriv", J("[2]")));
    EXPECT_FALSE(appliance.Dump()["sharing_privileges"]["2"].isMember("200"));
}

TEST(PrivilegeListsApply, AFailedSecondStoreCallKeepsTheFirstProfilesChanges) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("admin", "set",
                       J(R"({"sharing_allow": "per_user", "enabled_sharing_privilege": "7",
                             "enabled_sharing_group_privilege": "200"})"),
                       J(R"([{"call": "SharingLinkUtils::SetSharingPriv", "args": [2], "result": false}])"));
    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.logs.empty());
    const Json::Value stored = appliance.Dump()["sharing_privileges"];
    EXPECT_TRUE(stored["0"]["7"].asBool()) << "nothing is rolled back";
    EXPECT_FALSE(stored["2"].isMember("200"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBCINFOSetKeyValue", J(R"(["FILE_REQUEST_SETTING"])")));
}

TEST(PrivilegeListsApply, AListThatCannotBeAllocatedAddsNothingAndTheUpdateGoesOn) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("admin", "set",
                       J(R"({"sharing_allow": "per_user", "file_request_allow": "admin",
                             "enabled_sharing_privilege": "7"})"),
                       J(R"([{"call": "QLIBCSzListAlloc", "result": null}])"));
    EXPECT_EQ(0, out.answer.code);
    EXPECT_EQ(std::vector<std::string>(4, "QIRO.Vostrel.Settings:172 memory allocation failed"), out.logs);
    EXPECT_EQ(-1, IndexOf(out.journal, "APIRequest::GetParam", J(R"(["enabled_sharing_privilege"])")))
        << "the parameter is not read without a list";
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBCStrSep"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBCSzListFree")) << "no list was made, none is freed";
    EXPECT_EQ("{}", ChangesSent(out, 0));
    EXPECT_EQ("{}", ChangesSent(out, 2));
}

TEST(PrivilegeListsApply, AListThatCannotBeSplitIsFreedAndAddsNothing) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("admin", "set",
                       J(R"({"sharing_allow": "per_user", "file_request_allow": "admin",
                             "enabled_sharing_privilege": "7,8", "disabled_sharing_privilege": "9"})"),
                       J(R"([{"call": "QLIBCStrSep", "args": ["7,8"], "result": -1}])"));
    EXPECT_EQ(0, out.answer.code);
    EXPECT_EQ(std::vector<std::string>{"QIRO.Vostrel.Settings:178 QLIBCStrSep failed"}, out.logs);
    const int failed = IndexOf(out.journal, "QLIBCStrSep", J(R"(["7,8"])"));
    ASSERT_GE(failed, 0);
    EXPECT_TRUE(InOrder(out.journal, {{"QLIBCStrSep", J(R"(["7,8"])")}, "syslog", "QLIBCSzListFree"}));
    EXPECT_EQ(R"({"9":"false"})", ChangesSent(out, 0));
    EXPECT_EQ(4, CountOf(out.journal, "QLIBCSzListFree"));
}

TEST(PrivilegeListsApply, GetReportsWhatSetStored) {
    TempAppliance appliance(WithPrivileges(R"({"0": {"7": true}, "1": {}, "2": {}, "3": {}})"));
    ASSERT_EQ(0, Call("admin", "set", J(R"({"sharing_allow": "per_user", "file_request_allow": "per_user",
        "enabled_file_request_group_privilege": "100", "disabled_sharing_privilege": "7",
        "enabled_sharing_privilege": "1025"})")).answer.code);
    Outcome got = Call("alice", "get");
    EXPECT_EQ(Text(J(R"({"items": [{"uid": 1025, "enabled": true}]})")), Text(got.answer.data["sharing_privilege"]));
    EXPECT_EQ(Text(J(R"({"items": [{"gid": 100, "enabled": true}]})")),
              Text(got.answer.data["file_request_group_privilege"]));
}


// A list parameter of another JSON type: taken as naming no id or refused with 401, but it
// must not throw out of the module.
TEST(PrivilegeListsApply, AListOfAnotherJsonTypeDoesNotThrow) {
    for (const char* value : {"7", "true", "[7, 8]", "{\"7\": true}"}) {
        SCOPED_TRACE(value);
        TempAppliance appliance(BaseState());
        Json::Value params = J(R"({"sharing_allow": "per_user", "enabled_sharing_group_privilege": "100"})");
        params["enabled_sharing_privilege"] = J(value);
        Outcome out = Call("admin", "set", params);
        if (out.answer.hostError) {
            ADD_FAILURE() << "the module let an exception out: " << out.answer.message;
            continue;
        }
        EXPECT_TRUE(out.answer.code == 0 || out.answer.code == 401) << out.answer.code;
        if (out.answer.code == 0) {
            EXPECT_EQ(R"({"100":"true"})", ChangesSent(out, 2)) << "the other lists go on as given";
        }
    }
}

}  // namespace
}  // namespace qirotest
