// Method dispatch and the feature gate: "get" and "set" only, byte for byte, each behind
// "supportvostrel" = "yes" read afresh for every request.
#include "tests/settings_requests/settings_fixture.h"
#include "tests/gtest_helpers/armed_request.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <ostream>
#include <syslog.h>

#include <set>

namespace qiro::test {
namespace {

// Each spelling gets its own appliance, so a store written for one method cannot go unnoticed
// behind the next. The near misses vary the case and add a blank before or after; a comparison
// that folded case or trimmed blanks would let one of them through.
TEST(Dispatch, MethodsOtherThanGetAndSetAreRefusedWith101AndNothingElseHappens) {
    for (const char* method : {"GET", "Get", "get ", " get", "SET", "set ", "", "put"}) {
        SCOPED_TRACE(std::string("method \"") + method + "\"");
        TempAppliance appliance(BaseState());
        const Json::Value before = appliance.Dump();
        // The module reads the method from the request; the host routes on the table. A rule on
        // GetAPIMethod hands the module a method that the host would not have routed.
        Outcome out = Call("admin", "get", J("{}"), FaultRule("APIRequest::GetAPIMethod", method));

        EXPECT_EQ(101, out.answer.code);
        EXPECT_TRUE(out.answer.data.isNull());
        EXPECT_TRUE(out.logs.empty()) << "the refusal is not logged";
        // IndexOf gives -1 for a call that is not in the journal, so the ASSERT ends the test
        // before the index is used as a starting point.
        const int asked = IndexOf(out.journal, "APIRequest::GetAPIMethod");
        ASSERT_GE(asked, 0);
        // The list is exact. No QiroConf call may appear in it, which shows that the method is
        // refused before the gate is even looked up. The extra parentheses keep the commas inside
        // the braces from splitting the macro's arguments.
        EXPECT_EQ((std::vector<std::string>{"APIResponse::SetError", "WfmLibRestoreUmask"}),
                  NamesAfter(out.journal, asked))
            << out.JournalText();
        EXPECT_EQ(Text(before), Text(appliance.Dump()));
    }
}

struct GateCase {
    const char* label;
    const char* defaults;  // the "defaults" section
};

// Near misses of "yes" in case and in a trailing blank must keep the gate closed, as must a
// section without the key.
const GateCase kClosedGates[] = {
    {"absent", "{}"},
    {"capital YES", R"({"supportvostrel": "YES"})"},
    {"Yes", R"({"supportvostrel": "Yes"})"},
    {"no", R"({"supportvostrel": "no"})"},
    {"trailing blank", R"({"supportvostrel": "yes "})"},
    {"empty", R"({"supportvostrel": ""})"},
};

// GoogleTest finds this by argument-dependent lookup and prints the label on a failure instead of
// the raw bytes of the struct.
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.label; }

class ClosedGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(ClosedGate, RefusesBothMethodsWith401AndItsLineBeforeReadingAnythingElse) {
    Json::Value state = BaseState();
    state["defaults"] = J(GetParam().defaults);
    TempAppliance appliance(state);
    const Json::Value before = appliance.Dump();

    // The number is part of the expected log text and differs by method: "get" must log
    // "QIRO.Vostrel.Settings:563 ..." and "set" 582. If the module logs another number, this pair
    // has to change with it.
    for (const auto& [method, line] : {std::pair<const char*, int>{"get", 563}, {"set", 582}}) {
        SCOPED_TRACE(method);
        Outcome out = Call("admin", method);
        EXPECT_EQ(401, out.answer.code);
        EXPECT_TRUE(out.answer.data.isNull());
        ASSERT_EQ(1u, out.logs.size());
        EXPECT_EQ("QIRO.Vostrel.Settings:" + std::to_string(line) + " Not support filesystem",
                  out.logs[0]);
        EXPECT_EQ(LOG_ERR, out.priorities[0]);

        // Between the method and the answer: the gate's reader, its one lookup, the log line.
        const int asked = IndexOf(out.journal, "APIRequest::GetAPIMethod");
        ASSERT_GE(asked, 0);
        // This bounds which calls may follow the method; the two checks after it demand that the
        // lookup took place and came before the log line and the answer.
        EXPECT_TRUE(OnlyCallsAfter(out.journal, asked,
                                   {"QiroConf::QiroConf", "QiroConf::Def", "syslog", "QiroConf::~QiroConf",
                                    "APIResponse::SetError", "WfmLibRestoreUmask"}))
            << "behind a closed gate";
        EXPECT_GE(IndexOf(out.journal, "QiroConf::Def", J(R"(["supportvostrel", ""])")), 0);
        EXPECT_TRUE(InOrder(out.journal, {"QiroConf::Def", "syslog", "APIResponse::SetError"}));
    }
    EXPECT_EQ(Text(before), Text(appliance.Dump()));
}

// Labels such as "capital YES" hold a blank, which GoogleTest does not accept in a test name, so
// they pass through CaseName.
INSTANTIATE_TEST_SUITE_P(Values, ClosedGate, ::testing::ValuesIn(kClosedGates),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST(Dispatch, GetAnswersTheWholeRecordAndSetAnswersNull) {
    TempAppliance appliance(BaseState());
    Outcome got = Call("alice", "get");
    EXPECT_EQ(0, got.answer.code);
    EXPECT_TRUE(got.logs.empty());
    // Every key the description names: this appliance mounts, so the optional ones too.
    ASSERT_GE(qiro::fixture::RecordKeys().size(), 2u);
    EXPECT_EQ(qiro::fixture::RecordKeys(), got.answer.data.getMemberNames());

    Outcome set = Call("admin", "set");
    EXPECT_EQ(0, set.answer.code) << set.answer.message;
    EXPECT_TRUE(set.answer.data.isNull());
    EXPECT_TRUE(set.logs.empty());
}

TEST(Dispatch, TheGateIsReadAfreshForEveryRequest) {
    TempAppliance appliance(BaseState());
    // The rule overrides the lookup for the one request it is passed to and leaves the store
    // alone, so the answers must run 0, 401, 0. A remembered gate would break the second or the
    // third.
    const Json::Value closed = J(R"([{"call": "QiroConf::Def", "result": "no"}])");
    EXPECT_EQ(0, Call("admin", "get").answer.code);
    EXPECT_EQ(401, Call("admin", "get", J("{}"), closed).answer.code);
    Outcome reopened = Call("admin", "get");
    EXPECT_EQ(0, reopened.answer.code);
    EXPECT_EQ(1, CountOf(reopened.journal, "QiroConf::Def"));
}

}  // namespace
}  // namespace qiro::test
