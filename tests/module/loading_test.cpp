// "get": the settings record loaded from the stores in a fixed order, with its exact
// comparisons and defaults, and 401 with the right line where a store fails.
#include "tests/settings_requests/settings_fixture.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <ostream>
#include <syslog.h>

#include <filesystem>
#include <vector>

namespace qiro::test {
namespace {

// Loads settings through "get" from prepared appliance states and checks the record, the order of
// the store reads and the answer when a read fails. The state built here lays the given keys over
// the base configuration and leaves the rest alone, so a case that needs a key absent must remove
// it or rely on the base not having it. Call returns an Outcome with the answer, the log lines and
// the call journal, and Record takes the data out after checking for success. Failure cases add a
// plan of forced results and expect null data.
Json::Value WithConfig(const Json::Value& config) {
    Json::Value state = BaseState();
    for (const std::string& key : config.getMemberNames()) state["config"][key] = config[key];
    return state;
}

// EXPECT and not ASSERT, because gtest's fatal checks need a function returning void. After a
// failed request the caller still gets whatever data came, and its own checks go on. The value is
// returned as a copy, so it may be taken from a temporary Outcome.
Json::Value Record(const Outcome& out) {
    EXPECT_EQ(0, out.answer.code) << out.answer.message << "\n" << out.JournalText();
    return out.answer.data;
}

TEST(Loading, TheWholeRecordFromAKnownStateAndNothingWritten) {
    Json::Value state = WithConfig(J(R"({
        "filebrowserxferlog": "YES", "webfm_use_unix_perm": "yes", "enable_list_usergrp": "no",
        "FB_SHARING_HTML_SETTING": "false", "FB_SHARING_TAVLIN_PROTOCOL": "https",
        "FB_SHARING_CUSTOM_SETTING": "true", "FB_SHARING_SETTING": "admin_only",
        "FILE_REQUEST_SETTING": "all_user", "sharing_default_limit": "25"})"));
    state["mount"] = J(R"({"vd_everyone": 1, "rf_everyone": 0})");
    // Outer keys are the profiles: 0 and 1 hold users for sharing links and file requests, 2 and 3
    // hold groups for the same two. Entries stored as false are dropped, and ids come out in
    // numeric order: from 7 true, 50 false and 100 true the record lists 7, then 100.
    state["sharing_privileges"] = J(R"({"0": {"7": true, "50": false, "100": true},
        "1": {"1025": true}, "2": {"100": true, "101": false}, "3": {}})");
    state["sharing_limits"] = J(R"({"1025": 5, "1024": -1})");
    state["bandwidth"] = J(R"({"1": {"mode": 3, "schedule_plan": "mon 8-18",
        "library_bytes": "0100000005060708090a0b0c0d0e0f1011121314"}})");
    TempAppliance appliance(state);
    const Json::Value before = appliance.Dump();

    Outcome out = Call("alice", "get");
    // The privilege lists are reported whatever the modes say.
    const Json::Value expected = J(R"({
        "runpgsql": true, "transfer_log_enable": true,
        "rf_allow": "admin", "vd_allow": "everyone",
        "use_unix_default_perm": true, "enable_list_usergrp": false,
        "sharing_disable_html": "false", "sharing_tavlin_protocol": "true",
        "enable_sharing_custom_setting": "true", "sharing_allow": "admin",
        "sharing_privilege": {"items": [{"uid": 7, "enabled": true}, {"uid": 100, "enabled": true}]},
        "sharing_group_privilege": {"items": [{"gid": 100, "enabled": true}]},
        "file_request_allow": "everyone",
        "file_request_privilege": {"items": [{"uid": 1025, "enabled": true}]},
        "file_request_group_privilege": {"items": []},
        "sharing_default_limit": 25,
        "link_limit": [{"uid": 1024, "limit": -1, "name": "admin"},
                       {"uid": 1025, "limit": 5, "name": "alice"}],
        "bandwidth_enable": "bandwidth_schedule", "schedule_plan": "mon 8-18"})");
    // The keys this state sets, each with its value; every described key is in the record.
    const Json::Value record = Record(out);
    // Picks just the expected members; one missing from the record turns into null and shows as a
    // difference. Extra members are caught by the comparison with RecordKeys below, which is
    // sensitive to order: getMemberNames returns the names sorted.
    Json::Value named(Json::objectValue);
    for (const std::string& key : expected.getMemberNames()) named[key] = record.get(key, Json::Value());
    EXPECT_EQ(Text(expected), Text(named));
    EXPECT_EQ(qiro::fixture::RecordKeys(), record.getMemberNames());
    EXPECT_TRUE(out.logs.empty());
    EXPECT_EQ(Text(before), Text(appliance.Dump())) << "\"get\" writes no store";
}

TEST(Loading, StoresAreReadInTheirFixedOrder) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("admin", "get");
    Record(out);
    const char* file = "/etc/qiroinfo.conf";
    // Builds a step from the first two arguments only, file and key; the arguments that follow
    // them are checked in the loops below.
    auto keyed = [&](const char* call, const char* key) {
        Json::Value args(Json::arrayValue);
        args.append(file);
        args.append(key);
        return Step(call, args);
    };
    // The sharing link lists (0 and 2) are read before the file request mode, its own lists (1 and
    // 3) after it. SetError comes after the QiroConf object is gone, also for a successful answer.
    // The failure tests, here and for the mount rights, rest on this order when they say which
    // reads must not follow.
    EXPECT_TRUE(InOrder(out.journal, {
        "QiroConf::QiroConf",
        {"QLIBServiceIsRunning", J(R"(["pgsql"])")},
        {"QiroConf::Info", J(R"(["filebrowserxferlog", ""])")},
        {"QiroConf::Info", J(R"(["supportmount", ""])")},
        "Conf::getPrivilege",
        keyed("QLIBCFileCheckKeyValue", "webfm_use_unix_perm"),
        keyed("QLIBCFileCheckKeyValue", "enable_list_usergrp"),
        keyed("QLIBCFileGetKeyValue", "FB_SHARING_HTML_SETTING"),
        keyed("QLIBCFileGetKeyValue", "FB_SHARING_TAVLIN_PROTOCOL"),
        keyed("QLIBCFileGetKeyValue", "FB_SHARING_CUSTOM_SETTING"),
        keyed("QLIBCFileGetKeyValue", "FB_SHARING_SETTING"),
        {"SharingLinkUtils::GetSharingPriv", J("[0]")},
        {"SharingLinkUtils::GetSharingPriv", J("[2]")},
        keyed("QLIBCFileGetKeyValue", "FILE_REQUEST_SETTING"),
        {"SharingLinkUtils::GetSharingPriv", J("[1]")},
        {"SharingLinkUtils::GetSharingPriv", J("[3]")},
        keyed("QLIBCFileGetKeyValue", "sharing_default_limit"),
        "SharingLinkUtils::GetSharingLimit",
        {"QIROBandwidthGlobalConfGet", J("[1]")},
        "QiroConf::~QiroConf",
        "APIResponse::SetError"}))
        << out.JournalText();
    // One answer serves both "runpgsql" and "transfer_log_enable", so the service is asked just
    // once.
    EXPECT_EQ(1, CountOf(out.journal, "QLIBServiceIsRunning"));
    EXPECT_EQ(4, CountOf(out.journal, "SharingLinkUtils::GetSharingPriv"));
    for (const JournalCall& call : CallsOf(out.journal, "QLIBCFileGetKeyValue")) {
        EXPECT_EQ(64, call.args[2].asInt()) << "a 64-byte buffer";
        EXPECT_EQ(0, call.args[3].asInt());
    }
    for (const JournalCall& call : CallsOf(out.journal, "QLIBCFileCheckKeyValue")) {
        EXPECT_EQ("yes", call.args[2].asString());
        EXPECT_EQ(0, call.args[3].asInt());
    }
}

struct TransferLogCase {
    const char* stored;  // "filebrowserxferlog", or null for none
    bool pgsql;
    bool reported;
};

TEST(Loading, TheTransferLogCountsAsOnOnlyWhileItsDatabaseRuns) {
    // Case does not matter but the whole value does: "YES" counts, while "yes " with a blank and
    // "true" do not. "yes" with the database stopped reads as off.
    const TransferLogCase cases[] = {
        {"yes", true, true},  {"YES", true, true},    {"Yes", true, true},
        {"yes", false, false}, {"no", true, false},   {nullptr, true, false},
        {"yes ", true, false}, {"true", true, false},
    };
    for (const TransferLogCase& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(absent)") + (c.pgsql ? ", pgsql runs" : ", pgsql stopped"));
        Json::Value state = BaseState();
        // Removed first, so that a null row really has no key whatever the base state sets.
        state["config"].removeMember("filebrowserxferlog");
        if (c.stored) state["config"]["filebrowserxferlog"] = c.stored;
        state["services"]["pgsql"] = c.pgsql;
        TempAppliance appliance(state);
        const Json::Value record = Record(Call("alice", "get"));
        EXPECT_EQ(c.reported, record["transfer_log_enable"].asBool());
        EXPECT_TRUE(record["transfer_log_enable"].isBool());
        EXPECT_EQ(c.pgsql, record["runpgsql"].asBool());
        EXPECT_TRUE(record["runpgsql"].isBool());
    }
}

TEST(Loading, MountRightsOnlyWhereMountingIsSupported) {
    for (const char* support : {"yes", "YES", "Yes"}) {
        SCOPED_TRACE(support);
        TempAppliance appliance(WithConfig(J(std::string(R"({"supportmount": ")") + support + "\"}")));
        Outcome out = Call("alice", "get");
        EXPECT_TRUE(Record(out).isMember("rf_allow"));
        EXPECT_TRUE(Record(out).isMember("vd_allow"));
    }
    for (const char* support : {"", "no", "yes "}) {
        SCOPED_TRACE(support);
        TempAppliance appliance(WithConfig(J(std::string(R"({"supportmount": ")") + support + "\"}")));
        Outcome out = Call("alice", "get");
        EXPECT_FALSE(Record(out).isMember("rf_allow"));
        EXPECT_FALSE(Record(out).isMember("vd_allow"));
        // With mounting unsupported not even the Conf object is made, so no failure there can turn
        // the answer into 401.
        EXPECT_EQ(-1, IndexOf(out.journal, "Conf::Conf"));
        EXPECT_EQ(-1, IndexOf(out.journal, "QLIBCFileLock")) << "the mount configuration is not touched";
    }
    // WithConfig can set keys but not take them away, so the absent key needs the state changed by
    // hand.
    Json::Value state = BaseState();
    state["config"].removeMember("supportmount");
    TempAppliance appliance(state);
    Outcome out = Call("alice", "get");
    EXPECT_FALSE(Record(out).isMember("rf_allow"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBCFileLock"));
}

struct KeyedCase {
    const char* key;
    const char* stored;  // null: the key is not set
    const char* member;
    const char* reported;
};

// Each key matches its own words exactly and falls back to its own default. HTML is "true" unless
// the text is "false"; the protocol needs "https" and the custom setting "true". The two modes
// fall back in opposite directions: "Admin_only" matches nothing and opens sharing links to
// "everyone", while "ALL_USER" matches nothing and keeps file requests at "admin".
const KeyedCase kKeyedCases[] = {
    {"FB_SHARING_HTML_SETTING", nullptr, "sharing_disable_html", "true"},
    {"FB_SHARING_HTML_SETTING", "false", "sharing_disable_html", "false"},
    {"FB_SHARING_HTML_SETTING", "FALSE", "sharing_disable_html", "true"},
    {"FB_SHARING_HTML_SETTING", "true", "sharing_disable_html", "true"},
    {"FB_SHARING_TAVLIN_PROTOCOL", "https", "sharing_tavlin_protocol", "true"},
    {"FB_SHARING_TAVLIN_PROTOCOL", "HTTPS", "sharing_tavlin_protocol", "false"},
    {"FB_SHARING_TAVLIN_PROTOCOL", "http", "sharing_tavlin_protocol", "false"},
    {"FB_SHARING_TAVLIN_PROTOCOL", nullptr, "sharing_tavlin_protocol", "false"},
    {"FB_SHARING_CUSTOM_SETTING", "true", "enable_sharing_custom_setting", "true"},
    {"FB_SHARING_CUSTOM_SETTING", "True", "enable_sharing_custom_setting", "false"},
    {"FB_SHARING_CUSTOM_SETTING", nullptr, "enable_sharing_custom_setting", "false"},
    {"FB_SHARING_SETTING", nullptr, "sharing_allow", "everyone"},
    {"FB_SHARING_SETTING", "per_user", "sharing_allow", "per_user"},
    {"FB_SHARING_SETTING", "admin_only", "sharing_allow", "admin"},
    {"FB_SHARING_SETTING", "Admin_only", "sharing_allow", "everyone"},
    {"FB_SHARING_SETTING", "all_user", "sharing_allow", "everyone"},
    {"FB_SHARING_SETTING", "", "sharing_allow", "everyone"},
    {"FILE_REQUEST_SETTING", nullptr, "file_request_allow", "admin"},
    {"FILE_REQUEST_SETTING", "per_user", "file_request_allow", "per_user"},
    {"FILE_REQUEST_SETTING", "all_user", "file_request_allow", "everyone"},
    {"FILE_REQUEST_SETTING", "ALL_USER", "file_request_allow", "admin"},
    {"FILE_REQUEST_SETTING", "admin_only", "file_request_allow", "admin"},
    {"FILE_REQUEST_SETTING", "Per_user", "file_request_allow", "admin"},
};

void PrintTo(const KeyedCase& c, std::ostream* os) { *os << c.key << " " << (c.stored ? c.stored : "(unset)"); }

class KeyedRead : public ::testing::TestWithParam<KeyedCase> {};

TEST_P(KeyedRead, IsComparedExactlyWithItsDefault) {
    const KeyedCase& c = GetParam();
    Json::Value config(Json::objectValue);
    // A null row leaves the key to the base state, which must not set it for the default to be
    // seen.
    if (c.stored) config[c.key] = c.stored;
    TempAppliance appliance(WithConfig(config));
    const Json::Value record = Record(Call("alice", "get"));
    // asString would also turn a boolean into "true", so the type is checked first: these members
    // are text, unlike "use_unix_default_perm".
    ASSERT_TRUE(record[c.member].isString()) << Text(record[c.member]);
    EXPECT_EQ(c.reported, record[c.member].asString());
}

// gtest needs unique names of letters, digits and underscores. The index keeps rows apart even if
// CaseName makes the same name of two values, and "empty" stands in for a value with no
// characters.
INSTANTIATE_TEST_SUITE_P(Keys, KeyedRead, ::testing::ValuesIn(kKeyedCases), [](const auto& info) {
    return CaseName(std::string(info.param.key) + "_" +
                    (info.param.stored ? (*info.param.stored ? info.param.stored : "empty") : "unset") +
                    "_" + std::to_string(info.index));
});

TEST(Loading, CheckedKeysAreTrueOnlyForYesAndAFailedCheckReadsFalse) {
    const struct {
        const char* stored;
        bool reported;
    } cases[] = {{"yes", true}, {"no", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        Json::Value config(Json::objectValue);
        if (c.stored) config["webfm_use_unix_perm"] = config["enable_list_usergrp"] = c.stored;
        TempAppliance appliance(WithConfig(config));
        const Json::Value record = Record(Call("alice", "get"));
        EXPECT_EQ(c.reported, record["use_unix_default_perm"].asBool());
        EXPECT_EQ(c.reported, record["enable_list_usergrp"].asBool());
        EXPECT_TRUE(record["use_unix_default_perm"].isBool());
    }
    TempAppliance appliance(WithConfig(J(R"({"webfm_use_unix_perm": "yes", "enable_list_usergrp": "yes"})")));
    // Both keys hold "yes" and the rule has no "args", so each check gets the forced result. -1 is
    // a failure; 2 shows that the result is compared with 1 and not just tested for being nonzero.
    for (int failed : {-1, 2}) {
        SCOPED_TRACE(failed);
        Json::Value plan = J(R"([{"call": "QLIBCFileCheckKeyValue", "result": 0}])");
        plan[0]["result"] = failed;
        Outcome out = Call("alice", "get", J("{}"), plan);
        const Json::Value record = Record(out);
        EXPECT_FALSE(record["use_unix_default_perm"].asBool()) << "only the result 1 reads as true";
        EXPECT_FALSE(record["enable_list_usergrp"].asBool());
        EXPECT_TRUE(out.logs.empty()) << "a failed check is no failure of the loading";
    }
}

TEST(Loading, TheDefaultLimitIsConvertedAsA32BitStrtoul) {
    // Leading blanks and a plus are accepted, digits end at the first other character, and text
    // without a number gives 0. A minus wraps in 32 bits: "-3" becomes 4294967296 - 3 =
    // 4294967293. Too large a number is held at 4294967295; cutting a 64-bit result down to 32
    // bits would instead give 0 for "4294967296" and 1215752191 for "99999999999".
    const struct {
        const char* stored;  // null: not set
        unsigned long long reported;
    } cases[] = {
        {nullptr, 0},         {"abc", 0},          {" 25x", 25},         {"25", 25},
        {"-1", 4294967295u},  {"-3", 4294967293u}, {"99999999999", 4294967295u},
        {"4294967295", 4294967295u}, {"4294967296", 4294967295u}, {"+7", 7},
        {"0", 0},             {"1000", 1000},      {"", 0},              {"  -0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::string("\"") + c.stored + "\"" : "(absent)");
        Json::Value config(Json::objectValue);
        if (c.stored) config["sharing_default_limit"] = c.stored;
        TempAppliance appliance(WithConfig(config));
        const Json::Value record = Record(Call("alice", "get"));
        const Json::Value& limit = record["sharing_default_limit"];
        EXPECT_EQ(Json::uintValue, limit.type()) << "a JSON unsigned integer: " << Text(limit);
        EXPECT_EQ(c.reported, limit.asLargestUInt());
    }
}

// The key whose read fails and the number that the log text carries after the module's name, which
// is part of the expected output.
struct ReadFailure {
    const char* key;
    int line;
};

const ReadFailure kReadFailures[] = {
    {"FB_SHARING_HTML_SETTING", 282}, {"FB_SHARING_TAVLIN_PROTOCOL", 291},
    {"FB_SHARING_CUSTOM_SETTING", 300}, {"FB_SHARING_SETTING", 309},
    {"FILE_REQUEST_SETTING", 330},    {"sharing_default_limit", 352},
};

void PrintTo(const ReadFailure& c, std::ostream* os) { *os << c.key; }

class FailingKeyedRead : public ::testing::TestWithParam<ReadFailure> {};

TEST_P(FailingKeyedRead, Answers401WithItsLineAndReadsNothingAfter) {
    const ReadFailure& c = GetParam();
    TempAppliance appliance(BaseState());
    // KEY is a placeholder for the row's key, filled in below, so the other reads succeed. The
    // planned error record must not show up: this log line has no bracketed details, and no call
    // that fetches them is among those allowed afterwards.
    Json::Value plan = J(R"([{"call": "QLIBCFileGetKeyValue", "args": ["/etc/qiroinfo.conf", "KEY"],
                              "result": -1, "error": {"code": 17, "file": "conf.c", "line": 3}}])");
    plan[0]["args"][1] = c.key;
    Outcome out = Call("alice", "get", J("{}"), plan);

    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull()) << "a half-filled record is not sent";
    ASSERT_EQ(1u, out.logs.size());
    EXPECT_EQ("QIRO.Vostrel.Settings:" + std::to_string(c.line) + " LoadData: QLIBCFileGetKeyValue failed",
              out.logs[0]);
    EXPECT_EQ(LOG_ERR, out.priorities[0]);

    const int failed = IndexOf(out.journal, "QLIBCFileGetKeyValue", J(Text(plan[0]["args"])));
    ASSERT_GE(failed, 0);
    // The names allowed are just the log line, the end of QiroConf, the answer and the umask; a
    // further store read would fail the check.
    EXPECT_TRUE(OnlyCallsAfter(out.journal, failed,
                               {"syslog", "QiroConf::~QiroConf", "APIResponse::SetError", "WfmLibRestoreUmask"}))
        << "after the failed read\n" << out.JournalText();
}

INSTANTIATE_TEST_SUITE_P(Keys, FailingKeyedRead, ::testing::ValuesIn(kReadFailures),
                         [](const auto& info) { return CaseName(info.param.key); });

TEST(Loading, AFailedBandwidthReadLogsTheErrorRecordAndAnswers401) {
    TempAppliance appliance(BaseState());
    // 4660 is 0x1234, the form in which the log line shows the code.
    Outcome out = Call("alice", "get", J("{}"), J(R"([{"call": "QIROBandwidthGlobalConfGet", "result": -1,
        "error": {"code": 4660, "file": "bandwidth.c", "line": 77}}])"));
    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    ASSERT_EQ(1u, out.logs.size());
    EXPECT_EQ("QIRO.Vostrel.Settings:361 QIROBandwidthGlobalConfGet failed for Vostrel [0x1234 bandwidth.c:77]",
              out.logs[0]);
    const int failed = IndexOf(out.journal, "QIROBandwidthGlobalConfGet");
    ASSERT_GE(failed, 0);
    EXPECT_TRUE(ErrorRecordReadNext(out.journal, failed, "syslog"))
        << "the error record is fetched right after the failed call";
}

struct StoreReadFailure {
    const char* label;
    const char* call;
    int profile;  // for GetSharingPriv; -1 for none
    const char* log;
};

// The four privilege reads log the same number 318, so the profile in the text is what tells them
// apart; the limits have a number of their own.
const StoreReadFailure kStoreReadFailures[] = {
    {"sharing links by user", "SharingLinkUtils::GetSharingPriv", 0,
     "QIRO.Vostrel.Settings:318 GetSharingPriv failed for profile 0 [0x0104 sharing.c:9]"},
    {"sharing links by group", "SharingLinkUtils::GetSharingPriv", 2,
     "QIRO.Vostrel.Settings:318 GetSharingPriv failed for profile 2 [0x0104 sharing.c:9]"},
    {"file requests by user", "SharingLinkUtils::GetSharingPriv", 1,
     "QIRO.Vostrel.Settings:318 GetSharingPriv failed for profile 1 [0x0104 sharing.c:9]"},
    {"file requests by group", "SharingLinkUtils::GetSharingPriv", 3,
     "QIRO.Vostrel.Settings:318 GetSharingPriv failed for profile 3 [0x0104 sharing.c:9]"},
    {"link limits", "SharingLinkUtils::GetSharingLimit", -1,
     "QIRO.Vostrel.Settings:356 GetSharingLimit failed [0x0104 sharing.c:9]"},
};

void PrintTo(const StoreReadFailure& c, std::ostream* os) { *os << c.label; }

class FailingStoreRead : public ::testing::TestWithParam<StoreReadFailure> {};

TEST_P(FailingStoreRead, Answers401WithTheErrorRecordAndNoRecord) {
    const StoreReadFailure& c = GetParam();
    Json::Value state = BaseState();
    // The stores hold real entries, so null data in the answer means the failure discarded the
    // record, not that there was nothing to report.
    state["sharing_privileges"] = J(R"({"0": {"1025": true}, "1": {}, "2": {}, "3": {}})");
    state["sharing_limits"] = J(R"({"1025": 5})");
    TempAppliance appliance(state);
    Json::Value rule(Json::objectValue);
    rule["call"] = c.call;
    // append turns the missing member into an array. Without a profile "args" stays out of the
    // rule, which then matches the call whatever its arguments.
    if (c.profile >= 0) rule["args"].append(c.profile);
    rule["result"] = false;
    // 260 is 0x104, padded to four digits in the log: 0x0104.
    rule["error"] = J(R"({"code": 260, "file": "sharing.c", "line": 9})");
    Json::Value plan(Json::arrayValue);
    plan.append(rule);
    Outcome out = Call("alice", "get", J("{}"), plan);

    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull()) << "no half-filled record to send back";
    EXPECT_EQ(std::vector<std::string>{c.log}, out.logs);
    // The number of log lines is not asserted, so the guard keeps an empty list from being
    // indexed.
    EXPECT_EQ(LOG_ERR, out.priorities.empty() ? -1 : out.priorities[0]);
    const int failed = IndexOf(out.journal, c.call, rule.isMember("args") ? rule["args"] : Json::Value());
    ASSERT_GE(failed, 0);
    // The error record right after the call; then only the two readers' ends and the answer.
    EXPECT_EQ((std::vector<std::string>{"QLIBCErrGet", "QLIBCErrorGetFile", "QLIBCErrorGetLine", "syslog",
                                        "QiroConf::~QiroConf", "QiroConf::~QiroConf", "APIResponse::SetError",
                                        "WfmLibRestoreUmask"}),
              NamesAfter(out.journal, failed));
}

INSTANTIATE_TEST_SUITE_P(Stores, FailingStoreRead, ::testing::ValuesIn(kStoreReadFailures),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST(Loading, AMissingSharingLinkStoreAnswers401) {
    TempAppliance appliance(BaseState());
    // remove returns false when there was no file, so a wrong path stops the test here instead of
    // letting it check nothing.
    ASSERT_TRUE(std::filesystem::remove(appliance.PathOf("/var/lib/standin/sharing_link.db")));
    Outcome out = Call("alice", "get");
    EXPECT_EQ(401, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    ASSERT_EQ(1u, out.logs.size());
    // Only the start is compared: the error details come from the real failure and not from a
    // plan, so their values are not fixed here.
    const std::string prefix = "QIRO.Vostrel.Settings:318 GetSharingPriv failed for profile 0 [0x";
    EXPECT_EQ(prefix, out.logs[0].substr(0, prefix.size())) << out.logs[0];
}

TEST(Loading, TheBandwidthModeAndThePlanAsStored) {
    // Only 1 and 3 have a meaning of their own; 0, 2, 4 and 7 all read as disabled.
    const struct {
        int mode;
        const char* reported;
    } cases[] = {{0, "bandwidth_disable"}, {1, "bandwidth_enable"}, {2, "bandwidth_disable"},
                 {3, "bandwidth_schedule"}, {4, "bandwidth_disable"}, {7, "bandwidth_disable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Json::Value state = BaseState();
        state["bandwidth"]["1"]["mode"] = c.mode;
        // The quotes must come back unchanged, and the plan is reported in every mode tried, the
        // disabled ones included.
        state["bandwidth"]["1"]["schedule_plan"] = "1:00-2:00 \"quoted\"";
        TempAppliance appliance(state);
        const Json::Value record = Record(Call("alice", "get"));
        EXPECT_EQ(c.reported, record["bandwidth_enable"].asString());
        EXPECT_EQ("1:00-2:00 \"quoted\"", record["schedule_plan"].asString());
    }
}

}  // namespace
}  // namespace qiro::test
