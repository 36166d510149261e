// `qiro-webapi settings --url`: the same command over the HTTP host, after a login whose
// password comes from standard input or a file, against a server on a free loopback port.
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/settings_sections.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

namespace qiro::test {
namespace {

// The tests lean on these values: uid 1025 is on list "0" and has a link limit of 3, the default
// limit is 77, and the mode is per-user. A change to one of them must be followed in the expected
// texts below.
Json::Value State() {
    Json::Value state = ServedState();
    state["config"]["FB_SHARING_SETTING"] = "per_user";
    state["config"]["sharing_default_limit"] = "77";
    state["config"]["enable_list_usergrp"] = "yes";
    state["sharing_privileges"] = J(R"({"0": {"1025": true}, "1": {}, "2": {}, "3": {}})");
    state["sharing_limits"] = J(R"({"1025": 3})");
    return state;
}

// The caller's words go after the connection options, so `rest` may start with more options, such
// as `--json` or `--password-file`, before the subcommand. No password is put in the arguments: a
// test gives either a password file or standard input.
std::vector<std::string> Over(const ServedAppliance& served, const std::string& user, std::vector<std::string> rest) {
    std::vector<std::string> args = {"settings", "--url", served.Url(), "--user", user};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// Both appliances start from the same State(), and the same words are run on each, so a difference
// between their settings sections can only come from the way the change travelled.
TEST(SettingsOverHttp, ASetChangesWhatTheSameSetChangesInProcess) {
    ServedAppliance served({}, State());
    TempAppliance twin(State());
    // One edit of each kind: a list entry by uid, a per-user limit by name and a plain key. From
    // State() the list grows from 1025 to 1025 and 1026, the limit goes from 3 to 7 and the
    // default from 77 to 25.
    const std::vector<std::string> set = {"set", "sharing_users+=1026", "link_limit.alice=7", "sharing_default_limit=25"};

    const CommandResult overHttp = RunWebapi(Over(served, "admin", set), WithInput("admin-pw\n"));
    ASSERT_EQ(0, overHttp.status) << overHttp.err;
    std::vector<std::string> inProcess = {"settings", "--root", twin.Root(), "--user", "admin"};
    inProcess.insert(inProcess.end(), set.begin(), set.end());
    ASSERT_EQ(0, RunWebapi(inProcess).status);

    const Json::Value after = served.Dump();
    // Equal sections alone would also pass if neither run had stored a thing, so the checks after
    // this one pin the values themselves.
    EXPECT_EQ(Text(SettingsSections(twin.Dump())), Text(SettingsSections(after)));
    EXPECT_EQ("25", after["config"]["sharing_default_limit"].asString());
    EXPECT_EQ("per_user", after["config"]["FB_SHARING_SETTING"].asString()) << "what is not named is kept";
    EXPECT_EQ(Text(J(R"({"1025": true, "1026": true})")), Text(after["sharing_privileges"]["0"]));
    EXPECT_EQ(Text(J(R"({"1025": 7})")), Text(after["sharing_limits"]));
}

TEST(SettingsOverHttp, AnExportImportsBackWithThePasswordFromAFile) {
    ServedAppliance served({}, State());
    ScratchFile password("admin-pw\n");
    const CommandResult exported = RunWebapi(Over(served, "admin", {"--password-file", password.Path(), "export"}));
    ASSERT_EQ(0, exported.status) << exported.err;
    Json::Value record = J(exported.out);
    EXPECT_EQ("alice", record["link_limit"][0]["name"].asString());

    // The record and the store use different words for this mode: "admin" here is stored as
    // "admin_only", which is checked after the import.
    record["sharing_allow"] = "admin";
    // An empty list in the file takes away the limits that are stored, so alice's 3 must go; it
    // does not mean "leave as it is".
    record["link_limit"] = J("[]");
    ScratchFile file(Text(record));
    // Taken ahead of the dry run, so that it can show that the dry run stored nothing, and again
    // after the import that the untouched list is the same.
    const Json::Value before = served.Dump();
    const CommandResult dryRun =
        RunWebapi(Over(served, "admin", {"--password-file", password.Path(), "import", file.Path(), "--dry-run"}));
    EXPECT_EQ(0, dryRun.status) << dryRun.err;
    // Exactly the two edited keys are printed, in the record's words and with the user's name
    // instead of the uid; an unchanged key gets no line.
    EXPECT_EQ("sharing_allow: per_user -> admin\nlink_limit.alice: 3 -> (none)\n", dryRun.out);
    EXPECT_EQ(Text(before), Text(served.Dump()));

    const CommandResult imported = RunWebapi(Over(served, "admin", {"--password-file", password.Path(), "import", file.Path()}));
    EXPECT_EQ(0, imported.status) << imported.err;
    const Json::Value after = served.Dump();
    EXPECT_EQ("admin_only", after["config"]["FB_SHARING_SETTING"].asString());
    EXPECT_EQ(Text(J("{}")), Text(after["sharing_limits"]));
    // The file still holds this list as it was exported, so leaving per-user mode must not empty
    // it.
    EXPECT_EQ(Text(before["sharing_privileges"]), Text(after["sharing_privileges"]));
}

// The two refusals share an exit status and differ in code: 9103 when the login fails, 9110 when
// the login is good but the user is no administrator.
TEST(SettingsOverHttp, AWrongPasswordAndANonAdministratorChangeNothing) {
    ServedAppliance served({}, State());
    const Json::Value before = served.Dump();
    struct Refusal {
        const char* user;
        const char* password;
        int status;
        int code;
    };
    // A change goes as PATCH /api/settings, an endpoint for administrators: the server refuses
    // anyone else before the module runs.
    for (const Refusal& refusal : {Refusal{"admin", "not-the-password", 2, 9103}, Refusal{"alice", "alice-pw", 2, 9110}}) {
        const CommandResult run =
            RunWebapi(Over(served, refusal.user, {"--json", "set", "sharing_default_limit=1"}), WithInput(std::string(refusal.password) + "\n"));
        EXPECT_EQ(refusal.status, run.status) << run.err;
        EXPECT_EQ(refusal.code, J(run.out)["error"]["code"].asInt()) << run.out;
        // Both streams are searched, since with `--json` the error goes to standard output.
        EXPECT_EQ(std::string::npos, (run.out + run.err).find(refusal.password));
    }
    EXPECT_EQ(Text(before), Text(served.Dump()));
    EXPECT_EQ(std::string::npos, served.Log().find("pw")) << "no password in the server's log";
}

// An ordinary user is not given the host's list of users and groups: a name that the record
// does not carry cannot be looked up, and dropping it from a list would be a guess.
TEST(SettingsOverHttp, WithoutTheAccountListANameThatCannotBeLookedUpRefusesTheImport) {
    ServedAppliance served({}, State());
    // The uid is given along with the name, yet the import must not fall back on it when the name
    // cannot be checked.
    ScratchFile file(R"({"sharing_privilege": {"items": [{"uid": 1026, "enabled": true, "name": "bob"}]}})");
    const CommandResult run = RunWebapi(Over(served, "alice", {"import", file.Path(), "--dry-run"}), WithInput("alice-pw\n"));
    EXPECT_EQ(2, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("\"bob\" of sharing_privilege cannot be looked up")) << run.err;
    // The refusal comes before any line of the dry run is printed, so no partial list of changes
    // can be taken for a result.
    EXPECT_EQ("", run.out);
}

}  // namespace
}  // namespace qiro::test
