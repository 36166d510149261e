// The mount configuration: `Conf` over "/usr/qiro/etc/mount.conf" and the "mount" section.
#include "appliance/boundary/error_record.h"
#include "appliance/state/sections.h"
#include "platform/mount_conf.h"
#include "tests/appliance/appliance_test_support.h"

#include <string>
#include <vector>

namespace qiro::test {
namespace {

// A path as the appliance sees it. Conf is given it as it stands, while a test that writes the
// file itself goes through PathOf to reach it under the temporary root.
constexpr const char* kMountConf = "/usr/qiro/etc/mount.conf";

// Sets both bytes, since the struct starts uninitialised. The two arguments have the same type, so
// swapping vd and rf would compile without a word.
_TAG_QIROMNT_PRIVILEGE Privilege(unsigned char vd, unsigned char rf) {
    _TAG_QIROMNT_PRIVILEGE privilege;
    privilege.vdEveryone = vd;
    privilege.rfEveryone = rf;
    return privilege;
}

TEST(MountConf, SetPrivilegeAndDumpToFileReachTheNextReader) {
    TempAppliance appliance(ParseJson(R"({"mount": {"vd_everyone": 1, "rf_everyone": 0}})"));
    {
        // The block ends this object's life before the next one loads, so the new values can reach
        // the second reader only through the file.
        Conf conf;
        ASSERT_EQ(conf.init(kMountConf), 0);
        // Nine is stored nowhere in this test, so a read that reports success without filling the
        // struct is caught.
        _TAG_QIROMNT_PRIVILEGE read = Privilege(9, 9);
        // A null name is accepted when reading, unlike in setPrivilege, which refuses it.
        ASSERT_EQ(conf.getPrivilege(nullptr, &read), 0);
        EXPECT_EQ(read.vdEveryone, 1);
        EXPECT_EQ(read.rfEveryone, 0);
        // Both values differ from those laid out, and 200 would turn negative if a signed byte
        // were used on the way.
        ASSERT_EQ(conf.setPrivilege("everyone", Privilege(0, 200)), 0);
        ASSERT_EQ(conf.dumpToFile(kMountConf), 0);
    }
    Conf next;
    ASSERT_EQ(next.init(kMountConf), 0);
    _TAG_QIROMNT_PRIVILEGE read = Privilege(9, 9);
    ASSERT_EQ(next.getPrivilege(nullptr, &read), 0);
    EXPECT_EQ(read.vdEveryone, 0);
    EXPECT_EQ(read.rfEveryone, 200);
    EXPECT_EQ(appliance.Dump()["mount"], ParseJson(R"({"vd_everyone": 0, "rf_everyone": 200})"));
}

TEST(MountConf, DumpToFileKeepsEveryOtherLine) {
    TempAppliance appliance;
    // One file for several rules: everyone.rf is changed in its place, everyone.vd is absent and
    // so goes to the end, and the unfinished last line gets a line break first so that the new
    // line does not run into it. everyone.vdx must not be taken for everyone.vd merely because it
    // begins the same way.
    WriteFile(appliance.PathOf(kMountConf),
              "# mounts\neveryone.rf=1\nguest.vd=1\n\neveryone.vdx=3\nlast line without break");
    Conf conf;
    ASSERT_EQ(conf.init(kMountConf), 0);
    ASSERT_EQ(conf.setPrivilege("everyone", Privilege(1, 0)), 0);
    ASSERT_EQ(conf.dumpToFile(kMountConf), 0);
    EXPECT_EQ(appliance.ReadFile(kMountConf),
              "# mounts\neveryone.rf=0\nguest.vd=1\n\neveryone.vdx=3\nlast line without break\n"
              "everyone.vd=1\n");
}

TEST(MountConf, InitRefusesAMissingOrCorruptFile) {
    // Each text breaks one rule: a value outside 0 to 255, an empty one, a space before the digit,
    // a key given twice, a hexadecimal number, a zero byte after the last line. The last needs its
    // length of 15 spelt out (14 characters and the zero byte), as the string would otherwise stop
    // early and be a valid file.
    const std::string corrupt[] = {"everyone.vd=256\n", "everyone.vd=-1\n", "everyone.vd=\n",
                                   "everyone.rf= 1\n", "everyone.rf=1\neveryone.rf=1\n",
                                   "everyone.vd=0x1\n", std::string("everyone.vd=1\n\0", 15)};
    TempAppliance appliance;
    // One object serves all the failed loads, and the calls at the end rely on none of them having
    // succeeded.
    Conf conf;
    EXPECT_LT(conf.init("/usr/qiro/etc/missing.conf"), 0);
    EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrIo);
    EXPECT_LT(conf.init(nullptr), 0);
    EXPECT_LT(conf.init("/usr/qiro/../../etc/passwd"), 0);
    for (const std::string& text : corrupt) {
        SCOPED_TRACE(text);
        WriteFile(appliance.PathOf(kMountConf), text);
        EXPECT_LT(conf.init(kMountConf), 0);
        EXPECT_EQ(qiro::standin::LastError().code, qiro::standin::kErrCorrupt);
    }
    // Never loaded: nothing to read, change or write.
    _TAG_QIROMNT_PRIVILEGE read;
    EXPECT_LT(conf.getPrivilege(nullptr, &read), 0);
    EXPECT_LT(conf.setPrivilege("everyone", Privilege(1, 1)), 0);
    EXPECT_LT(conf.dumpToFile(kMountConf), 0);
}

TEST(MountConf, SetPrivilegeTakesOnlyEveryone) {
    TempAppliance appliance(ParseJson(R"({"mount": {"vd_everyone": 1, "rf_everyone": 1}})"));
    const std::string before = appliance.ReadFile(kMountConf);
    Conf conf;
    ASSERT_EQ(conf.init(kMountConf), 0);
    // The starting values are both 1 and the refused ones both 0, so a change that slipped through
    // would show in the file dumped below.
    EXPECT_LT(conf.setPrivilege("admin", Privilege(0, 0)), 0);
    EXPECT_LT(conf.setPrivilege(nullptr, Privilege(0, 0)), 0);
    // The name is matched with its case.
    EXPECT_LT(conf.setPrivilege("Everyone", Privilege(0, 0)), 0);
    EXPECT_LT(conf.getPrivilege("admin", nullptr), 0);
    ASSERT_EQ(conf.dumpToFile(kMountConf), 0);
    EXPECT_EQ(appliance.ReadFile(kMountConf), before);
}

TEST(MountConf, AFaultedDumpWritesNothing) {
    TempAppliance appliance(ParseJson(R"({"mount": {"vd_everyone": 1, "rf_everyone": 1}})"));
    const std::string before = appliance.ReadFile(kMountConf);
    // The rule makes dumpToFile answer -5 with error 0x0104 in place of its work; the other calls
    // on the object run as usual.
    JournaledRequest request(appliance, FaultRule("Conf::dumpToFile", -5, 0x0104));
    {
        // The block destroys the object while the request is still open, so that its destructor is
        // the fifth line of the journal read below.
        Conf conf;
        ASSERT_EQ(conf.init(kMountConf), 0);
        ASSERT_EQ(conf.setPrivilege("everyone", Privilege(0, 0)), 0);
        EXPECT_EQ(conf.dumpToFile(kMountConf), -5);
        EXPECT_EQ(qiro::standin::LastError().code, 0x0104u);
    }
    EXPECT_EQ(appliance.ReadFile(kMountConf), before);
    const Journal journal = request.Journal();
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[0].line, ParseJson(R"({"call": "Conf::Conf", "args": [], "result": null})"));
    EXPECT_EQ(journal[1].line, ParseJson(R"({"call": "Conf::init", "args": ["/usr/qiro/etc/mount.conf"],
                                         "result": 0})"));
    EXPECT_EQ(journal[2].line, ParseJson(R"({"call": "Conf::setPrivilege",
        "args": ["everyone", {"vd_everyone": 0, "rf_everyone": 0}], "result": 0})"));
    EXPECT_EQ(journal[3].line["result"], -5);
    EXPECT_EQ(journal[4].line["call"], "Conf::~Conf");
}

TEST(MountSection, InitTakesTwoBytesAndNothingElse) {
    TempAppliance defaults;
    EXPECT_EQ(defaults.Dump()["mount"], ParseJson(R"({"vd_everyone": 0, "rf_everyone": 0})"));
    TempAppliance appliance(ParseJson(R"({"mount": {"vd_everyone": 255, "rf_everyone": 2}})"));
    EXPECT_EQ(appliance.Dump()["mount"], ParseJson(R"({"vd_everyone": 255, "rf_everyone": 2})"));
    // Nothing is converted to a byte: true, 1.5 and "1" are refused just like 256 and -1, and so
    // is a key other than the two known ones.
    for (const char* refused : {R"([])", R"({"vd_everyone": 256})", R"({"rf_everyone": -1})",
                                R"({"vd_everyone": true})", R"({"vd_everyone": 1.5})",
                                R"({"vd_everyone": "1"})", R"({"guest": 1})"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(qiro::standin::LayOutSection(appliance.Root(), "mount", ParseJson(refused)).ok);
    }
}

}  // namespace
}  // namespace qiro::test
