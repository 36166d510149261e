// Changes of the settings by several administrators and scripts over HTTP: the history of
// every "set", restoring an entry, the ETag and If-Match, PATCH, and what a failed "set" stored.
#include "tests/settings_requests/settings_fixture.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace qiro::test {
namespace {

// The sections a "set" writes; the event log, notifications and log-daemon counters only grow.
Json::Value SettingsSections(const Json::Value& dump) {
    // A section the dump lacks is copied as null, since reading a missing member of a const
    // Json::Value gives null. Two dumps that both lack it therefore still compare equal.
    Json::Value sections(Json::objectValue);
    for (const char* name : {"config", "mount", "sharing_privileges", "sharing_limits", "bandwidth"})
        sections[name] = dump[name];
    return sections;
}

// Turns the record "get" answers into parameters for "set" by leaving out five of its keys. The
// others keep their present values, so a "set" made from the result changes just what the test
// edits afterwards. It works on a copy, and the record stays whole for later comparisons.
Json::Value Params(const Json::Value& record) {
    Json::Value params = record;
    for (const char* key : {"runpgsql", "sharing_privilege", "sharing_group_privilege", "file_request_privilege",
                            "file_request_group_privilege"})
        params.removeMember(key);
    return params;
}

// The check is an EXPECT because gtest's ASSERT macros need a function that returns void. A failed
// login is reported here, but the test goes on with a client that is not logged in.
Reply LoggedIn(Client& client, const char* user = "admin", const char* password = "admin-pw") {
    Reply login = client.LogIn(user, password);
    EXPECT_EQ(200, login.status) << login.body;
    return login;
}

// The token is read at the moment of the call, so the client must have logged in before. The list
// is taken by value, and the caller's own headers stay as they were.
std::vector<std::string> TokenHeader(const Client& client, std::vector<std::string> more = {}) {
    more.push_back("X-QIRO-Token: " + client.Token());
    return more;
}

// Sends only the keys to change, unlike a "set" made from Params(), which sends the others back
// too. Extra headers such as If-Match go in front of the content type and the token.
Reply Patch(Client& client, const Json::Value& body, std::vector<std::string> headers = {}) {
    headers.push_back("Content-Type: application/json");
    return client.Send("PATCH", "/api/settings", Text(body), TokenHeader(client, headers));
}

// Builds the body of a "set" by hand, so that a test can add headers of its own, such as
// X-QIRO-Channel or If-Match.
Reply SetWith(Client& client, const Json::Value& params, std::vector<std::string> headers) {
    Json::Value entry(Json::objectValue);
    entry["api"] = "QIRO.Vostrel.Settings";
    entry["version"] = 1;
    entry["method"] = "set";
    entry["params"] = params;
    headers.push_back("Content-Type: application/json");
    return client.Send("POST", "/api/entry", Text(entry), TokenHeader(client, headers));
}

// Four "set"s are sent, and two of them make entries: the new limit and the switched flag. Alice's
// is refused and the last one repeats what is stored.
TEST(ServedHistory, RecordsEverySetWithWhoWhereHowAndWhatChanged) {
    ServedAppliance served;
    Client admin(served.Url());
    LoggedIn(admin);
    Json::Value params = Params(admin.Entry("get").json["data"]);
    const int oldLimit = params["sharing_default_limit"].asInt();
    params["sharing_default_limit"] = 77;
    ASSERT_EQ(200, SetWith(admin, params, {"X-QIRO-Channel: page"}).status);
    // The limit is still 77 in these parameters, as it now is in the store, so the flag is the one
    // key that differs. That is why the newer entry's changes hold a single name.
    params["enable_list_usergrp"] = !params["enable_list_usergrp"].asBool();
    ASSERT_EQ(200, admin.Entry("set", params).status);
    Client alice(served.Url());
    LoggedIn(alice, "alice", "alice-pw");
    EXPECT_EQ(407, alice.Entry("set", params).json["error"]["code"].asInt());
    ASSERT_EQ(200, SetWith(admin, params, {}).status);  // changes nothing: no entry

    Reply list = admin.Send("GET", "/api/history", "", TokenHeader(admin));
    ASSERT_EQ(200, list.status) << list.body;
    const Json::Value& entries = list.json["data"]["entries"];
    // A user who may not change the settings is refused before an entry is written: a log
    // line says so, the history does not.
    ASSERT_EQ(2u, entries.size()) << list.body;
    EXPECT_NE(std::string::npos, served.Log().find("refused a change of the settings by alice")) << served.Log();
    // entries[0] is the second "set", sent without a channel header and recorded as "api";
    // entries[1] is the first, which named its channel "page".
    EXPECT_EQ("api", entries[0]["channel"].asString());
    EXPECT_EQ(std::vector<std::string>{"enable_list_usergrp"}, entries[0]["changes"].getMemberNames());
    EXPECT_EQ("page", entries[1]["channel"].asString());
    EXPECT_EQ("admin", entries[1]["user"].asString());
    EXPECT_EQ("127.0.0.1", entries[1]["address"].asString());
    EXPECT_EQ(0, entries[1]["code"].asInt());
    EXPECT_EQ(oldLimit, entries[1]["changes"]["sharing_default_limit"]["before"].asInt());
    EXPECT_EQ(77, entries[1]["changes"]["sharing_default_limit"]["after"].asInt());
    EXPECT_GT(entries[0]["id"].asInt64(), entries[1]["id"].asInt64()) << "newest first";
    // Both entries fit on one page, so there is no id to go on from. With count=1 below, "next" is
    // the id of the last entry on the page, which is what HistoryLength() passes on as "before".
    EXPECT_TRUE(list.json["data"]["next"].isNull());

    Reply page = admin.Send("GET", "/api/history?count=1", "", TokenHeader(admin));
    ASSERT_EQ(1u, page.json["data"]["entries"].size()) << page.body;
    EXPECT_EQ(entries[0]["id"], page.json["data"]["entries"][0]["id"]);
    EXPECT_EQ(entries[0]["id"], page.json["data"]["next"]);

    // The list gives only the keys that changed. An entry asked for by its id also holds the
    // parameters as they were sent and the record's values before and after.
    Reply whole = admin.Send("GET", "/api/history/" + entries[1]["id"].asString(), "", TokenHeader(admin));
    ASSERT_EQ(200, whole.status) << whole.body;
    EXPECT_EQ(77, whole.json["data"]["params"]["sharing_default_limit"].asInt());
    EXPECT_EQ(oldLimit, whole.json["data"]["before"]["sharing_default_limit"].asInt());
    EXPECT_EQ(77, whole.json["data"]["after"]["sharing_default_limit"].asInt());

    EXPECT_EQ(403, alice.Send("GET", "/api/history", "", TokenHeader(alice)).status) << "administrators only";
    // The client is logged in as an administrator here and still gets 403, because this call
    // leaves out the token header. Reading the history needs the session and the token together.
    EXPECT_EQ(403, admin.Send("GET", "/api/history").status) << "the token is needed";
    EXPECT_EQ(404, admin.Send("GET", "/api/history/999", "", TokenHeader(admin)).status);
    EXPECT_EQ(400, admin.Send("GET", "/api/history?count=0", "", TokenHeader(admin)).status);
}

TEST(ServedHistory, KeepsTheNewestEntriesOnly) {
    ServedAppliance served({"--history-entries", "3"});
    Client admin(served.Url());
    LoggedIn(admin);
    Json::Value params = Params(admin.Entry("get").json["data"]);
    // The limit has to differ in each round, since a "set" that changes nothing adds no entry and
    // the count below would fall short.
    for (int limit = 1; limit <= 5; ++limit) {
        params["sharing_default_limit"] = limit;
        ASSERT_EQ(200, admin.Entry("set", params).status);
    }
    const Json::Value entries = admin.Send("GET", "/api/history", "", TokenHeader(admin)).json["data"]["entries"];
    ASSERT_EQ(3u, entries.size());
    // With room for three, the limits 1 and 2 have dropped out: index 0 holds 5, index 1 holds 4
    // and index 2 holds 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(5 - i, entries[i]["changes"]["sharing_default_limit"]["after"].asInt()) << i;
}

TEST(ServedHistory, RestoringTheEntryBeforeAChangeBringsBackTheSettingsBeforeIt) {
    ServedAppliance served;
    Client admin(served.Url());
    LoggedIn(admin);
    // The state after this first change is the one to come back to. Its entry keeps that state as
    // its "after" record, which the plain restore brings back.
    ASSERT_EQ(200, Patch(admin, ParseJson(R"({"sharing_default_limit": 5, "link_limit": {"alice": 3}})")).status);
    const Json::Value before = SettingsSections(served.Dump());
    const Json::Value recordBefore = admin.Entry("get").json["data"];
    // The change to undo: modes, limits, the schedule and a key at once.
    ASSERT_EQ(200, Patch(admin, ParseJson(R"({"sharing_allow": "admin", "file_request_allow": "everyone",
        "link_limit": {"bob": 9, "alice": null}, "schedule_plan": "tue 10-12", "sharing_default_limit": 8})")).status);
    // Makes sure the second change did alter the stored sections; otherwise the comparison after
    // the restore would pass without anything having been restored.
    ASSERT_NE(Text(before), Text(SettingsSections(served.Dump())));

    const Json::Value entries = admin.Send("GET", "/api/history", "", TokenHeader(admin)).json["data"]["entries"];
    ASSERT_EQ(2u, entries.size());
    // The newest entry comes first, so entries[1] is the first change. Restoring it undoes the
    // second one: alice's limit of 3 returns, bob's 9 goes, and the default limit falls from 8 to
    // 5.
    Reply restored = admin.Send("POST", "/api/history/" + entries[1]["id"].asString() + "/restore", "",
                                TokenHeader(admin));
    ASSERT_EQ(200, restored.status) << restored.body;
    EXPECT_EQ(Text(before), Text(SettingsSections(served.Dump())));
    EXPECT_EQ(Text(recordBefore), Text(restored.json["data"]));
    // The restore answers with the new record's tag, the same one a "get" gives, so a client can
    // go on with If-Match without reading the record again.
    EXPECT_EQ(restored.headers["etag"], admin.Entry("get").headers["etag"]);
    const Json::Value afterRestore = admin.Send("GET", "/api/history", "", TokenHeader(admin)).json["data"]["entries"];
    EXPECT_EQ(3u, afterRestore.size()) << "the restore is a change of its own";
    EXPECT_EQ(entries[1]["id"], afterRestore[0]["restore_of"]) << "marked with the entry it brought back";
    EXPECT_EQ("after", afterRestore[0]["restored"].asString());

    // A list item added since is taken out again (in per-user mode first, as any list change):
    // the record is the one before, though the store keeps the item as disabled. The change of
    // two "set"s is one entry.
    ASSERT_EQ(200, Patch(admin, ParseJson(R"({"sharing_allow": "everyone", "sharing_users": {"add": ["bob"]}})")).status);
    // Four entries now: two changes, the restore and the list change. latest[1] is therefore the
    // restore itself, and its "after" record is again the one before the list change.
    const Json::Value latest = admin.Send("GET", "/api/history", "", TokenHeader(admin)).json["data"]["entries"];
    ASSERT_EQ(4u, latest.size());
    ASSERT_EQ(200, admin.Send("POST", "/api/history/" + latest[1]["id"].asString() + "/restore", "",
                              TokenHeader(admin)).status);
    EXPECT_EQ(Text(recordBefore), Text(admin.Entry("get").json["data"]));
}

// The record before an entry is the one the entry holds, whatever the history kept before it:
// here the entry before it is gone, and a change after it is undone too.
TEST(ServedHistory, RestoringTheRecordBeforeAnEntryBringsBackTheRecordItHolds) {
    // There is room for two entries and three changes follow, so the entry of the first change,
    // the one that set the limit to 5, is dropped. Its result survives only as the "before" record
    // of the second.
    ServedAppliance served({"--history-entries", "2"});
    Client admin(served.Url());
    LoggedIn(admin);
    ASSERT_EQ(200, Patch(admin, ParseJson(R"({"sharing_default_limit": 5})")).status);
    const Json::Value dumpBefore = SettingsSections(served.Dump());
    const Json::Value recordBefore = admin.Entry("get").json["data"];
    ASSERT_EQ(200, Patch(admin, ParseJson(R"({"schedule_plan": "tue 10-12", "link_limit": {"alice": 3},
        "file_request_allow": "everyone"})")).status);
    ASSERT_EQ(200, Patch(admin, ParseJson(R"({"sharing_default_limit": 9})")).status);
    const Json::Value entries = admin.Send("GET", "/api/history", "", TokenHeader(admin)).json["data"]["entries"];
    ASSERT_EQ(2u, entries.size()) << "the first change's entry is gone: " << Text(entries);
    // entries[1] is the second change, the one with the schedule. Going back to before it also
    // takes back the third, so the limit returns from 9 to 5.
    const std::string undone = entries[1]["id"].asString();
    const std::string path = "/api/history/" + undone + "/restore-before";

    // "0" is not the record's tag, so the restore is refused with 412. The refusal carries the
    // present tag, which the next request sends to get through, so the refused attempt must have
    // left the record as it was.
    Reply stale = admin.Send("POST", path, "", TokenHeader(admin, {"If-Match: \"0\""}));
    EXPECT_EQ(412, stale.status) << stale.body;
    EXPECT_EQ(404, admin.Send("POST", "/api/history/999/restore-before", "", TokenHeader(admin)).status);
    Reply restored = admin.Send("POST", path, "", TokenHeader(admin, {"If-Match: " + stale.headers["etag"]}));
    ASSERT_EQ(200, restored.status) << restored.body;
    EXPECT_EQ(Text(recordBefore), Text(restored.json["data"]));
    EXPECT_EQ(Text(dumpBefore), Text(SettingsSections(served.Dump())));
    EXPECT_EQ(restored.headers["etag"], admin.Entry("get").headers["etag"]);

    // The restore adds an entry of its own, and with room for two that pushes out the entry it
    // went back before. "restore_of" can therefore name an id the list no longer holds.
    const Json::Value latest = admin.Send("GET", "/api/history", "", TokenHeader(admin)).json["data"]["entries"];
    ASSERT_FALSE(latest.empty());
    EXPECT_EQ(undone, latest[0]["restore_of"].asString());
    EXPECT_EQ("before", latest[0]["restored"].asString()) << "marked as the record before that entry";
    // The changes of a restore are counted from the record as it stood just before it, where the
    // schedule was still "tue 10-12".
    EXPECT_EQ("tue 10-12", latest[0]["changes"]["schedule_plan"]["before"].asString());
}

// Both clients log in as the same administrator but hold separate sessions, so the conflict is
// settled by the record's tag and not by who is asking.
TEST(ServedConflict, ASetWithAStaleTagIsRefusedAndChangesNothing) {
    ServedAppliance served;
    Client first(served.Url());
    Client second(served.Url());
    LoggedIn(first);
    LoggedIn(second);
    Reply loaded = first.Entry("get");
    const std::string tag = loaded.headers["etag"];
    // The 34 characters are a 32-character hash and its two quotes. The quotes belong to the tag,
    // so it can go into If-Match as it came.
    ASSERT_EQ(34u, tag.size()) << "a quoted hash: " << tag;
    EXPECT_EQ(tag, second.Entry("get").headers["etag"]) << "the same record, the same tag";

    Json::Value theirs = Params(second.Entry("get").json["data"]);
    theirs["sharing_default_limit"] = 11;
    // The tag still fits the record here, so this "set" goes through, and by changing the limit to
    // 11 it makes the first client's copy of the tag stale.
    ASSERT_EQ(200, SetWith(second, theirs, {"If-Match: " + tag}).status);
    const std::string stored = Text(served.Dump());

    // Made from the record loaded before the other client's change, so these parameters still hold
    // the old limit. Without the tag check this "set" would put that limit back over the 11.
    Json::Value mine = Params(loaded.json["data"]);
    mine["enable_list_usergrp"] = !mine["enable_list_usergrp"].asBool();
    Reply stale = SetWith(first, mine, {"If-Match: " + tag});
    EXPECT_EQ(412, stale.status) << stale.body;
    EXPECT_EQ(9010, stale.json["error"]["code"].asInt());
    EXPECT_EQ(stored, Text(served.Dump())) << "nothing was written";
    EXPECT_NE(tag, stale.headers["etag"]) << "the answer names the record's tag now";

    // An empty PATCH would change nothing, and it is refused all the same: the tag counts even
    // when there is nothing to write.
    Reply patched = Patch(first, Json::Value(Json::objectValue), {"If-Match: " + tag});
    EXPECT_EQ(412, patched.status) << "PATCH checks the tag too";
    // The way out of a conflict: take the tag the 412 named and send only the key that is to
    // change. As the limit is not named, the other client's 11 stays.
    Reply fresh = Patch(first, ParseJson(R"({"enable_list_usergrp": true})"), {"If-Match: " + stale.headers["etag"]});
    EXPECT_EQ(200, fresh.status) << fresh.body;
    EXPECT_EQ(11, fresh.json["data"]["sharing_default_limit"].asInt()) << "the other's change is kept";
}

TEST(ServedPatch, ChangesWhatItNamesAndKeepsEveryOtherKey) {
    ServedAppliance served;
    Client admin(served.Url());
    LoggedIn(admin);
    ASSERT_EQ(200, Patch(admin, ParseJson(R"({"sharing_allow": "per_user", "sharing_users": {"add": ["alice"]},
        "link_limit": {"alice": 4}, "rf_allow": "everyone", "schedule_plan": "mon 08-18"})")).status);
    // Taken after the setup has given a list, a limit, a mode and a schedule values of their own,
    // so a PATCH that reset one of them would show. Only the limit is then altered in the expected
    // copy.
    Json::Value expected = admin.Entry("get").json["data"];
    const Json::Value dumped = SettingsSections(served.Dump());
    Reply patched = Patch(admin, ParseJson(R"({"sharing_default_limit": 42})"));
    ASSERT_EQ(200, patched.status) << patched.body;
    EXPECT_EQ(patched.headers["etag"], admin.Entry("get").headers["etag"]);
    expected["sharing_default_limit"] = 42;
    EXPECT_EQ(Text(expected), Text(patched.json["data"]));
    Json::Value expectedDump = dumped;
    // The dump holds the limit as the text "42", while the record above holds it as the number 42,
    // so the two expectations need different types.
    expectedDump["config"]["sharing_default_limit"] = "42";
    EXPECT_EQ(Text(expectedDump), Text(SettingsSections(served.Dump())));
}

// A client can send back what it read: every key in the form "get" answers it.
TEST(ServedPatch, TakesTheRecordInTheFormGetAnswersIt) {
    ServedAppliance served;
    Client admin(served.Url());
    LoggedIn(admin);
    ASSERT_EQ(200, Patch(admin, ParseJson(R"({"sharing_allow": "per_user", "sharing_users": ["alice"],
        "link_limit": {"alice": 4}})")).status);
    const Json::Value read = admin.Entry("get").json["data"];
    // Stops the test here if the list is not as expected, because items[0] is read as alice
    // further down.
    ASSERT_EQ(1u, read["sharing_privilege"]["items"].size()) << Text(read);
    const std::string before = Text(SettingsSections(served.Dump()));
    // The record goes back whole, with the keys Params() would take out. Even "runpgsql", which
    // may not be changed, is accepted as long as its value is the present one.
    Reply same = Patch(admin, read);
    EXPECT_EQ(200, same.status) << same.body;
    EXPECT_EQ(before, Text(SettingsSections(served.Dump()))) << "the record sent back as read changes nothing";

    Json::Value edited = read;
    const Json::Value alice = read["sharing_privilege"]["items"][0];
    // Bob's item has nothing but a name, so the uid 1026 expected in the answer must have been
    // found from it.
    Json::Value bob(Json::objectValue);
    bob["name"] = "bob";
    edited["sharing_privilege"]["items"].append(bob);
    // Alice's item with "enabled" turned off, put alone into the other list: it is accepted in the
    // request, and it does not put her on that list.
    Json::Value off = alice;
    off["enabled"] = false;
    edited["file_request_privilege"]["items"] = Json::Value(Json::arrayValue);
    edited["file_request_privilege"]["items"].append(off);
    Reply changed = Patch(admin, edited);
    ASSERT_EQ(200, changed.status) << changed.body;
    std::set<unsigned int> uids;
    for (const Json::Value& item : changed.json["data"]["sharing_privilege"]["items"]) uids.insert(item["uid"].asUInt());
    EXPECT_EQ((std::set<unsigned int>{alice["uid"].asUInt(), 1026u}), uids) << "bob (1026) by name; " << changed.body;
    EXPECT_EQ(0u, changed.json["data"]["file_request_privilege"]["items"].size()) << "an item not enabled is left out";

    Json::Value wrong = read;
    // Two faults in one request: a list item that is a plain string instead of an object, and a
    // changed "runpgsql". Both must be named in the answer, the item by the path of its list.
    wrong["sharing_privilege"]["items"][0] = "alice";
    wrong["runpgsql"] = !read["runpgsql"].asBool();
    Reply refused = Patch(admin, wrong);
    EXPECT_EQ(400, refused.status) << refused.body;
    std::set<std::string> refusedNames;
    for (const Json::Value& problem : refused.json["error"]["errors"]) refusedNames.insert(problem["name"].asString());
    EXPECT_EQ((std::set<std::string>{"runpgsql", "sharing_privilege.items"}), refusedNames) << refused.body;
}

TEST(ServedPatch, NamesEveryUnknownKeyAndWrongValueAndRunsNothing) {
    ServedAppliance served;
    Client admin(served.Url());
    LoggedIn(admin);
    const std::string before = Text(served.Dump());
    // Five keys, each wrong in its own way: an unknown name, a word for a number, an unknown user,
    // a wrong value inside a map and a mode that does not exist. The answer is checked further
    // down, after the out-of-range case.
    Reply refused = Patch(admin, ParseJson(R"({"no_such_key": 1, "sharing_default_limit": "many",
        "sharing_users": {"add": ["nobody"]}, "link_limit": {"alice": "x"}, "sharing_allow": "all"})"));
    // A value out of its range is named with the rest, in the one shape of a refused parameter.
    Reply outOfRange = Patch(admin, ParseJson(R"({"no_such_key": 1, "sharing_default_limit": -1})"));
    EXPECT_EQ(400, outOfRange.status) << outOfRange.body;
    EXPECT_EQ(Text(ParseJson(R"x([{"name": "no_such_key", "message": "not a setting that can be changed"},
        {"name": "sharing_default_limit", "message": "takes null, a boolean or a number (numbers from 0 to 4294967295)",
         "types": ["null", "boolean", "number"], "minimum": 0, "maximum": 4294967295}])x")),
              Text(outOfRange.json["error"]["errors"]));
    EXPECT_EQ(400, refused.status) << refused.body;
    EXPECT_EQ(9009, refused.json["error"]["code"].asInt());
    std::set<std::string> named;
    for (const Json::Value& problem : refused.json["error"]["errors"]) named.insert(problem["name"].asString());
    // A wrong value inside a map is named by its path, "link_limit.alice", while an unknown user
    // in a list is named by the list's key alone. Collecting the names in a set leaves their order
    // in the answer open.
    EXPECT_EQ((std::set<std::string>{"link_limit.alice", "no_such_key", "sharing_allow", "sharing_default_limit",
                                     "sharing_users"}),
              named)
        << refused.body;
    EXPECT_EQ(before, Text(served.Dump()));

    Client alice(served.Url());
    LoggedIn(alice, "alice", "alice-pw");
    // This body is valid and would pass for an administrator, so the 403 is about the user alone.
    EXPECT_EQ(403, Patch(alice, ParseJson(R"({"sharing_default_limit": 1})")).status) << "administrators only";
    EXPECT_EQ(before, Text(served.Dump()));
}

// A "set" writes its keys in steps and does not take back the earlier ones when a later step
// fails. The three keys changed here lie before, at and after the failing step, so the report must
// split them.
TEST(ServedFailedSet, SaysWhichKeysWereStoredAndWhichWereNot) {
    Json::Value state = ServedState();
    state["services"]["userhome"] = false;  // "rf_allow" for everyone then fails with 450
    ServedAppliance served({}, state);
    Client admin(served.Url());
    LoggedIn(admin);
    Json::Value params = Params(admin.Entry("get").json["data"]);
    params["use_unix_default_perm"] = !params["use_unix_default_perm"].asBool();  // written before the mount rights
    params["rf_allow"] = "everyone";
    params["sharing_default_limit"] = 3;  // written after them
    Reply failed = admin.Entry("set", params);
    // The module's failure comes in the body, as code 450, and the HTTP status stays 200. The
    // host's lists of stored and not stored keys come beside the error.
    ASSERT_EQ(200, failed.status) << failed.body;
    EXPECT_EQ(450, failed.json["error"]["code"].asInt());
    std::set<std::string> stored, notStored;
    for (const Json::Value& key : failed.json["host"]["stored"]) stored.insert(key.asString());
    for (const Json::Value& key : failed.json["host"]["not_stored"]) notStored.insert(key.asString());
    EXPECT_TRUE(stored.count("use_unix_default_perm")) << failed.body;
    EXPECT_TRUE(notStored.count("rf_allow")) << failed.body;
    EXPECT_TRUE(notStored.count("sharing_default_limit")) << failed.body;
    EXPECT_FALSE(stored.count("sharing_default_limit")) << failed.body;
    // A "set" that fails partway still gets its entry, with the failure's code and the keys that
    // did change, unlike a refused user's "set", which gets none.
    const Json::Value entry = admin.Send("GET", "/api/history", "", TokenHeader(admin)).json["data"]["entries"][0];
    EXPECT_EQ(450, entry["code"].asInt());
    EXPECT_TRUE(entry["changes"].isMember("use_unix_default_perm")) << "the history says what changed anyway";
}

// Scripts changing distinct keys at once through PATCH lose nothing: each change is made on
// the record as it is under the host's lock. QIRO_CAMPAIGN=full keeps the clients at it for
// 30 s; the short form makes a few rounds each.
struct ScriptedKey {
    std::string key;
    Json::Value value[2];  // taken in turn; the last change is always value[1]
};

// The variable has to be exactly "full"; unset or holding something else, it means the short form.
// The null test comes first because std::string cannot be made from a null pointer.
bool FullCampaign() {
    const char* campaign = std::getenv("QIRO_CAMPAIGN");
    return campaign && std::string(campaign) == "full";
}

// The history's entries, counted page by page.
size_t HistoryLength(Client& admin) {
    // An empty "next" asks for the first page, so at least one request is made. 450 entries would
    // come as 200, 200 and 50, and the null "next" of the last page ends the loop.
    size_t length = 0;
    std::string next;
    do {
        const std::string path = "/api/history?count=200" + (next.empty() ? "" : "&before=" + next);
        const Json::Value data = admin.Send("GET", path, "", TokenHeader(admin)).json["data"];
        length += data["entries"].size();
        next = data["next"].isNull() ? "" : data["next"].asString();
    } while (!next.empty());
    return length;
}

TEST(ServedPatch, ConcurrentChangesOfDistinctKeysAreAllKept) {
    // The history has room for a million entries so that none is dropped during the run. Otherwise
    // the count at the end would fall below the number of acknowledged changes.
    ServedAppliance served({"--workers", "4", "--history-entries", "1000000"});
    // One client for each setting of one value that the description names.
    std::vector<ScriptedKey> scripts;
    for (const qiro::fixture::ScalarSetting& setting : qiro::fixture::ScalarSettings())
        scripts.push_back({setting.key, {setting.values[0], setting.values[1]}});
    ASSERT_FALSE(scripts.empty());
    // One deadline for all clients, set before the first thread starts. Only the full campaign
    // looks at it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The threads share these two counters, hence the atomics.
    std::atomic<int> failures{0};
    std::atomic<size_t> acknowledged{0};
    std::vector<std::thread> clients;
    for (const ScriptedKey& script : scripts)
        clients.emplace_back([&, script] {
            // Each thread logs in with a client and a session of its own; only the server and the
            // counters are shared. The script is captured by copy.
            Client client(served.Url());
            if (client.LogIn("admin", "admin-pw").status != 200) return void(++failures);
            for (int round = 0;; ++round) {
                Json::Value body(Json::objectValue);
                body[script.key] = script.value[round % 2];
                // A failed change is counted and the loop goes on. A missing "nothing_changed"
                // reads as null and so as false, which counts the change as acknowledged.
                const Reply patched = Patch(client, body);
                // A change to the value already stored changes nothing and adds no entry.
                if (patched.status != 200) ++failures;
                else if (!patched.json["host"]["nothing_changed"].asBool()) ++acknowledged;
                // The short form runs rounds 0 to 5. The loop is left only after an odd round, so
                // value[1] is the last one sent; if time runs out in an even round, one more
                // follows.
                const bool more = FullCampaign() ? std::chrono::steady_clock::now() < until : round < 5;
                if (round % 2 == 1 && !more) break;
            }
        });
    // All threads must have ended before the counters and the record are read, and before the
    // locals they refer to go away.
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(0, failures.load());
    RecordProperty("acknowledged_changes", static_cast<int>(acknowledged.load()));
    Client admin(served.Url());
    LoggedIn(admin);
    const Json::Value record = admin.Entry("get").json["data"];
    for (const ScriptedKey& script : scripts)
        EXPECT_EQ(Text(script.value[1]), Text(record[script.key])) << script.key << ": the last change is kept";
    // Holds only because the scripts are the sole source of changes on this server: logging in and
    // reading add no entries, so each entry matches one acknowledged PATCH.
    EXPECT_EQ(acknowledged.load(), HistoryLength(admin)) << "every change is in the history";
}

}  // namespace
}  // namespace qiro::test
