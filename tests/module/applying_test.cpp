// "set" as a whole: administrators only, every section in its fixed order, the first failure
// ending it with everything before it kept, and a record from "get" sent back changing nothing.
#include "host/host_errors.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

namespace qiro::test {
namespace {

// Every file under the appliance's root with its bytes.
std::map<std::string, std::string> Files(const std::string& root) {
    // A key is the path with the root cut off, so it starts with a slash, as in
    // "/var/lib/standin/sharing_link.db". Two snapshots of one appliance then compare entry by
    // entry; folders and other special files are left out.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().string().substr(root.size())] = bytes.str();
    }
    return files;
}

// What may follow the end of a "set": readers released and the answer handed over.
const std::set<std::string> kEnding = {"QiroConf::~QiroConf", "APIResponse::SetError", "WfmLibRestoreUmask"};

// A state in which every section of a full "set" has something to change.
Json::Value RichState() {
    // The stored values stand against those of kFullParams, so a section that was skipped shows in
    // a dump: the default limit is 25 here and 40 there, the bandwidth mode 3 here and 1 after the
    // "set".
    Json::Value state = BaseState();
    state["config"] = J(R"({"supportmount": "yes", "filebrowserxferlog": "no", "webfm_use_unix_perm": "yes",
        "enable_list_usergrp": "yes", "sharing_default_limit": "25", "FB_SHARING_HTML_SETTING": "false",
        "FB_SHARING_TAVLIN_PROTOCOL": "https", "FB_SHARING_CUSTOM_SETTING": "true",
        "FB_SHARING_SETTING": "admin_only", "FILE_REQUEST_SETTING": "all_user"})");
    // The two flags flip in opposite directions under kFullParams: "vd_allow" admin turns the 1
    // into 0 and "rf_allow" everyone turns the 0 into 1. Writing only one of them, or swapping
    // them, cannot pass.
    state["mount"] = J(R"({"vd_everyone": 1, "rf_everyone": 0})");
    // A full "set" writes lists 0 and 2 after FB_SHARING_SETTING, and lists 1 and 3 after
    // FILE_REQUEST_SETTING.
    state["sharing_privileges"] = J(R"({"0": {"1025": true}, "1": {}, "2": {"100": true}, "3": {"101": true}})");
    // The limit belongs to 1025 while kFullParams names only 1024, which tells replacing the
    // limits from merging into them.
    state["sharing_limits"] = J(R"({"1025": 5})");
    state["bandwidth"] = J(R"({"1": {"mode": 3, "schedule_plan": "mon 8-18",
        "library_bytes": "0100000000000000000000000000000000000000"}})");
    return WithEveryStoredKey(state);
}

// Kept as text, so each test parses a copy of its own and may overwrite one parameter without
// touching the other tests. Several tests rely on single values here, such as
// "use_unix_default_perm" and "enable_list_usergrp" being false, which they expect back as "no".
const char* const kFullParams = R"({"transfer_log_enable": true, "use_unix_default_perm": false,
    "enable_list_usergrp": false, "vd_allow": "admin", "rf_allow": "everyone",
    "bandwidth_enable": "bandwidth_enable", "schedule_plan": "sun", "sharing_default_limit": 40,
    "sharing_disable_html": true, "sharing_tavlin_protocol": false, "enable_sharing_custom_setting": false,
    "sharing_allow": "per_user", "file_request_allow": "per_user", "enabled_sharing_privilege": "1024",
    "link_limit": [{"uid": 1024, "limit": 9}]})";

// Four refusals: two by who the user is, two by a check that gives admin an unusual result. Each
// case has an appliance of its own, so the snapshot taken before the call is the whole expected
// outcome.
TEST(Applying, AnyoneOutsideTheAdministratorsGroupGets407AndNothingChanges) {
    Json::Value state = RichState();
    // carol is a member of a group written "Administrators" with gid 102, and is refused all the
    // same: belonging to a group of that spelling does not admit her.
    state["users"].append(J(R"({"name": "carol", "uid": 1030, "gid": 100})"));
    state["groups"].append(J(R"({"name": "Administrators", "gid": 102, "members": ["carol"]})"));
    const struct {
        const char* user;
        const char* faults;
    } cases[] = {{"alice", "[]"},
                 {"carol", "[]"},
                 {"admin", R"([{"call": "QLIBGroupIsAdminGroupMem", "result": 2}])"},
                 {"admin", R"([{"call": "QLIBGroupIsAdminGroupMem", "result": -1}])"}};
    // The results 2 and -1 are both nonzero, so a check read as a plain truth value would let
    // these two callers in.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.faults);
        TempAppliance appliance(state);
        const auto before = Files(appliance.Root());
        Outcome out = Call(c.user, "set", J(kFullParams), J(c.faults));

        EXPECT_EQ(407, out.answer.code);
        EXPECT_TRUE(out.answer.data.isNull());
        EXPECT_TRUE(out.logs.empty());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both maps, the bytes of every
        // file included, when they differ.
        EXPECT_TRUE(before == Files(appliance.Root())) << "every store byte for byte as it was";
        Json::Value args(Json::arrayValue);
        args.append(c.user);
        args.append(0);
        const int check = IndexOf(out.journal, "QLIBGroupIsAdminGroupMem", args);
        ASSERT_GE(check, 0) << out.JournalText();
        // The service is asked about even for a caller who is refused. As the next expectation
        // admits no such call after the group check, it can only have come before it.
        EXPECT_GE(IndexOf(out.journal, "QLIBServiceIsRunning"), 0);
        EXPECT_TRUE(OnlyCallsAfter(out.journal, check, kEnding)) << "nothing is read or written after the check";
        // This looks at the whole journal, so a parameter read ahead of the check is caught too.
        EXPECT_EQ(-1, IndexOf(out.journal, "APIRequest::GetParam"));
    }
}

// A parameter left out of a "set" does not keep its stored value: its default is written. The
// stored limit 25 becomes 1000, mode 3 becomes 2 and the schedule plan is emptied.
TEST(Applying, WithoutParametersTheDefaultsAreWritten) {
    TempAppliance appliance(RichState());
    Outcome out = Call("admin", "set");
    ASSERT_EQ(0, out.answer.code) << out.JournalText();
    EXPECT_TRUE(out.answer.data.isNull());
    const Json::Value after = appliance.Dump();
    // "supportmount" has no parameter and stays; "filebrowserxferlog" is "no" before and after
    // because its default is false.
    EXPECT_EQ(Text(J(R"({"supportmount": "yes", "filebrowserxferlog": "no", "webfm_use_unix_perm": "no",
        "enable_list_usergrp": "no", "sharing_default_limit": "1000", "FB_SHARING_HTML_SETTING": "true",
        "FB_SHARING_TAVLIN_PROTOCOL": "http", "FB_SHARING_CUSTOM_SETTING": "true",
        "FB_SHARING_SETTING": "per_user", "FILE_REQUEST_SETTING": "per_user"})")),
              Text(after["config"]));
    // Without "vd_allow" and "rf_allow" both rights go to everyone: the first flag was 1 already,
    // the second rises from 0.
    EXPECT_EQ(Text(J(R"({"vd_everyone": 1, "rf_everyone": 1})")), Text(after["mount"]));
    EXPECT_EQ(2, after["bandwidth"]["1"]["mode"].asInt());
    EXPECT_EQ("", after["bandwidth"]["1"]["schedule_plan"].asString());
    // The second argument is the default handed over with the name, so these lines tie the stored
    // values above to their source: false is stored as "no" and 1000 as "1000".
    EXPECT_GE(IndexOf(out.journal, "APIRequest::GetParam", J(R"(["transfer_log_enable", false])")), 0);
    EXPECT_GE(IndexOf(out.journal, "APIRequest::GetParam", J(R"(["use_unix_default_perm", false])")), 0);
    EXPECT_GE(IndexOf(out.journal, "APIRequest::GetParam", J(R"(["enable_list_usergrp", false])")), 0);
    EXPECT_GE(IndexOf(out.journal, "APIRequest::GetParam", J(R"(["sharing_default_limit", 1000])")), 0);
}

// The calls of a "set" that change a store, in journal order.
std::vector<std::string> Writes(const Journal& journal) {
    // Turns the journal into short labels, one per write, that the order test compares as a list.
    // A call that is not named here is passed over silently, so a new kind of write has to be
    // added before that test can notice it.
    std::vector<std::string> writes;
    for (const JournalCall& call : journal) {
        // One call writes many different keys and another writes four lists, so the label carries
        // the key or the list's number; the bare call name would not show which came first.
        if (call.name == "QLIBCINFOSetKeyValue") writes.push_back(call.args[0].asString());
        else if (call.name == "SharingLinkUtils::SetSharingPriv") writes.push_back("SetSharingPriv " + Text(call.args[0]));
        else if (call.name == "QIROLogSet1" || call.name == "QIROQirologd" || call.name == "Conf::dumpToFile" ||
                 call.name == "QIROBandwidthGlobalConfSet" || call.name == "SharingLinkUtils::SetSharingLimit")
            writes.push_back(call.name);
    }
    return writes;
}

// The list is compared as a whole, so a write that is missing, made twice or moved fails the test.
// The dump at the end then shows that the calls reached the stores with the right values.
TEST(Applying, AFullSetWritesEverySectionInItsFixedOrder) {
    TempAppliance appliance(RichState());
    Outcome out = Call("admin", "set", J(kFullParams));
    ASSERT_EQ(0, out.answer.code) << out.JournalText();
    EXPECT_EQ((std::vector<std::string>{
                  "webfm_use_unix_perm", "enable_list_usergrp", "filebrowserxferlog", "QIROLogSet1",
                  "QIROQirologd", "Conf::dumpToFile", "QIROBandwidthGlobalConfSet", "sharing_default_limit",
                  "FB_SHARING_HTML_SETTING", "FB_SHARING_TAVLIN_PROTOCOL", "FB_SHARING_CUSTOM_SETTING",
                  "FB_SHARING_SETTING", "SetSharingPriv 0", "SetSharingPriv 2", "FILE_REQUEST_SETTING",
                  "SetSharingPriv 1", "SetSharingPriv 3", "SharingLinkUtils::SetSharingLimit"}),
              Writes(out.journal));
    // Who may write is settled before any parameter is read; the log's former state before its request.
    EXPECT_TRUE(InOrder(out.journal, {{"QLIBServiceIsRunning", J(R"(["pgsql"])")}, "QLIBGroupIsAdminGroupMem",
                                      {"QiroConf::Info", J(R"(["filebrowserxferlog", ""])")},
                                      {"APIRequest::GetParam", J(R"(["transfer_log_enable"])")}}));
    // The sequence above names a single parameter; this compares with the first GetParam of any
    // name.
    EXPECT_LT(IndexOf(out.journal, "QLIBGroupIsAdminGroupMem"), IndexOf(out.journal, "APIRequest::GetParam"));

    const Json::Value after = appliance.Dump();
    EXPECT_EQ("40", after["config"]["sharing_default_limit"].asString());
    EXPECT_EQ(Text(J(R"({"vd_everyone": 0, "rf_everyone": 1})")), Text(after["mount"]));
    // The limits sent replace the stored ones as a whole: the 5 of uid 1025 is gone, not kept
    // beside the new entry.
    EXPECT_EQ(Text(J(R"({"1024": 9})")), Text(after["sharing_limits"]));
    EXPECT_TRUE(after["sharing_privileges"]["0"]["1024"].asBool());
    EXPECT_EQ(1, after["bandwidth"]["1"]["mode"].asInt());
}

// Each value makes a round trip: written by admin, read by alice, sent back by admin. The range
// goes up to 4294967295, so 2147483648 and above would be spoilt by a signed 32-bit step anywhere
// on the way.
TEST(Applying, TheDefaultLimitTakesEveryValueThatGetReportsAsPlainDecimalText) {
    const struct {
        const char* value;  // JSON
        const char* stored;
    } cases[] = {{"25", "25"}, {"0", "0"}, {"2147483647", "2147483647"}, {"2147483648", "2147483648"},
                 {"4294967293", "4294967293"}, {"4294967295", "4294967295"},
                 {"7.9", "7"}};  // a number of another kind goes through the integer conversion
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TempAppliance appliance(BaseState());
        Json::Value params(Json::objectValue);
        // The text is parsed as JSON, so the parameter arrives as a number of the kind its
        // spelling gives: 25 as an integer, 7.9 as a real that ends up stored as 7.
        params["sharing_default_limit"] = J(c.value);
        ASSERT_EQ(0, Call("admin", "set", params).answer.code);
        EXPECT_EQ(c.stored, appliance.Dump()["config"]["sharing_default_limit"].asString());
        const Json::Value reported = Call("alice", "get").answer.data["sharing_default_limit"];
        // Read as the largest unsigned type, since the upper cases do not fit an int.
        EXPECT_EQ(c.stored, std::to_string(reported.asLargestUInt()));

        params["sharing_default_limit"] = reported;
        ASSERT_EQ(0, Call("admin", "set", params).answer.code) << "what get reports is taken back";
        EXPECT_EQ(c.stored, appliance.Dump()["config"]["sharing_default_limit"].asString());
    }
}

TEST(Applying, ADefaultLimitThatGetCannotReportIsRefusedWith401AndKeepsTheStoredValue) {
    // The values lie just outside both ends of the range, 0 to 4294967295, and far below it. The
    // real -3.5 is refused as well, although the real 7.9 is accepted.
    for (const char* value : {"-3", "-1", "-2147483648", "4294967296", "-3.5"}) {
        SCOPED_TRACE(value);
        TempAppliance appliance(RichState());
        Json::Value params = J(kFullParams);
        params["sharing_default_limit"] = J(value);
        Outcome out = Call("admin", "set", params);

        EXPECT_EQ(401, out.answer.code) << out.JournalText();
        EXPECT_TRUE(out.answer.data.isNull());
        EXPECT_EQ(std::vector<std::string>{"QIRO.Vostrel.Settings:534 Failed to update default limit in "
                                           "/etc/qiroinfo.conf [0x0000 :0]"},
                  out.logs)
            << "no library call failed, so the record is empty";
        // The value is refused before the write is tried, so the store never sees it.
        EXPECT_EQ(-1, IndexOf(out.journal, "QLIBCINFOSetKeyValue", J(R"(["sharing_default_limit"])")));
        const int read = IndexOf(out.journal, "APIRequest::GetParam", J(R"(["sharing_default_limit"])"));
        ASSERT_GE(read, 0);
        // The refusal leaves a fixed trace: the parameter is read, the next call is the syslog
        // line, and behind that, from read + 1 on, only the calls of kEnding may follow.
        const std::vector<std::string> after = NamesAfter(out.journal, read);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ("syslog", after[0]);
        EXPECT_TRUE(OnlyCallsAfter(out.journal, read + 1, kEnding)) << "after the refusal";
        const Json::Value stored = appliance.Dump();
        EXPECT_EQ("25", stored["config"]["sharing_default_limit"].asString());
        // The bandwidth section runs before the default limit, so its mode has already gone from 3
        // to 1; a refusal undoes nothing.
        EXPECT_EQ(1, stored["bandwidth"]["1"]["mode"].asInt()) << "the sections before it stay written";
    }
}

TEST(Applying, BooleansAreStoredAsYesOrNoAndReadBack) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        TempAppliance appliance(BaseState());
        Json::Value params(Json::objectValue);
        params["use_unix_default_perm"] = on;
        // The two switches always get opposite values, so a mix-up of their keys, in writing or in
        // reading, shows in both rounds.
        params["enable_list_usergrp"] = !on;
        ASSERT_EQ(0, Call("admin", "set", params).answer.code);
        const Json::Value config = appliance.Dump()["config"];
        EXPECT_EQ(on ? "yes" : "no", config["webfm_use_unix_perm"].asString());
        EXPECT_EQ(on ? "no" : "yes", config["enable_list_usergrp"].asString());
        const Json::Value record = Call("alice", "get").answer.data;
        EXPECT_EQ(on, record["use_unix_default_perm"].asBool());
        EXPECT_EQ(!on, record["enable_list_usergrp"].asBool());
    }
}

// The parameters ask for a change from 0 to 1 in both flags, so the unchanged mount values at the
// end mean that the section was skipped and not that there was nothing to do.
TEST(Applying, WithoutMountSupportTheMountRightsAreNeitherReadNorWritten) {
    Json::Value state = BaseState();
    state["config"]["supportmount"] = "no";
    state["services"]["userhome"] = false;  // would refuse "rf_allow" for everyone
    state["mount"] = J(R"({"vd_everyone": 0, "rf_everyone": 0})");
    TempAppliance appliance(state);
    Outcome out = Call("admin", "set", J(R"({"vd_allow": "everyone", "rf_allow": "everyone"})"));
    EXPECT_EQ(0, out.answer.code);
    EXPECT_EQ(-1, IndexOf(out.journal, "Conf::Conf"));
    EXPECT_EQ(-1, IndexOf(out.journal, "APIRequest::GetParam", J(R"(["rf_allow"])")));
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROServiceUserHomeIsEnabled"));
    EXPECT_EQ(Text(J(R"({"vd_everyone": 0, "rf_everyone": 0})")), Text(appliance.Dump()["mount"]));
}

// Asking "rf_allow" for everyone while the user home service is off answers 450. The section
// stands after the transfer log and before the bandwidth, which divides the stores into changed
// and unchanged.
TEST(Applying, A450MidwayKeepsWhatCameBeforeAndWritesNothingAfter) {
    Json::Value state = RichState();
    state["services"]["userhome"] = false;
    TempAppliance appliance(state);
    const Json::Value before = appliance.Dump();
    Outcome out = Call("admin", "set", J(kFullParams));

    EXPECT_EQ(450, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    EXPECT_TRUE(out.logs.empty());
    // The expectation is the old dump with only the permitted changes applied, so any other
    // difference fails. The mount rights count as unchanged too: "vd_allow" is not written
    // although only "rf_allow" is at fault.
    Json::Value expected = before;
    expected["config"]["webfm_use_unix_perm"] = "no";
    expected["config"]["enable_list_usergrp"] = "no";
    expected["config"]["filebrowserxferlog"] = "yes";
    Json::Value after = appliance.Dump();
    ASSERT_EQ(1u, after["events"].size());
    EXPECT_EQ(0x11B00850, after["events"][0]["id"].asInt());
    expected["events"] = after["events"];  // its time is the stand-in's
    expected["qirologd"]["restarts"] = 1;
    EXPECT_EQ(Text(expected), Text(after))
        << "bandwidth, default limit, link settings, modes, lists and limits keep their old values";
}

// One failing write of a configuration key: the result it is made to give, and the complete log
// line expected for it.
struct OwnWriteFailure {
    const char* key;
    int result;
    const char* log;
    // The test expects "no" under this key afterwards, so it must be one that kFullParams sets to
    // "no".
    const char* keptBefore;  // a key written just before, "" for none
};

const OwnWriteFailure kOwnWriteFailures[] = {
    {"webfm_use_unix_perm", -1,
     "QIRO.Vostrel.Settings:449 Failed to update webfm_use_unix_perm in /etc/qiroinfo.conf [0x0011 qlibc.c:5]", ""},
    {"webfm_use_unix_perm", -2,
     "QIRO.Vostrel.Settings:449 Failed to update webfm_use_unix_perm in /etc/qiroinfo.conf [0x0011 qlibc.c:5]", ""},
    {"enable_list_usergrp", -1,
     "QIRO.Vostrel.Settings:456 Failed to update enable_list_usergrp in /etc/qiroinfo.conf [0x0011 qlibc.c:5]",
     "webfm_use_unix_perm"},
    {"sharing_default_limit", -1,
     "QIRO.Vostrel.Settings:534 Failed to update default limit in /etc/qiroinfo.conf [0x0011 qlibc.c:5]",
     "enable_list_usergrp"},
    {"sharing_default_limit", -7,
     "QIRO.Vostrel.Settings:534 Failed to update default limit in /etc/qiroinfo.conf [0x0011 qlibc.c:5]",
     "enable_list_usergrp"},
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of the struct;
// without it a case would be printed as raw bytes.
void PrintTo(const OwnWriteFailure& c, std::ostream* os) { *os << c.key; }

class FailingOwnWrite : public ::testing::TestWithParam<OwnWriteFailure> {};

TEST_P(FailingOwnWrite, Answers401WithTheErrorRecordAndStopsThere) {
    const OwnWriteFailure& c = GetParam();
    TempAppliance appliance(RichState());
    const Json::Value before = appliance.Dump();
    // "KEY" and -1 are placeholders, overwritten below with the key and the result of the case.
    // The plan matches on the key, so the writes of the other keys go through as usual.
    Json::Value plan = J(R"([{"call": "QLIBCINFOSetKeyValue", "args": ["KEY"], "result": -1,
                              "error": {"code": 17, "file": "qlibc.c", "line": 5}}])");
    plan[0]["args"][0] = c.key;
    plan[0]["result"] = c.result;
    Outcome out = Call("admin", "set", J(kFullParams), plan);

    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    EXPECT_EQ(std::vector<std::string>{c.log}, out.logs);
    const int failed = IndexOf(out.journal, "QLIBCINFOSetKeyValue", plan[0]["args"]);
    ASSERT_GE(failed, 0);
    EXPECT_TRUE(ErrorRecordReadNext(out.journal, failed, "syslog")) << "the error record right after the call";
    // The four calls after the failed one are the reading of the error record and the syslog line;
    // the restriction to kEnding starts behind them.
    EXPECT_TRUE(OnlyCallsAfter(out.journal, failed + 4, kEnding)) << "after the failure";

    const Json::Value config = appliance.Dump()["config"];
    // The failed write leaves the old value in place.
    EXPECT_EQ(before["config"][c.key].asString(), config[c.key].asString());
    if (*c.keptBefore) {
        EXPECT_EQ("no", config[c.keptBefore].asString()) << "written before the failure";
    }
    // Compared as std::string because two char pointers would compare addresses. The transfer log
    // comes after the first two keys but before the default limit, so only for those two must it
    // be untouched; the full "set" would have made it "yes".
    if (std::string(c.key) != "sharing_default_limit") {
        EXPECT_EQ(-1, IndexOf(out.journal, "Volume::Volume")) << "the transfer log is not reached";
        EXPECT_EQ("no", config["filebrowserxferlog"].asString());
    }
}

// The result's sign is turned, as a minus is not allowed in a test name: -2 gives
// "webfm_use_unix_perm_2". The number also keeps apart the cases that share a key.
INSTANTIATE_TEST_SUITE_P(Keys, FailingOwnWrite, ::testing::ValuesIn(kOwnWriteFailures), [](const auto& info) {
    return CaseName(std::string(info.param.key) + "_" + std::to_string(-info.param.result));
});

TEST(Applying, ARecordFromGetSentBackWithSetChangesNothing) {
    Json::Value state = RichState();
    // The transfer log is on from the start. Switching it from "no" to "yes" would add an event
    // and a restart of qirologd, and the dump compared below would show both.
    state["config"]["filebrowserxferlog"] = "yes";
    state["config"]["FB_SHARING_SETTING"] = "per_user";
    TempAppliance appliance(state);
    const Json::Value before = appliance.Dump();
    // alice may read the record but only an administrator may send it back, hence the two users.
    const Json::Value record = Call("alice", "get").answer.data;
    ASSERT_TRUE(record.isObject());

    Outcome out = Call("admin", "set", record);
    ASSERT_EQ(0, out.answer.code) << out.JournalText();
    EXPECT_TRUE(out.logs.empty());
    // The record alone would not do, since a store can change in ways that "get" does not report;
    // the dump is therefore compared as well.
    EXPECT_EQ(Text(record), Text(Call("alice", "get").answer.data));
    EXPECT_EQ(Text(before), Text(appliance.Dump())) << "not even a notification or an event";
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROQirologd"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROBandwidthGlobalConfSet"));
}

// Every file under the appliance's root with its inode: a durable rewrite renames a new one in.
std::map<std::string, ino_t> Inodes(const std::string& root) {
    // The keys are formed as in Files, so both maps can be looked up with the same path.
    std::map<std::string, ino_t> inodes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat info;
        // The order matters: `info` is filled only when stat succeeds, and is read only then.
        if (entry.is_regular_file() && ::stat(entry.path().c_str(), &info) == 0)
            inodes[entry.path().string().substr(root.size())] = info.st_ino;
    }
    return inodes;
}

// The first "set" brings the stores to the requested values, so the second one, with the same
// parameters, has nothing left to change. The snapshots are taken between the two.
TEST(Applying, ASetThatChangesNoStoresBytesReplacesNoStoreFile) {
    TempAppliance appliance(RichState());
    ASSERT_EQ(0, Call("admin", "set", J(kFullParams)).answer.code);
    const auto before = Inodes(appliance.Root());
    const auto beforeFiles = Files(appliance.Root());

    Outcome again = Call("admin", "set", J(kFullParams));
    ASSERT_EQ(0, again.answer.code) << again.JournalText();
    const std::vector<std::string> writes = Writes(again.journal);
    // The calls are still made the second time; it is below them that equal bytes must not lead to
    // a new file.
    for (const char* write : {"webfm_use_unix_perm", "Conf::dumpToFile", "SetSharingPriv 0"})
        EXPECT_NE(std::find(writes.begin(), writes.end(), write), writes.end()) << write << " is still made";
    const auto after = Inodes(appliance.Root());
    auto afterFiles = Files(appliance.Root());
    for (const auto& [path, inode] : before) {
        // Not const above because the lookup by [] may add an empty entry for a path that is
        // missing.
        if (beforeFiles.at(path) != afterFiles[path]) continue;  // a log appended to
        EXPECT_TRUE(after.count(path) && after.at(path) == inode) << path << " was replaced";
    }
}

// The awkward values go through one round trip: the largest default limit, a hundred link limits
// with negative ones among them, a plan with text beyond ASCII, and two groups in one list.
TEST(Applying, AfterASetTheRecordOfGetSentBackLeavesEveryStoreAsItWas) {
    Json::Value state = BaseState();
    Json::Value limits(Json::arrayValue);
    for (unsigned int uid = 2000; uid < 2100; ++uid) {
        Json::Value user(Json::objectValue);
        user["name"] = "user" + std::to_string(uid);
        user["uid"] = uid;
        user["gid"] = 100;
        state["users"].append(user);
        Json::Value limit(Json::objectValue);
        limit["uid"] = uid;
        // The remainder is unsigned, so it is cast before the subtraction: uid 2002 gives 0 and
        // then -1, where unsigned arithmetic would give 4294967295. The limits run from -1 to 5;
        // uid 2000 gets 4.
        limit["limit"] = static_cast<int>(uid % 7) - 1;  // -1 among them
        limits.append(limit);
    }
    TempAppliance appliance(state);
    Json::Value params = J(kFullParams);
    params["sharing_default_limit"] = J("4294967295");
    params["link_limit"] = limits;
    // The escapes are the UTF-8 bytes of an accented letter on each side of the "t". The "t" is
    // not a hexadecimal digit, so it ends the escape before it.
    params["schedule_plan"] = "mon 08-18 \xC3\xA9t\xC3\xA9";
    params["bandwidth_enable"] = "bandwidth_schedule";
    params["file_request_allow"] = "admin";
    params["enabled_sharing_group_privilege"] = "100,101";
    ASSERT_EQ(0, Call("admin", "set", params).answer.code);

    const Json::Value before = appliance.Dump();
    const auto beforeFiles = Files(appliance.Root());
    const Json::Value record = Call("alice", "get").answer.data;
    // All hundred entries must come back, those with -1 included; otherwise sending the record
    // back would drop them and the comparison below would be about less than was stored.
    ASSERT_EQ(100u, record["link_limit"].size());
    ASSERT_EQ(4294967295u, record["sharing_default_limit"].asLargestUInt());
    Outcome out = Call("admin", "set", record);

    ASSERT_EQ(0, out.answer.code) << out.JournalText();
    EXPECT_TRUE(out.logs.empty());
    EXPECT_EQ(Text(before), Text(appliance.Dump()));
    // The database's own header counts its writes; its rows are in the dump.
    std::map<std::string, std::string> afterFiles = Files(appliance.Root());
    afterFiles.erase("/var/lib/standin/sharing_link.db");
    // The loop runs over the files found afterwards, so a file that the second "set" created fails
    // as well: it has no entry in the earlier snapshot.
    for (const auto& [path, bytes] : afterFiles)
        EXPECT_TRUE(beforeFiles.count(path) && beforeFiles.at(path) == bytes) << path << " changed";
    EXPECT_EQ(Text(record), Text(Call("alice", "get").answer.data));
}

// An exception ends the "set" at the same place as a refused default limit, but the answer comes
// from the host and not from the module. Nothing is rolled back: the permission key and the
// bandwidth mode keep their new values.
TEST(Applying, AnExceptionMidwayKeepsWhatWasWrittenAndWritesNothingAfter) {
    TempAppliance appliance(RichState());
    const Json::Value before = appliance.Dump();
    Json::Value params = J(kFullParams);
    params["sharing_default_limit"] = "forty";  // the integer conversion throws
    Outcome out = Call("admin", "set", params);

    EXPECT_TRUE(out.answer.hostError);
    EXPECT_EQ(qiro::host::kHostModuleException, out.answer.code);
    // The module did not get as far as setting an error of its own.
    EXPECT_EQ(-1, IndexOf(out.journal, "APIResponse::SetError"));
    ASSERT_FALSE(out.journal.empty());
    // The umask is restored even when the exception leaves the "set", and as the very last call.
    EXPECT_EQ("WfmLibRestoreUmask", out.journal.back().name);
    const Json::Value after = appliance.Dump();
    EXPECT_EQ("no", after["config"]["webfm_use_unix_perm"].asString());
    EXPECT_EQ(1, after["bandwidth"]["1"]["mode"].asInt()) << "the bandwidth section came before";
    // These keys are written from the default limit onwards, so each must still hold its old
    // value, and so must the link limits, which come last.
    for (const char* key : {"sharing_default_limit", "FB_SHARING_HTML_SETTING", "FB_SHARING_SETTING",
                            "FILE_REQUEST_SETTING"})
        EXPECT_EQ(before["config"][key].asString(), after["config"][key].asString()) << key;
    EXPECT_EQ(Text(before["sharing_limits"]), Text(after["sharing_limits"]));
}

}  // namespace
}  // namespace qiro::test
