// The module behind the appliance's command: `qiro-webapi init`, `dump` and `call`, their
// answers, exit statuses, and the log lines echoed on standard error.
#include "host/host_errors.h"
#include "tests/support/module_harness.h"
#include "tests/support/temp_appliance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace qirotest {
namespace {

struct CommandRun {
    int status = -1;  // exit status, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

CommandRun Webapi(const Scratch& scratch, std::vector<std::string> args) {
    const std::string outPath = scratch / "stdout";
    const std::string errPath = scratch / "stderr";
    args.insert(args.begin(), QIRO_WEBAPI_PATH);
    pid_t child = fork();
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        unsetenv("QIRO_ROOT");
        unsetenv("QIRO_FAULTS");
        unsetenv("QIRO_JOURNAL");
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    CommandRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// An appliance laid out with `init` from a state file.
std::string InitFrom(const Scratch& scratch, const Json::Value& state, const std::string& name = "root") {
    const std::string root = scratch / name;
    CommandRun run = Webapi(scratch, {"init", "--root", root, "--state", scratch.Write(name + ".json", Text(state))});
    EXPECT_EQ(0, run.status) << run.err;
    return root;
}

std::vector<std::string> CallArgs(const std::string& root, const std::string& user, const std::string& method,
                                  const std::vector<std::string>& params = {}) {
    std::vector<std::string> args = {"call", "--root", root, "--user", user, "--api", kApiName,
                                     "--version", "1", "--method", method};
    for (const std::string& param : params) {
        args.push_back("--param");
        args.push_back(param);
    }
    return args;
}

TEST(HostCommand, InitLaysOutTheStateAndDumpPrintsItTheSameEachTime) {
    Scratch scratch;
    const std::string root = scratch / "deep/er/root";  // init makes the parents itself
    CommandRun init = Webapi(scratch, {"init", "--root", root, "--state", scratch.Write("state.json", Text(BaseState()))});
    ASSERT_EQ(0, init.status) << init.err;

    CommandRun first = Webapi(scratch, {"dump", "--root", root});
    CommandRun second = Webapi(scratch, {"dump", "--root", root});
    ASSERT_EQ(0, first.status) << first.err;
    EXPECT_EQ(first.out, second.out) << "two dumps of an unchanged appliance are byte-identical";
    const Json::Value state = J(first.out);
    EXPECT_EQ("yes", state["defaults"]["supportvostrel"].asString());
    EXPECT_EQ("admin", state["users"][0]["name"].asString());
    for (const char* section : {"events", "notifications", "qirologd", "mount", "bandwidth", "sharing_privileges"})
        EXPECT_TRUE(state.isMember(section)) << section;
}

TEST(HostCommand, AGetAnswersSuccessWithTheRecordAndExits0) {
    Scratch scratch;
    const std::string root = scratch / "demo";
    ASSERT_EQ(0, Webapi(scratch, {"init", "--root", root}).status);
    CommandRun run = Webapi(scratch, CallArgs(root, "admin", "get"));
    EXPECT_EQ(0, run.status) << run.err;
    const Json::Value answer = J(run.out);
    EXPECT_TRUE(answer["success"].asBool());
    EXPECT_TRUE(answer["data"].isMember("link_limit"));
    EXPECT_FALSE(answer.isMember("error"));
    EXPECT_EQ("", run.err) << "a clean request writes no log line";
}

TEST(HostCommand, ASetAnswersSuccessWithoutDataAndParamsAreJsonWhereTheyParse) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    CommandRun run = Webapi(scratch, CallArgs(root, "admin", "set",
                                       {"sharing_default_limit=25", "schedule_plan=mon 8-18",
                                        "bandwidth_enable=bandwidth_schedule", "use_unix_default_perm=true",
                                        "link_limit=[{\"uid\": 1025, \"limit\": 4}]"}));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(Text(J(R"({"success": true})")), Text(J(run.out)));
    const Json::Value state = J(Webapi(scratch, {"dump", "--root", root}).out);
    EXPECT_EQ("25", state["config"]["sharing_default_limit"].asString());
    EXPECT_EQ("yes", state["config"]["webfm_use_unix_perm"].asString());
    EXPECT_EQ("mon 8-18", state["bandwidth"]["1"]["schedule_plan"].asString());
    EXPECT_EQ(Text(J(R"({"1025": 4})")), Text(state["sharing_limits"]));
}

TEST(HostCommand, AModuleErrorIsAnErrorAnswerWithItsLogLineOnStandardError) {
    Scratch scratch;
    Json::Value state = BaseState();
    state["defaults"] = Json::Value(Json::objectValue);
    const std::string root = InitFrom(scratch, state);
    CommandRun run = Webapi(scratch, CallArgs(root, "admin", "get"));
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(Text(J(R"({"success": false, "error": {"code": 401}})")), Text(J(run.out)))
        << "no \"errors\" member for null data";
    EXPECT_EQ(std::vector<std::string>{"QIRO.Vostrel.Settings:563 Not support filesystem"}, Lines(run.err));
}

TEST(HostCommand, AnUnknownUserReachesTheModuleWhoseIdentitySwitchFails) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    CommandRun run = Webapi(scratch, CallArgs(root, "mallory", "get"));
    EXPECT_EQ(1, run.status);
    const Json::Value answer = J(run.out);
    EXPECT_FALSE(answer["success"].asBool());
    EXPECT_NE(0, answer["error"]["code"].asInt());
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(1u, lines.size()) << run.err;
    EXPECT_EQ(0u, lines[0].rfind("webfm_webapi:54 Failed to set UGID, ", 0)) << "%m expanded: " << lines[0];
    EXPECT_EQ(std::string::npos, lines[0].find("%m"));
}

TEST(HostCommand, AnExceptionFromTheModuleIsTheHostsOwnErrorAnswer) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    CommandRun run = Webapi(scratch, CallArgs(root, "admin", "set", {"transfer_log_enable=\"yes\""}));
    EXPECT_EQ(1, run.status);
    const Json::Value answer = J(run.out);
    EXPECT_FALSE(answer["success"].asBool());
    EXPECT_EQ(qirohost::kHostModuleException, answer["error"]["code"].asInt());
}

TEST(HostCommand, RequestsTheHostCannotRouteOrReadExit2WithoutRunningTheModule) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    const std::string journal = scratch / "journal.jsonl";
    std::filesystem::create_directory(scratch / "empty");
    const std::vector<std::string> base = {"call", "--root", root, "--user", "admin", "--journal", journal};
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
        {"method in capitals", with({"--api", kApiName, "--version", "1", "--method", "GET"}), qirohost::kHostNoSuchMethod},
        {"no such method", with({"--api", kApiName, "--version", "1", "--method", "list"}), qirohost::kHostNoSuchMethod},
        {"no such version", with({"--api", kApiName, "--version", "2", "--method", "get"}), qirohost::kHostNoSuchVersion},
        {"no such API", with({"--api", "QIRO.Vostrel.Other", "--version", "1", "--method", "get"}), qirohost::kHostNoSuchApi},
        {"param without =", with({"--api", kApiName, "--version", "1", "--method", "set", "--param", "x"}), qirohost::kHostUsage},
        {"missing method", with({"--api", kApiName, "--version", "1"}), qirohost::kHostUsage},
        {"unknown option", with({"--api", kApiName, "--version", "1", "--method", "get", "--colour", "red"}), qirohost::kHostUsage},
        {"modules folder without the module",
         with({"--api", kApiName, "--version", "1", "--method", "get", "--modules", scratch / "empty"}), qirohost::kHostNoModule},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(journal);
        CommandRun run = Webapi(scratch, c.args);
        EXPECT_EQ(2, run.status) << run.out << run.err;
        EXPECT_EQ(Text(J(R"({"success": false, "error": {"code": )" + std::to_string(c.hostCode) + "}}")),
                  Text(J(run.out)));
        EXPECT_EQ(std::string::npos, ReadFile(journal).find("WfmLibUmask")) << "the module did not run";
    }
}

TEST(HostCommand, FaultsAndJournalOptionsReachTheRequest) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    const std::string faults = scratch.Write("faults.json",
        R"([{"call": "QLIBCFileGetKeyValue", "args": ["/etc/qiroinfo.conf", "FB_SHARING_SETTING"], "result": -1}])");
    std::vector<std::string> args = CallArgs(root, "alice", "get");
    args.insert(args.end(), {"--faults", faults, "--journal", scratch / "journal.jsonl"});
    CommandRun run = Webapi(scratch, args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(401, J(run.out)["error"]["code"].asInt());
    EXPECT_EQ(std::vector<std::string>{"QIRO.Vostrel.Settings:309 LoadData: QLIBCFileGetKeyValue failed"},
              Lines(run.err));
    const std::vector<std::string> journal = Lines(ReadFile(scratch / "journal.jsonl"));
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ("WfmLibUmask", J(journal.front())["call"].asString());
    EXPECT_EQ("WfmLibRestoreUmask", J(journal.back())["call"].asString());
}

TEST(HostCommand, AParamValueIsJsonOnlyWhereItParses) {
    Scratch scratch;
    const std::string root = InitFrom(scratch, BaseState());
    const std::string journal = scratch / "journal.jsonl";
    std::vector<std::string> args = CallArgs(root, "admin", "set",
        {"sharing_allow=\"admin\"", "file_request_allow=per_user", "enabled_file_request_privilege=7,100",
         "disabled_file_request_privilege=\"8\"", "sharing_default_limit=25"});
    args.insert(args.end(), {"--journal", journal});
    CommandRun run = Webapi(scratch, args);
    ASSERT_EQ(0, run.status) << run.out << run.err;
    std::map<std::string, Json::Value> delivered;
    for (const std::string& line : Lines(ReadFile(journal))) {
        const Json::Value call = J(line);
        if (call["call"].asString() == "APIRequest::GetParam") delivered[call["args"][0].asString()] = call["result"];
    }
    EXPECT_EQ(Text(J(R"("admin")")), Text(delivered["sharing_allow"])) << "a quoted value is a JSON string";
    EXPECT_EQ(Text(J(R"("per_user")")), Text(delivered["file_request_allow"])) << "text that is no JSON is a string";
    EXPECT_EQ(Text(J(R"("7,100")")), Text(delivered["enabled_file_request_privilege"]));
    EXPECT_EQ(Text(J(R"("8")")), Text(delivered["disabled_file_request_privilege"]));
    EXPECT_EQ(Text(J("25")), Text(delivered["sharing_default_limit"]));
    const Json::Value state = J(Webapi(scratch, {"dump", "--root", root}).out);
    EXPECT_EQ(Text(J(R"({"100": true, "7": true, "8": false})")), Text(state["sharing_privileges"]["1"]));
}

}  // namespace
}  // namespace qirotest
