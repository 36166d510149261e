// The volume list, the share-volume lookup and the "volumes"/"service_volumes" sections.
#include "appliance/boundary/error_record.h"
#include "appliance/state/sections.h"
#include "platform/storage.h"
#include "tests/appliance/appliance_test_support.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace qiro::test {
namespace {

using QIRO::KDV::STORAGE_WEBUTILS::Volume;

// The service "gone" points to a volume that is missing from the list on purpose, for the lookup
// and the round trip below.
const char* const kState = R"({"volumes": ["volume1", "volume2"],
    "service_volumes": {"pgsql": "volume2", "gone": "volume9"}})";

TEST(Volumes, VolumeListGetCountsAndNamesTheVolumes) {
    TempAppliance appliance(ParseJson(kState));
    Volume volume(1);
    Json::Value list;
    ASSERT_TRUE(volume.VolumeListGet(list, false));
    EXPECT_EQ(list["volume_count"], 2);
    EXPECT_EQ(list["volumes"], ParseJson(R"(["volume1", "volume2"])"));

    TempAppliance none;
    Json::Value empty;
    // The same Volume object as before now reports the new appliance's empty list, so it must not
    // hold on to volumes from an earlier call. An empty list is a success with count 0.
    ASSERT_TRUE(volume.VolumeListGet(empty, true));
    EXPECT_EQ(empty["volume_count"], 0);
    EXPECT_EQ(empty["volumes"], Json::Value(Json::arrayValue));
}

TEST(Volumes, VolumeListGetFailsWithoutAStore) {
    TempAppliance appliance(ParseJson(kState));
    std::remove(appliance.PathOf("/etc/standin/volumes.json").c_str());
    Json::Value list;
    EXPECT_FALSE(Volume(1).VolumeListGet(list, false));
    EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrIo);
    EXPECT_TRUE(list.isNull());
    WriteFile(appliance.PathOf("/etc/standin/volumes.json"), R"({"volumes": "volume1"})");
    EXPECT_FALSE(Volume(1).VolumeListGet(list, false));
    EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrCorrupt);
}

TEST(Volumes, ServiceVolumeLookup) {
    struct Case {
        const char* service;
        int size;
        int result;
        const char* name;
    };
    // The result is 1 for a volume found, 0 for none and -1 for bad arguments. The size includes
    // the closing zero byte, so 4 leaves "vol" of "volume2", and the cut is not reported: the
    // result stays 1.
    const Case cases[] = {
        {"pgsql", 256, 1, "volume2"},
        {"pgsql", 4, 1, "vol"},     // cut to the buffer
        {"pgsql", 1, 1, ""},
        {"gone", 256, 0, ""},       // listed, but not one of the volumes
        {"mysql", 256, 0, ""},      // not listed
        {"PGSQL", 256, 0, ""},
        {nullptr, 256, -1, ""},
        {"pgsql", 0, -1, ""},
    };
    TempAppliance appliance(ParseJson(kState));
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, hence the substitute text for the
        // row without a service.
        SCOPED_TRACE(std::string(c.service ? c.service : "(null)") + " " + std::to_string(c.size));
        char buffer[256] = {};
        EXPECT_EQ(QIROShareServiceVolumeGetbyLink(c.service, buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.name);
    }
}

TEST(Volumes, CallsAreJournaledAndAFaultedListFillsNothing) {
    TempAppliance appliance(ParseJson(kState));
    JournaledRequest request(appliance, FaultRule("Volume::VolumeListGet", false, 0x0104));
    char buffer[256];
    {
        // The inner block ends the Volume's life before the journal is read. Without it the
        // destructor's entry, the fourth, would not be there yet.
        Volume volume(1);
        Json::Value list;
        EXPECT_FALSE(volume.VolumeListGet(list, false));
        EXPECT_TRUE(list.isNull());
        // The fault names only the list call, so the lookup is answered from the store. Its
        // journal entry below has the service and the size but not the buffer.
        EXPECT_EQ(QIROShareServiceVolumeGetbyLink("pgsql", buffer, 256), 1);
    }
    const Journal journal = request.Journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].line, ParseJson(R"({"call": "Volume::Volume", "args": [1], "result": null})"));
    EXPECT_EQ(journal[1].line, ParseJson(R"({"call": "Volume::VolumeListGet", "args": [false],
                                         "result": false})"));
    EXPECT_EQ(journal[2].line, ParseJson(R"({"call": "QIROShareServiceVolumeGetbyLink",
                                         "args": ["pgsql", 256], "result": 1})"));
    EXPECT_EQ(journal[3].line, ParseJson(R"({"call": "Volume::~Volume", "args": [], "result": null})"));
}

TEST(VolumeSections, InitAndDumpRoundTrip) {
    TempAppliance appliance(ParseJson(kState));
    EXPECT_EQ(appliance.Dump()["volumes"], ParseJson(R"(["volume1", "volume2"])"));
    EXPECT_EQ(appliance.Dump()["service_volumes"],
              ParseJson(R"({"pgsql": "volume2", "gone": "volume9"})"));
    TempAppliance defaults;
    EXPECT_EQ(defaults.Dump()["volumes"], Json::Value(Json::arrayValue));
    EXPECT_EQ(defaults.Dump()["service_volumes"], Json::Value(Json::objectValue));

    for (const char* refused : {R"({})", R"(["a", "a"])", R"([""])", R"([1])"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(qiro::standin::LayOutSection(appliance.Root(), "volumes", ParseJson(refused)).ok);
    }
    for (const char* refused : {R"([])", R"({"pgsql": 5})", R"({"pgsql": ""})", R"({"": "v"})"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(qiro::standin::LayOutSection(appliance.Root(), "service_volumes", ParseJson(refused)).ok);
    }
    // Laying out one section keeps the other.
    EXPECT_TRUE(qiro::standin::LayOutSection(appliance.Root(), "volumes", ParseJson(R"(["volume3"])")).ok);
    EXPECT_EQ(appliance.Dump()["service_volumes"]["pgsql"], "volume2");
}

}  // namespace
}  // namespace qiro::test
