// The request frame: file-creation mask saved and restored, the identity switch, exactly one
// hand-over of code and data to the host, and exceptions passing through to the host.
#include "host/host_errors.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>

namespace qiro::test {
namespace {

// umask cannot be read without being set: a call installs a new mask and returns the old one. The
// mask is therefore 0 for a moment before it is put back, and a file created by another thread in
// between would have no permission bits masked off.
mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

struct FrameCase {
    const char* label;
    const char* user;
    const char* method;
    const char* params;
    const char* faults;
    // A negative value leaves the code unchecked, as for mallory, whose code the IdentitySwitch
    // test below compares with the one the library reported.
    int code;          // expected answer code
    bool answered;     // false: an exception left the module
};

// A fault rule forces the result of one named library call, so "other method" and "gate closed"
// are reached with an ordinary administrator's "get". The alice, mallory and exception rows need
// no rule: the user or the parameter is enough to bring the outcome about.
const FrameCase kFrameCases[] = {
    {"get", "admin", "get", "{}", "[]", 0, true},
    {"set", "admin", "set", "{}", "[]", 0, true},
    {"other method", "admin", "get", "{}",
     R"([{"call": "APIRequest::GetAPIMethod", "result": "list"}])", 101, true},
    {"gate closed", "admin", "get", "{}",
     R"([{"call": "QiroConf::Def", "args": ["supportvostrel"], "result": "no"}])", 401, true},
    {"not an administrator", "alice", "set", "{}", "[]", 407, true},
    {"identity switch fails", "mallory", "get", "{}", "[]", -1, true},
    {"exception", "admin", "set", R"({"transfer_log_enable": "yes"})", "[]",
     qiro::host::kHostModuleException, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the struct's raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.label; }

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, MaskRestoredAndOneAnswerAfterEverythingElse) {
    const FrameCase& c = GetParam();
    TempAppliance appliance(BaseState());
    // A mask chosen here gives the later check a known value, whatever the test process started
    // with. The old one is put back ahead of the checks, because a failing ASSERT returns from the
    // test at once.
    const mode_t before = umask(027);

    Outcome out = Call(c.user, c.method, J(c.params), J(c.faults));
    const mode_t after = CurrentUmask();
    umask(before);

    EXPECT_EQ(static_cast<mode_t>(027), after) << "the process's mask is as before the request";
    if (c.code >= 0) {
        EXPECT_EQ(c.code, out.answer.code) << out.answer.message;
    }
    EXPECT_EQ(!c.answered, out.answer.hostError);

    const Journal& journal = out.journal;
    // Guards the indexing below: front() and back() are undefined on an empty journal, and size()
    // - 2 would wrap round with fewer than two calls.
    ASSERT_GE(journal.size(), 3u) << out.JournalText();
    EXPECT_EQ("WfmLibUmask", journal.front().name) << "the mask is saved when the handler is built";
    EXPECT_EQ("WfmLibRestoreUmask", journal.back().name);
    // The result is a bare value and args is an array, so the result is put in brackets first: 23,
    // which is 027 in decimal, becomes [23]. Parsing and writing it again gives both sides the
    // same spacing.
    EXPECT_EQ(Text(J("[" + Text(journal.front().result) + "]")), Text(journal.back().args))
        << "the saved mask is the one put back";
    EXPECT_EQ(1, CountOf(journal, "WfmLibRestoreUmask"));

    if (c.answered) {
        EXPECT_EQ(1, CountOf(journal, "APIResponse::SetError")) << out.JournalText();
        // The mask's restoration is the last call, so the answer must be the one before it: index
        // 3 in a journal of five.
        EXPECT_EQ("APIResponse::SetError", journal[journal.size() - 2].name)
            << "the answer comes after everything that can set it\n" << out.JournalText();
    } else {
        EXPECT_EQ(0, CountOf(journal, "APIResponse::SetError"))
            << "no answer call once an exception leaves Run\n" << out.JournalText();
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, FrameTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST(IdentitySwitch, UnknownUserGetsTheLibraryCodeAndTheLogLineAndNothingIsProcessed) {
    TempAppliance appliance(BaseState());
    Outcome out = Call("mallory", "get");

    const int getErr = IndexOf(out.journal, "WfmLibGetErr");
    ASSERT_GE(getErr, 0) << out.JournalText();
    // The expected code comes from the journal's record of the library call, so the test holds
    // whatever number the library gives an unknown user.
    EXPECT_EQ(out.journal[getErr].result.asInt(), out.answer.code);
    EXPECT_NE(0, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());

    ASSERT_EQ(1u, out.logs.size());
    const std::string prefix = "webfm_webapi:54 Failed to set UGID, ";
    EXPECT_EQ(prefix, out.logs[0].substr(0, prefix.size()));
    EXPECT_GT(out.logs[0].size(), prefix.size()) << "ends with the errno text";
    EXPECT_EQ(LOG_ERR, out.priorities[0]);

    EXPECT_TRUE(InOrder(out.journal, {"APIRequest::GetLoginUserName",
                                      {"WfmLibUGIDSet", J(R"([0, "mallory"])")}, "WfmLibGetErr",
                                      "syslog", "APIResponse::SetError"}));
    EXPECT_EQ(-1, IndexOf(out.journal, "APIRequest::GetAPIMethod")) << "Process does not run";
    EXPECT_EQ(-1, IndexOf(out.journal, "QiroConf::Def"));
}

TEST(IdentitySwitch, TheLogLineCarriesTheErrnoTextOfTheFailure) {
    // The rule makes the switch fail for a user who would otherwise pass. Errno 13 is EACCES on
    // Linux, hence the strerror text expected below, and 4660 must come through unchanged as the
    // answer code.
    TempAppliance appliance(BaseState());
    Outcome out = Call("admin", "set", J("{}"), J(R"([{"call": "WfmLibUGIDSet", "result": -1,
        "error": {"code": 4660, "file": "wfm.c", "line": 7, "errno": 13}}])"));

    EXPECT_EQ(4660, out.answer.code);
    EXPECT_TRUE(out.answer.data.isNull());
    ASSERT_EQ(1u, out.logs.size());
    EXPECT_EQ(std::string("webfm_webapi:54 Failed to set UGID, ") + strerror(EACCES), out.logs[0]);
    EXPECT_EQ(-1, IndexOf(out.journal, "APIRequest::GetAPIMethod"));
    EXPECT_EQ(-1, IndexOf(out.journal, "QLIBGroupIsAdminGroupMem"));
}

TEST(IdentitySwitch, AFailureTheLibraryGivesNoCodeForAnswers401) {
    for (const char* method : {"get", "set"}) {
        SCOPED_TRACE(method);
        TempAppliance appliance(BaseState());
        const Json::Value before = appliance.Dump();
        Outcome out = Call("admin", method, J("{}"), J(R"([{"call": "WfmLibUGIDSet", "result": -1, "error": {"code": 0, "errno": 1}}])"));

        const int getErr = IndexOf(out.journal, "WfmLibGetErr");
        ASSERT_GE(getErr, 0) << out.JournalText();
        // The case rests on this: with a nonzero code here the 401 below would no longer show the
        // fallback.
        ASSERT_EQ(0, out.journal[getErr].result.asInt()) << "the library has no code for this failure";
        EXPECT_EQ(401, out.answer.code);
        EXPECT_TRUE(out.answer.data.isNull());
        ASSERT_EQ(1u, out.logs.size());
        EXPECT_EQ(0u, out.logs[0].rfind("webfm_webapi:54 Failed to set UGID, ", 0)) << out.logs[0];
        // The complete list of remaining calls is compared, so a stray configuration read or write
        // after the failure would show up as well.
        EXPECT_EQ((std::vector<std::string>{"syslog", "APIResponse::SetError", "WfmLibRestoreUmask"}),
                  NamesAfter(out.journal, getErr))
            << "Process does not run";
        EXPECT_EQ(Text(before), Text(appliance.Dump()));
    }
}

TEST(IdentitySwitch, OnlyANegativeResultIsAFailure) {
    TempAppliance appliance(BaseState());
    // A forced result of 1 separates a test for "below zero" from one for "not zero": the latter
    // would turn this request into a failure.
    Outcome out = Call("admin", "get", J("{}"), J(R"([{"call": "WfmLibUGIDSet", "result": 1}])"));
    EXPECT_EQ(0, out.answer.code) << out.answer.message;
    EXPECT_TRUE(out.logs.empty());
    EXPECT_TRUE(out.answer.data.isObject());
}

TEST(ModuleException, ReachesTheHostWhichServesTheNextRequest) {
    TempAppliance appliance(BaseState());
    const Json::Value before = appliance.Dump();
    Outcome failed = Call("admin", "set", J(R"({"transfer_log_enable": "yes"})"));
    EXPECT_TRUE(failed.answer.hostError);
    EXPECT_EQ(qiro::host::kHostModuleException, failed.answer.code);
    EXPECT_EQ(Text(before), Text(appliance.Dump()))
        << "the request parameter that throws is read before anything is written";

    // The same process serves this second request, so state left behind by the exception would
    // show here.
    Outcome next = Call("admin", "get");
    EXPECT_FALSE(next.answer.hostError);
    EXPECT_EQ(0, next.answer.code);
}

}  // namespace
}  // namespace qiro::test
