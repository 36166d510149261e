// The file-transfer log switch: volume check whenever the log is asked for, the key, the
// event and the log-daemon restart on a change, and the recovery when the restart fails.
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <ostream>
#include <syslog.h>


namespace qiro::test {
namespace {

// Journal arguments are decimal: 0x11B00850 appears there as 296749136, the number in the ordered
// steps of the switching-on test, and the "off" event is one higher.
constexpr int kSwitchedOn = 0x11B00850;
constexpr int kSwitchedOff = 0x11B00851;

// A null `stored` leaves the key out altogether, because the value from BaseState is removed
// first. This differs from storing "no", and "absent to on" depends on it.
Json::Value LogState(const char* stored, bool pgsql) {
    Json::Value state = BaseState();
    state["config"].removeMember("filebrowserxferlog");
    if (stored) state["config"]["filebrowserxferlog"] = stored;
    state["services"]["pgsql"] = pgsql;
    // Written before the switch by every administrator's "set": shows the switch's place.
    state["config"]["enable_list_usergrp"] = "yes";
    return state;
}

// The limit is a marker for what comes after the switch: when the switch ends the request early,
// sharing_default_limit must be missing from the configuration.
Json::Value Requesting(bool on) {
    Json::Value params(Json::objectValue);
    params["transfer_log_enable"] = on;
    params["sharing_default_limit"] = 5;
    return params;
}

// Ids keep the order of recording, and callers compare the whole list, so a duplicate or an
// unexpected extra event fails the test too.
std::vector<int> EventIds(const Json::Value& state) {
    std::vector<int> ids;
    for (const Json::Value& event : state["events"]) ids.push_back(event["id"].asInt());
    return ids;
}

// Calls that may follow the end of a failed "set": none of them writes.
void ExpectTheSetEndedAt(const Outcome& out, int index) {
    // `index` is the last call that belongs to the work itself. What may follow is logging, the
    // two destructors, the answer and the mask's restoration, so a later key write or daemon call
    // is reported.
    EXPECT_TRUE(OnlyCallsAfter(out.journal, index,
                               {"syslog", "Volume::~Volume", "QiroConf::~QiroConf", "APIResponse::SetError",
                                "WfmLibRestoreUmask"}))
        << "after the failure\n" << out.JournalText();
}

// What is stored and what counts as the current state can differ, so keyAfter, event and restarts
// are given separately and not derived from `requested`.
struct Transition {
    const char* label;
    const char* stored;
    bool pgsql;
    bool requested;
    const char* keyAfter;
    int event;  // 0: none
    int restarts;
    bool volumeChecked;
};

// The log counts as on when the key is "yes" in either case and pgsql is running. With pgsql
// stopped, a stored "yes" counts as off: asking for on is then a change and restarts the daemon,
// yet the key stays as it was and no event is recorded, while asking for off changes nothing. The
// volume is checked whenever on is requested, even without a change.
const Transition kTransitions[] = {
    {"off stays off", "no", true, false, "no", 0, 0, false},
    {"on stays on", "yes", true, true, "yes", 0, 0, true},
    {"off to on", "no", true, true, "yes", kSwitchedOn, 1, true},
    {"on to off", "yes", true, false, "no", kSwitchedOff, 1, false},
    {"on in capitals to off", "YES", true, false, "no", kSwitchedOff, 1, false},
    {"absent to on", nullptr, true, true, "yes", kSwitchedOn, 1, true},
    {"on while pgsql is stopped", "no", false, true, "no", 0, 1, true},
    {"stored yes counts as off while pgsql is stopped", "yes", false, true, "yes", 0, 1, true},
    {"stored yes and off requested while pgsql is stopped", "yes", false, false, "yes", 0, 0, false},
};

void PrintTo(const Transition& c, std::ostream* os) { *os << c.label; }

class TransferLogTransition : public ::testing::TestWithParam<Transition> {};

TEST_P(TransferLogTransition, DoesWhatTheTransitionAsks) {
    const Transition& c = GetParam();
    TempAppliance appliance(LogState(c.stored, c.pgsql));
    Outcome out = Call("admin", "set", Requesting(c.requested));

    ASSERT_EQ(0, out.answer.code) << out.JournalText();
    // The streamed message is evaluated when the check fails, which means there is a first line to
    // show; on an empty list logs[0] is not touched.
    EXPECT_TRUE(out.logs.empty()) << out.logs[0];
    const Json::Value after = appliance.Dump();
    EXPECT_EQ(c.keyAfter, after["config"]["filebrowserxferlog"].asString());
    EXPECT_EQ(c.event ? std::vector<int>{c.event} : std::vector<int>{}, EventIds(after));
    // The restart count is checked twice, in the appliance's state and in the journal, so a call
    // that was made but had no effect is told apart from one that worked.
    EXPECT_EQ(c.restarts, after["qirologd"]["restarts"].asInt());
    EXPECT_EQ(c.restarts, CountOf(out.journal, "QIROQirologd", J("[1]")));
    EXPECT_EQ(0, CountOf(out.journal, "QIROQirologd", J("[0]")));
    EXPECT_EQ(c.volumeChecked ? 1 : 0, CountOf(out.journal, "Volume::VolumeListGet", J("[false]")));
    EXPECT_EQ(c.volumeChecked ? 1 : 0, CountOf(out.journal, "Volume::Volume", J("[1]")));
    // One query settles whether the log is on now; a change asks a second time before the key is
    // touched. "off stays off" therefore expects 1 and "off to on" expects 2.
    EXPECT_EQ(c.restarts == 0 ? 1 : 2, CountOf(out.journal, "QLIBServiceIsRunning", J(R"(["pgsql"])")))
        << "the database service is asked again only for a change";
    if (c.event) {
        // The third argument is a placeholder for the event id. For "off to on" the expected call
        // becomes [2, 1, 296749136, "", "", "", ""].
        Json::Value args = J(R"([2, 1, 0, "", "", "", ""])");
        args[2] = c.event;
        EXPECT_EQ(1, CountOf(out.journal, "QIROLogSet1", args));
    }
}

INSTANTIATE_TEST_SUITE_P(Transitions, TransferLogTransition, ::testing::ValuesIn(kTransitions),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST(TransferLog, SwitchingOnRunsItsStepsInOrderBetweenListingAndMountRights) {
    TempAppliance appliance(LogState("no", true));
    Outcome out = Call("admin", "set", Requesting(true));
    ASSERT_EQ(0, out.answer.code);
    // The first step writes a key that precedes the switch and the last reads one that follows it,
    // which pins the place of the switch within the whole "set". The key must be written before
    // the event, and the event before the restart.
    EXPECT_TRUE(InOrder(out.journal, {
        {"QLIBCINFOSetKeyValue", J(R"(["enable_list_usergrp"])")},
        {"Volume::Volume", J("[1]")}, {"Volume::VolumeListGet", J("[false]")},
        {"QLIBServiceIsRunning", J(R"(["pgsql"])")},
        {"QLIBCINFOSetKeyValue", J(R"(["filebrowserxferlog", "yes"])")},
        {"QIROLogSet1", J(R"([2, 1, 296749136, "", "", "", ""])")},
        {"QIROQirologd", J("[1]")},
        {"QiroConf::Info", J(R"(["supportmount"])")}}))
        << out.JournalText();
}

TEST(TransferLog, NoVolumeAnswers423AlsoWhenTheLogIsAlreadyOn) {
    // With "yes" stored there is nothing to change, yet the request must still fail: the volume
    // check comes before the comparison with the current state.
    for (const char* stored : {"yes", "no"}) {
        SCOPED_TRACE(stored);
        Json::Value state = LogState(stored, true);
        state["volumes"] = Json::Value(Json::arrayValue);
        TempAppliance appliance(state);
        const Json::Value before = appliance.Dump();
        Outcome out = Call("admin", "set", Requesting(true));

        EXPECT_EQ(423, out.answer.code);
        EXPECT_TRUE(out.answer.data.isNull());
        EXPECT_EQ(std::vector<std::string>{
                      "QIRO.Vostrel.Settings:463 Failed to enable file transfer log, error: No volume on QB"},
                  out.logs);
        const Json::Value after = appliance.Dump();
        // LogState stored "yes" here, so "no" proves that the request got as far as the switch.
        // Keys written before the failure are not rolled back.
        EXPECT_EQ("no", after["config"]["enable_list_usergrp"].asString()) << "written before the switch";
        EXPECT_EQ(stored, after["config"]["filebrowserxferlog"].asString());
        EXPECT_FALSE(after["config"].isMember("sharing_default_limit"));
        EXPECT_EQ(Text(before["events"]), Text(after["events"]));
        EXPECT_EQ(Text(before["qirologd"]), Text(after["qirologd"]));
        ExpectTheSetEndedAt(out, IndexOf(out.journal, "Volume::VolumeListGet"));
    }
}

TEST(TransferLog, AFailedVolumeListAnswers423) {
    TempAppliance appliance(LogState("no", true));
    // A volume exists in this state; it is the listing call that fails. The outcome must be the
    // same code and log line as for an empty list.
    Outcome out = Call("admin", "set", Requesting(true),
                       J(R"([{"call": "Volume::VolumeListGet", "result": false}])"));
    EXPECT_EQ(423, out.answer.code);
    EXPECT_EQ(std::vector<std::string>{
                  "QIRO.Vostrel.Settings:463 Failed to enable file transfer log, error: No volume on QB"},
              out.logs);
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROQirologd"));
    EXPECT_EQ("no", appliance.Dump()["config"]["filebrowserxferlog"].asString());
}

TEST(TransferLog, AFailedKeyWriteAnswers401BeforeTheEventAndTheRestart) {
    TempAppliance appliance(LogState("no", true));
    // The rule names the key, so the earlier write of enable_list_usergrp still succeeds. The log
    // line shows the error in hexadecimal, with file and line: code 85 becomes 0x0055, followed by
    // conf.c:9.
    Outcome out = Call("admin", "set", Requesting(true),
                       J(R"([{"call": "QLIBCINFOSetKeyValue", "args": ["filebrowserxferlog"], "result": -1,
                              "error": {"code": 85, "file": "conf.c", "line": 9}}])"));
    EXPECT_EQ(401, out.answer.code);
    EXPECT_EQ(std::vector<std::string>{
                  "QIRO.Vostrel.Settings:470 Failed to update filebrowserxferlog in /etc/qiroinfo.conf [0x0055 conf.c:9]"},
              out.logs);
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROLogSet1"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QIROQirologd"));
    const Json::Value after = appliance.Dump();
    EXPECT_EQ("no", after["config"]["filebrowserxferlog"].asString());
    EXPECT_TRUE(after["events"].empty());
    ExpectTheSetEndedAt(out, IndexOf(out.journal, "syslog"));
}

// `logs` is the complete list of expected lines in order, so a missing or additional line fails
// the case. `keyAfter` is the key once recovery has been tried.
struct RecoveryCase {
    const char* label;
    bool requested;
    bool shareVolume;       // "pgsql" has its share volume
    const char* extraFaults;  // rules beside the failed restart
    int code;
    std::vector<std::string> logs;
    const char* keyAfter;
};

// Limited to the argument 1, so the later call with 0 during recovery still works unless a case
// adds a rule for it. Code 171 is AB in hexadecimal, as seen in the expected lines.
const char* const kRestartFails =
    R"({"call": "QIROQirologd", "args": [1], "result": -1, "error": {"code": 171, "file": "qirologd.c", "line": 4}})";

// Recovery writes "no" whichever way the switch was going, and the share volume decides between
// 401 and 423. The restart line is built from the last error after the recovery write, so when
// that write fails too its code 119 replaces 171 and the line shows [77], not [AB]. The last rule
// matches the value "no", so the first write of "yes" goes through and the key stays "yes".
const RecoveryCase kRecoveries[] = {
    {"switching on", true, true, "", 401,
     {"QIRO.Vostrel.Settings:487 [AB] Failed to restart qirologd."}, "no"},
    {"switching on without the share volume", true, false, "", 423,
     {"QIRO.Vostrel.Settings:487 [AB] Failed to restart qirologd."}, "no"},
    {"switching off", false, true, "", 401,
     {"QIRO.Vostrel.Settings:487 [AB] Failed to restart qirologd."}, "no"},
    {"and the run key", true, true,
     R"({"call": "QIROQirologd", "args": [0], "result": -1, "error": {"code": 205, "file": "q.c", "line": 5}})", 401,
     {"QIRO.Vostrel.Settings:487 [AB] Failed to restart qirologd.",
      "QIRO.Vostrel.Settings:490 [CD] Failed to update qirologd runkey."}, "no"},
    {"and the recovery write", true, true,
     R"({"call": "QLIBCINFOSetKeyValue", "args": ["filebrowserxferlog", "no"], "result": -1,
         "error": {"code": 119, "file": "c.c", "line": 3}})", 401,
     {"QIRO.Vostrel.Settings:485 Failed to update filebrowserxferlog in /etc/qiroinfo.conf [0x0077 c.c:3]",
      "QIRO.Vostrel.Settings:487 [77] Failed to restart qirologd."}, "yes"},
};

void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.label; }

class FailedRestart : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(FailedRestart, SwitchesTheLogOffAgainAndAnswers401Or423) {
    const RecoveryCase& c = GetParam();
    // The stored value is the opposite of the requested one, since without a change there would be
    // no restart to fail.
    Json::Value state = LogState(c.requested ? "no" : "yes", true);
    if (!c.shareVolume) state["service_volumes"] = Json::Value(Json::objectValue);
    TempAppliance appliance(state);
    Json::Value plan(Json::arrayValue);
    plan.append(J(kRestartFails));
    if (*c.extraFaults) plan.append(J(c.extraFaults));
    Outcome out = Call("admin", "set", Requesting(c.requested), plan);

    EXPECT_EQ(c.code, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    EXPECT_EQ(c.logs, out.logs);
    EXPECT_EQ(std::vector<int>(out.logs.size(), LOG_ERR), out.priorities);
    const Json::Value after = appliance.Dump();
    EXPECT_EQ(c.keyAfter, after["config"]["filebrowserxferlog"].asString());
    // The event is recorded before the restart is tried. Recovery neither removes it nor adds one
    // for switching back, so exactly one id is expected.
    EXPECT_EQ(std::vector<int>{c.requested ? kSwitchedOn : kSwitchedOff}, EventIds(after))
        << "the event stays recorded";
    // The daemon is called with 0 after the key is back at "no", and the pgsql share volume is
    // looked up last, to choose the answer code.
    EXPECT_TRUE(InOrder(out.journal, {
        {"QIROQirologd", J("[1]")},
        {"QLIBCINFOSetKeyValue", J(R"(["filebrowserxferlog", "no"])")},
        "QLIBCErrGet", "syslog",
        {"QIROQirologd", J("[0]")},
        {"QIROShareServiceVolumeGetbyLink", J(R"(["pgsql", 256])")}}))
        << out.JournalText();
    // The lookup ends the recovery, so a failed restart must not let the request carry on to the
    // settings that follow the switch.
    ExpectTheSetEndedAt(out, IndexOf(out.journal, "QIROShareServiceVolumeGetbyLink"));
}

INSTANTIATE_TEST_SUITE_P(Recoveries, FailedRestart, ::testing::ValuesIn(kRecoveries),
                         [](const auto& info) { return CaseName(info.param.label); });

}  // namespace
}  // namespace qiro::test
