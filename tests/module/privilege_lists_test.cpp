// The four privilege profiles: read into {"items": [...]} lists, and the enable and disable
// lists of a kind turned into change maps for the sharing-link store.
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace qiro::test {
namespace {

// Seeds a temporary appliance with known privilege profiles, sends "get" or "set" requests to the
// module through Call, and judges them by the answer, the journal of library calls and the
// appliance's dumped state. The Load tests look at how stored ids become item lists. The Apply
// tests and the two tables look at how comma-separated lists become one change map for a profile,
// and what is left behind when a list or a store call fails. In each test the appliance is built
// before the first Call and outlives the last Dump, so a later "get" sees what an earlier "set"
// stored.
Json::Value WithPrivileges(const char* privileges) {
    Json::Value state = BaseState();
    state["sharing_privileges"] = J(privileges);
    return state;
}

// The exact change map of the one store call for `profile`.
std::string ChangesSent(const Outcome& out, int profile) {
    // The maps of all matching calls are joined, so a second call for the same profile shows up as
    // a longer text and fails the comparison. With no call the text stays empty, which differs
    // from the "{}" of a call that sends no changes.
    std::string sent;
    for (const JournalCall& call : CallsOf(out.journal, "SharingLinkUtils::SetSharingPriv"))
        if (call.args[0].asInt() == profile) sent += Text(call.args[1]);
    return sent;
}

TEST(PrivilegeListsLoad, OnlyIdsWithTheFlagTrueInAscendingIdOrder) {
    // The ids are chosen so that text order and number order differ: as text they sort 100, 20, 7,
    // while the expected list runs 7, 20, 100. Id 50 is stored with false and must not appear.
    TempAppliance appliance(WithPrivileges(R"({"0": {"100": true, "20": true, "7": true, "50": false},
        "1": {}, "2": {"5": true}, "3": {"9": false}})"));
    Outcome out = Call("alice", "get");
    ASSERT_EQ(0, out.answer.code);
    const Json::Value& record = out.answer.data;
    EXPECT_EQ(Text(J(R"({"items": [{"uid": 7, "enabled": true}, {"uid": 20, "enabled": true},
                                   {"uid": 100, "enabled": true}]})")),
              Text(record["sharing_privilege"]));
    // A profile with no ids still answers with an empty "items" array, so a client can loop over
    // it without checking for null.
    EXPECT_EQ(Text(J(R"({"items": []})")), Text(record["file_request_privilege"]));
    EXPECT_EQ(Text(J(R"({"items": [{"gid": 5, "enabled": true}]})")), Text(record["sharing_group_privilege"]))
        << "a group profile's elements carry gid and no uid";
    EXPECT_EQ(Text(J(R"({"items": []})")), Text(record["file_request_group_privilege"]))
        << "an id stored with false is left out";
    // A signed and an unsigned 7 have the same text, so the comparisons above cannot tell them
    // apart; the JSON type is checked on its own.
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
    // The numbers pair up by kind: 0 and 2 are the users and groups of sharing links, 1 and 3
    // those of file requests. Comparing the whole vector also proves that each profile is read
    // exactly once.
    EXPECT_EQ((std::vector<int>{0, 2, 1, 3}), profiles);
}

// One "set" request and what the store must receive for it. The index into sent is the profile
// number itself, not the order in which the module handles the profiles.
struct UpdateCase {
    const char* label;
    const char* params;  // sharing_allow and file_request_allow are "per_user" unless given
    const char* sent[4];  // the change map sent for profiles 0 to 3, "" when not called
};

// In the first row 100 is in both lists and is sent as true, because the enable list is merged
// first and a later disable does not replace it. Keys stand in text order, hence 100, 200, 7. A
// mode other than "per_user" skips both profiles of its kind: "admin" for file requests leaves out
// 1 and 3, "everyone" for sharing leaves out 0 and 2.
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

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// UpdateCase. Without it a failing case would be shown as raw bytes instead of its label.
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.label; }

class ListUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(ListUpdate, SendsTheStoreExactlyTheseChanges) {
    const UpdateCase& c = GetParam();
    TempAppliance appliance(BaseState());
    // With both modes at "per_user" all four profiles are sent, so a row needs to name a mode only
    // when it wants a kind skipped.
    Json::Value params = J(R"({"sharing_allow": "per_user", "file_request_allow": "per_user"})");
    const Json::Value given = J(c.params);
    // A row's value replaces the default of the same name: "file_request_allow": "admin" overrides
    // "per_user", while sharing_allow keeps its default.
    for (const std::string& name : given.getMemberNames()) params[name] = given[name];
    Outcome out = Call("admin", "set", params);
    EXPECT_EQ(0, out.answer.code) << out.JournalText();
    for (int profile = 0; profile < 4; ++profile) {
        SCOPED_TRACE(profile);
        // All four profiles are compared, also those a row does not touch, so a change sent to the
        // wrong profile fails twice: once where it is missing and once where it is surplus.
        EXPECT_EQ(c.sent[profile], ChangesSent(out, profile));
    }
}

// GoogleTest requires unique test names within a suite, so no two labels in the table may lead to
// the same name.
INSTANTIATE_TEST_SUITE_P(Lists, ListUpdate, ::testing::ValuesIn(kUpdates),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST(PrivilegeListsApply, EachListIsAllocatedReadSplitAndFreedInTurn) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("admin", "set", J(R"({"sharing_allow": "per_user", "file_request_allow": "admin",
        "enabled_sharing_privilege": "7,8", "disabled_sharing_privilege": "9"})"));
    ASSERT_EQ(0, out.answer.code);
    // The enable list is freed before the disable list is allocated, and the store is called only
    // after both are gone. The match allows gaps: the group lists' own allocations are not listed
    // here but are counted below.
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
    // Two sharing profiles with two lists each make four. The group lists are allocated and freed
    // too although the request does not name them; file requests add none because their mode is
    // "admin".
    EXPECT_EQ(4, CountOf(out.journal, "QLIBCSzListAlloc"));
    EXPECT_EQ(4, CountOf(out.journal, "QLIBCSzListFree"));
    const Json::Value stored = appliance.Dump()["sharing_privileges"]["0"];
    EXPECT_TRUE(stored["7"].asBool());
    EXPECT_TRUE(stored["8"].asBool());
    // Id 9 was disabled, and the store may either drop it or keep it with false; both count as not
    // granted.
    EXPECT_FALSE(stored.isMember("9") && stored["9"].asBool());
}

TEST(PrivilegeListsApply, ATokenWithALeadingBlankReachesTheStoreAsItStands) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("admin", "set", J(R"({"sharing_allow": "per_user", "enabled_sharing_privilege": "7, 8"})"));
    // The list is split at the comma alone, so "7, 8" gives "7" and " 8" with its blank. A blank
    // sorts before a digit, which puts " 8" first in the map.
    EXPECT_EQ(R"({" 8":"true","7":"true"})", ChangesSent(out, 0));
    // The store refuses a key that is not an id, and with it the whole call.
    EXPECT_EQ(401, out.answer.code);
    // Id 7 is valid by itself but came in the same map as the refused key, so it must not be
    // stored either.
    EXPECT_FALSE(appliance.Dump()["sharing_privileges"]["0"].isMember("7"));
}

TEST(PrivilegeListsApply, AFailedFirstStoreCallSkipsTheSecondProfile) {
    TempAppliance appliance(WithPrivileges(R"({"0": {}, "1": {}, "2": {"100": true}, "3": {}})"));
    // The fault rule names only the first argument, the profile, and so applies whatever map is
    // sent with it. Profile 0 gets an empty map here, and even that call's failure ends the
    // update.
    Outcome out = Call("admin", "set",
                       J(R"({"sharing_allow": "per_user", "enabled_sharing_group_privilege": "200"})"),
                       J(R"([{"call": "SharingLinkUtils::SetSharingPriv", "args": [0], "result": false}])"));
    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    // GoogleTest evaluates the streamed text only when the check fails, so logs[0] is not read
    // from an empty vector.
    EXPECT_TRUE(out.logs.empty()) << out.logs[0];
    // The group lists are not even read: a profile's parameters are fetched just before its own
    // store call, not all at the start.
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
    // The "set" ends at the failed store call, so the file-request setting that would follow is
    // not written.
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBCINFOSetKeyValue", J(R"(["FILE_REQUEST_SETTING"])")));
}

// A request in which one list cannot be allocated or split, with the one log line it must leave
// and the store calls completed before it.
struct ListReadFailure {
    const char* label;
    const char* params;  // both modes are "per_user"
    const char* faults;
    const char* log;
    std::vector<int> stored;  // the profiles whose store was called, in order
};

// The split faults pick their list by its text, so the failing list's text must be unlike the
// others in its row. Profiles are handled in the order 0, 2, 1, 3: a failure in the list of
// profile 1 comes after the calls for 0 and 2, hence {0, 2}.
const ListReadFailure kListReadFailures[] = {
    {"no list for the first enable list", R"({"enabled_sharing_privilege": "7"})",
     R"([{"call": "QLIBCSzListAlloc", "result": null}])", "QIRO.Vostrel.Settings:172 memory allocation failed", {}},
    {"an enable list that cannot be split", R"({"enabled_sharing_privilege": "7,8", "disabled_sharing_privilege": "7"})",
     R"([{"call": "QLIBCStrSep", "args": ["7,8"], "result": -1}])", "QIRO.Vostrel.Settings:178 QLIBCStrSep failed", {}},
    {"a disable list that cannot be split", R"({"enabled_sharing_privilege": "8", "disabled_sharing_privilege": "7"})",
     R"([{"call": "QLIBCStrSep", "args": ["7"], "result": -1}])", "QIRO.Vostrel.Settings:178 QLIBCStrSep failed", {}},
    {"a group list that cannot be split",
     R"({"enabled_sharing_privilege": "8", "enabled_sharing_group_privilege": "200"})",
     R"([{"call": "QLIBCStrSep", "args": ["200"], "result": -1}])", "QIRO.Vostrel.Settings:178 QLIBCStrSep failed",
     {0}},
    {"a file-request list that cannot be split", R"({"enabled_file_request_privilege": "300"})",
     R"([{"call": "QLIBCStrSep", "args": ["300"], "result": -1}])", "QIRO.Vostrel.Settings:178 QLIBCStrSep failed",
     {0, 2}},
};

void PrintTo(const ListReadFailure& c, std::ostream* os) { *os << c.label; }

class UnreadableList : public ::testing::TestWithParam<ListReadFailure> {};

TEST_P(UnreadableList, EndsTheUpdateWith401BeforeItsProfilesStoreIsCalled) {
    const ListReadFailure& c = GetParam();
    // Id 7 is enabled beforehand in profile 0, so that a disable list applied despite the failure
    // would be visible in the dump at the end.
    TempAppliance appliance(WithPrivileges(R"({"0": {"7": true}, "1": {}, "2": {}, "3": {}})"));
    Json::Value params = J(c.params);
    params["sharing_allow"] = "per_user";
    params["file_request_allow"] = "per_user";
    Outcome out = Call("admin", "set", params, J(c.faults));

    EXPECT_EQ(401, out.answer.code) << out.JournalText();
    EXPECT_TRUE(out.answer.data.isNull());
    EXPECT_EQ(std::vector<std::string>{c.log}, out.logs);
    std::vector<int> stored;
    for (const JournalCall& call : CallsOf(out.journal, "SharingLinkUtils::SetSharingPriv"))
        stored.push_back(call.args[0].asInt());
    EXPECT_EQ(c.stored, stored);
    // The log line marks the point of failure in the journal. After it only clean-up, the error
    // answer and the mask's restoration may follow, so no further list is read and nothing more is
    // stored.
    const int logged = IndexOf(out.journal, "syslog");
    ASSERT_GE(logged, 0);
    EXPECT_TRUE(OnlyCallsAfter(out.journal, logged,
                               {"QLIBCSzListFree", "QiroConf::~QiroConf", "APIResponse::SetError", "WfmLibRestoreUmask"}))
        << "after the failed list\n" << out.JournalText();
    // An allocation that returned null made no list and must not be freed. In the first row no
    // allocation succeeds, so both counts are 0.
    int made = 0;
    for (const JournalCall& call : CallsOf(out.journal, "QLIBCSzListAlloc")) made += call.result.isNull() ? 0 : 1;
    EXPECT_EQ(made, CountOf(out.journal, "QLIBCSzListFree")) << "every list made is freed, once";
    EXPECT_TRUE(appliance.Dump()["sharing_privileges"]["0"]["7"].asBool())
        << "an id in both lists is not withdrawn";
}

INSTANTIATE_TEST_SUITE_P(Lists, UnreadableList, ::testing::ValuesIn(kListReadFailures),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST(PrivilegeListsApply, GetReportsWhatSetStored) {
    TempAppliance appliance(WithPrivileges(R"({"0": {"7": true}, "1": {}, "2": {}, "3": {}})"));
    ASSERT_EQ(0, Call("admin", "set", J(R"({"sharing_allow": "per_user", "file_request_allow": "per_user",
        "enabled_file_request_group_privilege": "100", "disabled_sharing_privilege": "7",
        "enabled_sharing_privilege": "1025"})")).answer.code);
    Outcome got = Call("alice", "get");
    // Id 7 was enabled before and is now disabled, so it has to be gone; whether the store removed
    // it or kept it with false makes no difference, as "get" leaves out false ids.
    EXPECT_EQ(Text(J(R"({"items": [{"uid": 1025, "enabled": true}]})")), Text(got.answer.data["sharing_privilege"]));
    EXPECT_EQ(Text(J(R"({"items": [{"gid": 100, "enabled": true}]})")),
              Text(got.answer.data["file_request_group_privilege"]));
}


// A list parameter of another JSON type: taken as naming no id or refused with 401, but it
// must not throw out of the module.
TEST(PrivilegeListsApply, AListOfAnotherJsonTypeDoesNotThrow) {
    // A number, a boolean, an array and an object in turn, each on a fresh appliance so that one
    // value's effects do not reach the next.
    for (const char* value : {"7", "true", "[7, 8]", "{\"7\": true}"}) {
        SCOPED_TRACE(value);
        TempAppliance appliance(BaseState());
        Json::Value params = J(R"({"sharing_allow": "per_user", "enabled_sharing_group_privilege": "100"})");
        params["enabled_sharing_privilege"] = J(value);
        Outcome out = Call("admin", "set", params);
        if (out.answer.hostError) {
            ADD_FAILURE() << "the module let an exception out: " << out.answer.message;
            // Goes on to the next value, so a single run reports every type that throws.
            continue;
        }
        EXPECT_TRUE(out.answer.code == 0 || out.answer.code == 401) << out.answer.code;
        if (out.answer.code == 0) {
            // The group list "100" is well formed, so once the request is accepted it must reach
            // profile 2 whatever became of the odd list beside it.
            EXPECT_EQ(R"({"100":"true"})", ChangesSent(out, 2)) << "the other lists go on as given";
        }
    }
}

}  // namespace
}  // namespace qiro::test
