// `qiro-webapi settings history` and `restore`, in process and over HTTP, and what a failed
// `settings set` says it stored.
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/settings_sections.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

namespace qiro::test {
namespace {

// Drives the settings command line against a freshly served appliance, once by its root directory
// and once by its URL, and expects the same results both ways. State() supplies the starting
// values, the fixture's Run() builds each command, and the tests compare dumps taken before and
// after it. The steps within a test build on each other: each successful set or restore adds a
// history entry, and later steps pick entries by position, newest first. The last test brings its
// own appliance, because its failure has to be set up in the starting state.
Json::Value State() {
    Json::Value state = ServedState();
    // The history test expects "5 -> 9" and "per_user" -> "admin", so these two starting values
    // must change together with it.
    state["config"]["sharing_default_limit"] = "5";
    state["config"]["FB_SHARING_SETTING"] = "per_user";
    state["sharing_limits"] = J(R"({"1025": 3})");
    return state;
}

struct Way {
    const char* label;
    bool overHttp;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Way;
// failures then show the label instead of raw bytes.
void PrintTo(const Way& way, std::ostream* out) { *out << way.label; }

// googletest constructs a new fixture for each test and parameter, so no history carries over from
// one test to the next and exact entry counts hold.
class SettingsHistory : public ::testing::TestWithParam<Way> {
protected:
    SettingsHistory() : served_({}, State()) {}
    // `rest` starts at the subcommand or at an option such as --json that precedes it; the target
    // and the user always come first. The password line is supplied on standard input for both
    // ways.
    CommandResult Run(std::vector<std::string> rest) {
        std::vector<std::string> args = {"settings"};
        if (GetParam().overHttp) args.insert(args.end(), {"--url", served_.Url()});
        else args.insert(args.end(), {"--root", served_.Root()});
        args.insert(args.end(), {"--user", "admin"});
        args.insert(args.end(), rest.begin(), rest.end());
        return RunWebapi(args, WithInput("admin-pw\n"));
    }
    ServedAppliance served_;
};

TEST_P(SettingsHistory, ListsTheChangesAndRestoresTheSettingsBeforeOne) {
    ASSERT_EQ(0, Run({"set", "sharing_default_limit=9"}).status);
    // Taken between the two sets, so it holds a limit of 9, not the initial 5.
    const Json::Value before = SettingsSections(served_.Dump());
    // Four keys in one command make a single history entry, which the count of 3 at the end relies
    // on.
    const CommandResult change = Run({"set", "sharing_allow=admin", "link_limit.alice=", "link_limit.bob=8",
                                      "schedule_plan=wed 01-02"});
    ASSERT_EQ(0, change.status) << change.err;

    const CommandResult listed = Run({"history"});
    ASSERT_EQ(0, listed.status) << listed.err;
    const std::vector<std::string> lines = Lines(listed.out);
    ASSERT_GE(lines.size(), 3u) << listed.out;
    const std::string channel = GetParam().overHttp ? "  127.0.0.1  api  code 0" : "  local  command line  code 0";
    EXPECT_NE(std::string::npos, lines[0].find("  admin" + channel)) << listed.out;
    EXPECT_NE(std::string::npos, listed.out.find("    sharing_default_limit: 5 -> 9\n")) << listed.out;
    EXPECT_NE(std::string::npos, listed.out.find("    sharing_allow: \"per_user\" -> \"admin\"\n")) << listed.out;

    const CommandResult json = Run({"--json", "history", "-n", "1"});
    ASSERT_EQ(0, json.status) << json.err;
    const Json::Value entries = J(json.out)["data"]["entries"];
    ASSERT_EQ(1u, entries.size()) << json.out;
    // Index 1 is the first set, as the newest entry is at 0. The assertion on its changed key
    // confirms that before its id is used.
    const Json::Value older = J(Run({"--json", "history"}).out)["data"]["entries"][1];
    ASSERT_TRUE(older["changes"].isMember("sharing_default_limit")) << Text(older);
    const std::string id = older["id"].asString();

    const std::string changed = Text(served_.Dump());
    const CommandResult dry = Run({"restore", id, "--dry-run"});
    ASSERT_EQ(0, dry.status) << dry.err;
    EXPECT_NE(std::string::npos, dry.out.find("sharing_allow")) << dry.out;
    EXPECT_EQ(changed, Text(served_.Dump())) << "a dry run sends nothing";

    // Without --before, the record that the entry left behind comes back: the limit stays 9, while
    // the four later changes are reverted.
    const CommandResult restored = Run({"restore", id});
    ASSERT_EQ(0, restored.status) << restored.err;
    EXPECT_EQ(Text(before), Text(SettingsSections(served_.Dump())));
    const Json::Value afterRestore = J(Run({"--json", "history"}).out)["data"]["entries"];
    // Two sets and one restore make 3; an entry left by the dry run would make it 4.
    EXPECT_EQ(3u, afterRestore.size()) << "the restore is recorded too";
    EXPECT_EQ(id, afterRestore[0]["restore_of"].asString()) << "marked with the entry it brought back";
}

// --before undoes an entry: the record it holds as before comes back, and the restore says so.
TEST_P(SettingsHistory, RestoreBeforeUndoesTheEntry) {
    ASSERT_EQ(0, Run({"set", "sharing_default_limit=9"}).status);
    const Json::Value before = SettingsSections(served_.Dump());
    // Undoing this entry must lead back to the limit of 9 set just above, not to the initial 5.
    ASSERT_EQ(0, Run({"set", "sharing_allow=admin", "link_limit.bob=8"}).status);
    const std::string id = J(Run({"--json", "history", "-n", "1"}).out)["data"]["entries"][0]["id"].asString();

    const CommandResult undone = Run({"restore", id, "--before"});
    ASSERT_EQ(0, undone.status) << undone.err;
    EXPECT_EQ(Text(before), Text(SettingsSections(served_.Dump())));
    const Json::Value newest = J(Run({"--json", "history", "-n", "1"}).out)["data"]["entries"][0];
    EXPECT_EQ(id, newest["restore_of"].asString()) << Text(newest);
    // A plain restore of the same entry would carry the same restore_of, so this field tells the
    // two directions apart.
    EXPECT_EQ("before", newest["restored"].asString()) << Text(newest);
    EXPECT_NE(std::string::npos, Run({"history", "-n", "1"}).out.find("restore of the settings before entry " + id));
}

// A restore that names no entry says so the same way in process and over HTTP: the id and 9012.
TEST_P(SettingsHistory, ARestoreOfNoEntryNamesTheIdAndItsCode) {
    const CommandResult missing = Run({"restore", "999"});
    EXPECT_EQ(2, missing.status);
    EXPECT_NE(std::string::npos, missing.err.find("the history has no entry 999 (code 9012)")) << missing.err;
    // With --json the error is read from standard output as an object, not from the text on
    // standard error.
    const CommandResult json = Run({"--json", "restore", "999"});
    EXPECT_EQ(2, json.status);
    EXPECT_EQ(9012, J(json.out)["error"]["code"].asInt()) << json.out;
    // These are rejected as ids, with a different message from that for 999, which is well formed
    // but matches no entry.
    for (const char* word : {"abc", "0", "-3"}) {
        const CommandResult wrong = Run({"restore", word});
        EXPECT_EQ(2, wrong.status) << word;
        EXPECT_NE(std::string::npos, wrong.err.find("\"" + std::string(word) + "\" is not a history id")) << wrong.err;
        EXPECT_LT(wrong.err.size(), 200u) << "no range of a double: " << wrong.err;
    }
}

TEST_P(SettingsHistory, AFailedSetSaysWhichKeysItStored) {
    Json::Value state = State();
    state["services"]["userhome"] = false;  // "rf_allow" for everyone fails, after the earlier keys are written
    ServedAppliance served({}, state);
    std::vector<std::string> args = {"settings"};
    if (GetParam().overHttp) args.insert(args.end(), {"--url", served.Url()});
    else args.insert(args.end(), {"--root", served.Root()});
    // The failing key sits between two others: the one before it is stored, and the limit after it
    // is reported as not stored although nothing is wrong with its value.
    args.insert(args.end(), {"--user", "admin", "set", "use_unix_default_perm=true", "rf_allow=everyone",
                             "sharing_default_limit=6"});
    const CommandResult failed = RunWebapi(args, WithInput("admin-pw\n"));
    EXPECT_EQ(1, failed.status) << failed.err;
    EXPECT_NE(std::string::npos, failed.err.find("(code 450)")) << failed.err;
    EXPECT_NE(std::string::npos, failed.err.find("stored: use_unix_default_perm\n")) << failed.err;
    EXPECT_NE(std::string::npos, failed.err.find("not stored: rf_allow, sharing_default_limit\n")) << failed.err;
}

// The label becomes the suffix of the test name, so labels must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ways, SettingsHistory, ::testing::Values(Way{"in_process", false}, Way{"over_http", true}),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qiro::test
