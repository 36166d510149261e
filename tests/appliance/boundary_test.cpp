// The platform boundary: fault plan rules, the error record they set, and the journal.
#include "appliance/boundary/boundary.h"
#include "appliance/boundary/call_table.h"
#include "appliance/boundary/error_record.h"
#include "platform/mount_conf.h"
#include "platform/qlib_service.h"
#include "platform/qlibc.h"
#include "tests/appliance/appliance_test_support.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <thread>

namespace {

using qiro::test::JournaledRequest;
using qiro::test::ParseJson;
using qiro::test::TempAppliance;

// The path as the appliance names it. TempAppliance keeps the file under its own temporary root,
// so the calls and appliance.ReadFile take this name, and the journal shows it without the root.
constexpr const char* kInfo = "/etc/qiroinfo.conf";

// A rule's "args" are compared from the left, and arguments past the end of the list are not
// looked at. The stored values are picked so that an unfaulted check answers 0 or 1, which keeps
// the planned 7 and 8 apart from real answers.
TEST(FaultPlan, ArgumentsMatchElementByElementWithNullAsWildcard) {
    TempAppliance appliance(ParseJson(R"({"config": {"a": "1", "b": "2"}, "services": {"pgsql": true}})"));
    JournaledRequest boundary(appliance, R"([
        {"call": "QLIBCFileCheckKeyValue", "args": [null, "a", "1"], "result": 7},
        {"call": "QLIBCFileCheckKeyValue", "args": [null, "b"], "result": 8},
        {"call": "QLIBCFileLock", "args": [33554438], "result": -3},
        {"call": "QLIBServiceIsRunning", "result": false},
        {"call": "QLIBServiceIsRunning", "result": 5}
    ])");
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "a", "1", 0), 7);
    EXPECT_EQ(QLIBCFileCheckKeyValue("/other", "a", "1", 0), 7);  // null matches any file
    // No rule fits, so the real check runs and compares the stored "1" with "2".
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "a", "2", 0), 0);     // third argument differs
    // The second rule lists two arguments, so the value is free. Unfaulted, this would be 0, since
    // "b" holds "2".
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "b", "anything", 0), 8);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "c", "1", 0), 0);
    // Lock words come as unsigned; the plan's integer matches them by value.
    EXPECT_EQ(QLIBCFileLock(0x2000006, 0), -3);
    // 0x2000005 is 33554437, one less than the planned 33554438, so the call takes the real lock,
    // which the next line gives back.
    EXPECT_EQ(QLIBCFileLock(0x2000005, 0), 0);
    EXPECT_EQ(QLIBCFileUnlock(0x2000000), 0);
    // No "args": every call of the name; the first matching rule answers.
    EXPECT_EQ(QLIBServiceIsRunning("pgsql"), 0);
    // A rule without "args" answers for a null argument as well. The planned false comes back as
    // 0, and the later rule's 5 is not reached because the earlier one matches each of these
    // calls.
    EXPECT_EQ(QLIBServiceIsRunning(nullptr), 0);
}

// The two rules run one after the other to show that the second error replaces the whole record:
// nothing of the first rule's file or line may shine through.
TEST(FaultPlan, ARuleSetsTheErrorRecordAndErrno) {
    TempAppliance appliance;
    JournaledRequest boundary(appliance, R"([
        {"call": "QLIBCFileLock", "result": -1,
         "error": {"code": 1234, "file": "qlibc_lock.c", "line": 77, "errno": 11}},
        {"call": "QLIBServiceIsRunning", "result": -2, "error": {"code": 9}}
    ])");
    // Cleared first, so that the 11 read below can only come from the rule.
    errno = 0;
    EXPECT_EQ(QLIBCFileLock(0x2000005, 5), -1);
    EXPECT_EQ(errno, 11);
    EXPECT_EQ(QLIBCErrGet(), 1234u);
    EXPECT_STREQ(QLIBCErrorGetFile(), "qlibc_lock.c");
    EXPECT_EQ(QLIBCErrorGetLine(), 77);
    // Reading the record changes nothing.
    EXPECT_EQ(QLIBCErrGet(), 1234u);
    EXPECT_EQ(errno, 11);
    // Members left out are empty; errno is left alone.
    EXPECT_EQ(QLIBServiceIsRunning("pgsql"), -2);
    EXPECT_EQ(QLIBCErrGet(), 9u);
    EXPECT_STREQ(QLIBCErrorGetFile(), "");
    EXPECT_EQ(QLIBCErrorGetLine(), 0);
    // Still the 11 of the first rule: the second rule has no "errno" member, so the value from
    // before the call stands.
    EXPECT_EQ(errno, 11);
}

// A matching rule answers instead of the call's work. Both planned results equal what the real
// calls would return here (0 for a stored value, 3 for "no" and its NUL), so only the unchanged
// file and buffer show that the work was left out.
TEST(FaultPlan, AFaultedWriteLeavesTheStoreAsItWas) {
    TempAppliance appliance(ParseJson(R"({"config": {"filebrowserxferlog": "no"}})"));
    const std::string before = appliance.ReadFile(kInfo);
    JournaledRequest boundary(appliance, R"([
        {"call": "QLIBCINFOSetKeyValue", "args": ["filebrowserxferlog"], "result": 0},
        {"call": "QLIBCFileGetKeyValue", "result": 3}
    ])");
    EXPECT_EQ(QLIBCINFOSetKeyValue("filebrowserxferlog", "yes"), 0);
    EXPECT_EQ(appliance.ReadFile(kInfo), before);
    char buffer[16] = "untouched";
    // A planned result says nothing about output arguments: the caller gets 3 and finds its buffer
    // as it was before the call.
    EXPECT_EQ(QLIBCFileGetKeyValue(kInfo, "filebrowserxferlog", buffer, sizeof buffer, 0), 3);
    EXPECT_STREQ(buffer, "untouched");
}

TEST(FaultPlan, AnUnreadableOrMalformedPlanStopsTheRequest) {
    TempAppliance appliance;
    const std::string plan = appliance.Root() + "/plan.json";
    // Each text breaks one rule of the format: a list of objects and nothing after it, a call name
    // that is a string, "args" as a list, "error" as an object with whole numbers for code and
    // line, and "nth" and "times" as whole numbers from 1. 4294967296 is 2^32, one more than 32
    // unsigned bits hold.
    const char* malformed[] = {
        "not json",
        "{\"call\": \"QLIBCFileLock\"}",
        "[{\"result\": 1}]",
        "[{\"call\": 5}]",
        "[{\"call\": \"QLIBCFileLock\", \"args\": 33554437}]",
        "[{\"call\": \"QLIBCFileLock\", \"error\": {\"code\": \"x\"}}]",
        "[{\"call\": \"QLIBCFileLock\", \"error\": {\"line\": 1.5}}]",
        "[{\"call\": \"QLIBCFileLock\", \"error\": 3}]",
        "[7]",
        "[{\"call\": \"QLIBCFileLock\", \"call\": \"QLIBCFileUnlock\"}]",  // as strict as a state file
        "[] []",
        "[{\"call\": \"QLIBCFileLock\", \"nth\": 0}]",
        "[{\"call\": \"QLIBCFileLock\", \"nth\": -1}]",
        "[{\"call\": \"QLIBCFileLock\", \"nth\": 1.5}]",
        "[{\"call\": \"QLIBCFileLock\", \"nth\": \"2\"}]",
        "[{\"call\": \"QLIBCFileLock\", \"nth\": 4294967296}]",
        "[{\"call\": \"QLIBCFileLock\", \"times\": 0}]",
        "[{\"call\": \"QLIBCFileLock\", \"times\": true}]",
    };
    // Nested deeper than the reader goes: refused like any other text, never thrown.
    const std::string deep = std::string(1001, '[') + std::string(1001, ']');
    // Copied into strings so that the nested text, which is built at run time, can go through the
    // same loop.
    std::vector<std::string> texts(std::begin(malformed), std::end(malformed));
    texts.push_back(deep);
    for (const std::string& text : texts) {
        // Cut to 80 characters, or a failure on the nested text would print all 2002 brackets.
        SCOPED_TRACE(text.substr(0, 80));
        qiro::test::WriteFile(plan, text);
        // BeginRequest finds the plan through this variable, so it must be set before each call.
        setenv("QIRO_FAULTS", plan.c_str(), 1);
        std::string error;
        EXPECT_FALSE(qiro::standin::BeginRequest(&error));
        // The message has to name the plan's path, so that whoever set the variable can tell which
        // file was refused.
        EXPECT_NE(error.find(plan), std::string::npos) << error;
    }
    // A plan that is asked for but absent is an error too, not the same as having no plan. Only
    // with the variable unset, below, does the request start without one.
    setenv("QIRO_FAULTS", (appliance.Root() + "/absent.json").c_str(), 1);
    std::string error;
    EXPECT_FALSE(qiro::standin::BeginRequest(&error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    unsetenv("QIRO_FAULTS");
    EXPECT_TRUE(qiro::standin::BeginRequest(&error));
    qiro::standin::EndRequest();
}

// A check of "a" ("1": the stored value, so 1 unfaulted) and of "b"; each rule's count.
TEST(FaultPlan, CountedRulesAnswerOnlyTheirWindowOfMatchingCalls) {
    struct Case {
        const char* label;
        const char* plan;
        const char* keys;      // one call per letter, of that key
        std::vector<int> got;  // what each call answers
    };
    // "nth" is the first matching call a rule answers, 1 if left out, and "times" is how many it
    // answers from there, without end if left out. So nth 2 with times 2 covers matches 2 and 3.
    // In "ababab" the calls of b are numbers 2, 4 and 6, so the second match is call 4; the other
    // calls of b give 0 because "2" is stored, not "1".
    const Case cases[] = {
        {"only the third", R"([{"call": "QLIBCFileCheckKeyValue", "nth": 3, "times": 1, "result": 7}])",
         "aaaaa", {1, 1, 7, 1, 1}},
        {"from the third on", R"([{"call": "QLIBCFileCheckKeyValue", "nth": 3, "result": 7}])",
         "aaaaa", {1, 1, 7, 7, 7}},
        {"the first two", R"([{"call": "QLIBCFileCheckKeyValue", "times": 2, "result": 7}])",
         "aaaaa", {7, 7, 1, 1, 1}},
        {"two from the second", R"([{"call": "QLIBCFileCheckKeyValue", "nth": 2, "times": 2, "result": 7}])",
         "aaaaa", {1, 7, 7, 1, 1}},
        // Only the calls that a rule's arguments match count for it.
        {"the second call of b", R"([{"call": "QLIBCFileCheckKeyValue", "args": [null, "b"], "nth": 2, "times": 1, "result": 7}])",
         "ababab", {1, 0, 1, 7, 1, 0}},
        // Every matching rule counts the call, also behind the rule that answers it.
        {"a counted rule before a plain one",
         R"([{"call": "QLIBCFileCheckKeyValue", "nth": 2, "times": 1, "result": 7},
             {"call": "QLIBCFileCheckKeyValue", "result": 8}])",
         "aaa", {8, 7, 8}},
        {"a plain rule before a counted one",
         R"([{"call": "QLIBCFileCheckKeyValue", "args": [null, "a"], "result": 8},
             {"call": "QLIBCFileCheckKeyValue", "nth": 2, "times": 1, "result": 7}])",
         "aba", {8, 7, 8}},
    };
    TempAppliance appliance(ParseJson(R"({"config": {"a": "1", "b": "2"}})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new request for each case, so its rules count from zero. The appliance can be shared
        // because the checks do not change the store.
        JournaledRequest boundary(appliance, c.plan);
        std::vector<int> got;
        // For the last case, "aba": call 1 gets 8 from the plain rule while the counted rule notes
        // its first match; call 2 is of b, which the plain rule does not match, and is the second
        // match, so 7; call 3 gets 8 again.
        for (const char* key = c.keys; *key; ++key)
            got.push_back(QLIBCFileCheckKeyValue(kInfo, std::string(1, *key).c_str(), "1", 0));
        EXPECT_EQ(got, c.got);
    }
}

TEST(FaultPlan, CountsStartAgainWithEachRequest) {
    TempAppliance appliance(ParseJson(R"({"config": {"a": "1"}})"));
    JournaledRequest boundary(appliance, R"([{"call": "QLIBCFileCheckKeyValue", "nth": 2, "times": 1, "result": 7}])");
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "a", "1", 0), 1);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "a", "1", 0), 7);
    std::string error;
    // Starts another request while the fixture's plan is still set. The window of rule one was
    // used up above, so the 7 on the second check below shows that the count went back to zero.
    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "a", "1", 0), 1);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "a", "1", 0), 7);
    // The third match lies behind the window of one call, so the stored value answers again.
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "a", "1", 0), 1);
    qiro::standin::EndRequest();
}

// One count per rule for the whole request, whichever thread makes the call.
TEST(FaultPlan, ThreadsShareARulesCount) {
    // The 8 threads make 400 calls, and the window covers matches 100 to 104, so exactly five get
    // 7 in whatever order the threads run. With a count per thread none would, because each thread
    // makes just 50 calls.
    TempAppliance appliance(ParseJson(R"({"config": {"a": "1"}})"));
    JournaledRequest boundary(appliance, R"([{"call": "QLIBCFileCheckKeyValue", "nth": 100, "times": 5, "result": 7}])");
    // Atomic because the threads add to it at the same time; a plain int would be a data race and
    // could lose an answer.
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (QLIBCFileCheckKeyValue(kInfo, "a", "1", 0) == 7) ++answered;
        });
    // All threads must be done before the total is read and before the request and the appliance
    // go out of scope.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), 5);
}

TEST(FaultPlan, APlanNamingACallThatNoCodeMakesIsRefusedByName) {
    TempAppliance appliance;
    const std::string plan = appliance.Root() + "/plan.json";
    // Names are compared exactly: a missing letter, other case, a trailing blank or added
    // parentheses each make an unknown name.
    const char* misnamed[] = {"QLIBCFileLok", "qlibcfilelock", "QLIBCFileLock ", "Conf::Init", "Conf::init()",
                              "Outer::call"};
    for (const char* name : misnamed) {
        SCOPED_TRACE(name);
        // The first rule is good and the second is not, so the expected "rule 1" also shows that
        // rules are numbered from 0 and that one bad rule is enough to refuse the whole plan.
        qiro::test::WriteFile(plan, "[{\"call\": \"QLIBServiceIsRunning\", \"result\": 0}, {\"call\": \"" +
                                      std::string(name) + "\", \"result\": -1}]");
        setenv("QIRO_FAULTS", plan.c_str(), 1);
        std::string error;
        EXPECT_FALSE(qiro::standin::BeginRequest(&error));
        EXPECT_NE(error.find("rule 1: no platform call is named \"" + std::string(name) + "\""), std::string::npos)
            << error;
    }
    unsetenv("QIRO_FAULTS");
    qiro::standin::EndRequest();
}

// The journal's names and a plan's come from one table: each name once, found again by name.
TEST(CallTable, EachCallHasOneNameThatFindsItsRowAgain) {
    std::set<std::string> names;
    for (size_t i = 0; i < qiro::standin::kCallCount; ++i) {
        const qiro::standin::CallRow& row = qiro::standin::kCallTable[i];
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "named twice";
        // Compares addresses: the lookup must give back this very row, not another with the same
        // name.
        EXPECT_EQ(qiro::standin::FindCallNamed(row.name), &row);
        EXPECT_STREQ(qiro::standin::CallName(row.call), row.name);
    }
    EXPECT_EQ(qiro::standin::FindCallNamed(""), nullptr);
    // The length 8 is passed because the string would otherwise end at the NUL after "syslog". The
    // lookup has to compare all eight characters; one that stopped at the NUL would take this for
    // "syslog".
    EXPECT_EQ(qiro::standin::FindCallNamed(std::string("syslog\0x", 8)), nullptr);
}

// The reference lists the names a plan may use; it is held to the table, so it cannot go stale.
TEST(CallTable, TheStandInReferenceNamesExactlyTheTablesCalls) {
    const std::string doc = qiro::test::ReadFile(std::string(QIRO_SOURCE_DIR) + "/docs/stand-in.md");
    const std::string::size_type start = doc.find("The names, by library:");
    ASSERT_NE(start, std::string::npos) << "docs/stand-in.md lists no call names";
    // The list runs from the marker to the first empty line, so an empty line inside it would hide
    // the names that follow. Without an empty line it runs to the end of the text, because substr
    // limits the length.
    const std::string list = doc.substr(start, doc.find("\n\n", start) - start);
    std::set<std::string> documented;
    // Takes the text between each pair of backticks as a name. Setting open to the closing
    // backtick makes the next search start behind it; otherwise the text between two names would
    // count as a name.
    for (std::string::size_type open = list.find('`'); open != std::string::npos; open = list.find('`', open + 1)) {
        const std::string::size_type close = list.find('`', open + 1);
        ASSERT_NE(close, std::string::npos);
        documented.insert(list.substr(open + 1, close - open - 1));
        open = close;
    }
    std::set<std::string> table;
    for (size_t i = 0; i < qiro::standin::kCallCount; ++i) table.insert(qiro::standin::kCallTable[i].name);
    // Comparing whole sets catches both a call missing from the list and a listed name the table
    // no longer has.
    EXPECT_EQ(documented, table);
}

TEST(FaultPlan, ResultsConvertToTheCallsType) {
    struct Case {
        const char* result;
        int asInt;
        bool asBool;
    };
    // Numbers are cut toward zero (2.9 gives 2) and held at the largest int (1e300 gives
    // 2147483647), but 4294967295 keeps its 32 bits and reads as -1. A string is not parsed: "7"
    // in quotes gives 0. In each row the bool is true exactly when the int is not 0.
    const Case cases[] = {
        {"0", 0, false},         {"-5", -5, true},  {"3", 3, true},
        {"true", 1, true},       {"false", 0, false}, {"null", 0, false},
        {"\"7\"", 0, false},     {"2.9", 2, true},    {"1e300", 2147483647, true},
        {"4294967295", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        const Json::Value value = ParseJson(c.result);
        EXPECT_EQ(qiro::standin::FaultAsInt(value), c.asInt);
        EXPECT_EQ(qiro::standin::FaultAsBool(value), c.asBool);
    }
}

TEST(Journal, EachOutermostCallIsOneLineInCallOrder) {
    TempAppliance appliance(ParseJson(R"({"config": {"k": "value"}})"));
    JournaledRequest boundary(appliance, R"([{"call": "QLIBCFileLock", "result": -9}])");
    // Four bytes hold "val" and the NUL of the stored "value", so the call returns 4. The journal
    // line lists the size but not the buffer.
    char buffer[4];
    QLIBCFileGetKeyValue(kInfo, "k", buffer, sizeof buffer, 0);
    QLIBC_SZLIST* list = QLIBCSzListAlloc(2);
    // The empty piece between the two commas is skipped, so two pieces are stored and the result
    // is 2.
    QLIBCStrSep("7,,8", ",", &list);
    QLIBCSzListFree(list);
    QLIBCFileLock(0x2000006, 5);
    // The line break makes the store refuse the value, which gives the journaled -1 and the error
    // that QLIBCErrGet reads next.
    QLIBCINFOSetKeyValue("k", "a\nb");
    QLIBCErrGet();

    // Exact text for the first line: compact, members in the order call, args, result.
    const std::string text = boundary.JournalText();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "{\"call\":\"QLIBCFileGetKeyValue\",\"args\":[\"/etc/qiroinfo.conf\",\"k\",4,0],\"result\":4}\n");
    const qiro::test::Journal journal = boundary.Journal();
    ASSERT_EQ(journal.size(), 7u);
    // A returned pointer is journaled as true rather than as an address, which would differ from
    // run to run.
    EXPECT_EQ(journal[1].line, ParseJson(R"({"call": "QLIBCSzListAlloc", "args": [2], "result": true})"));
    EXPECT_EQ(journal[2].line, ParseJson(R"({"call": "QLIBCStrSep", "args": ["7,,8", ","], "result": 2})"));
    // The items stand in the line of the call that frees them, so they have to be copied into it
    // before the memory is released. The null result stands for a call that returns nothing.
    EXPECT_EQ(journal[3].line, ParseJson(R"({"call": "QLIBCSzListFree",
                                         "args": [{"count": 2, "items": ["7", "8"]}], "result": null})"));
    // A faulted call is journaled in its place with the rule's result.
    EXPECT_EQ(journal[4].line, ParseJson(R"({"call": "QLIBCFileLock", "args": [33554438, 5], "result": -9})"));
    EXPECT_EQ(journal[5].line, ParseJson(R"({"call": "QLIBCINFOSetKeyValue", "args": ["k", "a\nb"], "result": -1})"));
    // 259 is the code left by the refused write before it. The faulted lock had no "error" member,
    // and reading the code is itself a journaled call.
    EXPECT_EQ(journal[6].line, ParseJson(R"({"call": "QLIBCErrGet", "args": [], "result": 259})"));
}

TEST(Journal, CallsMadeInsideACallAreNeitherJournaledNorFaulted) {
    TempAppliance appliance(ParseJson(R"({"config": {"k": "yes"}})"));
    JournaledRequest boundary(appliance, R"([{"call": "QLIBCFileCheckKeyValue", "result": 42}])");
    int inner = 0;
    {
        // Stands for an outer platform call that lasts as long as this object. The braces matter:
        // if it were still alive at the second check below, that check would be nested too and
        // answer 1, not 42.
        qiro::standin::BoundaryCall outer(qiro::standin::Call::kConfDumpToFile, [] { return ParseJson(R"(["x"])"); });
        inner = QLIBCFileCheckKeyValue(kInfo, "k", "yes", 0);
        // Return hands over the result that the outer call's journal line shows.
        outer.Return(inner);
    }
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(QLIBCFileCheckKeyValue(kInfo, "k", "yes", 0), 42);
    const qiro::test::Journal journal = boundary.Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].line, ParseJson(R"({"call": "Conf::dumpToFile", "args": ["x"], "result": 1})"));
    EXPECT_EQ(journal[1].line["call"], "QLIBCFileCheckKeyValue");
    EXPECT_EQ(journal[1].line["result"], 42);
}

TEST(FaultPlan, ConstructorsDestructorsAndFreesDoTheirWorkWhateverARuleSays) {
    TempAppliance appliance(ParseJson(R"({"mount": {"vd_everyone": 1, "rf_everyone": 0}})"));
    JournaledRequest boundary(appliance, R"([
        {"call": "Conf::Conf", "result": -1, "error": {"code": 77}},
        {"call": "Conf::~Conf", "result": -1, "error": {"code": 78}},
        {"call": "QLIBCSzListFree", "result": -1}
    ])");
    {
        // The rule's -1 cannot stand in for an object, so only its error takes effect and the
        // constructor still runs.
        Conf conf;
        EXPECT_EQ(QLIBCErrGet(), 77u);  // the rule's error is on record...
        EXPECT_EQ(conf.init("/usr/qiro/etc/mount.conf"), 0);  // ...and the object was made
    }
    // The object is destroyed at the brace above, and the destructor's rule records 78 there, over
    // the earlier 77.
    EXPECT_EQ(QLIBCErrGet(), 78u);
    QLIBC_SZLIST* list = QLIBCSzListAlloc(1);
    ASSERT_EQ(QLIBCStrSep("a,b", ",", &list), 2);
    QLIBCSzListFree(list);  // freed all the same: the sanitizer build sees any leak
    const auto journal = boundary.Journal();
    // The eight are the constructor, QLIBCErrGet, init, the destructor, QLIBCErrGet, and the three
    // list calls. That puts the destructor at index 3 and the free at index 7.
    ASSERT_EQ(journal.size(), 8u);
    EXPECT_EQ(journal[0].line, ParseJson(R"({"call": "Conf::Conf", "args": [], "result": null})"));
    EXPECT_EQ(journal[3].line, ParseJson(R"({"call": "Conf::~Conf", "args": [], "result": null})"));
    // A null result: the planned -1 is not journaled for a call that returns nothing.
    EXPECT_EQ(journal[7].line["result"], Json::Value());
}

TEST(Journal, ArgumentsAreBuiltOnlyWhenSomethingNeedsThem) {
    TempAppliance appliance;
    int built = 0;
    // Counts how often the arguments are built. Building them costs time on each platform call, so
    // it should happen only for a journal line or a rule to compare with.
    auto args = [&] {
        ++built;
        return Json::Value(Json::arrayValue);
    };
    {
        qiro::standin::BoundaryCall quiet(qiro::standin::Call::kConfGetPrivilege, args);
        EXPECT_EQ(quiet.Fault(), nullptr);
    }
    EXPECT_EQ(built, 0);
    JournaledRequest boundary(appliance, R"([{"call": "Conf::setPrivilege", "result": 1}])");
    // JournaledRequest asks for a journal as well, so this variable is removed and the request
    // begun again. That leaves the plan as the one thing that could need the arguments.
    unsetenv("QIRO_JOURNAL");
    std::string error;
    ASSERT_TRUE(qiro::standin::BeginRequest(&error)) << error;
    {
        qiro::standin::BoundaryCall unplanned(qiro::standin::Call::kConfGetPrivilege, args);
        // A rule names this call, but the object above is still alive, so it counts as nested: it
        // is not matched and its arguments are not built.
        qiro::standin::BoundaryCall planned(qiro::standin::Call::kConfSetPrivilege, args);  // nested: inert
    }
    EXPECT_EQ(built, 0);
    {
        // The same call as the outermost one: now the rule applies, and the arguments are built
        // once.
        qiro::standin::BoundaryCall planned(qiro::standin::Call::kConfSetPrivilege, args);
        ASSERT_NE(planned.Fault(), nullptr);
        EXPECT_EQ(*planned.Fault(), 1);
    }
    EXPECT_EQ(built, 1);
    qiro::standin::EndRequest();
}

TEST(ErrorRecord, NamesTheSourceFileByItsBaseName) {
    qiro::standin::RecordError(qiro::standin::kErrIo, 0, "/build/appliance/config/config_store.cpp", 12);
    EXPECT_EQ(qiro::standin::LastError().file, "config_store.cpp");
    EXPECT_EQ(QLIBCErrorGetLine(), 12);
    // Cleared so that the EINVAL checked below must come from the refused lock.
    errno = 0;
    EXPECT_EQ(QLIBCFileLock(0x2000001, 0), -1);  // a kind that is neither shared nor exclusive
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrBadArgument);
    EXPECT_STREQ(QLIBCErrorGetFile(), "file_locks.cpp");
    // Only that a line was recorded: an exact number would break with each edit of file_locks.cpp.
    EXPECT_GT(QLIBCErrorGetLine(), 0);
    EXPECT_EQ(errno, EINVAL);
}

TEST(ErrorRecord, AnIoFailureNamesTheCallersLineAndKeepsItsErrno) {
    // An errno that is already set is kept; 0 would tell the caller nothing about a failure, so
    // EIO takes its place.
    struct Case {
        int errnoBefore;
        int errnoRecorded;
    };
    for (const Case& c : {Case{ENOSPC, ENOSPC}, Case{0, EIO}}) {
        SCOPED_TRACE(c.errnoBefore);
        errno = c.errnoBefore;
        // __LINE__ + 1 is the line of the RecordIoFailure call, so that call must stay directly
        // below. A blank line or a comment between the two makes the line check fail.
        const int line = __LINE__ + 1;
        EXPECT_FALSE(qiro::standin::RecordIoFailure());
        EXPECT_EQ(errno, c.errnoRecorded);
        EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrIo);
        EXPECT_STREQ(QLIBCErrorGetFile(), "boundary_test.cpp");
        EXPECT_EQ(QLIBCErrorGetLine(), line);
    }
}

TEST(ErrorRecord, EachThreadKeepsItsOwn) {
    qiro::standin::RecordError(qiro::standin::kErrNotFound, 0, "here.cpp", 1);
    // Starts as 1 so that the 0 expected below proves the other thread read an empty record of its
    // own.
    unsigned int seenByOther = 1;
    std::thread other([&] {
        seenByOther = QLIBCErrGet();
        qiro::standin::RecordError(qiro::standin::kErrLockTimeout, 0, "there.cpp", 2);
    });
    // Join first: it makes the other thread's write to seenByOther visible here, and by then that
    // thread has recorded its own error, which must not replace this one.
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrNotFound);
    EXPECT_STREQ(QLIBCErrorGetFile(), "here.cpp");
}

}  // namespace
