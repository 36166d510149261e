// The two mount privileges of everyone: read and written under the mount configuration's
// lock, released on every path, with the user-home check before "rf_allow" is granted.
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <ostream>
namespace qiro::test {
namespace {

// Exercises the two mount privileges of everyone through "get" and "set" and follows the locking
// in the call journal. The lock numbers for reading and writing differ only in the last digit, and
// kRelease is the bare value without it. A full run goes from building Conf through lock, init and
// the privilege calls to the release and the end of Conf. MountState prepares the stored bytes and
// the user-home service, and ExpectReleasedThenDestroyed is shared by success and failure tests.
// The failure tables name a step that must be skipped, so the point where the module stops is
// checked too.
const Json::Value kReadLock = J("[33554437, 5]");   // 0x2000005
const Json::Value kWriteLock = J("[33554438, 5]");  // 0x2000006
const Json::Value kRelease = J("[33554432]");       // 0x2000000
const Json::Value kMountPath = J(R"(["/usr/qiro/etc/mount.conf"])");

// vd and rf are the stored bytes; userhome says whether the user-home service is on, which matters
// only when "rf_allow" is to be granted.
Json::Value MountState(int vd, int rf, bool userhome = true) {
    Json::Value state = BaseState();
    state["mount"]["vd_everyone"] = vd;
    state["mount"]["rf_everyone"] = rf;
    state["services"]["userhome"] = userhome;
    return state;
}

// The release comes after every lock call, and the object goes after the release.
void ExpectReleasedThenDestroyed(const Outcome& out) {
    // Counted as well as ordered, because InOrder lets other calls stand between the steps. A
    // refused lock is released too, so the one release is expected on that path as well.
    EXPECT_EQ(1, CountOf(out.journal, "QLIBCFileLock")) << out.JournalText();
    EXPECT_EQ(1, CountOf(out.journal, "QLIBCFileUnlock"));
    EXPECT_TRUE(InOrder(out.journal, {"Conf::Conf", "QLIBCFileLock", {"QLIBCFileUnlock", kRelease},
                                      "Conf::~Conf"}))
        << out.JournalText();
    EXPECT_EQ(1, CountOf(out.journal, "Conf::~Conf"));
}

TEST(MountRightsLoad, StoredBytesAreReportedAsEveryoneOrAdmin) {
    // A nonzero byte means everyone, so 2 and 255 count like 1. The rows 1/0 and 0/1 would show
    // the two members being swapped.
    const struct {
        int vd, rf;
        const char* vdAllow;
        const char* rfAllow;
    } cases[] = {{1, 0, "everyone", "admin"}, {0, 1, "admin", "everyone"}, {0, 0, "admin", "admin"},
                 {2, 0, "everyone", "admin"}, {255, 255, "everyone", "everyone"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.vd) + "/" + std::to_string(c.rf));
        TempAppliance appliance(MountState(c.vd, c.rf));
        Outcome out = Call("alice", "get");
        ASSERT_EQ(0, out.answer.code);
        EXPECT_EQ(c.vdAllow, out.answer.data["vd_allow"].asString());
        EXPECT_EQ(c.rfAllow, out.answer.data["rf_allow"].asString());
    }
}

TEST(MountRightsLoad, ReadsUnderTheReadLock) {
    TempAppliance appliance(MountState(1, 0));
    Outcome out = Call("alice", "get");
    ASSERT_EQ(0, out.answer.code);
    EXPECT_TRUE(InOrder(out.journal, {"Conf::Conf", {"QLIBCFileLock", kReadLock}, {"Conf::init", kMountPath},
                                      {"Conf::getPrivilege", J("[null]")}, {"QLIBCFileUnlock", kRelease},
                                      "Conf::~Conf"}))
        << out.JournalText();
    ExpectReleasedThenDestroyed(out);
    EXPECT_EQ(-1, IndexOf(out.journal, "Conf::dumpToFile")) << "\"get\" writes nothing";
}

struct LoadFailure {
    const char* label;
    const char* faults;
    const char* notCalled;  // the step the failure skips
};

// A positive and a negative lock result both count as refusal. A failed init leaves no log line
// when loading, although an error record is planned; "set" does log it.
const LoadFailure kLoadFailures[] = {
    {"lock refused", R"([{"call": "QLIBCFileLock", "result": 1}])", "Conf::init"},
    {"lock failed", R"([{"call": "QLIBCFileLock", "result": -1}])", "Conf::init"},
    {"init failed", R"([{"call": "Conf::init", "result": -1, "error": {"code": 5, "file": "m.c", "line": 1}}])",
     "Conf::getPrivilege"},
    {"getPrivilege failed", R"([{"call": "Conf::getPrivilege", "result": -1}])", "QLIBCFileCheckKeyValue"},
};

void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.label; }

class MountLoadFailure : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(MountLoadFailure, Answers401WithoutALogLineAndReleasesTheLock) {
    TempAppliance appliance(MountState(1, 1));
    const Json::Value before = appliance.Dump();
    Outcome out = Call("alice", "get", J("{}"), J(GetParam().faults));

    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    EXPECT_TRUE(out.logs.empty()) << out.logs[0];
    ExpectReleasedThenDestroyed(out);
    EXPECT_EQ(-1, IndexOf(out.journal, GetParam().notCalled)) << out.JournalText();
    // This is the first read after the mount rights in the loading order, so its absence shows
    // that the loading did not go on.
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBCFileCheckKeyValue")) << "the loading stops there";
    EXPECT_EQ(Text(before), Text(appliance.Dump()));
}

INSTANTIATE_TEST_SUITE_P(Steps, MountLoadFailure, ::testing::ValuesIn(kLoadFailures),
                         [](const auto& info) { return CaseName(info.param.label); });

// link_limits_test.cpp has a different type of this name; the unnamed namespace keeps each to its
// own file.
struct ApplyCase {
    const char* label;
    const char* params;
    bool userhome;
    int code;
    int vd, rf;          // stored afterwards (from 0/0 before)
    bool askedUserHome;
};

// An absent parameter counts as "everyone", and other spellings as admin. The user-home service is
// asked only when the result for rf is everyone; if it is off the answer is 450 and neither byte
// changes. So {"rf_allow": "everyone"} without user homes leaves 0/0, though vd alone would have
// become 1, while "EVERYONE" gives 1/0 without the service being asked.
const ApplyCase kApplyCases[] = {
    {"both absent", "{}", true, 0, 1, 1, true},
    {"both everyone", R"({"vd_allow": "everyone", "rf_allow": "everyone"})", true, 0, 1, 1, true},
    {"both admin", R"({"vd_allow": "admin", "rf_allow": "admin"})", true, 0, 0, 0, false},
    {"vd admin", R"({"vd_allow": "admin"})", true, 0, 0, 1, true},
    {"vd in capitals", R"({"vd_allow": "Everyone", "rf_allow": "admin"})", true, 0, 0, 0, false},
    {"vd with a trailing blank", R"({"vd_allow": "everyone ", "rf_allow": "admin"})", true, 0, 0, 0, false},
    {"rf in capitals", R"({"rf_allow": "EVERYONE"})", false, 0, 1, 0, false},
    {"rf absent without user homes", R"({"vd_allow": "admin"})", false, 450, 0, 0, true},
    {"rf everyone without user homes", R"({"rf_allow": "everyone"})", false, 450, 0, 0, true},
    {"rf admin without user homes", R"({"rf_allow": "admin"})", false, 0, 1, 0, false},
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.label; }

class MountApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(MountApply, StoresBothPrivilegesOnceOrRefusesWith450) {
    const ApplyCase& c = GetParam();
    TempAppliance appliance(MountState(0, 0, c.userhome));
    Outcome out = Call("admin", "set", J(c.params));

    EXPECT_EQ(c.code, out.answer.code) << out.JournalText();
    EXPECT_TRUE(out.logs.empty());
    const Json::Value mount = appliance.Dump()["mount"];
    EXPECT_EQ(c.vd, mount["vd_everyone"].asInt());
    EXPECT_EQ(c.rf, mount["rf_everyone"].asInt());
    EXPECT_EQ(c.askedUserHome ? 1 : 0,
              CountOf(out.journal, "QIROServiceUserHomeIsEnabled", J("[1, 0]")));
    EXPECT_EQ(c.code == 0 ? 1 : 0, CountOf(out.journal, "Conf::dumpToFile", kMountPath));
    if (c.code == 0) {
        // Both values go in one call, so the expected argument carries the pair; two calls, one
        // for each right, would fail.
        Json::Value privilege(Json::objectValue);
        privilege["vd_everyone"] = c.vd;
        privilege["rf_everyone"] = c.rf;
        Json::Value args(Json::arrayValue);
        args.append("everyone");
        args.append(privilege);
        EXPECT_EQ(1, CountOf(out.journal, "Conf::setPrivilege", args)) << out.JournalText();
    } else {
        EXPECT_EQ(-1, IndexOf(out.journal, "Conf::setPrivilege")) << "nothing is written";
    }
    ExpectReleasedThenDestroyed(out);
}

INSTANTIATE_TEST_SUITE_P(Params, MountApply, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST(MountRightsApply, ReadsBothParametersUnderTheWriteLockBeforeWriting) {
    TempAppliance appliance(MountState(0, 0));
    Outcome out = Call("admin", "set");
    ASSERT_EQ(0, out.answer.code);
    // The service is asked while the write lock is held and before setPrivilege, so that a refusal
    // leaves nothing to undo.
    EXPECT_TRUE(InOrder(out.journal, {
        "Conf::Conf", {"QLIBCFileLock", kWriteLock}, {"Conf::init", kMountPath},
        {"APIRequest::GetParam", J(R"(["vd_allow", "everyone"])")},
        {"APIRequest::GetParam", J(R"(["rf_allow", "everyone"])")},
        {"QIROServiceUserHomeIsEnabled", J("[1, 0]")}, "Conf::setPrivilege",
        {"Conf::dumpToFile", kMountPath}, {"QLIBCFileUnlock", kRelease}, "Conf::~Conf"}))
        << out.JournalText();
}

struct ApplyFailure {
    const char* label;
    const char* faults;
    const char* log;        // the one line, or "" for none
    const char* notCalled;  // a step the failure skips...
    const char* notCalledArgs;  // ...with these first arguments ("null": any)
};

// The codes are printed as four hex digits: 42 as 0x002A, 48879 as 0xBEEF. A refused lock and a
// failed dump give no log line. GetParam is narrowed to "vd_allow" so that reads of other
// parameters do not count, and a failed dump is recognised by the bandwidth section not being
// reached.
const ApplyFailure kApplyFailures[] = {
    {"lock refused", R"([{"call": "QLIBCFileLock", "result": 2}])", "", "Conf::init", "null"},
    {"init failed",
     R"([{"call": "Conf::init", "result": -1, "error": {"code": 42, "file": "mount.c", "line": 12}}])",
     "QIRO.Vostrel.Settings:64 Fail to init mount conf[0x002A mount.c:12]", "APIRequest::GetParam",
     R"(["vd_allow"])"},
    {"setPrivilege failed",
     R"([{"call": "Conf::setPrivilege", "result": -1, "error": {"code": 48879, "file": "priv.c", "line": 345}}])",
     "QIRO.Vostrel.Settings:86 Fail to set mount privilege[0xBEEF priv.c:345]", "Conf::dumpToFile",
     "null"},
    {"dumpToFile failed", R"([{"call": "Conf::dumpToFile", "result": -1}])", "", "QIROBandwidthGlobalConfGet",
     "null"},
};

void PrintTo(const ApplyFailure& c, std::ostream* os) { *os << c.label; }

class MountApplyFailure : public ::testing::TestWithParam<ApplyFailure> {};

TEST_P(MountApplyFailure, Answers401LeavesTheFileAndStopsTheSet) {
    const ApplyFailure& c = GetParam();
    TempAppliance appliance(MountState(0, 0));
    // The default limit is a marker for the later sections and must not be stored. A refused
    // "link_limit" behaves differently: there the other settings are still applied.
    Outcome out = Call("admin", "set", J(R"({"sharing_default_limit": 7})"), J(c.faults));

    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    if (*c.log) {
        ASSERT_EQ(1u, out.logs.size());
        EXPECT_EQ(c.log, out.logs[0]);
    } else {
        EXPECT_TRUE(out.logs.empty()) << out.logs[0];
    }
    ExpectReleasedThenDestroyed(out);
    EXPECT_EQ(-1, IndexOf(out.journal, c.notCalled, J(c.notCalledArgs))) << out.JournalText();
    const Json::Value after = appliance.Dump();
    // With both parameters absent a completed write would have stored 1/1, so 0/0 shows that the
    // file was left alone.
    EXPECT_EQ(0, after["mount"]["vd_everyone"].asInt());
    EXPECT_EQ(0, after["mount"]["rf_everyone"].asInt());
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthGlobalConfGet")) << "the set ends here";
    EXPECT_FALSE(after["config"].isMember("sharing_default_limit"));
}

INSTANTIATE_TEST_SUITE_P(Steps, MountApplyFailure, ::testing::ValuesIn(kApplyFailures),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST(MountRightsApply, ErrorRecordIsFetchedRightAfterTheFailedCall) {
    TempAppliance appliance(MountState(0, 0));
    // One appliance serves both rounds, since neither failure changes the stored privileges. The
    // empty call name in the plan is filled in below.
    for (const char* call : {"Conf::init", "Conf::setPrivilege"}) {
        SCOPED_TRACE(call);
        Json::Value plan = J(R"([{"call": "", "result": -1, "error": {"code": 1, "file": "f", "line": 2}}])");
        plan[0]["call"] = call;
        Outcome out = Call("admin", "set", J("{}"), plan);
        const int failed = IndexOf(out.journal, call);
        ASSERT_GE(failed, 0);
        EXPECT_TRUE(ErrorRecordReadNext(out.journal, failed, "syslog"));
    }
}

TEST(MountRightsApply, GetReportsWhatSetWrote) {
    // Both rights start opposite to what is set, so a value that was not written shows up.
    TempAppliance appliance(MountState(1, 0));
    ASSERT_EQ(0, Call("admin", "set", J(R"({"vd_allow": "admin", "rf_allow": "everyone"})")).answer.code);
    Outcome got = Call("alice", "get");
    EXPECT_EQ("admin", got.answer.data["vd_allow"].asString());
    EXPECT_EQ("everyone", got.answer.data["rf_allow"].asString());
}


// The module reads the two parameters as text without a type check; a value of another JSON
// type may be taken as a text other than "everyone" or refused with 401, but must not throw.
TEST(MountRightsApply, AParameterOfAnotherJsonTypeIsNotEveryone) {
    for (const char* value : {"1", "true", "[\"everyone\"]", "{\"everyone\": 1}", "null"}) {
        // The other parameter stays "everyone", so one odd value at a time decides the result. A
        // JSON null differs from an absent parameter, which would count as "everyone".
        for (const char* parameter : {"vd_allow", "rf_allow"}) {
            SCOPED_TRACE(std::string(parameter) + " = " + value);
            // Starting from 1/1 makes the two permitted outcomes distinct: taken as text, the odd
            // one drops to 0; refused, both bytes stay.
            TempAppliance appliance(MountState(1, 1));
            Json::Value params = J(R"({"vd_allow": "everyone", "rf_allow": "everyone"})");
            params[parameter] = J(value);
            Outcome out = Call("admin", "set", params);
            // hostError marks an exception that left the module; the checks of code and store
            // would say nothing after that, so the round ends.
            if (out.answer.hostError) {
                ADD_FAILURE() << "the module let an exception out: " << out.answer.message;
                continue;
            }
            const Json::Value mount = appliance.Dump()["mount"];
            if (out.answer.code == 0) {
                const bool vd = std::string(parameter) == "vd_allow";
                EXPECT_EQ(vd ? 0 : 1, mount["vd_everyone"].asInt());
                EXPECT_EQ(vd ? 1 : 0, mount["rf_everyone"].asInt());
                // With rf not everyone the service has no reason to be asked; in the vd rounds rf
                // stays "everyone", so the check is left out.
                if (!vd) {
                    EXPECT_EQ(-1, IndexOf(out.journal, "QIROServiceUserHomeIsEnabled"));
                }
            } else {
                EXPECT_EQ(401, out.answer.code);
                EXPECT_EQ(Text(J(R"({"vd_everyone": 1, "rf_everyone": 1})")), Text(mount));
            }
        }
    }
}

}  // namespace
}  // namespace qiro::test
