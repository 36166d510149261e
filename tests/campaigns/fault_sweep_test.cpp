// Each platform call of a whole "set" and of a whole "get" failed in turn, by its place in the
// journal of the unfaulted request: every run answers cleanly (success or a code), each log
// line is well formed and carries the failed call's error record, a failure that the module
// logs has its line, every store still dumps, the sharing-link store passes its integrity
// check, and the appliance serves on: a "get" answers, and a "set" run again ends where the
// unfaulted one ended.
#include "appliance/core/layout.h"
#include "appliance/standin.h"
#include "host/host_errors.h"
#include "tests/campaigns/campaign_support.h"
#include "tests/settings_requests/settings_fixture.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using qiro::test::Call;
using qiro::test::Journal;
using qiro::test::Outcome;
using qiro::test::TempAppliance;
using qiro::test::Text;

constexpr unsigned int kPlantedCode = 0x0BAD;
constexpr const char* kPlantedFile = "swept.c";

// The codes a request may answer: the module's own and the identity switch's (the file-manager
// library's error, here the planted one); the host's own is checked apart.
const std::set<int> kModuleCodes = {0, 101, 401, 407, 423, 450, static_cast<int>(kPlantedCode)};

// What a call answers when it fails, from what it answered unfaulted: a number becomes -1 (0
// if it was -1), a boolean its opposite, anything else (texts, records, pointers, no result) null.
Json::Value FailingResult(const Json::Value& result) {
    if (result.isBool()) return Json::Value(!result.asBool());
    if (result.isNumeric()) return Json::Value(result == -1 ? 0 : -1);
    return Json::Value();
}

// The sweep is about answers and stores, not the disk (the power-loss tests are): its roots
// live in memory where the machine has a memory file system, which keeps the many whole
// "set" requests fast.
std::string ScratchParent() {
    struct stat info;
    const bool shm = ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0;
    return shm ? "/dev/shm" : "/tmp";
}

// A plan that fails the call at `index` of `journal` alone: the how-manieth call of its name
// it is, answered once, with an error record that names its place.
Json::Value FailOnly(const Journal& journal, size_t index) {
    const std::string& name = journal[index].name;
    unsigned int nth = 0;
    for (size_t i = 0; i <= index; ++i)
        if (journal[i].name == name) ++nth;
    Json::Value rule(Json::objectValue);
    rule["call"] = name;
    rule["nth"] = nth;
    rule["times"] = 1;
    rule["result"] = FailingResult(journal[index].result);
    rule["error"]["code"] = kPlantedCode;
    rule["error"]["file"] = kPlantedFile;
    rule["error"]["line"] = static_cast<int>(index + 1);
    rule["error"]["errno"] = EIO;
    Json::Value plan(Json::arrayValue);
    plan.append(rule);
    return plan;
}

// The points swept: every call natively; a spread of them under valgrind, first and last among them.
std::vector<size_t> SweptPoints(size_t calls) {
    const bool underMemcheck = std::getenv("QIRO_UNDER_MEMCHECK") != nullptr;  // set by ./dev memcheck
    const size_t stride = underMemcheck && !qiro::campaign::FullCampaign() ? 4 : 1;
    std::vector<size_t> points;
    for (size_t i = 0; i < calls; i += stride) points.push_back(i);
    if (points.back() != calls - 1) points.push_back(calls - 1);
    return points;
}

// The answer is success or one of the codes above; the host answers itself only when the
// module's one answer was the call that failed.
void ExpectCleanAnswer(const Outcome& out, const std::string& failed) {
    if (out.answer.hostError) {
        EXPECT_EQ(out.answer.code, qiro::host::kHostNoAnswer) << out.answer.message;
        EXPECT_EQ(failed, "APIResponse::SetError") << "the host answered " << out.answer.code;
        return;
    }
    EXPECT_TRUE(kModuleCodes.count(out.answer.code)) << "answered " << out.answer.code;
    if (out.answer.code != 0) {
        EXPECT_TRUE(out.answer.data.isNull()) << Text(out.answer.data);
    }
}

// Every line is the module's error format; one that ends with an error record shows the
// record that the failed call left, or the empty one of a refusal that no call caused.
void ExpectWellFormedLogs(const Outcome& out, size_t index) {
    static const std::regex kLine(R"((QIRO\.Vostrel\.Settings|webfm_webapi):\d+ \S.*)");
    static const std::regex kRecord(R"(\[0x([0-9A-F]{4}) ([^ :\]]*):(-?\d+)\]$)");
    char planted[64];
    std::snprintf(planted, sizeof planted, "[0x%04X %s:%zu]", kPlantedCode, kPlantedFile, index + 1);
    for (size_t i = 0; i < out.logs.size(); ++i) {
        const std::string& line = out.logs[i];
        EXPECT_TRUE(std::regex_match(line, kLine)) << line;
        EXPECT_EQ(out.priorities[i], LOG_ERR) << line;
        std::smatch record;
        if (std::regex_search(line, record, kRecord)) {
            EXPECT_TRUE(record.str(0) == planted || record.str(0) == "[0x0000 :0]") << line;
        }
    }
}

// The failures that the module reports in the system log, whatever else it does: the call,
// the text of its first argument where only one call of the name is meant (empty: any),
// the methods, and the line that must be among the request's lines.
struct LoggedFailure {
    const char* call;
    const char* firstArg;
    bool inSet;
    bool inGet;
    const char* line;  // a regular expression for one whole line
};
const LoggedFailure kLoggedFailures[] = {
    {"WfmLibUGIDSet", "", true, true, R"(webfm_webapi:54 Failed to set UGID, .*)"},
    {"QiroConf::Def", "supportvostrel", false, true, R"(QIRO\.Vostrel\.Settings:563 Not support filesystem)"},
    {"QiroConf::Def", "supportvostrel", true, false, R"(QIRO\.Vostrel\.Settings:582 Not support filesystem)"},
    {"QLIBCFileGetKeyValue", "", false, true, R"(QIRO\.Vostrel\.Settings:\d+ LoadData: QLIBCFileGetKeyValue failed.*)"},
    {"QIROBandwidthGlobalConfGet", "", false, true, R"(QIRO\.Vostrel\.Settings:361 .*)"},
    {"QLIBCINFOSetKeyValue", "", true, false, R"(QIRO\.Vostrel\.Settings:\d+ .*Failed to (update|set) .*)"},
    {"Volume::VolumeListGet", "", true, false, R"(QIRO\.Vostrel\.Settings:463 Failed to enable file transfer log.*)"},
    {"QIROQirologd", "", true, false, R"(QIRO\.Vostrel\.Settings:(487|490) \[[0-9A-F]+\] Failed to .*qirologd.*)"},
    {"Conf::init", "", true, false, R"(QIRO\.Vostrel\.Settings:64 Fail to init mount conf\[.*)"},
    {"Conf::setPrivilege", "", true, false, R"(QIRO\.Vostrel\.Settings:86 Fail to set mount privilege\[.*)"},
    {"QLIBCSzListAlloc", "", true, false, R"(QIRO\.Vostrel\.Settings:172 memory allocation failed)"},
    {"QLIBCStrSep", "", true, false, R"(QIRO\.Vostrel\.Settings:178 QLIBCStrSep failed)"},
};

// When the failed call is one whose failure is logged, its line is among the request's.
void ExpectTheFailureLogged(const Outcome& out, const qiro::test::JournalCall& failed, bool set) {
    for (const LoggedFailure& logged : kLoggedFailures) {
        if (failed.name != logged.call || !(set ? logged.inSet : logged.inGet)) continue;
        if (*logged.firstArg && !(failed.args.isArray() && failed.args[0] == logged.firstArg)) continue;
        const std::regex wanted(logged.line);
        bool found = false;
        for (const std::string& line : out.logs) found = found || std::regex_match(line, wanted);
        std::string lines;
        for (const std::string& line : out.logs) lines += "\n  " + line;
        EXPECT_TRUE(found) << "no line " << logged.line << " among:" << lines;
    }
}

// The sections that a "set" run to its end leaves; the logs that only grow are left out.
Json::Value Settled(Json::Value dump) {
    for (const char* growing : {"events", "notifications", "qirologd"}) dump.removeMember(growing);
    return dump;
}

// The stores after a faulted request: they dump, the database is whole, and a "get" answers.
void ExpectStoresServe(const TempAppliance& appliance) {
    Json::Value seen;
    const qiro::standin::Outcome dumped = qiro::standin::DumpAppliance(appliance.Root(), &seen);
    EXPECT_TRUE(dumped.ok) << dumped.message;
    EXPECT_EQ(qiro::campaign::IntegrityCheck(appliance.PathOf(qiro::standin::kSharingDbPath)), "ok");
    const Outcome get = Call("alice", "get");
    EXPECT_EQ(get.answer.code, 0) << get.answer.message << "\n" << get.JournalText();
}

struct SweepCount {
    size_t swept = 0;
    std::map<int, int> answers;  // code, or host code + 100000, to how many points answered it
};

void Report(const char* what, size_t calls, const SweepCount& count) {
    std::cout << "[sweep] " << what << ": " << count.swept << " of " << calls << " calls failed in turn; answers";
    for (const auto& [code, times] : count.answers) std::cout << " " << code << "x" << times;
    std::cout << "\n";
}

TEST(FaultSweep, AWholeSetWithEachPlatformCallFailedInTurnAnswersCleanlyAndLeavesStoresThatServe) {
    const Json::Value params = qiro::fixture::EverySectionParams();
    Journal journal;
    Json::Value finished;
    {
        TempAppliance appliance(qiro::test::BaseState(), ScratchParent());
        const Outcome clean = Call("admin", "set", params);
        ASSERT_EQ(clean.answer.code, 0) << clean.JournalText();
        ASSERT_TRUE(clean.logs.empty());
        journal = clean.journal;
        finished = Settled(appliance.Dump());
    }
    ASSERT_GT(journal.size(), 50u);

    SweepCount count;
    for (size_t index : SweptPoints(journal.size())) {
        const std::string& failed = journal[index].name;
        SCOPED_TRACE("call " + std::to_string(index + 1) + " of " + std::to_string(journal.size()) + ": " + failed);
        TempAppliance appliance(qiro::test::BaseState(), ScratchParent());
        const Outcome out = Call("admin", "set", params, FailOnly(journal, index));
        ExpectCleanAnswer(out, failed);
        ExpectWellFormedLogs(out, index);
        ExpectTheFailureLogged(out, journal[index], true);
        ExpectStoresServe(appliance);
        // Nothing that the failure left stands in the way of the same "set" once more.
        const Outcome again = Call("admin", "set", params);
        EXPECT_EQ(again.answer.code, 0) << again.JournalText();
        EXPECT_EQ(Text(Settled(appliance.Dump())), Text(finished));
        ++count.swept;
        ++count.answers[out.answer.hostError ? 100000 + out.answer.code : out.answer.code];
        if (::testing::Test::HasFailure()) break;  // one point's failures say it all
    }
    Report("set", journal.size(), count);
}

TEST(FaultSweep, AWholeGetWithEachPlatformCallFailedInTurnAnswersCleanlyAndWritesNothing) {
    TempAppliance appliance(qiro::test::BaseState(), ScratchParent());
    ASSERT_EQ(Call("admin", "set", qiro::fixture::EverySectionParams()).answer.code, 0);
    const Outcome clean = Call("alice", "get");
    ASSERT_EQ(clean.answer.code, 0) << clean.JournalText();
    ASSERT_TRUE(clean.logs.empty());
    const Journal& journal = clean.journal;
    ASSERT_GT(journal.size(), 30u);
    const Json::Value before = appliance.Dump();

    SweepCount count;
    for (size_t index : SweptPoints(journal.size())) {
        const std::string& failed = journal[index].name;
        SCOPED_TRACE("call " + std::to_string(index + 1) + " of " + std::to_string(journal.size()) + ": " + failed);
        const Outcome out = Call("alice", "get", Json::Value(Json::objectValue), FailOnly(journal, index));
        ExpectCleanAnswer(out, failed);
        ExpectWellFormedLogs(out, index);
        ExpectTheFailureLogged(out, journal[index], false);
        // A record only when it answers success; a failed "get" answers none.
        if (!out.answer.hostError && out.answer.code == 0) {
            EXPECT_TRUE(out.answer.data.isObject());
        }
        ExpectStoresServe(appliance);
        EXPECT_EQ(Text(appliance.Dump()), Text(before)) << "a \"get\" writes nothing, failing or not";
        ++count.swept;
        ++count.answers[out.answer.hostError ? 100000 + out.answer.code : out.answer.code];
        if (::testing::Test::HasFailure()) break;
    }
    Report("get", journal.size(), count);
}

// The shared whole "set" does what the sweep and the benchmarks rely on: the first record
// changes every section of the base appliance, and the second every section of the first.
TEST(EverySectionRecords, EachChangesEveryStoredSection) {
    TempAppliance appliance(qiro::test::BaseState(), ScratchParent());
    const Json::Value base = appliance.Dump();
    ASSERT_EQ(Call("admin", "set", qiro::fixture::EverySectionParams(qiro::fixture::EverySection::kFirst)).answer.code, 0);
    const Json::Value first = appliance.Dump();
    ASSERT_EQ(Call("admin", "set", qiro::fixture::EverySectionParams(qiro::fixture::EverySection::kSecond)).answer.code, 0);
    const Json::Value second = appliance.Dump();
    // Every key "set" writes changes but the two modes, which both records keep per user.
    std::vector<std::string> configKeys;
    for (const std::string& key : qiro::fixture::ConfigurationKeysOfSet())
        if (key != "FB_SHARING_SETTING" && key != "FILE_REQUEST_SETTING") configKeys.push_back(key);
    ASSERT_FALSE(configKeys.empty());
    for (const auto& [label, from, to] : {std::tuple<const char*, const Json::Value*, const Json::Value*>{"first", &base, &first},
                                          {"second", &first, &second}}) {
        SCOPED_TRACE(label);
        for (const std::string& key : configKeys) EXPECT_NE(Text((*from)["config"][key]), Text((*to)["config"][key])) << key;
        for (const char* section : {"mount", "bandwidth", "sharing_privileges", "sharing_limits"})
            EXPECT_NE(Text((*from)[section]), Text((*to)[section])) << section;
    }
    EXPECT_EQ(first["config"]["FB_SHARING_SETTING"].asString(), "per_user");
    EXPECT_EQ(first["config"]["FILE_REQUEST_SETTING"].asString(), "per_user");
}

}  // namespace
