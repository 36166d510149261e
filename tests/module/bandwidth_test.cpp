// The file manager's bandwidth mode and schedule: stored only when they change, the plan cut
// to 255 bytes, and then exactly the simulator's and the file manager's hooks told.
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

namespace qiro::test {
namespace {

// The tests treat these bytes as opaque and only compare them. They are part of the stored record
// but not of any request, so a "set" that built a fresh record instead of changing the one it read
// would lose them.
const char* const kLibraryBytes = "01000000a1a2a3a4b1b2b3b4c1c2c3c4d1d2d3d4";

// The record is stored under "1", the same number that the module passes when it reads the
// bandwidth configuration.
Json::Value BandwidthState(int mode, const std::string& plan) {
    Json::Value state = BaseState();
    Json::Value record(Json::objectValue);
    record["mode"] = mode;
    record["schedule_plan"] = plan;
    record["library_bytes"] = kLibraryBytes;
    state["bandwidth"]["1"] = record;
    return state;
}

// Only the two bandwidth parameters are sent, so the other sections of the "set" run with their
// defaults.
Json::Value Requesting(const char* mode, const std::string& plan) {
    Json::Value params(Json::objectValue);
    // A null mode leaves the parameter out altogether, which is a different request from an empty
    // word, though both end as mode 2.
    if (mode) params["bandwidth_enable"] = mode;
    params["schedule_plan"] = plan;
    return params;
}

// Compared as a whole with the recorded notifications, this asks for exactly two hooks, the
// simulator's first, and fails on a third one.
const char* const kBothHooks =
    R"([{"kind": "hook", "name": "QIROBandwidthHupSimulator"}, {"kind": "hook", "name": "QIROBandwidthHupVostrel"}])";

// Only two words select something other than 2: "bandwidth_enable" gives 1 and
// "bandwidth_schedule" gives 3. Everything else falls back to 2, including an unknown word and a
// known one with a trailing blank, as blanks are not trimmed.
TEST(Bandwidth, ModeWordsAreComparedIgnoringCase) {
    const struct {
        const char* word;  // null: absent
        int mode;
    } cases[] = {{"bandwidth_enable", 1}, {"BANDWIDTH_ENABLE", 1}, {"Bandwidth_Schedule", 3},
                 {"bandwidth_schedule", 3}, {"bandwidth_disable", 2}, {nullptr, 2},
                 {"off", 2},              {"bandwidth_enable ", 2}, {"", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word ? c.word : "(absent)");
        // Mode 0 and plan "old" match none of the requests, so every case leads to a write and the
        // expected mode cannot be a leftover.
        TempAppliance appliance(BandwidthState(0, "old"));
        Outcome out = Call("admin", "set", Requesting(c.word, "new"));
        ASSERT_EQ(0, out.answer.code) << out.JournalText();
        const Json::Value after = appliance.Dump();
        EXPECT_EQ(c.mode, after["bandwidth"]["1"]["mode"].asInt());
        EXPECT_EQ("new", after["bandwidth"]["1"]["schedule_plan"].asString());
        EXPECT_EQ(kLibraryBytes, after["bandwidth"]["1"]["library_bytes"].asString())
            << "the library's bytes are carried from the read to the write";
        EXPECT_EQ(Text(J(kBothHooks)), Text(after["notifications"]));
    }
}

// What counts is the resulting number and not the word: "BANDWIDTH_enable" equals a stored 1, and
// an absent word equals a stored 2.
TEST(Bandwidth, NothingIsStoredOrToldWhenModeAndPlanAreAsStored) {
    const struct {
        int mode;
        const char* plan;
        const char* word;
    } cases[] = {{3, "mon 8-18", "bandwidth_schedule"}, {1, "", "BANDWIDTH_enable"}, {2, "", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempAppliance appliance(BandwidthState(c.mode, c.plan));
        Outcome out = Call("admin", "set", Requesting(c.word, c.plan));
        ASSERT_EQ(0, out.answer.code);
        // The read must still take place, since it is what the request is compared with; without
        // this line a skipped section would pass the test as well.
        EXPECT_GE(IndexOf(out.journal, "QIROBandwidthGlobalConfGet", J("[1]")), 0);
        EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthGlobalConfSet"));
        EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthHupSimulator"));
        EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthHupVostrel"));
        EXPECT_TRUE(appliance.Dump()["notifications"].empty());
    }
}

TEST(Bandwidth, AStoredModeOtherThanTheThreeIsRewrittenByItsWord) {
    // Loading reports 0 as "bandwidth_disable"; sending that back stores 2.
    TempAppliance appliance(BandwidthState(0, "p"));
    // The plan "p" is the same on both sides, so the mode alone, 0 against 2, causes the write and
    // both hooks.
    Outcome out = Call("admin", "set", Requesting("bandwidth_disable", "p"));
    ASSERT_EQ(0, out.answer.code);
    EXPECT_EQ(2, appliance.Dump()["bandwidth"]["1"]["mode"].asInt());
    EXPECT_EQ(Text(J(kBothHooks)), Text(appliance.Dump()["notifications"]));
}

// The counterpart of the test above: the mode stays 3 and only the plan differs. Both parameters
// are read before the stored record, and the hooks follow the write so that they are told of a
// state already saved.
TEST(Bandwidth, APlanChangeAloneIsStoredWithTheSameModeAndBothHooksAreCalled) {
    TempAppliance appliance(BandwidthState(3, "mon 8-18"));
    Outcome out = Call("admin", "set", Requesting("bandwidth_schedule", "tue 9-17"));
    ASSERT_EQ(0, out.answer.code);
    EXPECT_TRUE(InOrder(out.journal, {
        {"APIRequest::GetParam", J(R"(["schedule_plan", ""])")},
        {"APIRequest::GetParam", J(R"(["bandwidth_enable", ""])")},
        {"QIROBandwidthGlobalConfGet", J("[1]")},
        {"QIROBandwidthGlobalConfSet", J(std::string(R"([{"mode": 3, "schedule_plan": "tue 9-17", "library_bytes": ")") +
                                         kLibraryBytes + "\"}]")},
        "QIROBandwidthHupSimulator", "QIROBandwidthHupVostrel"}))
        << out.JournalText();
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthHupWebDAV"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBServiceReload")) << "no FTP or rsync service is reloaded";
    // An in-order match would accept repeated calls, so the number of calls to each hook is
    // checked separately.
    EXPECT_EQ(1, CountOf(out.journal, "QIROBandwidthHupSimulator"));
    EXPECT_EQ(1, CountOf(out.journal, "QIROBandwidthHupVostrel"));
    const Json::Value after = appliance.Dump();
    EXPECT_EQ(3, after["bandwidth"]["1"]["mode"].asInt());
    EXPECT_EQ("tue 9-17", after["bandwidth"]["1"]["schedule_plan"].asString());
}

TEST(Bandwidth, ComesAfterTheMountRightsAndBeforeTheDefaultLimit) {
    // The stored mode 2 against the requested 1 forces a write; with equal values the Set call and
    // the hooks would be missing from the order.
    TempAppliance appliance(BandwidthState(2, ""));
    Outcome out = Call("admin", "set", Requesting("bandwidth_enable", ""));
    ASSERT_EQ(0, out.answer.code);
    // The end of the mount configuration object marks the close of the mount section, and the
    // write of the default limit marks the section after this one.
    EXPECT_TRUE(InOrder(out.journal, {"Conf::~Conf", "QIROBandwidthGlobalConfGet", "QIROBandwidthGlobalConfSet",
                                      "QIROBandwidthHupVostrel",
                                      {"QLIBCINFOSetKeyValue", J(R"(["sharing_default_limit"])")}}))
        << out.JournalText();
}

// The plan is compared uncut but stored cut: 300 bytes never equal the 255 in the store, so the
// same request writes and notifies again.
TEST(Bandwidth, ALongPlanIsCutTo255BytesAndSoStoredAgainEveryTime) {
    const std::string longPlan(300, 'a');
    TempAppliance appliance(BandwidthState(3, ""));
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        Outcome out = Call("admin", "set", Requesting("bandwidth_schedule", longPlan));
        ASSERT_EQ(0, out.answer.code);
        const Json::Value after = appliance.Dump();
        EXPECT_EQ(std::string(255, 'a'), after["bandwidth"]["1"]["schedule_plan"].asString());
        EXPECT_EQ(1, CountOf(out.journal, "QIROBandwidthGlobalConfSet"));
        // The appliance lives through both rounds and its notifications add up: 2 after the first
        // request and 4 after the second.
        EXPECT_EQ(2u * request, after["notifications"].size());
    }
}

// The string constructor repeats a single byte only, so characters of several bytes need this
// loop.
std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(Bandwidth, ALongPlanIsCutAtTheLastWholeCharacterThatFits) {
    const std::string e = "\xC3\xA9";          // é, two bytes
    const std::string euro = "\xE2\x82\xAC";   // €, three bytes
    const std::string grin = "\xF0\x9F\x98\x80";  // four bytes
    // The limit is 255 bytes. 127 two-byte characters make 254, and one more would end at 256. 253
    // letters and a three-byte character make 256, so the whole character goes. 63 four-byte
    // characters make 252. When the text is not valid UTF-8, the cut falls at byte 255 regardless
    // of characters, which leaves the first half of é, \xC3, after 254 letters.
    const struct {
        const char* label;
        std::string plan;
        std::string stored;
    } cases[] = {
        {"two-byte characters", Repeated(e, 200), Repeated(e, 127)},
        {"one byte short of a whole character", "aa" + Repeated(e, 127), "aa" + Repeated(e, 126)},
        {"three bytes across the limit", std::string(253, 'a') + euro, std::string(253, 'a')},
        {"four-byte characters", Repeated(grin, 64), Repeated(grin, 63)},
        {"not UTF-8 to begin with", std::string(254, 'a') + e + "\xFF", std::string(254, 'a') + "\xC3"},
        {"an overlong form is not UTF-8", std::string(254, 'a') + e + "\xC0\xAF", std::string(254, 'a') + "\xC3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempAppliance appliance(BandwidthState(3, ""));
        for (int request = 1; request <= 2; ++request) {
            SCOPED_TRACE(request);
            Outcome out = Call("admin", "set", Requesting("bandwidth_schedule", c.plan));
            ASSERT_EQ(0, out.answer.code);
            EXPECT_EQ(1, CountOf(out.journal, "QIROBandwidthGlobalConfSet")) << "a cut plan never matches";
            EXPECT_EQ(c.stored, appliance.Dump()["bandwidth"]["1"]["schedule_plan"].asString());
        }
        // "get" has to return the cut plan unchanged, even the one that ends in half a character.
        EXPECT_EQ(c.stored, Call("alice", "get").answer.data["schedule_plan"].asString());
    }
}

TEST(Bandwidth, APlanOfExactly255BytesIsKeptWholeAndThenMatches) {
    // The second plan reaches the limit with a whole character at the end: 1 byte and 127 times 2
    // make 255.
    for (const std::string& plan : {std::string(255, 'z'), "z" + Repeated("\xC3\xA9", 127)}) {
        TempAppliance appliance(BandwidthState(3, ""));
        ASSERT_EQ(0, Call("admin", "set", Requesting("bandwidth_schedule", plan)).answer.code);
        EXPECT_EQ(plan, appliance.Dump()["bandwidth"]["1"]["schedule_plan"].asString());
        // Nothing was cut, so the stored plan equals the request, and the repeated "set" writes
        // nothing; the two notifications counted below are those of the first.
        Outcome again = Call("admin", "set", Requesting("bandwidth_schedule", plan));
        ASSERT_EQ(0, again.answer.code);
        EXPECT_EQ(-1, IndexOf(again.journal, "QIROBandwidthGlobalConfSet"));
        EXPECT_EQ(2u, appliance.Dump()["notifications"].size());
    }
}

TEST(Bandwidth, AFailedReadAnswers401WithLine515AndStopsTheSet) {
    Json::Value state = BandwidthState(2, "");
    // The rights start at 0, and the request leaves them out, so their default sets rf_everyone to
    // 1. That change proves the mount section had finished before the read failed.
    state["mount"] = J(R"({"vd_everyone": 0, "rf_everyone": 0})");
    TempAppliance appliance(state);
    Outcome out = Call("admin", "set", Requesting("bandwidth_enable", "p"),
                       J(R"([{"call": "QIROBandwidthGlobalConfGet", "result": -1,
                              "error": {"code": 66, "file": "bw.c", "line": 10}}])"));
    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    EXPECT_EQ(std::vector<std::string>{
                  "QIRO.Vostrel.Settings:515 QIROBandwidthGlobalConfGet failed for Vostrel [0x0042 bw.c:10]"},
              out.logs);
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthGlobalConfSet"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthHupSimulator"));
    const Json::Value after = appliance.Dump();
    EXPECT_EQ(1, after["mount"]["rf_everyone"].asInt()) << "the mount rights were written before";
    // The key is absent from the starting state, so its absence here shows that the section after
    // the bandwidth was not reached.
    EXPECT_FALSE(after["config"].isMember("sharing_default_limit"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBCINFOSetKeyValue", J(R"(["sharing_default_limit"])")));
}

// The logged [3] is the mode that was to be stored, not the 2 still in the store. The error code
// 66 appears as 0x0042.
TEST(Bandwidth, AFailedWriteAnswers401WithTheNewModeAndTellsNobody) {
    TempAppliance appliance(BandwidthState(2, "old"));
    const Json::Value before = appliance.Dump()["bandwidth"];
    Outcome out = Call("admin", "set", Requesting("bandwidth_schedule", "new"),
                       J(R"([{"call": "QIROBandwidthGlobalConfSet", "result": -1,
                              "error": {"code": 66, "file": "bw.c", "line": 20}}])"));
    EXPECT_EQ(401, out.answer.code);
    EXPECT_EQ(std::vector<std::string>{
                  "QIRO.Vostrel.Settings:524 QIROBandwidthGlobalConfSet failed for Vostrel [3] [0x0042 bw.c:20]"},
              out.logs);
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthHupSimulator"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthHupVostrel"));
    const Json::Value after = appliance.Dump();
    EXPECT_EQ(Text(before), Text(after["bandwidth"]));
    // The hooks depend on a successful write; otherwise they would be told to reload a
    // configuration that had not changed.
    EXPECT_TRUE(after["notifications"].empty());
    EXPECT_TRUE(ErrorRecordReadNext(out.journal, IndexOf(out.journal, "QIROBandwidthGlobalConfSet")));
}

TEST(Bandwidth, GetReportsThePlanThatSetStored) {
    TempAppliance appliance(BandwidthState(2, ""));
    // Quotes, a backslash and a percent sign would be damaged by missing escaping or by using the
    // plan as a format string, so they must come back exactly as sent.
    const std::string plan = "mon,tue 08:00-18:00 \"peak\" \\ 100%";
    ASSERT_EQ(0, Call("admin", "set", Requesting("bandwidth_schedule", plan)).answer.code);
    const Json::Value record = Call("alice", "get").answer.data;
    EXPECT_EQ("bandwidth_schedule", record["bandwidth_enable"].asString());
    EXPECT_EQ(plan, record["schedule_plan"].asString());
}

}  // namespace
}  // namespace qiro::test
