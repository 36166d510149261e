// `qiro-webapi init` on a first run: it lays out a new appliance and refuses to lay one out
// over another unless told to (--reset, then in the history), and it lays out every lock file,
// so that an appliance never used answers a "get" on a read-only file system.
#include "appliance/core/layout.h"
#include "host/history/history_store.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/json_text.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <set>
#include <string>

namespace qiro::test {
namespace {

// Runs init through the command and reads the outcome back from the dump, the history store and
// the lock folder. Each test starts with a scratch root and an init that must succeed, then runs
// further commands and checks what they changed or left alone. The first two follow one setting,
// read by DefaultLimit, across a second init; the others check what a first init must already have
// laid out.
std::string DefaultLimit(const std::string& root) {
    return J(RunWebapi({"dump", "--root", root}).out)["config"]["sharing_default_limit"].asString();
}

TEST(InitCommand, RefusesARootThatHoldsAnApplianceAndKeepsItsSettings) {
    Scratch scratch;
    const std::string root = scratch / "root";
    std::filesystem::create_directory(root);  // an empty folder is laid out
    ASSERT_EQ(0, RunWebapi({"init", "--root", root}).status);
    // Marks the appliance as used: a second init that laid it out again would replace the 55, and
    // the last check would see it.
    ASSERT_EQ(0, RunWebapi(CallArgs(root, "admin", "set", {"sharing_default_limit=55"})).status);

    const CommandResult again = RunWebapi({"init", "--root", root});
    EXPECT_EQ(2, again.status);
    EXPECT_NE(std::string::npos, again.err.find(root)) << again.err;
    EXPECT_NE(std::string::npos, again.err.find("--reset")) << again.err;
    EXPECT_EQ("55", DefaultLimit(root));
}

TEST(InitCommand, ResetLaysOutAnewAndTheHistorySaysSo) {
    Scratch scratch;
    const std::string root = scratch / "root";
    ASSERT_EQ(0, RunWebapi({"init", "--root", root}).status);
    // Read from the new appliance rather than written out here, so the test does not depend on
    // which default init lays out.
    const std::string laidOut = DefaultLimit(root);
    ASSERT_EQ(0, RunWebapi(CallArgs(root, "admin", "set", {"sharing_default_limit=55"})).status);

    const CommandResult reset = RunWebapi({"init", "--root", root, "--reset"});
    ASSERT_EQ(0, reset.status) << reset.err;
    EXPECT_EQ(laidOut, DefaultLimit(root));
    auto history = qiro::host::HistoryStore::Open(root);
    ASSERT_TRUE(history.Ok()) << history.Message();
    auto entries = history.Value()->List(0, 10);
    ASSERT_TRUE(entries.Ok()) << entries.Message();
    ASSERT_FALSE(entries.Value().empty());
    // The list runs from newest to oldest, so the reset stands ahead of the set before it. The
    // check above is needed because front() of an empty list is undefined.
    const qiro::host::HistoryEntry& newest = entries.Value().front();
    EXPECT_EQ("--reset", newest.params["init"].asString()) << Text(newest.params);
    EXPECT_EQ("command line", newest.channel);
}

// Gives bare names in a set, because directory_iterator promises no order and two listings must
// compare equal.
std::set<std::string> LockFiles(const std::string& root) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root + qiro::standin::kLockDirPath))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(InitCommand, LaysOutEveryLockFileThatAGetAndASetTake) {
    Scratch scratch;
    const std::string root = scratch / "root";
    ASSERT_EQ(0, RunWebapi({"init", "--root", root}).status);
    const std::set<std::string> laidOut = LockFiles(root);
    ASSERT_EQ(0, RunWebapi(CallArgs(root, "admin", "get")).status);
    // Only locks that these parameters take are covered, so a setting with a lock of its own must
    // be added to this list.
    const CommandResult set = RunWebapi(CallArgs(root, "admin", "set",
        {"sharing_default_limit=20", "rf_allow=admin", "vd_allow=admin", "use_unix_default_perm=true",
         "bandwidth_enable=bandwidth_schedule", "schedule_plan=mon 8-18", "transfer_log_enable=true",
         "link_limit=[{\"uid\": 1025, \"limit\": 4}]"}));
    ASSERT_EQ(0, set.status) << set.out << set.err;
    EXPECT_EQ(laidOut, LockFiles(root)) << "a lock file that init did not lay out";
}

// A read-only bind mount of the root for the test's time; mounting needs root.
class ReadOnlyBind {
public:
    explicit ReadOnlyBind(const std::string& path) : path_(path) {
        // Binding the folder onto itself makes it a mount of its own, whose flags can be changed
        // apart from the file system around it.
        bound_ = ::mount(path.c_str(), path.c_str(), "none", MS_BIND, nullptr) == 0;
        // Linux ignores MS_RDONLY on the first bind, hence the second call. It is skipped when the
        // bind failed.
        readOnly_ = bound_ && ::mount("none", path.c_str(), "none", MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyBind() {
        // Depends on bound_, not readOnly_: after a failed remount the bind is still in place.
        if (bound_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool ReadOnly() const { return readOnly_; }

private:
    std::string path_;
    bool bound_ = false;
    bool readOnly_ = false;
};

TEST(InitCommand, AnApplianceNeverUsedAnswersAGetOnAReadOnlyRoot) {
    Scratch scratch;
    const std::string root = scratch / "root";
    ASSERT_EQ(0, RunWebapi({"init", "--root", root}).status);
    // Mounted after init, which has to write, and declared after scratch, so it is unmounted
    // before the scratch folder is destroyed.
    const ReadOnlyBind mounted(root);
    if (!mounted.ReadOnly()) GTEST_SKIP() << "a read-only bind mount needs root";
    const CommandResult got = RunWebapi(CallArgs(root, "admin", "get"));
    EXPECT_EQ(0, got.status) << got.out << got.err;
    EXPECT_TRUE(J(got.out)["success"].asBool()) << got.out;
}

}  // namespace
}  // namespace qiro::test
