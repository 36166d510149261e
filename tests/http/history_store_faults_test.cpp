// A settings history that cannot take a change's entry stops the change, not the reads: the
// change is refused with 9013 before anything is stored, "get" still answers, a spoiled file
// is set aside once, and the next change is recorded in a new history.
#include "appliance/standin.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using qiro::test::Client;
using qiro::test::CommandResult;
using qiro::test::Reply;
using qiro::test::ServedAppliance;
using qiro::test::Text;

// A path inside an appliance, always joined to a root below; the folder is kept apart for the case
// that changes the folder's mode and not the file's.
const std::string kHistory = qiro::standin::kHistoryDbPath;
const std::string kHistoryFolder = std::filesystem::path(kHistory).parent_path().string();

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Moves on by one character after a find, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Reads the token at the time of the call, so the client must already be logged in.
std::vector<std::string> Headers(const Client& client) {
    return {"X-QIRO-Token: " + client.Token(), "Content-Type: application/json"};
}

Reply PatchLimit(Client& client, int limit) {
    return client.Send("PATCH", "/api/settings", "{\"sharing_default_limit\": " + std::to_string(limit) + "}",
                       Headers(client));
}

// Whether the history lists an entry that stored `limit`.
bool Recorded(Client& client, int limit) {
    // Held by value because the reply it comes from is gone at the end of this statement. If the
    // request was refused, the entries are null and the loop below runs zero times.
    const Json::Value entries = client.Send("GET", "/api/history", "", Headers(client)).json["data"]["entries"];
    for (const Json::Value& entry : entries)
        if (entry["code"].asInt() == 0 && entry["changes"]["sharing_default_limit"]["after"] == Json::Value(limit))
            return true;
    return false;
}

void Overwrite(const std::string& path, const std::string& bytes) {
    // Opening for both reading and writing keeps the file's length and contents, and fails if the
    // file does not exist. Only the first bytes are replaced: "not a database at all" covers 21
    // bytes and leaves the rest of the database behind it.
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out << bytes;
}

struct Spoiling {
    const char* label;
    std::function<void(const std::string& path)> spoil;
    bool setAside;  // SQLite takes the file for spoiled, which the host then sets aside
};

// GoogleTest prints the parameter through this function, so a failure shows the label and not the
// raw bytes of the struct.
void PrintTo(const Spoiling& spoiling, std::ostream* out) { *out << spoiling.label; }

class SpoiledHistory : public ::testing::TestWithParam<Spoiling> {};

// The server has the history open (a change was recorded) when its file is spoiled.
TEST_P(SpoiledHistory, StopsTheNextChangeOrRecordsItAndTheOneAfterIsRecorded) {
    ServedAppliance served({"--workers", "1"});
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    // Gives the server an open history and the stored value 5, which the checks after the refused
    // change compare with.
    ASSERT_EQ(200, PatchLimit(admin, 5).status);
    // The file changes underneath a running server, which gets no restart and no notice before the
    // next change.
    GetParam().spoil(served.Root() + kHistory);

    const Reply refused = PatchLimit(admin, 6);
    // Read after the attempt to store 6, so it shows whether the refused change left anything
    // behind.
    const Json::Value record = admin.Entry("get").json["data"];
    ASSERT_TRUE(record.isObject()) << "a read answers with the history spoiled";
    if (refused.status == 200) {
        EXPECT_TRUE(Recorded(admin, 6)) << "acknowledged, so recorded";
    } else {
        EXPECT_EQ(503, refused.status) << refused.body;
        EXPECT_EQ(9013, refused.json["error"]["code"].asInt()) << refused.body;
        // The entry has to be secured before the setting is stored; in the opposite order, this
        // read would show 6 with no entry for it.
        EXPECT_EQ(Json::Value(5), record["sharing_default_limit"]) << "refused before anything was stored";
    }
    if (GetParam().setAside) {
        // SQLite's verdict that the file is spoiled must reach the caller as a refusal that names
        // the full path, so that an administrator can find the file.
        EXPECT_EQ(503, refused.status) << refused.body;
        EXPECT_NE(std::string::npos, refused.body.find(served.Root() + kHistory)) << "the message says where";
    }

    // Sent to the same server without any repair in between: setting the old file aside must be
    // enough for a new history to start.
    const Reply next = PatchLimit(admin, 7);
    ASSERT_EQ(200, next.status) << next.body << "\n" << served.Log();
    EXPECT_TRUE(Recorded(admin, 7));
    // In the file a new process reads, not only in what the server holds open.
    const CommandResult fresh = qiro::test::RunWebapi({"settings", "--root", served.Root(), "--user", "admin", "history"});
    EXPECT_EQ(0, fresh.status) << fresh.err;
    EXPECT_NE(std::string::npos, fresh.out.find("-> 7")) << fresh.out;
    if (refused.status == 200) {
        EXPECT_NE(std::string::npos, fresh.out.find("-> 6")) << fresh.out;
    }
    // Several requests and a change follow the spoiling, yet the log may report it once only; a
    // second report would mean that the new history was taken for spoiled too.
    EXPECT_EQ(GetParam().setAside ? 1u : 0u, Count(served.Log(), "is spoiled")) << served.Log();
    const CommandResult stores =
        qiro::test::RunWebapi({"settings", "--root", served.Root(), "--user", "admin", "history", "--stores"});
    EXPECT_EQ(0, stores.status) << stores.err;
    // The set-aside file is kept under a name with ".spoiled-" in it, and the listing must show
    // exactly one.
    EXPECT_EQ(GetParam().setAside ? 1u : 0u, Count(stores.out, ".spoiled-")) << stores.out;
}

// The labels become parts of test names, where GoogleTest allows only letters, digits and
// underscores. The cases spoil the first 8192 bytes, just the start of the file, or its whole
// length.
INSTANTIATE_TEST_SUITE_P(
    Ways, SpoiledHistory,
    ::testing::Values(
        Spoiling{"junk", [](const std::string& path) { Overwrite(path, std::string(8192, 'x')); }, true},
        Spoiling{"header_spoiled", [](const std::string& path) { Overwrite(path, "not a database at all"); }, true},
        Spoiling{"emptied", [](const std::string& path) { ASSERT_EQ(0, ::truncate(path.c_str(), 0)); }, true}),
    [](const ::testing::TestParamInfo<Spoiling>& info) { return std::string(info.param.label); });

// --- The command line, on a disk with no room left -----------------------------------------

class SmallDisk {
public:
    explicit SmallDisk(const std::string& path) : path_(path) {
        ::mkdir(path.c_str(), 0755);
        // Mounting needs privileges; without them the flag stays false and the test skips itself.
        // The 4 MB limit keeps the filling quick.
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=4m") == 0;
    }
    ~SmallDisk() {
        // A lazy unmount succeeds even while something still has a file open there. The test
        // declares the disk after its scratch folder, so the disk is unmounted before the folder's
        // own destructor runs.
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

void FillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Each size is written until a write fails or comes up short, then the next smaller one takes
    // what is left. With 5000 bytes free, large blocks alone could leave a gap big enough for a
    // small entry; the one-byte writes close it.
    for (size_t chunk : {size_t{65536}, size_t{4096}, size_t{512}, size_t{1}}) {
        const std::string zeros(chunk, '\0');
        while (::write(fd, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size())) {
        }
    }
    ::close(fd);
}

CommandResult Settings(const std::string& root, std::vector<std::string> rest) {
    // The options come before the subcommand, so {"show", "vd_allow"} runs as: settings --root
    // ROOT --user admin show vd_allow.
    std::vector<std::string> args = {"settings", "--root", root, "--user", "admin"};
    args.insert(args.end(), rest.begin(), rest.end());
    return qiro::test::RunWebapi(args);
}

TEST(FullDiskHistory, SettingsSetExitsThreeAndChangesNothingThenRecordsOnceThereIsRoom) {
    qiro::test::TempFolder scratch("qiro-history-full");
    const std::string root = scratch / "root";
    SmallDisk disk(root);
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // Must follow the mount: an appliance created earlier would be hidden beneath the empty tmpfs.
    ASSERT_TRUE(qiro::standin::InitAppliance(root, qiro::test::BaseState()).ok);
    // Done while there is still room, so the history exists and 5 is the value to fall back to.
    ASSERT_EQ(0, Settings(root, {"set", "sharing_default_limit=5"}).status);
    FillUp(root + "/filler");

    const CommandResult refused = Settings(root, {"set", "sharing_default_limit=6", "vd_allow=everyone"});
    // Reading needs no new space, so it must work although the disk is still full.
    const CommandResult shown = Settings(root, {"show", "sharing_default_limit"});
    EXPECT_EQ(0, shown.status) << shown.err;
    if (refused.status == 0) {
        EXPECT_NE(std::string::npos, Settings(root, {"history", "-n", "1"}).out.find("-> 6")) << "acknowledged, so recorded";
    } else {
        EXPECT_EQ(3, refused.status) << refused.err;
        EXPECT_NE(std::string::npos, refused.err.find(root + kHistory)) << refused.err;
        EXPECT_EQ("5\n", shown.out) << "refused before anything was stored";
    }
    // The filler holds its space until it is deleted; nothing else is changed before the next
    // attempt.
    ASSERT_EQ(0, ::unlink((root + "/filler").c_str()));
    const CommandResult next = Settings(root, {"set", "sharing_default_limit=7"});
    EXPECT_EQ(0, next.status) << next.err;
    EXPECT_NE(std::string::npos, Settings(root, {"history", "-n", "1"}).out.find("5 -> 7"));
}

// --- The command line, as a user the history's file or folder refuses ---------------------

// The unprivileged user the commands run as; root would be let through any mode.
constexpr uid_t kNobody = 65534;
// Switches the user for the command alone, so the test process stays root and can still change
// owners and modes.
const char* const kSetpriv = "/usr/bin/setpriv";

// Gives the folder and everything in it to kNobody.
void GiveToNobody(const std::string& folder) {
    // The folder itself needs its own call because the iterator yields only what is inside it. For
    // links, lchown changes the link and not the file it points to.
    ASSERT_EQ(0, ::chown(folder.c_str(), kNobody, kNobody));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        ASSERT_EQ(0, ::lchown(entry.path().c_str(), kNobody, kNobody)) << entry.path();
}

CommandResult SettingsAsNobody(const std::string& root, std::vector<std::string> rest) {
    qiro::test::RunOptions options;
    // The ids are those of kNobody. The supplementary groups are dropped as well, since a group
    // inherited from root could still open a file whose mode is meant to refuse.
    options.runUnder = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> args = {"settings", "--root", root, "--user", "admin"};
    args.insert(args.end(), rest.begin(), rest.end());
    return qiro::test::RunWebapi(args, options);
}

struct Refusing {
    const char* label;
    std::string path;  // under the root: the file or folder whose mode refuses the command's user
    mode_t refusing;
    mode_t restored;
};

void PrintTo(const Refusing& refusing, std::ostream* out) { *out << refusing.label; }

class UnwritableHistory : public ::testing::TestWithParam<Refusing> {};

TEST_P(UnwritableHistory, SettingsSetExitsThreeAndChangesNothingThenRecordsOnceItMayWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "running the command as another user (uid 65534) needs root";
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << kSetpriv << " (util-linux) is not installed";
    qiro::test::TempFolder scratch("qiro-history-mode");
    const std::string root = scratch / "root";
    ASSERT_TRUE(qiro::standin::InitAppliance(root, qiro::test::BaseState()).ok);
    ASSERT_EQ(0, Settings(root, {"set", "sharing_default_limit=5"}).status) << "the history exists";
    // Comes after the first change, so that the history created by root also changes hands;
    // otherwise ownership, and not the mode under test, would refuse the command.
    GiveToNobody(scratch.Path());
    // A trial run before any mode is changed: it shows that this user can start the program and
    // read the settings, so a later refusal is due to the mode.
    const CommandResult reachable = SettingsAsNobody(root, {"show", "sharing_default_limit"});
    if (reachable.status == 127) GTEST_SKIP() << "uid 65534 cannot run the build's qiro-webapi: " << reachable.err;
    ASSERT_EQ("5\n", reachable.out) << reachable.err;
    const std::string refusing = root + GetParam().path;
    ASSERT_EQ(0, ::chmod(refusing.c_str(), GetParam().refusing));

    const CommandResult refused = SettingsAsNobody(root, {"--json", "set", "sharing_default_limit=6", "vd_allow=everyone"});
    EXPECT_EQ(3, refused.status) << refused.err;
    EXPECT_EQ(9013, qiro::test::ParseJson(refused.out)["error"]["code"].asInt()) << refused.out;
    EXPECT_NE(std::string::npos, refused.err.find(root + kHistory)) << "the message says where: " << refused.err;
    const CommandResult shown = SettingsAsNobody(root, {"show", "sharing_default_limit", "vd_allow"});
    EXPECT_EQ(0, shown.status) << "\"get\" still answers: " << shown.err;
    // Values are printed in the order asked for. Both settings of the refused command keep their
    // old values, 5 and admin, so the change was not stored in part.
    EXPECT_EQ("5\nadmin\n", shown.out) << "refused before anything was stored";
    // Run as root, whom mode 0000 does not stop. The single entry is the one for the value 5.
    EXPECT_EQ(1u, Count(Settings(root, {"history"}).out, "  code ")) << "no entry was added";

    ASSERT_EQ(0, ::chmod(refusing.c_str(), GetParam().restored));
    const CommandResult next = SettingsAsNobody(root, {"set", "sharing_default_limit=7"});
    EXPECT_EQ(0, next.status) << next.err;
    // The entry starts from 5, which confirms again that the refused 6 was never the stored value.
    EXPECT_NE(std::string::npos, Settings(root, {"history", "-n", "1"}).out.find("5 -> 7"));
}

// Mode 0000 keeps even the owner from opening the file. Mode 0555 leaves the file writable but
// lets nothing be created in its folder, where SQLite puts its journal.
INSTANTIATE_TEST_SUITE_P(
    Ways, UnwritableHistory,
    ::testing::Values(Refusing{"file_mode_000", kHistory, 0000, 0600},
                      Refusing{"folder_read_only", kHistoryFolder, 0555, 0755}),
    [](const ::testing::TestParamInfo<Refusing>& info) { return std::string(info.param.label); });

}  // namespace
