// Per-user sharing-link limits: listed with the users' names (each asked once per request),
// and the request's "link_limit" array handed to the store as it came.
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <ostream>
namespace qiro::test {
namespace {

// Drives "get" and "set" against a temporary appliance and checks how the stored per-user limits
// travel both ways. The state built here adds gina (7) and hank (12) to the base users and takes
// the limits as a JSON object from uid text to limit. A TempAppliance has to be built from it
// before Call, whose last argument can plant failures in chosen host calls. The tests then read
// the answer, the journal of host calls and, for "set", the store as Dump shows it.
Json::Value LimitState(const char* limits) {
    Json::Value state = BaseState();
    state["users"].append(J(R"({"name": "gina", "uid": 7, "gid": 100})"));
    state["users"].append(J(R"({"name": "hank", "uid": 12, "gid": 100})"));
    state["sharing_limits"] = J(limits);
    return state;
}

TEST(LinkLimitsLoad, KnownUsersInAscendingIdOrderWithTheirNames) {
    // As text these keys sort 1024, 12, 7, 99, so the expected 7, 12, 1024 shows that the ids are
    // ordered as numbers.
    TempAppliance appliance(LimitState(R"({"12": 10, "7": 5, "99": 3, "1024": -1})"));
    Outcome out = Call("alice", "get");
    ASSERT_EQ(0, out.answer.code);
    const Json::Value& list = out.answer.data["link_limit"];
    EXPECT_EQ(Text(J(R"([{"uid": 7, "limit": 5, "name": "gina"}, {"uid": 12, "limit": 10, "name": "hank"},
                         {"uid": 1024, "limit": -1, "name": "admin"}])")),
              Text(list))
        << "99 is no user and is left out";
    ASSERT_EQ(3u, list.size());
    // A signed and an unsigned 7 print alike, and the JSON parser makes a small positive number
    // signed, so the type is checked on its own.
    EXPECT_EQ(Json::uintValue, list[0]["uid"].type());
    EXPECT_EQ(-1, list[2]["limit"].asInt());
    EXPECT_TRUE(out.logs.empty());
}

TEST(LinkLimitsLoad, AnEmptyStoreGivesAnEmptyArray) {
    TempAppliance appliance(LimitState("{}"));
    Outcome out = Call("alice", "get");
    ASSERT_EQ(0, out.answer.code);
    EXPECT_TRUE(out.answer.data["link_limit"].isArray());
    EXPECT_EQ(0u, out.answer.data["link_limit"].size());
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROUserGetByUID"));
}

TEST(LinkLimitsLoad, EachUserIsLookedUpThenNamedThenFreed) {
    TempAppliance appliance(LimitState(R"({"12": 10, "7": 5})"));
    Outcome out = Call("alice", "get");
    ASSERT_EQ(0, out.answer.code);
    EXPECT_TRUE(InOrder(out.journal, {"SharingLinkUtils::GetSharingLimit",
                                      {"QIROUserGetByUID", J("[7]")}, {"QLIBUserRealNameGet", J("[7, 492]")},
                                      "QIROUserFree", {"QIROUserGetByUID", J("[12]")},
                                      {"QLIBUserRealNameGet", J("[12, 492]")}, "QIROUserFree"}))
        << out.JournalText();
    // InOrder lets other calls stand between its steps, so an extra free shows up only in the
    // count.
    EXPECT_EQ(2, CountOf(out.journal, "QIROUserFree"));
}

TEST(LinkLimitsLoad, AUserWhoseNameCannotBeReadIsLeftOutAndItsRecordFreed) {
    TempAppliance appliance(LimitState(R"({"12": 10, "7": 5})"));
    Outcome out = Call("alice", "get", J("{}"),
                       J(R"([{"call": "QLIBUserRealNameGet", "args": [12], "result": -1}])"));
    ASSERT_EQ(0, out.answer.code);
    EXPECT_EQ(Text(J(R"([{"uid": 7, "limit": 5, "name": "gina"}])")), Text(out.answer.data["link_limit"]));
    const int named = IndexOf(out.journal, "QLIBUserRealNameGet", J("[12]"));
    ASSERT_GE(named, 0);
    // The search starts at hank's failed name call, so the earlier free of gina's record cannot be
    // mistaken for his.
    const int freed = IndexOf(out.journal, "QIROUserFree", Json::Value(), static_cast<size_t>(named));
    ASSERT_GE(freed, 0) << out.JournalText();
    EXPECT_EQ(12, out.journal[freed].args[0]["uid"].asInt());
    EXPECT_TRUE(out.logs.empty());
}

TEST(LinkLimitsLoad, AUserWithoutARecordIsLeftOutAndNothingIsFreedForIt) {
    TempAppliance appliance(LimitState(R"({"12": 10, "7": 5})"));
    Outcome out = Call("alice", "get", J("{}"),
                       J(R"([{"call": "QIROUserGetByUID", "args": [7], "result": -1}])"));
    ASSERT_EQ(0, out.answer.code);
    EXPECT_EQ(Text(J(R"([{"uid": 12, "limit": 10, "name": "hank"}])")), Text(out.answer.data["link_limit"]));
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBUserRealNameGet", J("[7]")));
    EXPECT_EQ(1, CountOf(out.journal, "QIROUserFree"));
    EXPECT_TRUE(out.logs.empty());
}

TEST(LinkLimitsLoad, NamesAreAskedOncePerRequestAndAgainInTheNext) {
    TempAppliance appliance(LimitState(R"({"7": 5})"));
    // A name kept from the first request would make the counts 0 in the second round.
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE(request);
        Outcome out = Call("alice", "get");
        ASSERT_EQ(0, out.answer.code);
        EXPECT_EQ(1, CountOf(out.journal, "QIROUserGetByUID", J("[7]"))) << "nothing is cached across requests";
        EXPECT_EQ(1, CountOf(out.journal, "QLIBUserRealNameGet", J("[7]")));
    }
}

struct ApplyCase {
    const char* label;
    const char* params;
    // Planned failures as a JSON array, each naming a call and the result it gives; "[]" plants
    // none.
    const char* faults;
    int code;
    const char* sent;    // the one SetSharingLimit argument, or "" when it is not called
    const char* stored;  // the limits afterwards
};

// Each row starts from {"12": 10}. A sent list replaces the stored one: with uid 7 at 3 the entry
// for 12 is gone, and an empty array clears everything. An absent parameter also reaches the
// store, as null, and changes nothing. In the last row the store is called and the answer is still
// 401.
const ApplyCase kApplyCases[] = {
    {"an array of limits", R"({"link_limit": [{"uid": 7, "limit": 3, "name": "someone"}]})", "[]", 0,
     R"([{"limit":3,"name":"someone","uid":7}])", R"({"7": 3})"},
    {"an empty array", R"({"link_limit": []})", "[]", 0, "[]", "{}"},
    {"absent", "{}", "[]", 0, "null", R"({"12": 10})"},
    {"a string", R"({"link_limit": "7:3"})", "[]", 401, "", R"({"12": 10})"},
    {"an object", R"({"link_limit": {"uid": 7, "limit": 3}})", "[]", 401, "", R"({"12": 10})"},
    {"a number", R"({"link_limit": 3})", "[]", 401, "", R"({"12": 10})"},
    {"the host reports it invalid", R"({"link_limit": []})",
     R"([{"call": "APIParameter::IsInvalid", "result": true}])", 401, "", R"({"12": 10})"},
    {"the store refuses", R"({"link_limit": [{"uid": 7, "limit": 3}]})",
     R"([{"call": "SharingLinkUtils::SetSharingLimit", "result": false}])", 401,
     R"([{"limit":3,"uid":7}])", R"({"12": 10})"},
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.label; }

class LinkLimitsApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(LinkLimitsApply, HandsTheArrayToTheStoreOrAnswers401WithoutALogLine) {
    const ApplyCase& c = GetParam();
    TempAppliance appliance(LimitState(R"({"12": 10})"));
    Json::Value params = J(c.params);
    // An unrelated setting as a marker: it must be stored even when the limits are refused, since
    // a refused list does not stop "set".
    params["sharing_default_limit"] = 77;
    Outcome out = Call("admin", "set", params, J(c.faults));

    EXPECT_EQ(c.code, out.answer.code) << out.JournalText();
    EXPECT_TRUE(out.answer.data.isNull());
    // The message is evaluated only when the check fails, so logs[0] is not read from an empty
    // vector.
    EXPECT_TRUE(out.logs.empty()) << out.logs[0];
    EXPECT_GE(IndexOf(out.journal, "APIRequest::GetAndCheckArray", J(R"(["link_limit", 0, null])")), 0);
    const std::vector<JournalCall> stores = CallsOf(out.journal, "SharingLinkUtils::SetSharingLimit");
    if (*c.sent) {
        ASSERT_EQ(1u, stores.size());
        // Members are printed sorted by name, limit before name before uid, so the rows spell them
        // in that order.
        EXPECT_EQ(c.sent, Text(stores[0].args[0])) << "the array as the request carried it";
    } else {
        EXPECT_TRUE(stores.empty()) << "an invalid parameter never reaches the store";
        EXPECT_EQ(-1, IndexOf(out.journal, "APIParameter::Get"));
    }
    const Json::Value after = appliance.Dump();
    EXPECT_EQ(Text(J(c.stored)), Text(after["sharing_limits"]));
    EXPECT_EQ("77", after["config"]["sharing_default_limit"].asString()) << "every other section was applied";
}

INSTANTIATE_TEST_SUITE_P(Params, LinkLimitsApply, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return CaseName(info.param.label); });

// The instantiated cases live in the suite Params/LinkLimitsApply, so a plain TEST under the bare
// name does not mix two fixture classes in one suite.
TEST(LinkLimitsApply, TheListThatGetReportsKeepsTheLimitsWhenSentBack) {
    TempAppliance appliance(LimitState(R"({"12": 10, "7": 5})"));
    const Json::Value listed = Call("alice", "get").answer.data["link_limit"];
    Json::Value params(Json::objectValue);
    params["link_limit"] = listed;
    ASSERT_EQ(0, Call("admin", "set", params).answer.code);
    EXPECT_EQ(Text(J(R"({"12": 10, "7": 5})")), Text(appliance.Dump()["sharing_limits"]));
    EXPECT_EQ(Text(listed), Text(Call("alice", "get").answer.data["link_limit"]));
}

}  // namespace
}  // namespace qiro::test
