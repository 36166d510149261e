// `qiro-webapi settings` in process: a change keeps every setting it does not name, lists and
// limits change by name or id, export and import carry settings between appliances (also when
// the same users have other ids there), and refusals send nothing.
#include "host/api_description.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/settings_sections.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace qiro::test {
namespace {

// Every setting away from the value a "set" takes for a key it is not given, so that a
// change which resets the others shows in the dump.
Json::Value SourceState() {
    // The ids are used throughout the tests below. In sharing_privileges, profile "0" lists the
    // users for sharing and "1" those for file requests, while "2" and "3" hold the groups for the
    // same two. Bob has no limit of his own, which the tests use for adding one and for showing
    // the default of 77.
    return WithEveryStoredKey(J(R"({
        "users": [{"name": "admin", "uid": 1024, "gid": 100}, {"name": "alice", "uid": 1025, "gid": 100},
                  {"name": "bob", "uid": 1026, "gid": 100}, {"name": "carol", "uid": 1027, "gid": 100}],
        "groups": [{"name": "administrators", "gid": 101, "members": ["admin"]},
                   {"name": "everyone", "gid": 100, "members": ["admin", "alice", "bob", "carol"]},
                   {"name": "staff", "gid": 102, "members": ["alice"]}],
        "defaults": {"supportvostrel": "yes"},
        "config": {"supportmount": "yes", "filebrowserxferlog": "yes", "webfm_use_unix_perm": "no",
                   "enable_list_usergrp": "yes", "sharing_default_limit": "77",
                   "FB_SHARING_SETTING": "per_user", "FILE_REQUEST_SETTING": "admin_only",
                   "FB_SHARING_HTML_SETTING": "false", "FB_SHARING_TAVLIN_PROTOCOL": "https",
                   "FB_SHARING_CUSTOM_SETTING": "true"},
        "services": {"pgsql": true, "userhome": true},
        "volumes": ["volume1"],
        "service_volumes": {"pgsql": "volume1"},
        "mount": {"vd_everyone": 1, "rf_everyone": 0},
        "sharing_privileges": {"0": {"1025": true, "1027": true}, "1": {"1026": true}, "2": {"100": true}, "3": {}},
        "sharing_limits": {"1025": 20, "1027": 4},
        "bandwidth": {"1": {"mode": 1, "schedule_plan": "mon 08-18"}}
    })"));
}

// The same accounts as the source, every setting different.
Json::Value OtherSettings(Json::Value state) {
    // The state comes in by value, so the caller's own copy is left as it was. Accounts,
    // privileges and limits pass through untouched; callers that need other lists set them
    // afterwards.
    state["config"] = J(R"({"supportmount": "yes", "filebrowserxferlog": "no", "webfm_use_unix_perm": "yes",
        "enable_list_usergrp": "no", "sharing_default_limit": "5", "FB_SHARING_SETTING": "admin_only",
        "FILE_REQUEST_SETTING": "all_user", "FB_SHARING_HTML_SETTING": "true",
        "FB_SHARING_TAVLIN_PROTOCOL": "http", "FB_SHARING_CUSTOM_SETTING": "false"})");
    state["mount"] = J(R"({"vd_everyone": 0, "rf_everyone": 1})");
    state["bandwidth"] = J(R"({"1": {"mode": 2, "schedule_plan": ""}})");
    return WithEveryStoredKey(state);
}

Json::Value TargetState() {
    Json::Value state = OtherSettings(SourceState());
    // The lists overlap as little as possible with the source's, so an import has to remove
    // entries as well as add them: profile "0" has 1026 here where the source has 1025 and 1027.
    state["sharing_privileges"] = J(R"({"0": {"1026": true}, "1": {}, "2": {"102": true}, "3": {"100": true}})");
    state["sharing_limits"] = J(R"({"1026": 9})");
    return state;
}

// The source's users and groups under other ids; carol is not there, dave only here.
Json::Value RenumberedTargetState() {
    // Alice is 1025 in the source and 2025 here, so an import that copied ids as they are would
    // point at accounts this appliance does not have.
    Json::Value state = OtherSettings(J(R"({
        "users": [{"name": "admin", "uid": 2024, "gid": 200}, {"name": "alice", "uid": 2025, "gid": 200},
                  {"name": "bob", "uid": 2026, "gid": 200}, {"name": "dave", "uid": 2028, "gid": 200}],
        "groups": [{"name": "administrators", "gid": 201, "members": ["admin"]},
                   {"name": "everyone", "gid": 200, "members": ["admin", "alice", "bob", "dave"]},
                   {"name": "staff", "gid": 202, "members": ["alice"]}],
        "defaults": {"supportvostrel": "yes"},
        "services": {"pgsql": true, "userhome": true},
        "volumes": ["volume1"],
        "service_volumes": {"pgsql": "volume1"}
    })"));
    // Dave's privilege and limit are there to be replaced: an import that merely added to the
    // lists would leave 2028 behind.
    state["sharing_privileges"] = J(R"({"0": {"2028": true}, "1": {"2025": true}, "2": {}, "3": {"202": true}})");
    state["sharing_limits"] = J(R"({"2028": 9})");
    return state;
}

// `patch` laid over `target`: objects merge member by member, null removes the member.
void Merge(Json::Value* target, const Json::Value& patch) {
    for (const std::string& name : patch.getMemberNames()) {
        // With {"1025": true} as target, the patch {"1025": null, "1026": true} leaves {"1026":
        // true}. Null is tested first, as it stands for removal and must not be stored as a value.
        // For a name the target lacks, the lookup creates a null member, which the last branch
        // then fills.
        const Json::Value& value = patch[name];
        if (value.isNull())
            target->removeMember(name);
        else if (value.isObject() && (*target)[name].isObject())
            Merge(&(*target)[name], value);
        else
            (*target)[name] = value;
    }
}

// Puts the options shared by the subcommands first. `rest` starts with the subcommand, or with
// options such as --json that stand before it.
std::vector<std::string> SettingsArgs(const TempAppliance& appliance, const std::string& user,
                                      std::vector<std::string> rest) {
    std::vector<std::string> args = {"settings", "--root", appliance.Root(), "--user", user};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// One edit command and its outcome. When `refused` is set, the test does not read `patch`, which
// is then "{}".
struct SetCase {
    const char* label;
    std::vector<std::string> edits;
    const char* patch;    // what the settings sections of the dump must show changed
    const char* refused;  // the name a refusal must give, or null when the change is made
};

// GoogleTest finds this through the argument's namespace and prints the label for a failing case
// in place of the raw bytes of the struct.
void PrintTo(const SetCase& c, std::ostream* out) { *out << c.label; }

class SettingsSet : public ::testing::TestWithParam<SetCase> {};

// Runs one case on an appliance of its own, so cases cannot affect each other. The expected state
// is the dump from before with the patch laid over it, and the whole of the settings sections is
// compared; a key that was reset by accident therefore fails the case too.
TEST_P(SettingsSet, ChangesWhatItNamesAndKeepsEverythingElse) {
    const SetCase& c = GetParam();
    TempAppliance appliance(SourceState());
    const Json::Value before = appliance.Dump();
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), c.edits.begin(), c.edits.end());
    const CommandResult run = RunWebapi(SettingsArgs(appliance, "admin", args));

    if (c.refused) {
        EXPECT_EQ(2, run.status) << run.err;
        // The name must stand in quotes in the message, so that a word which happens to contain it
        // does not count.
        EXPECT_NE(std::string::npos, run.err.find(std::string("\"") + c.refused + "\"")) << run.err;
        EXPECT_EQ(Text(before), Text(appliance.Dump())) << "a refused change sends nothing";
        return;
    }
    EXPECT_EQ(0, run.status) << run.err;
    Json::Value expected = SettingsSections(before);
    Merge(&expected, J(c.patch));
    EXPECT_EQ(Text(SettingsSections(expected)), Text(SettingsSections(appliance.Dump()))) << run.out << run.err;
}

// The two numeric edges differ by type: 4294967295 is the largest 32-bit unsigned value and is
// accepted as the default limit, while 2147483648 is one more than a signed 32-bit integer holds
// and is refused as a user's limit. An empty value, as in link_limit.carol=, removes the limit.
// Labels become test names through CaseName, and GoogleTest needs those to be different.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSet,
    ::testing::Values(
        SetCase{"one key", {"sharing_default_limit=25"}, R"({"config": {"sharing_default_limit": "25"}})", nullptr},
        SetCase{"several keys",
                {"use_unix_default_perm=true", "vd_allow=admin", "bandwidth_enable=bandwidth_schedule",
                 "schedule_plan=tue 09-17"},
                R"({"config": {"webfm_use_unix_perm": "yes"}, "mount": {"vd_everyone": 0},
                    "bandwidth": {"1": {"mode": 3, "schedule_plan": "tue 09-17"}}})",
                nullptr},
        SetCase{"the largest default limit comes back the same", {"sharing_default_limit=4294967295"},
                R"({"config": {"sharing_default_limit": "4294967295"}})", nullptr},
        SetCase{"users added by name and removed by id", {"sharing_users+=bob", "sharing_users-=1025"},
                R"({"sharing_privileges": {"0": {"1025": null, "1026": true}}})", nullptr},
        SetCase{"a list replaced", {"file_request_users=alice,carol"},
                R"({"sharing_privileges": {"1": {"1026": null, "1025": true, "1027": true}}})", nullptr},
        SetCase{"a group list while its kind is for administrators only", {"file_request_groups+=staff"},
                R"({"sharing_privileges": {"3": {"102": true}}})", nullptr},
        SetCase{"a mode and a list of its kind at once", {"sharing_allow=everyone", "sharing_groups-=everyone"},
                R"({"config": {"FB_SHARING_SETTING": "all_user"}, "sharing_privileges": {"2": {"100": null}}})",
                nullptr},
        SetCase{"limits added, changed and removed", {"link_limit.bob=5", "link_limit.alice=30", "link_limit.carol="},
                R"({"sharing_limits": {"1025": 30, "1026": 5, "1027": null}})", nullptr},
        SetCase{"an unknown key beside a good one", {"sharing_default_limit=25", "colour=blue"}, "{}", "colour"},
        SetCase{"an unknown user", {"sharing_users+=bob,mallory"}, "{}", "mallory"},
        SetCase{"an unknown group", {"sharing_groups+=wheel"}, "{}", "wheel"},
        SetCase{"a limit for an unknown user", {"link_limit.mallory=3"}, "{}", "mallory"},
        SetCase{"a limit past its range", {"link_limit.bob=2147483648"}, "{}", "link_limit.bob"},
        SetCase{"a value the key does not take", {"transfer_log_enable=yes"}, "{}", "transfer_log_enable"}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return CaseName(info.param.label); });

// The lists keep ids of accounts that the database has lost; such an id may only be removed.
TEST(SettingsSet, AnIdTheDatabaseNoLongerKnowsCanOnlyBeRemoved) {
    Json::Value state = SourceState();
    // Neither user 1030 nor group 130 is among the accounts of the source state, so both stand for
    // accounts that were deleted after being put on a list.
    state["sharing_privileges"]["1"]["1030"] = true;
    state["sharing_privileges"]["3"]["130"] = true;
    struct Case {
        const char* edit;
        const char* removed;  // the id the change takes out of its list, or null when refused
    };
    // Naming a lost id in a replacement is refused even though the id is already on the list, and
    // even beside a valid name such as bob.
    const Case cases[] = {
        {"file_request_users=1030,bob", nullptr},
        {"file_request_users=1030", nullptr},
        {"file_request_users+=1030", nullptr},
        {"file_request_groups=130", nullptr},
        {"file_request_users-=1030", "1030"},
        {"file_request_groups-=130", "130"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // A new appliance for each edit, since the removals would otherwise take away the id that
        // later cases rely on.
        TempAppliance appliance(state);
        const Json::Value before = appliance.Dump();
        const CommandResult run = RunWebapi(SettingsArgs(appliance, "admin", {"set", c.edit}));
        if (!c.removed) {
            EXPECT_EQ(2, run.status) << run.err;
            // The kind of account in the message follows from the edited key: a key with "groups"
            // in it must complain about group 130, the others about user 1030.
            EXPECT_NE(std::string::npos, run.err.find(std::string(c.edit).find("groups") == std::string::npos
                                                           ? "unknown user \"1030\"" : "unknown group \"130\""))
                << run.err;
            EXPECT_EQ(Text(before), Text(appliance.Dump())) << "a refused change sends nothing";
            continue;
        }
        EXPECT_EQ(0, run.status) << run.err;
        // User 1030 is on the file request users' list, profile "1", and group 130 on the groups'
        // list, profile "3".
        const std::string profile = std::string(c.removed) == "1030" ? "1" : "3";
        Json::Value expected = SettingsSections(before);
        expected["sharing_privileges"][profile].removeMember(c.removed);
        EXPECT_EQ(Text(expected), Text(SettingsSections(appliance.Dump())));
    }
}

// A value that "set" would refuse is refused before sending, as `call` refuses it.
TEST(SettingsSet, AValueTheApiRefusesGetsTheHostsAnswerAndSendsNothing) {
    // Takes the values just outside the range 0 to 4294967295 on both sides. With --json the
    // settings command must give the same status and document as `call`; without it, the same
    // message goes to standard error.
    TempAppliance appliance(SourceState());
    const Json::Value before = appliance.Dump();
    for (const char* edit : {"sharing_default_limit=-1", "sharing_default_limit=4294967296"}) {
        SCOPED_TRACE(edit);
        const CommandResult call = RunWebapi(CallArgs(appliance.Root(), "admin", "set", {edit}));
        const CommandResult json = RunWebapi(SettingsArgs(appliance, "admin", {"--json", "set", edit}));
        EXPECT_EQ(call.status, json.status);
        EXPECT_EQ(Text(J(call.out)), Text(J(json.out)));
        EXPECT_EQ(9009, J(json.out)["error"]["code"].asInt());
        const CommandResult plain = RunWebapi(SettingsArgs(appliance, "admin", {"set", edit}));
        EXPECT_EQ(2, plain.status);
        const std::string message = "sharing_default_limit takes null, a boolean or a number (numbers from 0 to 4294967295)";
        EXPECT_NE(std::string::npos, call.err.find(message)) << call.err;
        EXPECT_NE(std::string::npos, plain.err.find(message)) << plain.err;
    }
    // Compared once after all the runs, so a write by `call` would be caught here as well as one
    // by `settings`.
    EXPECT_EQ(Text(before), Text(appliance.Dump()));
}

// "get" leaves out a limit of a user the database lost; only a change of the limits, which
// sends them whole, drops it, and says so.
TEST(SettingsSet, ALimitOfALostUserStaysUntilTheLimitsChange) {
    // 1030 belongs to no user of the source state. The two sets run on the same appliance in this
    // order, because the first must leave the limit in place for the second to drop.
    Json::Value state = SourceState();
    state["sharing_limits"]["1030"] = 6;
    TempAppliance appliance(state);
    const CommandResult other = RunWebapi(SettingsArgs(appliance, "admin", {"set", "sharing_default_limit=25"}));
    EXPECT_EQ(0, other.status) << other.err;
    EXPECT_EQ(6, appliance.Dump()["sharing_limits"]["1030"].asInt()) << "a set without link_limit keeps them";
    EXPECT_EQ(std::string::npos, other.err.find("link limits")) << other.err;

    const CommandResult limit = RunWebapi(SettingsArgs(appliance, "admin", {"set", "link_limit.bob=5"}));
    EXPECT_EQ(0, limit.status) << limit.err;
    const Json::Value limits = appliance.Dump()["sharing_limits"];
    // Sending the limits whole must not lose the known ones: alice keeps 20 and carol keeps 4, bob
    // gets 5, and 1030 is gone.
    EXPECT_EQ(Text(J(R"({"1025": 20, "1026": 5, "1027": 4})")), Text(limits));
    EXPECT_NE(std::string::npos, limit.err.find("no longer knows")) << limit.err;
}

// The length the appliance keeps is not written down here. It is taken from the dump, and both
// messages are then built from the stored text, so the test holds for any length below 300.
TEST(SettingsSet, ATextTheApplianceCutsIsReportedAsStored) {
    TempAppliance appliance(SourceState());
    const std::string plan(300, 'p');
    const CommandResult run = RunWebapi(SettingsArgs(appliance, "admin", {"set", "schedule_plan=" + plan}));
    EXPECT_EQ(0, run.status) << run.err;
    const std::string stored = appliance.Dump()["bandwidth"]["1"]["schedule_plan"].asString();
    // Without a real cut the checks below would have nothing to show, so the test stops here if
    // the text was kept whole.
    ASSERT_LT(stored.size(), plan.size());
    EXPECT_NE(std::string::npos, run.out.find("schedule_plan: mon 08-18 -> " + stored + "\n")) << run.out;
    EXPECT_NE(std::string::npos, run.err.find("schedule_plan was stored as \"" + stored + "\", not as sent (" +
                                              std::to_string(stored.size()) + " of 300 bytes kept)"))
        << run.err;
}

// The command takes its keys from the description beside the module: a record key that the
// description leaves out is sent back as "get" answered it, not reset.
TEST(SettingsSet, AKeyTheDescriptionLeavesOutIsSentBackAsItWas) {
    // Uses a folder of its own for the module, so that the edited description can lie beside it
    // and the one next to the built module stays as it is.
    Scratch modules;
    const std::string folder = modules.Path();
    std::filesystem::copy_file(QIRO_MODULE_PATH, folder + "/QIRO.Vostrel.Settings.so");
    Json::Value description = J(ReadFile(qiro::host::DescriptionPathFor(QIRO_MODULE_PATH)));
    // Iterates by reference so that the removals reach the document. The key is taken out of the
    // answer of get and the parameters of set alike, which leaves the command no place to learn of
    // it.
    for (Json::Value& api : description["apis"]) {
        api["methods"]["get"]["answer"]["properties"].removeMember("use_unix_default_perm");
        api["methods"]["set"]["parameters"].removeMember("use_unix_default_perm");
    }
    WriteFile(folder + "/QIRO.Vostrel.Settings.json", Text(description));
    Json::Value state = SourceState();
    state["config"]["webfm_use_unix_perm"] = "yes";
    TempAppliance appliance(state);
    const Json::Value before = SettingsSections(appliance.Dump());
    std::vector<std::string> args = SettingsArgs(appliance, "admin", {"--modules", folder, "set", "sharing_default_limit=25"});
    const CommandResult run = RunWebapi(args);
    EXPECT_EQ(0, run.status) << run.err;
    Json::Value expected = before;
    // The limit is the one difference allowed. The unix permission has to come through as "yes",
    // although the command has no description for it.
    expected["config"]["sharing_default_limit"] = "25";
    EXPECT_EQ(Text(expected), Text(SettingsSections(appliance.Dump())));
    const CommandResult edit = RunWebapi(SettingsArgs(appliance, "admin", {"--modules", folder, "set", "use_unix_default_perm=false"}));
    EXPECT_EQ(2, edit.status) << "a key the description does not give cannot be edited";
}

// Splits the output of `show` into names and values and stores the position of the equals sign in
// `column`, as found on the last line that had one. The name ends at the first space because the
// lines are padded for alignment. Lines without " = " are left out, and a name that appears twice
// is kept once.
std::map<std::string, std::string> ShownSettings(const std::string& text, size_t* column) {
    std::map<std::string, std::string> shown;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Takes the first match, so a value that has " = " inside it is still cut at the right
        // place.
        const size_t equals = line.find(" = ");
        if (equals == std::string::npos) continue;
        *column = equals;
        shown[line.substr(0, line.find(' '))] = line.substr(equals + 3);
    }
    return shown;
}

// Reads as alice, who is not an administrator, so showing settings needs no special rights.
TEST(SettingsShow, AlignedLinesNameTheAccountsAndJsonIsTheGetAnswer) {
    TempAppliance appliance(SourceState());
    const CommandResult shown = RunWebapi(SettingsArgs(appliance, "alice", {"show"}));
    ASSERT_EQ(0, shown.status) << shown.err;
    size_t column = 0;
    const auto lines = ShownSettings(shown.out, &column);
    EXPECT_EQ("alice, carol", lines.at("sharing_privilege"));
    EXPECT_EQ("everyone", lines.at("sharing_group_privilege"));
    EXPECT_EQ("(none)", lines.at("file_request_group_privilege"));
    EXPECT_EQ("20", lines.at("link_limit.alice"));
    EXPECT_EQ("77", lines.at("sharing_default_limit"));
    EXPECT_EQ("mon 08-18", lines.at("schedule_plan"));
    std::istringstream in(shown.out);
    // All lines are compared with the column of the last one. A line without the sign gives npos
    // and fails too.
    for (std::string line; std::getline(in, line);) EXPECT_EQ(column, line.find(" = ")) << line;

    const CommandResult json = RunWebapi(SettingsArgs(appliance, "alice", {"--json", "show"}));
    const CommandResult call = RunWebapi({"call", "--root", appliance.Root(), "--user", "alice", "--api", kApiName,
                                          "--version", "1", "--method", "get"});
    EXPECT_EQ(0, json.status);
    // Compared as raw text and not parsed, so --json must pass on the answer exactly as `call`
    // prints it.
    EXPECT_EQ(call.out, json.out);
}

TEST(SettingsShow, OneLinePerKeyWithControlCharactersEscaped) {
    Json::Value state = SourceState();
    // Printed raw, the newline would start a second line that looks like a setting of its own. The
    // tab, the escape character and the backslash each test another kind of escaping.
    state["bandwidth"]["1"]["schedule_plan"] = "mon 08-18\nrf_allow = everyone\t\x1b[1m\\";
    TempAppliance appliance(state);
    const CommandResult shown = RunWebapi(SettingsArgs(appliance, "admin", {"show"}));
    ASSERT_EQ(0, shown.status) << shown.err;
    size_t column = 0;
    const auto lines = ShownSettings(shown.out, &column);
    EXPECT_EQ("mon 08-18\\nrf_allow = everyone\\t\\x1B[1m\\\\", lines.at("schedule_plan"));
    // A forged rf_allow line would share its name with the real one, so the map would have one
    // entry fewer than the output has lines.
    EXPECT_EQ(lines.size(), Lines(shown.out).size()) << shown.out;
    EXPECT_EQ("admin", lines.at("rf_allow")) << "no line forged by a value";
}

// One key prints its bare value, and several print one value to a line in the order asked.
// link_limit prints a line per user, while link_limit.carol gives just the number.
TEST(SettingsShow, NamedKeysPrintTheirValuesAndAMisspeltOneGetsTheClosest) {
    TempAppliance appliance(SourceState());
    struct Case {
        std::vector<std::string> keys;
        const char* out;  // null: refused
        const char* err;
    };
    // Both spellings of a list work, the one `set` takes (sharing_users) and the one `get` answers
    // (sharing_group_privilege). A suggestion is made for a near miss, but not for "colour", which
    // is close to nothing. Bob exists and has no limit, so that is an answer with status 0;
    // mallory does not exist, so that is a refusal.
    const Case cases[] = {
        {{"sharing_default_limit"}, "77\n", ""},
        {{"sharing_users", "sharing_group_privilege"}, "alice, carol\neveryone\n", ""},
        {{"link_limit"}, "alice = 20\ncarol = 4\n", ""},
        {{"link_limit.carol", "runpgsql"}, "4\ntrue\n", ""},
        {{"sharing_defualt_limit"}, nullptr, "unknown setting \"sharing_defualt_limit\" (did you mean \"sharing_default_limit\"?)"},
        {{"colour"}, nullptr, "unknown setting \"colour\"\n"},
        {{"link_limit.bob"}, "bob has no limit of their own; the default applies (77)\n", ""},
        {{"link_limit.mallory"}, nullptr, "no user \"mallory\" for link_limit.mallory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front());
        std::vector<std::string> args = {"show"};
        args.insert(args.end(), c.keys.begin(), c.keys.end());
        const CommandResult run = RunWebapi(SettingsArgs(appliance, "admin", args));
        EXPECT_EQ(c.out ? 0 : 2, run.status) << run.err;
        if (c.out) {
            EXPECT_EQ(c.out, run.out);
        }
        // An empty text is found in any string, so this matters for the refused keys alone.
        EXPECT_NE(std::string::npos, run.err.find(c.err)) << run.err;
    }
}

// Goes through mistakes on the command line, all on one appliance. Each has to end with status 2,
// and the dump after the loop shows that none of them stored anything.
TEST(SettingsUsage, MessagesNameWhatTheUserTypes) {
    TempAppliance appliance(SourceState());
    const Json::Value before = appliance.Dump();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The suggestion repeats the typed structure: link_limt.bob is corrected to link_limit.bob
    // with the user's name kept. "runpgsql" is a known key, so it gets a message of its own and
    // not the one for unknown settings.
    const Case cases[] = {
        {{"set"}, "give at least one KEY=VALUE"},
        {{"import"}, "give the FILE to import"},
        {{"frobnicate"}, "\"frobnicate\" is not a subcommand (show, set, export, import, history, restore, diff, explain)"},
        {{}, "give a subcommand (show, set,"},
        {{"set", "sharing_alow=admin"}, "unknown setting \"sharing_alow\" (did you mean \"sharing_allow\"?); nothing was sent"},
        {{"set", "link_limt.bob=3"}, "(did you mean \"link_limit.bob\"?)"},
        {{"set", "sharing_user+=bob"}, "(did you mean \"sharing_users\"?)"},
        {{"set", "runpgsql=false"}, "\"runpgsql\" is answered by \"get\" only"},
        {{"set", "sharing_default_limit=lots"}, "\"sharing_default_limit\" takes a whole number from 0 to 4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CommandResult run = RunWebapi(SettingsArgs(appliance, "admin", c.args));
        EXPECT_EQ(2, run.status);
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("edits")) << run.err;
    }
    EXPECT_EQ(Text(before), Text(appliance.Dump()));
}

// Exports the source and imports the file into `target`; the import's result.
CommandResult ExportAndImport(const TempAppliance& source, const TempAppliance& target, ScratchFile* file,
                              const std::vector<std::string>& importOptions = {}) {
    const CommandResult exported = RunWebapi(SettingsArgs(source, "admin", {"export", file->Path()}));
    // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
    // value. If the export fails, the import still runs and the test is already marked as failed.
    EXPECT_EQ(0, exported.status) << exported.err;
    std::vector<std::string> args = {"import", file->Path()};
    args.insert(args.end(), importOptions.begin(), importOptions.end());
    return RunWebapi(SettingsArgs(target, "admin", args));
}

// The accounts are the same on both sides, so the sections can be compared directly without
// translating ids.
TEST(SettingsExchange, AnImportMakesTheSettingsEqualToTheExportedOnes) {
    TempAppliance source(SourceState());
    TempAppliance target(TargetState());
    ScratchFile file;
    const CommandResult imported = ExportAndImport(source, target, &file);
    ASSERT_EQ(0, imported.status) << imported.err;
    EXPECT_EQ(Text(SettingsSections(source.Dump())), Text(SettingsSections(target.Dump())));

    const Json::Value exported = J(ReadFile(file.Path()));
    // The list follows the ids: alice with 1025 comes first and carol with 1027 second. The name
    // is what lets an import find the account under another id.
    EXPECT_EQ("carol", exported["sharing_privilege"]["items"][1]["name"].asString()) << "names beside the ids";
    EXPECT_EQ("everyone", exported["sharing_group_privilege"]["items"][0]["name"].asString());
}

// The source's dump with every id turned into the id of the same name on `here`, and what
// has no name there left out.
Json::Value MappedByName(const Json::Value& source, const Json::Value& here) {
    std::map<std::string, std::string> users, groups;  // source id -> id here
    // Pairs accounts by name, so alice gives 1025 -> 2025. Carol has no partner on the target and
    // gets no entry, which is what leaves her out further down.
    for (const Json::Value& from : source["users"])
        for (const Json::Value& to : here["users"])
            if (from["name"] == to["name"]) users[from["uid"].asString()] = to["uid"].asString();
    for (const Json::Value& from : source["groups"])
        for (const Json::Value& to : here["groups"])
            if (from["name"] == to["name"]) groups[from["gid"].asString()] = to["gid"].asString();
    Json::Value mapped = SettingsSections(source);
    for (const std::string& profile : mapped["sharing_privileges"].getMemberNames()) {
        // The profile decides which map applies, since user and group ids are separate number
        // ranges and the same number could stand for one of each.
        const auto& ids = profile == "0" || profile == "1" ? users : groups;
        Json::Value flags(Json::objectValue);
        for (const std::string& id : mapped["sharing_privileges"][profile].getMemberNames())
            if (ids.count(id)) flags[ids.at(id)] = mapped["sharing_privileges"][profile][id];
        mapped["sharing_privileges"][profile] = flags;
    }
    Json::Value limits(Json::objectValue);
    // Alice's limit of 20 moves from 1025 to 2025, and carol's 4 falls away with her.
    for (const std::string& uid : mapped["sharing_limits"].getMemberNames())
        if (users.count(uid)) limits[users.at(uid)] = mapped["sharing_limits"][uid];
    mapped["sharing_limits"] = limits;
    return mapped;
}

// Carol is on the sharing list and has a limit, so she must be reported once for each. Skipping
// her does not make the import fail: the status stays 0.
TEST(SettingsExchange, IdsFollowTheNamesAndUnknownNamesAreReportedAndSkipped) {
    TempAppliance source(SourceState());
    TempAppliance target(RenumberedTargetState());
    ScratchFile file;
    const CommandResult imported = ExportAndImport(source, target, &file);
    ASSERT_EQ(0, imported.status) << imported.err;
    const Json::Value after = target.Dump();
    // The accounts are read from the same dump that is checked, as the import does not change
    // them. Dave's old entries are not in the expected sections, so they must be gone.
    EXPECT_EQ(Text(MappedByName(source.Dump(), after)), Text(SettingsSections(after)));
    EXPECT_NE(std::string::npos, imported.err.find("skipped user \"carol\" in sharing_privilege")) << imported.err;
    EXPECT_NE(std::string::npos, imported.err.find("skipped user \"carol\" in link_limit")) << imported.err;
}

// The dry run must report a full comparison: the source's alice and carol against the target's bob
// in a list, a limit that would disappear, and two plain values.
TEST(SettingsExchange, ADryRunPrintsTheChangesAndChangesNothing) {
    TempAppliance source(SourceState());
    TempAppliance target(TargetState());
    const Json::Value before = target.Dump();
    ScratchFile file;
    const CommandResult dryRun = ExportAndImport(source, target, &file, {"--dry-run"});
    EXPECT_EQ(0, dryRun.status) << dryRun.err;
    EXPECT_EQ(Text(before), Text(target.Dump()));
    for (const char* change : {"sharing_allow: admin -> per_user\n", "sharing_privilege: + alice, + carol, - bob\n",
                               "link_limit.bob: 9 -> (none)\n", "sharing_default_limit: 5 -> 77\n"})
        EXPECT_NE(std::string::npos, dryRun.out.find(change)) << change << " in:\n" << dryRun.out;
}

// Spoils the text in one way at a time and checks that the refusal says where and what. The intact
// export is imported last, through the same channel, which shows that the refusals came from the
// spoiling and not from reading standard input.
TEST(SettingsExchange, AnImportReadsStandardInputAndRefusesWhatIsNotStrictJson) {
    TempAppliance source(SourceState());
    TempAppliance target(TargetState());
    const CommandResult exported = RunWebapi(SettingsArgs(source, "admin", {"export"}));
    ASSERT_EQ(0, exported.status) << exported.err;
    const Json::Value before = target.Dump();
    struct Spoilt {
        std::string text;
        std::string where;  // the refusal's place and fault
    };
    // Columns count from 1. In the second text the brace, the quoted key of 23 characters, the
    // colon and the space fill columns 1 to 26, so 077 starts at 27. The first and last cases are
    // built from a real export, so apart from the added characters they are valid.
    const Spoilt cases[] = {
        {exported.out.substr(0, exported.out.rfind('}')) + ",}", "a comma before a closing bracket"},
        {R"({"sharing_default_limit": 077})", "line 1, column 27: a number with a leading zero"},
        {"{\n  \"sharing_default_limit\": +5}", "line 2, column 28: a plus sign before a number"},
        {"{\"sharing_allow\": \"ad\tmin\"}", "line 1, column 22: a raw control character U+0009"},
        {R"({"sharing_allow": "\udc00"})", R"(line 1, column 20: a lone low surrogate \uDC00)"},
        {"{\"sharing_allow\": \"\xFF\"}", "line 1, column 20: byte 0xFF, which is not valid UTF-8"},
        {"\xEF\xBB\xBF" + exported.out, "line 1, column 1: a byte order mark before the document"},
    };
    for (const Spoilt& spoilt : cases) {
        const CommandResult refused = RunWebapi(SettingsArgs(target, "admin", {"import", "-"}), WithInput(spoilt.text));
        EXPECT_EQ(2, refused.status) << spoilt.text;
        EXPECT_NE(std::string::npos, refused.err.find("standard input is not JSON: ")) << refused.err;
        EXPECT_NE(std::string::npos, refused.err.find(spoilt.where)) << refused.err << " for " << spoilt.where;
    }
    // Checked before the good import, which changes the target on purpose.
    EXPECT_EQ(Text(before), Text(target.Dump()));
    const CommandResult imported = RunWebapi(SettingsArgs(target, "admin", {"import", "-"}), WithInput(exported.out));
    ASSERT_EQ(0, imported.status) << imported.err;
    EXPECT_EQ(Text(SettingsSections(source.Dump())), Text(SettingsSections(target.Dump())));
}

// A misspelt key in the file is refused as `set` refuses it, unless the import is told to skip it.
TEST(SettingsExchange, AnImportRefusesAKeyThatIsNoSettingUnlessToldToSkipIt) {
    // The file holds a misspelt key beside a good one. The refusal must leave the good one
    // unwritten as well; told to ignore the unknown key, the import stores the 12.
    TempAppliance target(TargetState());
    const Json::Value before = target.Dump();
    const std::string file = R"({"sharing_alow": "admin", "sharing_default_limit": 12})";
    const CommandResult refused = RunWebapi(SettingsArgs(target, "admin", {"import", "-"}), WithInput(file));
    EXPECT_EQ(2, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find(R"(unknown setting "sharing_alow" (did you mean "sharing_allow"?))"))
        << refused.err;
    EXPECT_EQ(Text(before), Text(target.Dump()));
    const CommandResult skipped =
        RunWebapi(SettingsArgs(target, "admin", {"import", "--ignore-unknown", "-"}), WithInput(file));
    EXPECT_EQ(0, skipped.status) << skipped.err;
    EXPECT_NE(std::string::npos, skipped.err.find(R"(ignored "sharing_alow": not a setting)")) << skipped.err;
    EXPECT_EQ("12", target.Dump()["config"]["sharing_default_limit"].asString());
}

TEST(SettingsRights, ANonAdministratorsSetAndImportAnswer407AndChangeNothing) {
    TempAppliance source(SourceState());
    TempAppliance target(TargetState());
    ScratchFile file;
    // The export is made beforehand by admin, so the import below has a valid file and can be
    // turned down for the user's rights alone.
    ASSERT_EQ(0, RunWebapi(SettingsArgs(source, "admin", {"export", file.Path()})).status);
    const Json::Value before = target.Dump();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"set", "sharing_default_limit=25", "sharing_users+=bob"},
          std::vector<std::string>{"import", file.Path()}}) {
        // Status 1 and not 2: the refusal is a failure answer, not a mistake in the command line.
        const CommandResult plain = RunWebapi(SettingsArgs(target, "alice", command));
        EXPECT_EQ(1, plain.status) << command[0];
        EXPECT_NE(std::string::npos, plain.err.find("alice is not an administrator")) << plain.err;
        std::vector<std::string> withJson = {"--json"};
        withJson.insert(withJson.end(), command.begin(), command.end());
        const CommandResult json = RunWebapi(SettingsArgs(target, "alice", withJson));
        EXPECT_EQ(1, json.status);
        Json::Value answer = J(json.out);
        EXPECT_EQ("[]", Text(answer["host"]["stored"])) << "the host's report: nothing was stored";
        // The host's own report is checked first and then taken out, so that what remains can be
        // compared exactly with the bare 407 answer.
        answer.removeMember("host");
        EXPECT_EQ(Text(J(R"({"success": false, "error": {"code": 407}})")), Text(answer)) << command[0];
    }
    EXPECT_EQ(Text(before), Text(target.Dump()));
}

}  // namespace
}  // namespace qiro::test
