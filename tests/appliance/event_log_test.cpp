// The event log and the log daemon: QIROLogSet1, QIROQirologd and their sections.
#include "appliance/boundary/error_record.h"
#include "appliance/state/sections.h"
#include "platform/event_log.h"
#include "tests/appliance/appliance_test_support.h"

#include <fstream>
#include <regex>
#include <string>

namespace qiro::test {
namespace {

// A path as the appliance sees it; PathOf turns it into the real file under the temporary root.
constexpr const char* kEvents = "/var/log/standin/events.jsonl";

TEST(EventLog, EventsAreLoggedOldestFirst) {
    TempAppliance appliance;
    EXPECT_EQ(appliance.Dump()["events"], Json::Value(Json::arrayValue));
    EXPECT_EQ(QIROLogSet1(2, 1, 0x11B00850, "", "", "", ""), 0);
    // The awkward inputs in one event: an id with all 32 bits set, a quote and a line break that
    // must not split the stored line, a null text, and a byte that is not UTF-8.
    EXPECT_EQ(QIROLogSet1(0, 3, 0xFFFFFFFFu, "a\"b", "line\nbreak", nullptr, "\xff"), 0);
    Json::Value events = appliance.Dump()["events"];
    ASSERT_EQ(events.size(), 2u);
    const std::regex iso("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    for (Json::Value& event : events) {
        EXPECT_TRUE(std::regex_match(event["time"].asString(), iso)) << event["time"];
        // The time differs on each run, so it is checked for shape and then removed, which lets
        // the rest of the event be compared exactly.
        event.removeMember("time");
    }
    // 0x11B00850 is 296749136 in decimal, the form in which the log gives ids.
    EXPECT_EQ(events[0], ParseJson(R"({"id": 296749136, "level": 2, "kind": 1,
                                        "texts": ["", "", "", ""]})"));
    EXPECT_EQ(events[1]["id"].asUInt(), 4294967295u);
    EXPECT_EQ(events[1]["level"], 0);
    EXPECT_EQ(events[1]["kind"], 3);
    ASSERT_EQ(events[1]["texts"].size(), 4u);
    EXPECT_EQ(events[1]["texts"][0], "a\"b");
    EXPECT_EQ(events[1]["texts"][1], "line\nbreak");
    // A null text stays null in the log and is not turned into an empty string, unlike the empty
    // texts of the first event.
    EXPECT_TRUE(events[1]["texts"][2].isNull());
    EXPECT_EQ(events[1]["texts"][3], "\xff");
    EXPECT_EQ(appliance.Dump()["events"], appliance.Dump()["events"]);
}

TEST(EventLog, ATornLastLineIsSkippedAndSwallowsNoLaterEvent) {
    TempAppliance appliance;
    ASSERT_EQ(QIROLogSet1(2, 1, 1, "", "", "", ""), 0);
    {
        // Leaves half a record with no line break at the end, as an interrupted append would.
        std::ofstream torn(appliance.PathOf(kEvents), std::ios::app | std::ios::binary);
        torn << R"({"id": 2, "level")";
    }
    EXPECT_EQ(appliance.Dump()["events"].size(), 1u);
    // The new event has to start on a line of its own. Glued to the torn text, it would form one
    // unreadable line and id 3 would be lost as well.
    ASSERT_EQ(QIROLogSet1(2, 1, 3, "", "", "", ""), 0);
    Json::Value events = appliance.Dump()["events"];
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["id"], 1);
    EXPECT_EQ(events[1]["id"], 3);
}

TEST(LogDaemon, RestartsAndRunKeyUpdatesAreCounted) {
    TempAppliance appliance(ParseJson(R"({"qirologd": {"running": false, "restarts": 4}})"));
    EXPECT_EQ(appliance.Dump()["qirologd"],
              ParseJson(R"({"running": false, "restarts": 4, "runkey_updates": 0})"));
    EXPECT_EQ(QIROQirologd(1), 0);
    EXPECT_EQ(QIROQirologd(0), 0);
    EXPECT_EQ(QIROQirologd(1), 0);
    for (int other : {2, -1}) {
        EXPECT_LT(QIROQirologd(other), 0);
        EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrBadArgument);
    }
    EXPECT_EQ(appliance.Dump()["qirologd"],
              ParseJson(R"({"running": true, "restarts": 6, "runkey_updates": 1})"));
}

TEST(LogDaemon, AFaultedCallChangesNothingAndCallsAreJournaled) {
    TempAppliance appliance;
    Json::Value rules = FaultRule("QIROQirologd", -1, 0x0104);
    rules[0]["args"] = ParseJson("[1]");
    JournaledRequest request(appliance, rules);
    EXPECT_EQ(QIROQirologd(1), -1);
    EXPECT_EQ(qiro::standin::LastError().code, 0x0104u);
    EXPECT_EQ(QIROQirologd(0), 0);
    EXPECT_EQ(QIROLogSet1(2, 1, 0x11B00851, "", "", "", ""), 0);
    EXPECT_EQ(appliance.Dump()["qirologd"],
              ParseJson(R"({"running": true, "restarts": 0, "runkey_updates": 1})"));
    const Journal journal = request.Journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].line, ParseJson(R"({"call": "QIROQirologd", "args": [1], "result": -1})"));
    EXPECT_EQ(journal[1].line, ParseJson(R"({"call": "QIROQirologd", "args": [0], "result": 0})"));
    EXPECT_EQ(journal[2].line, ParseJson(R"({"call": "QIROLogSet1",
        "args": [2, 1, 296749137, "", "", "", ""], "result": 0})"));
}

TEST(EventLogSections, InitLaysOutAnEmptyLogAndTheDaemonsState) {
    TempAppliance appliance;
    EXPECT_EQ(appliance.Dump()["qirologd"],
              ParseJson(R"({"running": true, "restarts": 0, "runkey_updates": 0})"));
    ASSERT_EQ(QIROLogSet1(2, 1, 1, "", "", "", ""), 0);
    // A dumped log handed back to init is not replayed.
    EXPECT_TRUE(qiro::standin::LayOutSection(appliance.Root(), "events", appliance.Dump()["events"]).ok);
    EXPECT_EQ(appliance.Dump()["events"], Json::Value(Json::arrayValue));
    EXPECT_FALSE(qiro::standin::LayOutSection(appliance.Root(), "events", ParseJson("{}")).ok);
    for (const char* refused : {R"([])", R"({"running": 1})", R"({"restarts": -1})",
                                R"({"restarts": 1.5})", R"({"runkey_updates": "2"})",
                                R"({"pid": 7})"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(qiro::standin::LayOutSection(appliance.Root(), "qirologd", ParseJson(refused)).ok);
    }
}

}  // namespace
}  // namespace qiro::test
