// The command on hostile and broken input: every such run ends with the error its caller
// documents, never with a crash, a hang or a write outside the appliance's root.
#include "host/host_errors.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"
#include "tests/gtest_helpers/command_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>

namespace qiro::test {
namespace {

namespace fs = std::filesystem;

// Builds a table of cases, each pairing a function that breaks something and names a command with
// a function that judges the result, and runs them all from one TEST. For each case the loop at
// the end lays out a new root if the case wants one, calls prepare, runs the command through
// RunWebapi and hands the result to expect. The cases share one scratch folder and so the file
// names in it, while numbered roots keep their appliances apart. Before and after the loop the
// test compares whether two paths under the machine's own /etc exist.
const std::string kDeep = std::string(1001, '[') + std::string(1001, ']');
// The UTF-8 form of U+FFFD, the replacement character, expected wherever a stored byte was not
// valid UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

struct Command {
    Command(std::vector<std::string> commandArgs, std::string folder = "")
        : args(std::move(commandArgs)), workingFolder(std::move(folder)) {}
    // Handed to RunWebapi as they stand, so a list written out by hand starts at the subcommand,
    // as in init --root.
    std::vector<std::string> args;
    std::string workingFolder;  // empty: the test's own
};

// prepare and expect run once each, around a single run of the command. Whatever else they need
// must be captured by value, because the cases outlive the functions that build them.
struct Case {
    std::string label;
    // Breaks the appliance at `root` (laid out from BaseState()) as the case needs, and gives
    // the command to run.
    std::function<Command(const Scratch&, const std::string& root)> prepare;
    // Gets the same scratch folder and root that prepare got, so it can look at the files the run
    // left behind and run further commands on them.
    std::function<void(const CommandResult&, const Scratch&, const std::string& root)> expect;
    // Last and with a default, so a case may end after expect. The top folder cases pass false
    // because their commands name a root of their own.
    bool needsAppliance = true;  // false: `root` is left empty
};

// Appends to its own copy of args, so options such as --journal follow the arguments that CallArgs
// made.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A refusal of the host itself: no answer (init, dump) or the host's code, and why.
void ExpectRefused(const CommandResult& run, const std::string& why) {
    // Neither check ends the helper, so a wrong status still lets the message be compared.
    EXPECT_EQ(2, run.status) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.err.find(why)) << run.err;
}

// One answer document with `code` (0: success), and the exit status that goes with it.
void ExpectAnswer(const CommandResult& run, int status, int code) {
    // A wrong status returns here, before stdout is parsed, since such a run may have printed no
    // document. ASSERT leaves only this helper: the caller's next checks still run.
    ASSERT_EQ(status, run.status) << run.out << run.err;
    const Json::Value answer = J(run.out);
    // Folds success to 0 and a failure to its own code, so one comparison serves both. An answer
    // with success false and code 450 gives 450; the error member is read only when success is
    // false.
    EXPECT_EQ(code, answer["success"].asBool() ? 0 : answer["error"]["code"].asInt()) << run.out;
}

// Gives the id of a process that has ended. The child leaves by _exit, which skips the exit
// handlers and buffers it copied from the test, and waitpid reaps it so that no zombie keeps the
// id in use.
pid_t GonePid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// Feeds kDeep to four places that read JSON. Its 1001 levels are one more than JsonCpp's reader
// allows by default. The outcome differs by place: a parameter falls back to text, init refuses, a
// fault plan gives the host's code and a store gives the module's error.
std::vector<Case> DeepJsonCases() {
    return {
        {"a --param nested too deep is a text, as any value that does not parse",
         [](const Scratch& scratch, const std::string& root) {
             // The journal records the module's calls, which is where expect finds the value that
             // reached it.
             return Command{With(CallArgs(root, "admin", "set", {"schedule_plan=" + kDeep}),
                                 {"--journal", scratch / "journal.jsonl"})};
         },
         [](const CommandResult& run, const Scratch& scratch, const std::string&) {
             // Whether the module accepts such a plan is left open: 0 and 1 both pass, while 2,
             // the status of a refusal by the host, does not.
             ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
             EXPECT_TRUE(J(run.out).isObject());
             // Starts false, so a journal without a matching call fails as well. If the parameter
             // is read more than once, the last read decides.
             bool delivered = false;
             for (const JournalCall& call : ReadJournal(scratch / "journal.jsonl"))
                 if (call.name == "APIRequest::GetParam" && call.args[0] == "schedule_plan")
                     delivered = call.result == Json::Value(kDeep);
             EXPECT_TRUE(delivered);
         }},
        {"a state file nested too deep is refused and lays out nothing",
         [](const Scratch& scratch, const std::string&) {
             return Command{{"init", "--root", scratch / "new", "--state", scratch.Write("deep.json", kDeep)}};
         },
         [](const CommandResult& run, const Scratch& scratch, const std::string&) {
             ExpectRefused(run, "deep.json");
             // A folder found here would mean that init had begun to lay out before it accepted
             // the state.
             EXPECT_FALSE(fs::exists(scratch / "new"));
         }},
        {"a fault plan nested too deep cannot be read",
         [](const Scratch& scratch, const std::string& root) {
             return Command{With(CallArgs(root, "admin", "get"), {"--faults", scratch.Write("deep.json", kDeep)})};
         },
         [](const CommandResult& run, const Scratch&, const std::string&) {
             // Unlike init and dump, a call that the host turns down still prints an answer
             // document, so its code can be checked along with status 2.
             ExpectAnswer(run, 2, qiro::host::kHostApplianceUnusable);
         }},
        {"a store nested too deep is the store's error for the module",
         [](const Scratch&, const std::string& root) {
             // Here the root stays usable and only one store is bad, so the error is the module's
             // own, with status 1 rather than 2.
             WriteFile(root + "/etc/standin/bandwidth.json", kDeep);
             return Command{CallArgs(root, "admin", "get")};
         },
         [](const CommandResult& run, const Scratch&, const std::string&) { ExpectAnswer(run, 1, 401); }},
    };
}

// Every spelling of the machine's own top folder is refused by every command. Should the
// check ever be lost, these runs must still touch nothing of the machine: init is given a
// state that it refuses anyway, and call a method that no module serves; only the message
// and the code tell the root's refusal apart.
std::vector<Case> TopFolderCases(const Scratch& scratch) {
    // With an error_code a failure is reported there instead of thrown. The two spellings that go
    // through "up" depend on this link.
    std::error_code ignored;
    fs::create_directory_symlink("/", scratch / "up", ignored);
    // Users are a list of objects in a good state, as in the carol case below; the number 5 is
    // what gets this one refused.
    const std::string refusedState = scratch.Write("refused-anyway.json", R"({"users": 5})");
    struct Spelling {
        std::string root;
        std::string workingFolder;
    };
    // All seven lead to the top folder, but comparing the text with "/" would catch only the
    // first. The single dot depends on the working folder, and up/etc/.. follows the link to /,
    // enters etc and climbs back to /.
    const Spelling spellings[] = {{"/", ""}, {"//", ""}, {"/.", ""}, {"/./", ""},
                                  {".", "/"}, {scratch / "up", ""}, {scratch / "up/etc/..", ""}};
    std::vector<Case> cases;
    for (const Spelling& s : spellings) {
        const std::string where = s.root + (s.workingFolder.empty() ? "" : " from " + s.workingFolder);
        // s refers to an element of a local array, so the lambdas copy it: they run after this
        // function has returned.
        cases.push_back({"init --root " + where,
                         [s, refusedState](const Scratch&, const std::string&) {
                             return Command{{"init", "--root", s.root, "--state", refusedState}, s.workingFolder};
                         },
                         [](const CommandResult& run, const Scratch&, const std::string&) { ExpectRefused(run, "top folder"); },
                         false});
        cases.push_back({"dump --root " + where,
                         [s](const Scratch&, const std::string&) { return Command{{"dump", "--root", s.root}, s.workingFolder}; },
                         [](const CommandResult& run, const Scratch&, const std::string&) {
                             ExpectRefused(run, "top folder");
                             // An empty stdout shows that nothing under the machine's own root was
                             // printed before the refusal.
                             EXPECT_EQ("", run.out);
                         },
                         false});
        cases.push_back({"call --root " + where,
                         [s](const Scratch&, const std::string&) {
                             return Command{CallArgs(s.root, "admin", "no-such-method"), s.workingFolder};
                         },
                         [](const CommandResult& run, const Scratch&, const std::string&) {
                             // An unreadable fault plan gives this same status and code, so the
                             // message is needed to show that the root was the reason.
                             ExpectAnswer(run, 2, qiro::host::kHostApplianceUnusable);
                             EXPECT_NE(std::string::npos, run.err.find("top folder")) << run.err;
                         },
                         false});
    }
    // The kernel cannot resolve this path while the folder is absent, yet taken by its names alone
    // it is "/". It has to be refused all the same, and the missing folder must not be made on the
    // way.
    cases.push_back({"init --root of a folder that does not exist, then \"..\"",
                     [refusedState](const Scratch&, const std::string&) {
                         return Command{{"init", "--root", "/qiro-absent-folder/..", "--state", refusedState}};
                     },
                     [](const CommandResult& run, const Scratch&, const std::string&) {
                         ExpectRefused(run, "top folder");
                         EXPECT_FALSE(fs::exists("/qiro-absent-folder"));
                     },
                     false});
    return cases;
}

// Damages files inside a laid out appliance whose root is good. The cases written out cover what
// get, set, dump and init do about them; the loop at the end adds a dump case for each corrupt
// store.
std::vector<Case> StoreCases() {
    std::vector<Case> cases = {
        {"an unreadable service store counts as not running: the user-home check refuses",
         [](const Scratch&, const std::string& root) {
             // Cut off in the middle of a word, so the document as a whole does not parse.
             WriteFile(root + "/etc/standin/services.json", "{\"pgsql\": tr");
             return Command{CallArgs(root, "admin", "set", {"rf_allow=everyone"})};
         },
         [](const CommandResult& run, const Scratch&, const std::string& root) {
             ExpectAnswer(run, 1, 450);
             // The set asked for rf_allow=everyone, so a flag that is no longer 0 would show that
             // it wrote before the check refused it.
             EXPECT_EQ("everyone.vd=0\neveryone.rf=0\n", ReadFile(root + "/usr/qiro/etc/mount.conf"));
         }},
        {"an unreadable service store counts as not running: get",
         [](const Scratch&, const std::string& root) {
             WriteFile(root + "/etc/standin/services.json", "{\"pgsql\": tr");
             return Command{CallArgs(root, "admin", "get")};
         },
         [](const CommandResult& run, const Scratch&, const std::string&) {
             ExpectAnswer(run, 0, 0);
             // JsonCpp compares the type as well as the value, so a null or missing runpgsql fails
             // here too.
             EXPECT_EQ(Json::Value(false), J(run.out)["data"]["runpgsql"]);
         }},
        {"a missing sharing-link store is not created by a read",
         [](const Scratch&, const std::string& root) {
             fs::remove(root + "/var/lib/standin/sharing_link.db");
             return Command{CallArgs(root, "admin", "get")};
         },
         [](const CommandResult&, const Scratch&, const std::string& root) {
             // Only the file's absence counts; the answer is not judged, hence the unnamed result.
             EXPECT_FALSE(fs::exists(root + "/var/lib/standin/sharing_link.db"));
         }},
        {"dump of a missing sharing-link store fails and creates none",
         [](const Scratch&, const std::string& root) {
             fs::remove(root + "/var/lib/standin/sharing_link.db");
             return Command{{"dump", "--root", root}};
         },
         [](const CommandResult& run, const Scratch&, const std::string& root) {
             ExpectRefused(run, "sharing_link.db");
             EXPECT_FALSE(fs::exists(root + "/var/lib/standin/sharing_link.db"));
         }},
        {"dump of logs that were never written shows them empty",
         [](const Scratch&, const std::string& root) {
             // One log is removed and the other emptied, which covers both ways of having no
             // entries.
             fs::remove(root + "/var/log/standin/events.jsonl");
             WriteFile(root + "/var/log/standin/notifications.jsonl", "");
             return Command{{"dump", "--root", root}};
         },
         [](const CommandResult& run, const Scratch&, const std::string&) {
             ASSERT_EQ(0, run.status) << run.err;
             // An empty list is not equal to null, so a dump that leaves the member out fails.
             EXPECT_EQ(Json::Value(Json::arrayValue), J(run.out)["events"]);
             EXPECT_EQ(Json::Value(Json::arrayValue), J(run.out)["notifications"]);
         }},
        {"a write removes the temporary files that interrupted writes left",
         [](const Scratch&, const std::string& root) {
             // The name carries the id of a process that has ended, so the file cannot belong to a
             // write still under way.
             WriteFile(root + "/etc/qiroinfo.conf.tmp." + std::to_string(GonePid()) + ".Ab12Cd", "half");
             return Command{CallArgs(root, "admin", "set", {"sharing_default_limit=5"})};
         },
         [](const CommandResult& run, const Scratch&, const std::string& root) {
             ExpectAnswer(run, 0, 0);
             // Looks through the whole folder rather than for that one name, so a temporary file
             // left by this set fails as well.
             for (const auto& entry : fs::directory_iterator(root + "/etc"))
                 EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp.")) << entry.path();
         }},
        {"a refused state writes nothing over an appliance, even with --reset",
         [](const Scratch& scratch, const std::string& root) {
             Json::Value state = BaseState();
             // A good change ahead of the bad one: if init stored each part as soon as it was
             // checked, carol would already be in the appliance when the bandwidth is refused, and
             // the dumps would differ.
             state["users"] = J(R"([{"name": "carol", "uid": 2000}])");
             state["bandwidth"] = J(R"({"1": {"mode": "on"}})");  // refused, after the users
             // Taken before the command runs and kept as a file, through which expect can read it
             // later.
             WriteFile(scratch / "before.json", RunWebapi({"dump", "--root", root}).out);
             return Command{{"init", "--root", root, "--reset", "--state", scratch.Write("refused.json", Text(state))}};
         },
         [](const CommandResult& run, const Scratch& scratch, const std::string& root) {
             ExpectRefused(run, "bandwidth");
             // Whole dumps are compared, so a change to any part that dump shows is caught, not
             // only to users or bandwidth.
             EXPECT_EQ(ReadFile(scratch / "before.json"), RunWebapi({"dump", "--root", root}).out);
         }},
        {"a text that is not UTF-8 in a store is answered, journaled and dumped as UTF-8",
         [](const Scratch& scratch, const std::string& root) {
             // The literal is split after \xFF because a hex escape takes in every hex digit that
             // follows, and the b would become part of it.
             WriteFile(root + "/etc/standin/bandwidth.json",
                       "{\"1\": {\"mode\": 3, \"schedule_plan\": \"a\xFF" "b\", "
                       "\"library_bytes\": \"0100000000000000000000000000000000000000\"}}");
             return Command{With(CallArgs(root, "admin", "get"), {"--journal", scratch / "journal.jsonl"})};
         },
         [](const CommandResult& run, const Scratch& scratch, const std::string& root) {
             ExpectAnswer(run, 0, 0);
             // One bad byte gives one replacement character, so the three bytes of the stored text
             // become five.
             const std::string replaced = "a" + kReplacement + "b";
             EXPECT_EQ(Json::Value(replaced), J(run.out)["data"]["schedule_plan"]);
             const std::string journal = ReadFile(scratch / "journal.jsonl");
             EXPECT_NE(std::string::npos, journal.find(replaced));
             const CommandResult dump = RunWebapi({"dump", "--root", root});
             EXPECT_EQ(Json::Value(replaced), J(dump.out)["bandwidth"]["1"]["schedule_plan"]);
             // The byte FF occurs nowhere in valid UTF-8, so this also catches a raw copy of the
             // text elsewhere in the three outputs.
             for (const std::string* text : {&run.out, &journal, &dump.out})
                 EXPECT_EQ(std::string::npos, text->find('\xFF'));
         }},
    };
    // dump names each store it cannot read.
    const std::pair<const char*, const char*> corrupt[] = {
        {"/etc/standin/bandwidth.json", "garbage"},
        {"/etc/standin/users.json", "["},
        {"/etc/standin/services.json", "[]"},
        {"/etc/standin/volumes.json", "{}"},
        {"/var/lib/standin/qirologd.json", "{\"running\": true, \"running\": true}"},
        {"/usr/qiro/etc/mount.conf", "everyone.vd=x\n"},
        {"/var/lib/standin/sharing_link.db", "garbage that is no database, long enough to be read as a header."},
    };
    // Some contents are not JSON at all; others parse but have the wrong shape, such as a list for
    // the services, and one repeats a key. Checking the syntax alone is therefore not enough for
    // dump.
    for (const auto& store : corrupt) {
        const std::string path = store.first;
        const std::string content = store.second;
        cases.push_back({"dump of a corrupt " + path,
                         [path, content](const Scratch&, const std::string& root) {
                             WriteFile(root + path, content);
                             return Command{{"dump", "--root", root}};
                         },
                         [path](const CommandResult& run, const Scratch&, const std::string& root) {
                             ExpectRefused(run, root + path);
                             // Nothing read from the other stores may reach stdout, where a caller
                             // could take it for a whole dump.
                             EXPECT_EQ("", run.out);
                         }});
    }
    return cases;
}

TEST(HostileInput, EachEndsWithTheErrorItsCallerDocuments) {
    Scratch scratch;
    // Noted before the first run, because a root check that failed could let a command write under
    // the real "/". Comparing before with after lets the test run on a machine that has these
    // files.
    const bool realConfExisted = fs::exists("/etc/qiroinfo.conf");
    const bool realStoresExisted = fs::exists("/etc/standin");
    std::vector<Case> cases = DeepJsonCases();
    // TopFolderCases takes the scratch folder because it makes its link and state file while the
    // list is built, before any case runs.
    for (std::vector<Case> more : {TopFolderCases(scratch), StoreCases()})
        cases.insert(cases.end(), more.begin(), more.end());
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Counts the cases without an appliance too, so root names may skip numbers but never
        // repeat.
        ++number;
        const std::string root = c.needsAppliance ? InitFrom(scratch, BaseState(), "root" + std::to_string(number)) : "";
        const Command command = c.prepare(scratch, root);
        RunOptions options;
        options.workingFolder = command.workingFolder;
        const CommandResult run = RunWebapi(command.args, options);
        // Checked here for every case, because an expect function need not look at the status; the
        // one for a read of the missing sharing-link store does not.
        EXPECT_NE(-1, run.status) << "the command did not exit normally: " << run.err;
        c.expect(run, scratch, root);
    }
    EXPECT_EQ(realConfExisted, fs::exists("/etc/qiroinfo.conf")) << "the machine's own files are left alone";
    EXPECT_EQ(realStoresExisted, fs::exists("/etc/standin"));
}

}  // namespace
}  // namespace qiro::test
