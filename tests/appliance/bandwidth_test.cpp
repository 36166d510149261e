// The bandwidth library: records by type with the library's bytes, the three hooks, and the
// "bandwidth" section.
#include "appliance/boundary/error_record.h"
#include "appliance/state/sections.h"
#include "platform/bandwidth.h"
#include "tests/appliance/appliance_test_support.h"

#include <cstring>
#include <string>

namespace qiro::test {
namespace {

// These are twenty bytes in hex: library0's four, then library1's sixteen. The test below feeds
// them in with upper-case letters, so a match also shows that the dump writes lower case.
constexpr const char* kLibraryBytes = "0100000000112233445566778899aabbccddeeff";

// Zeroing first gives a refused Get a known content to leave behind, and makes comparing whole
// records with memcmp meaningful. The checks are EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
BandwidthGlobalConf Read(int type, int expected = 0) {
    BandwidthGlobalConf record;
    std::memset(&record, 0, sizeof(record));
    EXPECT_EQ(QIROBandwidthGlobalConfGet(type, &record), expected);
    return record;
}

// The section is keyed by the record's type in decimal text, so the given record becomes type 1.
Json::Value StateWithRecord(const char* record) {
    Json::Value state(Json::objectValue);
    state["bandwidth"]["1"] = ParseJson(record);
    return state;
}

TEST(Bandwidth, TheDefaultRecordIsTypeOneSwitchedOff) {
    TempAppliance appliance;
    BandwidthGlobalConf record = Read(1);
    // The type stands in library0 with its low byte first: 1 is 01 00 00 00, which the dump shows
    // as the leading "01000000".
    const unsigned char type[4] = {1, 0, 0, 0};
    const unsigned char zeros[16] = {};
    EXPECT_EQ(std::memcmp(record.library0, type, 4), 0);
    EXPECT_EQ(std::memcmp(record.library1, zeros, 16), 0);
    EXPECT_EQ(record.mode, 2u);
    EXPECT_STREQ(record.schedulePlan, "");
    EXPECT_EQ(appliance.Dump()["bandwidth"], ParseJson(R"({"1": {"mode": 2, "schedule_plan": "",
        "library_bytes": "0100000000000000000000000000000000000000"}})"));
}

// The module carries the record from Get to Set with only mode and plan changed.
TEST(Bandwidth, SetKeepsTheLibraryBytesAndEveryByteOfThePlan) {
    TempAppliance appliance(StateWithRecord(R"({"mode": 3, "schedule_plan": "mon 1-5",
        "library_bytes": "0100000000112233445566778899AABBCCDDEEFF"})"));
    BandwidthGlobalConf record = Read(1);
    EXPECT_EQ(record.mode, 3u);
    EXPECT_STREQ(record.schedulePlan, "mon 1-5");
    // library1 starts at the fifth byte of the hex text, after the eight digits of library0, so
    // its ends are 00 and ff.
    EXPECT_EQ(record.library1[0], 0x00);
    EXPECT_EQ(record.library1[15], 0xff);

    // 255 bytes of everything a plan may hold: quotes, line breaks, '=', bytes that are no UTF-8.
    std::string plan;
    // The sum stays within 1 to 255, so no NUL can end the plan early. Since 37 and 255 share no
    // factor, the 255 steps give each value once: i = 0 gives 1, i = 1 gives 38, i = 7 gives 259 %
    // 255 + 1 = 5.
    for (int i = 0; plan.size() < 255; ++i) plan += static_cast<char>(1 + (i * 37) % 255);
    record.mode = 1;
    std::memcpy(record.schedulePlan, plan.data(), plan.size());
    // The plan takes every byte before this one, and Set refuses a plan that has no NUL inside its
    // field.
    record.schedulePlan[255] = '\0';
    ASSERT_EQ(QIROBandwidthGlobalConfSet(&record), 0);

    BandwidthGlobalConf stored = Read(1);
    EXPECT_EQ(stored.mode, 1u);
    EXPECT_EQ(std::string(stored.schedulePlan), plan);
    // Covers the library bytes as well as mode and plan, so a Set that rebuilt them from the type
    // alone would fail here.
    EXPECT_EQ(std::memcmp(&stored, &record, sizeof(record)), 0);
    EXPECT_EQ(appliance.Dump()["bandwidth"]["1"]["library_bytes"], kLibraryBytes);
    EXPECT_EQ(appliance.Dump()["bandwidth"]["1"]["schedule_plan"], plan);
}

TEST(Bandwidth, UnknownTypesAndUnterminatedPlansAreRefused) {
    TempAppliance appliance(StateWithRecord(R"({"mode": 3, "schedule_plan": "p"})"));
    const Json::Value before = appliance.Dump()["bandwidth"];
    BandwidthGlobalConf untouched = Read(2, -1);
    EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrNotFound);
    EXPECT_EQ(untouched.mode, 0u);

    BandwidthGlobalConf record = Read(1);
    record.library0[0] = 2;  // names type 2, which the store does not have
    EXPECT_LT(QIROBandwidthGlobalConfSet(&record), 0);
    EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrNotFound);

    record = Read(1);
    std::memset(record.schedulePlan, 'x', sizeof(record.schedulePlan));
    EXPECT_LT(QIROBandwidthGlobalConfSet(&record), 0);
    EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrBadArgument);
    EXPECT_LT(QIROBandwidthGlobalConfSet(nullptr), 0);
    EXPECT_LT(QIROBandwidthGlobalConfGet(1, nullptr), 0);
    EXPECT_EQ(appliance.Dump()["bandwidth"], before);
}

TEST(Bandwidth, AFaultedSetStoresNothingAndAFaultedGetFillsNothing) {
    TempAppliance appliance;
    const Json::Value before = appliance.Dump()["bandwidth"];
    // Read before the request is installed, so this Get is neither faulted nor counted among the
    // two journal lines.
    BandwidthGlobalConf record = Read(1);
    record.mode = 3;
    std::strcpy(record.schedulePlan, "plan");
    Json::Value rules = FaultRule("QIROBandwidthGlobalConfSet", 0);
    // FaultRule gives an array, so its element is taken out and appended to make one flat plan of
    // two rules.
    rules.append(FaultRule("QIROBandwidthGlobalConfGet", -1, 0x0106)[0]);
    JournaledRequest request(appliance, rules);
    // The planned 0 reports success although nothing is stored, so only the dump below can tell
    // the two apart.
    EXPECT_EQ(QIROBandwidthGlobalConfSet(&record), 0);
    BandwidthGlobalConf unfilled;
    std::memset(&unfilled, 0, sizeof(unfilled));
    EXPECT_EQ(QIROBandwidthGlobalConfGet(1, &unfilled), -1);
    EXPECT_EQ(unfilled.mode, 0u);
    EXPECT_EQ(appliance.Dump()["bandwidth"], before);
    const Journal journal = request.Journal();
    ASSERT_EQ(journal.size(), 2u);
    // The record is journaled by its members, with both library fields joined into one hex text as
    // in the state.
    EXPECT_EQ(journal[0].line, ParseJson(R"({"call": "QIROBandwidthGlobalConfSet", "args": [{"mode": 3,
        "schedule_plan": "plan", "library_bytes": "0100000000000000000000000000000000000000"}],
        "result": 0})"));
    // The record is where Get puts its answer, so only the type appears among the arguments.
    EXPECT_EQ(journal[1].line, ParseJson(R"({"call": "QIROBandwidthGlobalConfGet", "args": [1],
        "result": -1})"));
}

TEST(Bandwidth, EachHookRecordsItsNotification) {
    TempAppliance appliance;
    EXPECT_EQ(QIROBandwidthHupSimulator(), 0);
    EXPECT_EQ(QIROBandwidthHupVostrel(), 0);
    EXPECT_EQ(QIROBandwidthHupWebDAV(), 0);
    // Comparing the whole array checks the order of the hooks and that none of them adds a second
    // entry.
    EXPECT_EQ(appliance.Dump()["notifications"], ParseJson(R"([
        {"kind": "hook", "name": "QIROBandwidthHupSimulator"},
        {"kind": "hook", "name": "QIROBandwidthHupVostrel"},
        {"kind": "hook", "name": "QIROBandwidthHupWebDAV"}])"));
}

TEST(BandwidthSection, InitFillsDefaultsAndRefusesBadRecords) {
    const char* const given = R"({"mode": 4294967295, "schedule_plan": "x",
                                  "library_bytes": "0100000000000000000000000000000000000001"})";
    Json::Value state(Json::objectValue);
    state["bandwidth"]["1"] = ParseJson(given);
    state["bandwidth"]["5"]["mode"] = 1;
    TempAppliance appliance(state);
    Json::Value expected(Json::objectValue);
    expected["1"] = ParseJson(given);
    expected["5"] = ParseJson(R"({"mode": 1, "schedule_plan": "",
                                  "library_bytes": "0500000000000000000000000000000000000000"})");
    EXPECT_EQ(appliance.Dump()["bandwidth"], expected);
    EXPECT_EQ(Read(5).library0[0], 5);
    EXPECT_EQ(Read(1).mode, 4294967295u);

    const char* const refused[] = {
        R"([])", R"({"x": {}})", R"({"01": {}})", R"({"1": []})", R"({"1": {"speed": 1}})",
        R"({"1": {"mode": -1}})", R"({"1": {"mode": 4294967296}})", R"({"1": {"mode": "1"}})",
        R"({"1": {"schedule_plan": 5}})",
        R"({"1": {"library_bytes": "0200000000000000000000000000000000000000"}})",
        R"({"1": {"library_bytes": "01000000"}})",
        R"({"1": {"library_bytes": "010000000000000000000000000000000000000g"}})"};
    for (const char* section : refused) {
        SCOPED_TRACE(section);
        EXPECT_FALSE(qiro::standin::LayOutSection(appliance.Root(), "bandwidth", ParseJson(section)).ok);
    }
    Json::Value longPlan = ParseJson(R"({"1": {}})");
    longPlan["1"]["schedule_plan"] = std::string(256, 'p');
    EXPECT_FALSE(qiro::standin::LayOutSection(appliance.Root(), "bandwidth", longPlan).ok);
    longPlan["1"]["schedule_plan"] = std::string(255, 'p');
    EXPECT_TRUE(qiro::standin::LayOutSection(appliance.Root(), "bandwidth", longPlan).ok);
}

}  // namespace
}  // namespace qiro::test
