// The module behind the appliance's command: `qiro-webapi init`, `dump` and `call`, their
// answers, exit statuses, and the log lines echoed on standard error.
#include "host/host_errors.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"
#include "tests/gtest_helpers/command_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace qiro::test {
namespace {

// Builds an appliance from a state file, then reads it back through two dumps. The dumps are
// compared as raw text, so a change in member order or spacing fails as surely as a changed value;
// after that the first one is parsed for its content.
TEST(HostCommand, InitLaysOutTheStateAndDumpPrintsItTheSameEachTime) {
    Scratch scratch;
    const std::string root = scratch / "deep/er/root";  // init makes the parents itself
    CommandResult init = RunWebapi({"init", "--root", root, "--state", scratch.Write("state.json", Text(BaseState()))});
    ASSERT_EQ(0, init.status) << init.err;

    CommandResult first = RunWebapi({"dump", "--root", root});
    CommandResult second = RunWebapi({"dump", "--root", root});
    ASSERT_EQ(0, first.status) << first.err;
    EXPECT_EQ(first.out, second.out) << "two dumps of an unchanged appliance are byte-identical";
    const Json::Value state = J(first.out);
    EXPECT_EQ("yes", state["defaults"]["supportvostrel"].asString());
    EXPECT_EQ("admin", state["users"][0]["name"].asString());
    // Presence alone is checked here, so a section may be empty and still pass.
    for (const char* section : {"events", "notifications", "qirologd", "mount", "bandwidth", "sharing_privileges"})
        EXPECT_TRUE(state.isMember(section)) << section;
}

// Runs init without --state, so the get also shows that the layout init makes by itself is enough
// for the module to answer.
TEST(HostCommand, AGetAnswersSuccessWithTheRecordAndExits0) {
    Scratch scratch;
    const std::string root = scratch / "demo";
    ASSERT_EQ(0, RunWebapi({"init", "--root", root}).status);
    CommandResult run = RunWebapi(CallArgs(root, "admin", "get"));
    EXPECT_EQ(0, run.status) << run.err;
    const Json::Value answer = J(run.out);
    EXPECT_TRUE(answer["success"].asBool());
    EXPECT_TRUE(answer["data"].isMember("link_limit"));
    // A successful answer has to leave the "error" member out altogether; an empty one would fail
    // here.
    EXPECT_FALSE(answer.isMember("error"));
    EXPECT_EQ("", run.err) << "a clean request writes no log line";
}

// Sends values of both kinds in one request. 25, true and the link_limit array parse as JSON,
// while "mon 8-18" and bandwidth_schedule do not and travel as plain text. The dump afterwards
// shows where each one was stored.
TEST(HostCommand, ASetAnswersSuccessWithoutDataAndParamsAreJsonWhereTheyParse) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    CommandResult run = RunWebapi(CallArgs(root, "admin", "set",
                                       {"sharing_default_limit=25", "schedule_plan=mon 8-18",
                                        "bandwidth_enable=bandwidth_schedule", "use_unix_default_perm=true",
                                        "link_limit=[{\"uid\": 1025, \"limit\": 4}]"}));
    EXPECT_EQ(0, run.status) << run.err;
    // Both sides are parsed and printed again, so layout does not matter, but an extra "data"
    // member would still make the texts differ.
    EXPECT_EQ(Text(J(R"({"success": true})")), Text(J(run.out)));
    const Json::Value state = J(RunWebapi({"dump", "--root", root}).out);
    // asString also turns a JSON number into text, so this holds whether the dump gives 25 or
    // "25".
    EXPECT_EQ("25", state["config"]["sharing_default_limit"].asString());
    EXPECT_EQ("yes", state["config"]["webfm_use_unix_perm"].asString());
    EXPECT_EQ("mon 8-18", state["bandwidth"]["1"]["schedule_plan"].asString());
    // The request's array of records is stored as an object keyed by uid: {"uid": 1025, "limit":
    // 4} becomes "1025": 4.
    EXPECT_EQ(Text(J(R"({"1025": 4})")), Text(state["sharing_limits"]));
}

TEST(HostCommand, AModuleErrorIsAnErrorAnswerWithItsLogLineOnStandardError) {
    Scratch scratch;
    Json::Value state = BaseState();
    // The empty object takes away supportvostrel, which the base state sets to "yes"; with it gone
    // the get fails with 401.
    state["defaults"] = Json::Value(Json::objectValue);
    const std::string root = InitFrom(scratch, state);
    CommandResult run = RunWebapi(CallArgs(root, "admin", "get"));
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(Text(J(R"({"success": false, "error": {"code": 401}})")), Text(J(run.out)))
        << "no \"errors\" member for null data";
    EXPECT_EQ(std::vector<std::string>{"QIRO.Vostrel.Settings:563 Not support filesystem"}, Lines(run.err));
}

// The host does not refuse an unknown name itself. The request goes through to the module, which
// fails there, so the status is 1 and not the 2 of a request the host turns down.
TEST(HostCommand, AnUnknownUserReachesTheModuleWhoseIdentitySwitchFails) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    CommandResult run = RunWebapi(CallArgs(root, "mallory", "get"));
    EXPECT_EQ(1, run.status);
    const Json::Value answer = J(run.out);
    EXPECT_FALSE(answer["success"].asBool());
    // A missing code reads as 0 through asInt, so this also catches an error answer that carries
    // no code.
    EXPECT_NE(0, answer["error"]["code"].asInt());
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(1u, lines.size()) << run.err;
    // rfind with position 0 matches at the very start of the line or not at all. What follows the
    // prefix is the system's error text, which is left open because it depends on the platform;
    // the next check just makes sure the placeholder was replaced.
    EXPECT_EQ(0u, lines[0].rfind("webfm_webapi:54 Failed to set UGID, ", 0)) << "%m expanded: " << lines[0];
    EXPECT_EQ(std::string::npos, lines[0].find("%m"));
}

// The fault plan makes GetParam hand the module the string "yes" for transfer_log_enable, a type
// that set does not take. The module has already been started by then, so the status is 1, while
// the code is one of the host's own.
TEST(HostCommand, AnExceptionFromTheModuleIsTheHostsOwnErrorAnswer) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    // Delivered past the host's check, as a host without the description would.
    const std::string faults = scratch.Write(
        "faults.json", R"([{"call": "APIRequest::GetParam", "args": ["transfer_log_enable"], "result": "yes"}])");
    // No parameter is given on the command line, because the host would refuse a string for this
    // key before the module ran.
    std::vector<std::string> args = CallArgs(root, "admin", "set");
    args.insert(args.end(), {"--faults", faults});
    CommandResult run = RunWebapi(args);
    EXPECT_EQ(1, run.status);
    const Json::Value answer = J(run.out);
    EXPECT_FALSE(answer["success"].asBool());
    EXPECT_EQ(qiro::host::kHostModuleException, answer["error"]["code"].asInt());
}

// One wrongly typed parameter is enough to stop the call, even beside a good one. The two faults
// are reported together, use_unix_default_perm is not written although its value is fine, and
// unknown=[1] gets no entry in the error list.
TEST(HostCommand, AParameterOfATypeTheMethodDoesNotTakeRefusesTheWholeCall) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    const std::string before = RunWebapi({"dump", "--root", root}).out;
    const std::string journal = scratch / "journal.jsonl";
    // The inner quotes make "yes" a JSON string, and {} is an object where an array is wanted.
    std::vector<std::string> args = CallArgs(root, "admin", "set",
        {"use_unix_default_perm=true", "transfer_log_enable=\"yes\"", "link_limit={}", "unknown=[1]"});
    args.insert(args.end(), {"--journal", journal});
    CommandResult run = RunWebapi(args);

    EXPECT_EQ(2, run.status);
    EXPECT_EQ(Text(J(R"({"success": false, "error": {"code": 9009, "errors": [
                  {"name": "link_limit", "message": "takes an array", "types": ["array"]},
                  {"name": "transfer_log_enable", "message": "takes null, a boolean or a number",
                   "types": ["null", "boolean", "number"]}]}})")),
              Text(J(run.out)));
    EXPECT_NE(std::string::npos,
              run.err.find("link_limit takes an array; transfer_log_enable takes null, a boolean or a number (host code 9009)"))
        << run.err;
    EXPECT_EQ(before, RunWebapi({"dump", "--root", root}).out) << "nothing is written";
    EXPECT_EQ("", ReadFile(journal)) << "the module is not called";
}

TEST(HostCommand, RequestsTheHostCannotRouteOrReadExit2WithoutRunningTheModule) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    const std::string journal = scratch / "journal.jsonl";
    std::filesystem::create_directory(scratch / "empty");
    // Holds the options that are valid in all the cases, so that what each case adds is the one
    // reason for its refusal.
    const std::vector<std::string> base = {"call", "--root", root, "--user", "admin", "--journal", journal};
    // Copies base on each call, so options added for one case do not leak into the next.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const struct {
        const char* label;
        std::vector<std::string> args;
        int hostCode;  // the code of the answer document
    } cases[] = {
        {"method in capitals", with({"--api", kApiName, "--version", "1", "--method", "GET"}), qiro::host::kHostNoSuchMethod},
        {"no such method", with({"--api", kApiName, "--version", "1", "--method", "list"}), qiro::host::kHostNoSuchMethod},
        {"no such version", with({"--api", kApiName, "--version", "2", "--method", "get"}), qiro::host::kHostNoSuchVersion},
        {"no such API", with({"--api", "QIRO.Vostrel.Other", "--version", "1", "--method", "get"}), qiro::host::kHostNoSuchApi},
        {"param without =", with({"--api", kApiName, "--version", "1", "--method", "set", "--param", "x"}), qiro::host::kHostUsage},
        {"missing method", with({"--api", kApiName, "--version", "1"}), qiro::host::kHostUsage},
        {"unknown option", with({"--api", kApiName, "--version", "1", "--method", "get", "--colour", "red"}), qiro::host::kHostUsage},
        {"modules folder without the module",
         with({"--api", kApiName, "--version", "1", "--method", "get", "--modules", scratch / "empty"}), qiro::host::kHostNoModule},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the journal of the round before; otherwise its lines could be taken for this
        // one's. Removing a file that does not exist is no error, so the first round needs no
        // special handling.
        std::filesystem::remove(journal);
        CommandResult run = RunWebapi(c.args);
        EXPECT_EQ(2, run.status) << run.out << run.err;
        // The expected document is put together as text around the code. Comparing it whole means
        // that these refusals carry no "errors" list, unlike the one for a wrong parameter type.
        EXPECT_EQ(Text(J(R"({"success": false, "error": {"code": )" + std::to_string(c.hostCode) + "}}")),
                  Text(J(run.out)));
        // WfmLibUmask is the first call a module run leaves in the journal, as the next test
        // shows, so its absence means that the run did not start.
        EXPECT_EQ(std::string::npos, ReadFile(journal).find("WfmLibUmask")) << "the module did not run";
    }
}

// The fault makes one configuration read fail, which ends the get with 401 and a log line. The
// journal must still open with WfmLibUmask and close with WfmLibRestoreUmask, so the umask is put
// back on the failing path too.
TEST(HostCommand, FaultsAndJournalOptionsReachTheRequest) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    const std::string faults = scratch.Write("faults.json",
        R"([{"call": "QLIBCFileGetKeyValue", "args": ["/etc/qiroinfo.conf", "FB_SHARING_SETTING"], "result": -1}])");
    std::vector<std::string> args = CallArgs(root, "alice", "get");
    args.insert(args.end(), {"--faults", faults, "--journal", scratch / "journal.jsonl"});
    CommandResult run = RunWebapi(args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(401, J(run.out)["error"]["code"].asInt());
    EXPECT_EQ(std::vector<std::string>{"QIRO.Vostrel.Settings:309 LoadData: QLIBCFileGetKeyValue failed"},
              Lines(run.err));
    const Journal journal = ReadJournal(scratch / "journal.jsonl");
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ("WfmLibUmask", journal.front().name);
    EXPECT_EQ("WfmLibRestoreUmask", journal.back().name);
}

// The first entry of the plan names a real call and the second is misspelt. The whole plan is
// refused, so a typing error cannot turn into a test that passes because its fault was not
// applied.
TEST(HostCommand, AFaultPlanNamingNoPlatformCallIsRefusedBeforeTheModuleRuns) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    const std::string before = RunWebapi({"dump", "--root", root}).out;
    const std::string faults = scratch.Write("faults.json",
        R"([{"call": "QLIBCFileLock", "nth": 2, "times": 1, "result": -1}, {"call": "QLIBCINFOSetKeyValu", "result": -1}])");
    std::vector<std::string> args = CallArgs(root, "admin", "set", {"sharing_default_limit=25"});
    args.insert(args.end(), {"--faults", faults, "--journal", scratch / "journal.jsonl"});
    CommandResult run = RunWebapi(args);
    EXPECT_EQ(2, run.status) << run.out << run.err;
    EXPECT_EQ(qiro::host::kHostApplianceUnusable, J(run.out)["error"]["code"].asInt()) << run.out;
    // The message has to quote the name as it was typed, so that the wrong entry can be found in a
    // longer plan.
    EXPECT_NE(std::string::npos, run.err.find("\"QLIBCINFOSetKeyValu\"")) << run.err;
    EXPECT_TRUE(ReadJournal(scratch / "journal.jsonl").empty()) << "the module did not run";
    EXPECT_EQ(before, RunWebapi({"dump", "--root", root}).out);
}

// Reads from the journal what the module was given for each parameter. "admin" in quotes arrives
// without them, 7,100 is no single JSON value and stays text, and 25 arrives as a number.
TEST(HostCommand, AParamValueIsJsonOnlyWhereItParses) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    const std::string journal = scratch / "journal.jsonl";
    std::vector<std::string> args = CallArgs(root, "admin", "set",
        {"sharing_allow=\"admin\"", "file_request_allow=per_user", "enabled_file_request_privilege=7,100",
         "disabled_file_request_privilege=\"8\"", "sharing_default_limit=25"});
    args.insert(args.end(), {"--journal", journal});
    CommandResult run = RunWebapi(args);
    ASSERT_EQ(0, run.status) << run.out << run.err;
    std::map<std::string, Json::Value> delivered;
    // Keeps the result of each GetParam under the parameter's name, the call's first argument. If
    // a name is asked for twice, the later result stays.
    for (const JournalCall& call : ReadJournal(journal))
        if (call.name == "APIRequest::GetParam") delivered[call.args[0].asString()] = call.result;
    EXPECT_EQ(Text(J(R"("admin")")), Text(delivered["sharing_allow"])) << "a quoted value is a JSON string";
    EXPECT_EQ(Text(J(R"("per_user")")), Text(delivered["file_request_allow"])) << "text that is no JSON is a string";
    EXPECT_EQ(Text(J(R"("7,100")")), Text(delivered["enabled_file_request_privilege"]));
    EXPECT_EQ(Text(J(R"("8")")), Text(delivered["disabled_file_request_privilege"]));
    EXPECT_EQ(Text(J("25")), Text(delivered["sharing_default_limit"]));
    const Json::Value state = J(RunWebapi({"dump", "--root", root}).out);
    // The enabled list "7,100" is split into two ids set to true, and the disabled list "8" gives
    // one id set to false, all in profile "1".
    EXPECT_EQ(Text(J(R"({"100": true, "7": true, "8": false})")), Text(state["sharing_privileges"]["1"]));
}

}  // namespace
}  // namespace qiro::test
