// qiro-webapi as a user runs it: the answer document, exit statuses, parameter values, the
// echoed log lines, init and dump.
#include "tests/support/temp_appliance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one finished run left behind. The status starts at -1, and RunWebapi also stores -1 for a
// child that did not exit by itself, so neither can be mistaken for an exit status, which is 0 to
// 255.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Copies the whole stream buffer, so line ends are kept. A file that cannot be opened gives an
// empty string, not an error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs qiro-webapi with `args`, standard output and error captured.
CommandRun RunWebapi(const std::vector<std::string>& args) {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array. A new
    // folder for each run keeps the output of one run apart from that of the next.
    char folder[] = "/tmp/qiro-cli.XXXXXX";
    std::string dir = mkdtemp(folder);
    const std::string outPath = dir + "/out", errPath = dir + "/err";
    pid_t child = fork();
    if (child == 0) {
        // Output goes to files instead of pipes, so the parent can wait first and read afterwards;
        // a child with much to print never blocks on a full pipe.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        // execv wants an array of pointers ended by a null one. The pointers borrow the strings in
        // args, which stay alive in the child until execv replaces its memory.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(QIRO_WEBAPI_PATH));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QIRO_WEBAPI_PATH, argv.data());
        // Reached only when execv failed. _exit leaves without running the exit handlers or
        // flushing the stdio buffers that fork copied from the test process; 127 is what shells
        // report for a command that was not found.
        _exit(127);
    }
    int status = 0;
    // The files are read only after the child has ended, when both are complete.
    waitpid(child, &status, 0);
    CommandRun run;
    // WEXITSTATUS means something only after a normal exit; a child killed by a signal becomes -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    // rmdir removes only an empty folder, so both files have to go first.
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    rmdir(dir.c_str());
    return run;
}

// Builds a complete call for version 1 of the settings API. The extra arguments are appended as
// they stand, so callers write option names such as --param themselves. The method lands at index
// 10, which the first test uses as its trace label.
std::vector<std::string> CallArgs(const std::string& root, const std::string& user,
                                  const std::string& method,
                                  const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"call", "--root", root, "--user", user, "--api",
                                     "QIRO.Vostrel.Settings", "--version", "1", "--method", method};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The smallest appliance these tests need: admin is a member of administrators and alice is not,
// which gives one user whose set succeeds and one whose set is refused with 407.
Json::Value SmallState() {
    return qirotest::ParseJson(R"({
      "users": [{"name": "admin", "uid": 1024}, {"name": "alice", "uid": 1025}],
      "groups": [{"name": "administrators", "gid": 101, "members": ["admin"]}],
      "defaults": {"supportvostrel": "yes"},
      "services": {"pgsql": true, "userhome": true},
      "volumes": ["volume1"]
    })");
}

TEST(QiroWebapiCall, AnswersOneDocumentAndItsExitStatus) {
    qirotest::TempAppliance appliance(SmallState());
    struct Case {
        std::vector<std::string> args;
        int status;
        bool success;
        int code;  // when not successful
    };
    const std::string root = appliance.Root();
    // The exit status tells who answered: 0 for success, 1 for an error from the module (alice's
    // set, 407), 2 for a request the host cannot route. Method names are case-sensitive, so "GET"
    // is an unknown method (9005).
    const std::vector<Case> cases = {
        {CallArgs(root, "admin", "get"), 0, true, 0},
        {CallArgs(root, "admin", "set"), 0, true, 0},
        {CallArgs(root, "alice", "set"), 1, false, 407},
        {CallArgs(root, "admin", "GET"), 2, false, 9005},
        {{"call", "--root", root, "--user", "admin", "--api", "QIRO.Other", "--version", "1", "--method", "get"}, 2, false, 9003},
        {{"call", "--root", root, "--user", "admin", "--api", "QIRO.Vostrel.Settings", "--version", "2", "--method", "get"}, 2, false, 9004},
    };
    for (const Case& c : cases) {
        // Index 10 is the value of --method in the handwritten cases too, as they keep the
        // argument order of CallArgs.
        SCOPED_TRACE(c.args[10]);
        CommandRun run = RunWebapi(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        Json::Value answer = qirotest::ParseJson(run.out);
        EXPECT_EQ(answer["success"].asBool(), c.success);
        // The code column is 0 for successful cases and is not compared.
        if (c.success) continue;
        EXPECT_EQ(answer["error"]["code"].asInt(), c.code);
        EXPECT_FALSE(answer["error"].isMember("errors")) << "null data is left out";
    }
}

TEST(QiroWebapiCall, RefusesUsageErrorsWithoutRunningTheModule) {
    qirotest::TempAppliance appliance(SmallState());
    char empty[] = "/tmp/qiro-nomodules.XXXXXX";
    // The folder exists but holds nothing, so the last case fails for want of the module and not
    // for want of the folder.
    const std::string noModules = mkdtemp(empty);
    const std::vector<std::vector<std::string>> cases = {
        CallArgs(appliance.Root(), "admin", "set", {"--param", "use_unix_default_perm"}),
        {"call", "--root", appliance.Root(), "--api", "QIRO.Vostrel.Settings", "--version", "1", "--method", "get"},
        CallArgs(appliance.Root(), "admin", "get", {"--no-such-option"}),
        CallArgs(appliance.Root(), "admin", "get", {"--modules", noModules}),
    };
    // The first case is a set, so a write that slipped through could show here. One comparison
    // after the loop covers all four runs.
    const std::string before = appliance.ReadFile("/etc/qiroinfo.conf");
    for (const auto& args : cases) {
        CommandRun run = RunWebapi(args);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
    }
    EXPECT_EQ(appliance.ReadFile("/etc/qiroinfo.conf"), before);
    rmdir(noModules.c_str());
}

TEST(QiroWebapiCall, ParameterValuesThatParseAsJsonAreJson) {
    qirotest::TempAppliance appliance(SmallState());
    const std::string journal = appliance.Root() + "/journal.jsonl";
    // The values cover both outcomes: true, 25, "admin" in quotes and the link_limit array are
    // valid JSON, while per_user and 7,100 are not and arrive as plain strings.
    CommandRun run = RunWebapi(CallArgs(appliance.Root(), "admin", "set",
                                 {"--journal", journal, "--param", "use_unix_default_perm=true",
                                  "--param", "sharing_default_limit=25", "--param",
                                  "sharing_allow=\"admin\"", "--param", "file_request_allow=per_user",
                                  "--param", "enabled_file_request_privilege=7,100", "--param",
                                  "link_limit=[{\"uid\":1025,\"limit\":3}]"}));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::map<std::string, Json::Value> delivered;
    std::istringstream lines(Slurp(journal));
    // The journal holds one JSON object per line. A GetParam call has the parameter's name as its
    // first argument and the delivered value as its result; if a name is asked for twice, the
    // later result stays.
    for (std::string line; std::getline(lines, line);) {
        Json::Value call = qirotest::ParseJson(line);
        if (call["call"].asString() == "APIRequest::GetParam")
            delivered[call["args"][0].asString()] = call["result"];
    }
    // Json::Value equality compares the type as well, so the string "true" would not pass for the
    // boolean.
    EXPECT_EQ(delivered["use_unix_default_perm"], Json::Value(true));
    EXPECT_EQ(delivered["sharing_default_limit"], Json::Value(25));
    EXPECT_EQ(delivered["sharing_allow"], Json::Value("admin"));
    EXPECT_EQ(delivered["file_request_allow"], Json::Value("per_user"));
    // The text starts with a number but is not one JSON value as a whole, so it must not be cut
    // down to 7.
    EXPECT_EQ(delivered["enabled_file_request_privilege"], Json::Value("7,100"));
    Json::Value state = appliance.Dump();
    // The number is stored as text in the configuration, while the limit below is filed under the
    // uid taken from the array entry.
    EXPECT_EQ(state["config"]["sharing_default_limit"].asString(), "25");
    EXPECT_EQ(state["sharing_limits"]["1025"].asInt(), 3);
}

TEST(QiroWebapiCall, EchoesEachLogLineOnStandardError) {
    qirotest::TempAppliance appliance(SmallState());
    // SmallState has no user of this name. The status is 1 and not 2, so the request got as far as
    // the module.
    CommandRun run = RunWebapi(CallArgs(appliance.Root(), "nobody", "get"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("webfm_webapi:54 Failed to set UGID, No such file or directory\n"),
              std::string::npos)
        << run.err;
}

TEST(QiroWebapiCall, AnExceptionInTheModuleIsTheHostsOwnAnswer) {
    qirotest::TempAppliance appliance(SmallState());
    // A string where the module converts to a boolean.
    CommandRun run = RunWebapi(CallArgs(appliance.Root(), "admin", "set",
                                 {"--param", "use_unix_default_perm=\"yes\""}));
    // The host's own code 9006 comes with status 1, as module errors do, and not with the 2 of a
    // refused request.
    EXPECT_EQ(run.status, 1);
    Json::Value answer = qirotest::ParseJson(run.out);
    EXPECT_FALSE(answer["success"].asBool());
    EXPECT_EQ(answer["error"]["code"].asInt(), 9006);
    EXPECT_FALSE(answer["error"].isMember("errors"));
}

TEST(QiroWebapiInitDump, LaysOutTheDemoAndDumpsItTheSameTwice) {
    char folder[] = "/tmp/qiro-demo-test.XXXXXX";
    const std::string base = mkdtemp(folder);
    // Neither nested nor nas exists yet, so init has to create the parents as well.
    const std::string root = base + "/nested/nas";
    ASSERT_EQ(RunWebapi({"init", "--root", root}).status, 0);
    CommandRun first = RunWebapi({"dump", "--root", root});
    CommandRun second = RunWebapi({"dump", "--root", root});
    ASSERT_EQ(first.status, 0) << first.err;
    // Compared as raw text, so a changed member order would fail too, not just a changed value.
    EXPECT_EQ(first.out, second.out);
    EXPECT_TRUE(first.err.empty());
    Json::Value state = qirotest::ParseJson(first.out);
    for (const char* section : {"users", "groups", "config", "defaults", "services", "volumes",
                                "service_volumes", "mount", "sharing_privileges", "sharing_limits",
                                "bandwidth", "events"})
        EXPECT_TRUE(state.isMember(section)) << section;
    EXPECT_EQ(state["defaults"]["supportvostrel"].asString(), "yes");
    // A get on the fresh layout shows that what init writes is enough for the module to answer.
    CommandRun get = RunWebapi(CallArgs(root, "admin", "get"));
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_TRUE(qirotest::ParseJson(get.out)["data"].isMember("rf_allow"));
    std::error_code ignored;
    // The overload with an error_code does not throw, so trouble while cleaning up cannot fail the
    // test.
    std::filesystem::remove_all(base, ignored);
}

}  // namespace
