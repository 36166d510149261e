// A PATCH conditional on the values of the keys it names: refused with 412 only when one of
// them changed; two clients editing different keys never conflict. And If-Match, and a list
// given whole.
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using qiro::test::Client;
using qiro::test::ParseJson;
using qiro::test::Reply;
using qiro::test::ServedAppliance;
using qiro::test::Text;

// Changes settings through PATCH from several logged-in clients and checks which changes are
// accepted, which are refused, and what is left stored. Requests pass through small helpers that
// add the session's token and the JSON content type after the caller's own headers, so a client
// must log in before using them. The record read back shows the values, and the length of the
// history shows whether a change was recorded. The cases run in sequence except for one test,
// which edits from several threads at once.
std::vector<std::string> Headers(const Client& client, std::vector<std::string> more = {}) {
    more.push_back("X-QIRO-Token: " + client.Token());
    more.push_back("Content-Type: application/json");
    return more;
}

Reply Patch(Client& client, const std::string& body, std::vector<std::string> headers = {}) {
    return client.Send("PATCH", "/api/settings", body, Headers(client, headers));
}

// The request asks for 200 entries, which bounds what can be counted. The busiest test makes at
// most 4 × 12 + 4 × 8 = 80 changes, so its count is not cut off.
size_t HistoryLength(Client& client) {
    return client.Send("GET", "/api/history?count=200", "", Headers(client)).json["data"]["entries"].size();
}

struct Expectation {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* label;
    const char* otherChange;  // made by another client after this one read the record
    const char* body;         // this client's PATCH
    long status;
    const char* named;        // the key the 412 names, or ""
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failing case would be printed as raw bytes.
void PrintTo(const Expectation& expectation, std::ostream* out) { *out << expectation.label; }

// The parameterised cases are registered under "Ways/PerKeyPrecondition", so the plain tests
// further down can use the bare name without sharing this fixture.
class PerKeyPrecondition : public ::testing::TestWithParam<Expectation> {};

TEST_P(PerKeyPrecondition, RefusesOnlyWhenAnExpectedKeyChanged) {
    ServedAppliance served;
    Client admin(served.Url()), other(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    ASSERT_EQ(200, other.LogIn("admin", "admin-pw").status);
    // Seeds the values the table's bodies expect. In "same_key_changed" the limit is 170 here, the
    // other client makes it 66, and the PATCH expecting 170 gets 412 and leaves 66 stored.
    ASSERT_EQ(200, Patch(admin, R"({"sharing_default_limit": 170, "sharing_users": ["alice"], "link_limit": {"alice": 3}})").status);
    ASSERT_EQ(200, Patch(other, GetParam().otherChange).status);
    const Json::Value stored = admin.Entry("get").json["data"];
    // Counted after both earlier changes, so the difference below comes from the PATCH under test
    // alone.
    const size_t entries = HistoryLength(admin);

    const Reply reply = Patch(admin, GetParam().body);
    EXPECT_EQ(GetParam().status, reply.status) << reply.body;
    if (GetParam().status == 412) {
        EXPECT_EQ(9010, reply.json["error"]["code"].asInt()) << reply.body;
        ASSERT_EQ(1u, reply.json["error"]["errors"].size()) << reply.body;
        EXPECT_EQ(GetParam().named, reply.json["error"]["errors"][0]["name"].asString()) << reply.body;
        EXPECT_EQ(Text(stored), Text(admin.Entry("get").json["data"])) << "nothing ran";
        EXPECT_EQ(entries, HistoryLength(admin));
    } else {
        // An accepted PATCH adds exactly one entry, so a new row with status 200 must set a value
        // that differs from the stored one.
        EXPECT_EQ(entries + 1, HistoryLength(admin));
    }
}

// An expectation on a limit compares just the user it names: bob's new 9 does not disturb an
// expected 3 for alice, but alice's 4 does. The 412 then names the key, not the user. An expected
// key need not be among those being set.
INSTANTIATE_TEST_SUITE_P(
    Ways, PerKeyPrecondition,
    ::testing::Values(
        Expectation{"other_key_changed", R"({"vd_allow": "everyone"})",
                    R"({"expect": {"sharing_default_limit": 170}, "set": {"sharing_default_limit": 55}})", 200, ""},
        Expectation{"same_key_changed", R"({"sharing_default_limit": 66})",
                    R"({"expect": {"sharing_default_limit": 170}, "set": {"sharing_default_limit": 55}})", 412,
                    "sharing_default_limit"},
        Expectation{"list_changed", R"({"sharing_users": {"add": ["bob"]}})",
                    R"({"expect": {"sharing_users": ["alice"]}, "set": {"sharing_users": ["alice", "admin"]}})", 412,
                    "sharing_users"},
        Expectation{"list_as_expected", R"({"vd_allow": "everyone"})",
                    R"({"expect": {"sharing_users": ["alice"]}, "set": {"sharing_users": ["bob"]}})", 200, ""},
        Expectation{"limit_of_the_named_user_changed", R"({"link_limit": {"alice": 4}})",
                    R"({"expect": {"link_limit": {"alice": 3}}, "set": {"link_limit": {"alice": 5}}})", 412, "link_limit"},
        Expectation{"limit_of_another_user_changed", R"({"link_limit": {"bob": 9}})",
                    R"({"expect": {"link_limit": {"alice": 3}}, "set": {"link_limit": {"alice": 5}}})", 200, ""},
        // "runpgsql" is answered by "get" only: the fixture's database service runs.
        Expectation{"get_only_key_holds_another_value", R"({"vd_allow": "everyone"})",
                    R"({"expect": {"runpgsql": false}, "set": {"sharing_default_limit": 55}})", 412, "runpgsql"},
        Expectation{"get_only_key_as_expected", R"({"vd_allow": "everyone"})",
                    R"({"expect": {"runpgsql": true}, "set": {"sharing_default_limit": 55}})", 200, ""},
        Expectation{"boolean_text_as_boolean", R"({"vd_allow": "everyone"})",
                    R"({"expect": {"sharing_disable_html": true}, "set": {"sharing_default_limit": 1}})", 200, ""}),
    [](const ::testing::TestParamInfo<Expectation>& info) { return std::string(info.param.label); });

TEST(PerKeyPrecondition, AMalformedTwoPartBodyIsRefusedAndRunsNothing) {
    ServedAppliance served;
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    const Json::Value stored = admin.Entry("get").json["data"];
    // The three bodies have a stray key beside the two parts, an array where an object of settings
    // belongs, and an unknown key among the expectations. The last would change a valid setting if
    // expectations were not checked first.
    for (const char* body : {R"({"expect": {}, "set": {}, "vd_allow": "everyone"})", R"({"set": ["vd_allow"]})",
                             R"({"expect": {"no_such_key": 1}, "set": {"vd_allow": "everyone"}})"}) {
        const Reply reply = Patch(admin, body);
        EXPECT_EQ(400, reply.status) << body << " " << reply.body;
        // The code for a malformed request, distinct from the 9010 that a changed key gives.
        EXPECT_EQ(9009, reply.json["error"]["code"].asInt()) << reply.body;
    }
    EXPECT_EQ(Text(stored), Text(admin.Entry("get").json["data"]));
    EXPECT_EQ(0u, HistoryLength(admin));
}

// Scripts that each edit their own key, expecting the value they last stored, never conflict;
// scripts on one key conflict whenever another got in between, and each change that got
// through is in the history once.
TEST(PerKeyPrecondition, ScriptsOnDistinctKeysNeverConflictAndOnOneKeyEveryChangeIsRecordedOnce) {
    ServedAppliance served;
    // The values are JSON text pasted into the body, so strings carry their own quotes. Two per
    // key let the rounds alternate, so a script working alone on its key changes something from
    // one round to the next.
    const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
        {"sharing_default_limit", {"7", "12"}}, {"vd_allow", {"\"everyone\"", "\"admin\""}},
        {"rf_allow", {"\"everyone\"", "\"admin\""}}, {"sharing_disable_html", {"\"false\"", "\"true\""}}};
    // The threads report through these counters, and the assertions run on the main thread after
    // the joins.
    std::atomic<int> needless{0}, failed{0}, acknowledged{0};
    // Reads the current value, then sends it back as the expectation along with the next value. A
    // change by another script between the two requests is what produces a 412.
    const auto edit = [&](const std::string& key, const std::vector<std::string>& values, int rounds, bool sameKey) {
        Client client(served.Url());
        if (client.LogIn("admin", "admin-pw").status != 200) return void(++failed);
        for (int round = 0; round < rounds; ++round) {
            const Json::Value now = client.Entry("get").json["data"][key];
            // With 7 stored, round 1 sends {"expect": {"sharing_default_limit": 7}, "set":
            // {"sharing_default_limit": 12}}.
            const std::string body = "{\"expect\": {\"" + key + "\": " + Text(now) + "}, \"set\": {\"" + key +
                                     "\": " + values[static_cast<size_t>(round) % 2] + "}}";
            const Reply reply = Patch(client, body);
            // A 200 that changed nothing is left out because it adds no history. This happens on a
            // shared key when one script reads 30 and sets 30 again. A 412 on a shared key is an
            // expected outcome and is not counted either.
            if (reply.status == 200 && !reply.json["host"]["nothing_changed"].asBool()) ++acknowledged;
            else if (reply.status == 412 && !sameKey) ++needless;
            else if (reply.status != 200 && reply.status != 412) ++failed;
        }
    };
    std::vector<std::thread> scripts;
    for (const auto& key : keys) scripts.emplace_back(edit, key.first, key.second, 12, false);
    // Joining comes before the counters are read and before anything that may leave the test,
    // since destroying a running std::thread ends the program.
    for (std::thread& script : scripts) script.join();
    EXPECT_EQ(0, needless.load()) << "a 412 for a key that no other script touched";
    EXPECT_EQ(0, failed.load());
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    EXPECT_EQ(static_cast<size_t>(acknowledged.load()), HistoryLength(admin));

    scripts.clear();
    // Reset together with a new starting length, so the second phase is measured by itself; the
    // failure count carries on from the first.
    acknowledged = 0;
    const size_t before = HistoryLength(admin);
    for (int script = 0; script < 4; ++script)
        scripts.emplace_back(edit, "sharing_default_limit", std::vector<std::string>{std::to_string(20 + script), "30"}, 8, true);
    for (std::thread& script : scripts) script.join();
    EXPECT_EQ(0, failed.load());
    // Conflicts vary from run to run, so the number of accepted changes is not fixed; it must only
    // agree with the history.
    EXPECT_EQ(before + static_cast<size_t>(acknowledged.load()), HistoryLength(admin));
}

// If-Match: * runs the change against the current record; a stale tag is refused.
TEST(IfMatch, AStarMatchesTheCurrentRecordAndAStaleTagDoesNot) {
    ServedAppliance served;
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    const std::string tag = admin.Entry("get").headers["etag"];
    ASSERT_FALSE(tag.empty());
    // This change also makes the tag read earlier stale, which the next request depends on.
    const Reply star = Patch(admin, R"({"sharing_default_limit": 41})", {"If-Match: *"});
    EXPECT_EQ(200, star.status) << star.body;
    EXPECT_EQ(41, admin.Entry("get").json["data"]["sharing_default_limit"].asInt());
    const Reply stale = Patch(admin, R"({"sharing_default_limit": 42})", {"If-Match: " + tag});
    EXPECT_EQ(412, stale.status) << stale.body;
    EXPECT_EQ(41, admin.Entry("get").json["data"]["sharing_default_limit"].asInt());
    // The tag comes from the answer to the accepted PATCH, so a client can go on editing without
    // reading the record again. The refused request in between must not have changed it.
    const Reply fresh = Patch(admin, R"({"sharing_default_limit": 43})", {"If-Match: " + star.headers.at("etag")});
    EXPECT_EQ(200, fresh.status) << fresh.body;
}

// A list given as an array is the whole list: what was stored and is not in it goes.
TEST(PatchList, AnArrayReplacesTheStoredListAndTheLimits) {
    ServedAppliance served;
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    // Stores two users and two limits, so the replacement has something to drop as well as
    // something to alter: alice's limit goes and bob's turns from 4 to 9.
    ASSERT_EQ(200, Patch(admin, R"({"sharing_users": ["alice", "admin"], "link_limit": {"alice": 3, "bob": 4}})").status);
    const Reply replaced = Patch(admin, R"({"sharing_users": ["bob"], "link_limit": [{"name": "bob", "limit": 9}]})");
    ASSERT_EQ(200, replaced.status) << replaced.body;
    const Json::Value record = admin.Entry("get").json["data"];
    std::vector<unsigned int> uids;
    // An item marked as not enabled does not count as listed, and one without the mark counts as
    // enabled.
    for (const Json::Value& item : record["sharing_privilege"]["items"])
        if (item.get("enabled", true).asBool()) uids.push_back(item["uid"].asUInt());
    EXPECT_EQ(std::vector<unsigned int>{1026}, uids) << Text(record["sharing_privilege"]);
    // Stops the test unless there is exactly one limit, because the next lines read the first
    // element. Its uid, 1026, is bob's.
    ASSERT_EQ(1u, record["link_limit"].size()) << Text(record["link_limit"]);
    EXPECT_EQ(1026u, record["link_limit"][0]["uid"].asUInt());
    EXPECT_EQ(9, record["link_limit"][0]["limit"].asInt());
}

}  // namespace
