// `qiro-webapi settings diff FILE`: the drift of an appliance from a desired record, in process
// and over the HTTP host; it exits 0 when nothing would change, 1 when something would, 2 on
// an error, and never writes a setting or a history entry.
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <functional>

namespace qiro::test {
namespace {

Json::Value State() {
    Json::Value state = ServedState();
    state["config"]["FB_SHARING_SETTING"] = "per_user";
    state["config"]["sharing_default_limit"] = "77";
    state["sharing_privileges"] = J(R"({"0": {"1025": true}, "1": {}, "2": {}, "3": {}})");
    state["sharing_limits"] = J(R"({"1025": 3})");
    return state;
}

// One way to reach the appliance: the arguments of `settings` before the subcommand, the
// standard input a login reads, and what the appliance holds (settings and history).
struct Channel {
    std::string name;
    std::vector<std::string> prefix;
    std::string input;
    std::function<std::string()> held;
};

struct Case {
    std::string name;
    std::string file;  // the desired record; "EXPORT" for the appliance's own export
    int status;
    std::string out;
};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& rest) {
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

void RunCases(const Channel& channel) {
    const CommandResult exported = RunWebapi(With(channel.prefix, {"export"}), WithInput(channel.input));
    ASSERT_EQ(0, exported.status) << exported.err;
    const std::vector<Case> cases = {
        {"its own export", exported.out, 0, "nothing would change\n"},
        {"a subset as held", R"({"sharing_default_limit": 77})", 0, "nothing would change\n"},
        {"one key away", R"({"sharing_default_limit": 25})", 1, "sharing_default_limit: 77 -> 25\n"},
        {"a limit by name", R"({"link_limit": [{"name": "alice", "uid": 1, "limit": 9}]})", 1,
         "link_limit.alice: 3 -> 9\n"},
        {"a value its key does not take", R"({"sharing_default_limit": "many"})", 2, ""},
        {"not JSON", R"({"sharing_default_limit": 25,})", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(channel.name + ": " + c.name);
        ScratchFile file(c.file);
        const std::string before = channel.held();
        const CommandResult diff = RunWebapi(With(channel.prefix, {"diff", file.Path()}), WithInput(channel.input));
        EXPECT_EQ(c.status, diff.status) << diff.err;
        EXPECT_EQ(c.out, diff.out);
        if (c.status == 2) {
            EXPECT_NE(std::string::npos, diff.err.find("qiro-webapi settings")) << diff.err;
        }
        EXPECT_EQ(before, channel.held()) << "diff wrote something";
    }
    const CommandResult missing =
        RunWebapi(With(channel.prefix, {"diff", "/nonexistent/desired.json"}), WithInput(channel.input));
    EXPECT_EQ(2, missing.status) << missing.err;
}

// What the appliance holds, as `dump` and `settings history` print it.
std::string Held(const std::string& root) {
    const CommandResult dump = RunWebapi({"dump", "--root", root});
    const CommandResult history = RunWebapi({"settings", "--root", root, "--user", "admin", "--json", "history"});
    return dump.out + history.out;
}

TEST(SettingsDiff, InProcessTellsDriftByItsExitStatusAndWritesNothing) {
    TempAppliance appliance(State());
    RunCases({"in process", {"settings", "--root", appliance.Root(), "--user", "admin"}, "",
              [&] { return Held(appliance.Root()); }});
}

TEST(SettingsDiff, OverHttpTellsDriftByItsExitStatusAndWritesNothing) {
    ServedAppliance served({}, State());
    RunCases({"over HTTP", {"settings", "--url", served.Url(), "--user", "admin"}, "admin-pw\n",
              [&] { return Held(served.Root()); }});
    ScratchFile file(R"({"sharing_default_limit": 25})");
    const CommandResult refused =
        RunWebapi({"settings", "--url", served.Url(), "--user", "admin", "diff", file.Path()}, WithInput("wrong-pw\n"));
    EXPECT_EQ(2, refused.status) << "a refused login is an error, not drift";
}

}  // namespace
}  // namespace qiro::test
