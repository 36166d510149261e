// The durable file layer: temporary files that interrupted writes left, and bounded locks.
#include "appliance/boundary/error_record.h"
#include "appliance/core/file_calls.h"
#include "appliance/core/store_files.h"
#include "appliance/sharing/sharing_db.h"
#include "platform/qlib_service.h"
#include "platform/qlibc.h"
#include "platform/sharing_link_utils.h"
#include "tests/appliance/appliance_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The pid of a process that has exited and been reaped.
pid_t GonePid() {
    const pid_t pid = qiro::test::Spawn([] { return 0; });
    EXPECT_EQ(qiro::test::ExitStatus(pid), 0);
    return pid;
}

TEST(DurableFile, AWriteRemovesOnlyTheTemporaryFilesOfWritersThatAreGone) {
    qiro::test::TempAppliance appliance;
    const std::string store = appliance.PathOf("/etc/standin/services.json");
    const std::string gone = std::to_string(GonePid());
    const std::string alive = std::to_string(getppid());  // the test runner
    const std::string self = std::to_string(getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"services.json.tmp." + gone + ".a1b2c3", true},
        {"services.json.tmp.x9y8z7", true},  // no writer of ours names no pid
        {"services.json.tmp." + alive + ".a1b2c3", false},
        {"services.json.tmp." + self + ".a1b2c3", false},  // another thread may be writing it
        {"volumes.json.tmp." + gone + ".a1b2c3", false},   // another store's
        {"services.json.old", false},
    };
    for (const Case& c : cases) qiro::test::WriteFile(appliance.PathOf("/etc/standin/" + c.name), "{");
    {
        qiro::standin::StoreLock lock(qiro::standin::LockFileFor(appliance.Root(), "services"), true);
        ASSERT_TRUE(lock.Held());
        ASSERT_TRUE(qiro::standin::WriteFileAtomically(store, "{}\n"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(appliance.PathOf("/etc/standin/" + c.name)), !c.removed);
    }
    EXPECT_EQ(qiro::test::ReadFile(store), "{}\n");
}

// The system's calls, except that flushing a folder fails with EIO (or, with gFolderOpenFails,
// opening one fails with EACCES): the rename is done, but nobody may be told it is durable.
std::set<int> gFolders;
bool gFolderOpenFails = false;

const qiro::standin::FileCalls kFolderSyncFails = {
    [](const char* path, int flags, mode_t mode) {
        if ((flags & O_DIRECTORY) && gFolderOpenFails) {
            errno = EACCES;
            return -1;
        }
        const int fd = open(path, flags, mode);
        if (fd >= 0 && (flags & O_DIRECTORY)) gFolders.insert(fd);
        return fd;
    },
    mkstemp, write, pread, fstat,
    [](int fd) {
        if (!gFolders.count(fd)) return fsync(fd);
        errno = EIO;
        return -1;
    },
    fdatasync, fchmod,
    [](int fd) {
        gFolders.erase(fd);
        return close(fd);
    },
    rename, unlink,
};

class FolderSyncFails : public ::testing::Test {
protected:
    void Install(bool openFails) {
        gFolderOpenFails = openFails;
        qiro::standin::UseFileCalls(&kFolderSyncFails);
    }
    void TearDown() override {
        qiro::standin::UseFileCalls(nullptr);
        gFolders.clear();
    }
};

TEST_F(FolderSyncFails, AWriteThatNeedsTheFolderFlushedReportsTheFailure) {
    struct Case {
        const char* label;
        bool append;
        bool existing;
        bool openFails;
        bool reported;  // the write returns false with errno of the failing call
        int errnoWanted;
    };
    const Case cases[] = {
        {"replace a file", false, true, false, true, EIO},
        {"make a new file", false, false, false, true, EIO},
        {"append to a new log", true, false, false, true, EIO},
        {"the folder cannot be opened", false, true, true, true, EACCES},
        // An append to a file that exists adds no name: no folder is flushed.
        {"append to a log", true, true, false, false, 0},
    };
    qiro::test::TempAppliance appliance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = appliance.PathOf(std::string("/etc/standin/") + (c.append ? "log" : "store") + ".json");
        fs::remove(path);
        if (c.existing) qiro::test::WriteFile(path, "{\"old\":1}\n");
        Install(c.openFails);
        errno = 0;
        const bool written = c.append ? qiro::standin::AppendLineDurably(path, "{\"new\":1}")
                                      : qiro::standin::WriteFileAtomically(path, "{\"new\":1}\n");
        const int error = errno;
        qiro::standin::UseFileCalls(nullptr);
        EXPECT_EQ(written, !c.reported);
        if (c.reported) {
            EXPECT_EQ(error, c.errnoWanted) << std::strerror(error);
        }
        // The new content is in place all the same: only its durability is in doubt.
        EXPECT_NE(qiro::test::ReadFile(path).find("\"new\":1"), std::string::npos);
    }
}

// Through a store of the stand-in: the platform call fails with the I/O error on record.
TEST_F(FolderSyncFails, AConfigurationWriteAnswersTheIoError) {
    qiro::test::TempAppliance appliance;
    Install(false);
    EXPECT_EQ(QLIBCINFOSetKeyValue("sharing_default_limit", "20"), -1);
    qiro::standin::UseFileCalls(nullptr);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrIo);
    EXPECT_EQ(errno, EIO);
}

// A child that takes a lock with `take(hold)`, which calls `hold` once it has it; `hold`
// returns when the test releases the holder or, with `holdMs`, after that long.
class Holder {
public:
    template <typename Take>
    explicit Holder(Take take, int holdMs = -1) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) ADD_FAILURE() << "no pipes";
        pid_ = qiro::test::Spawn([&] {
            close(ready[0]);
            close(release[1]);
            auto hold = [&] {
                char c = 'y';
                if (write(ready[1], &c, 1) != 1) return;
                pollfd released{release[0], POLLIN, 0};
                poll(&released, 1, holdMs);
            };
            return take(hold) ? 0 : 1;
        });
        close(ready[1]);
        close(release[0]);
        char c = 'n';
        held_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
        release_ = release[1];
    }
    ~Holder() { Release(); }
    bool Held() const { return held_; }
    void Release() {
        if (pid_ <= 0) return;
        close(release_);
        EXPECT_EQ(qiro::test::ExitStatus(pid_), 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Takes the flock of the lock file `path` the way another process would.
auto LockFile(const std::string& path) {
    // The path is captured by value because the returned function outlives the argument. The
    // descriptor is left open on purpose of the lock: it lasts until the holding child exits, just
    // after `hold` returns.
    return [path](const std::function<void()>& hold) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) return false;
        hold();
        return true;
    };
}

class LockLimit : public ::testing::Test {
protected:
    void SetUp() override { qiro::standin::SetLockWaitMilliseconds(300); }
    void TearDown() override { qiro::standin::SetLockWaitMilliseconds(0); }
};

TEST_F(LockLimit, EveryLockWaitEndsWithTheLockErrorWhileAnotherProcessHoldsIt) {
    qiro::test::TempAppliance appliance;
    const std::string locks = appliance.Root() + "/var/lock/standin/";
    using Take = std::function<bool(const std::function<void()>&)>;
    const std::string root = appliance.Root();
    struct Case {
        const char* label;
        Take take;
        int (*call)();
    };
    const Case cases[] = {
        {"a store's lock", LockFile(locks + "conf_etc_qiroinfo_conf.lock"),
         [] { return QLIBCINFOSetKeyValue("supportmount", "no"); }},
        // However long the caller would wait, the stand-in's limit ends the wait.
        {"a lock word's lock", LockFile(locks + "qlibc-02000000.lock"),
         [] { return QLIBCFileLock(0x2000006, 1000000); }},
        {"a notification's lock", LockFile(locks + "notifications.lock"),
         [] { return QLIBServiceReload("webfm"); }},
        {"the sharing-link store's transaction",
         [root](const std::function<void()>& hold) {
             qiro::standin::SharingDbSession session(root, false);
             qiro::standin::Transaction transaction(*session.Db(), qiro::standin::Transaction::kWrite);
             if (!transaction.Begun()) return false;
             hold();
             return true;
         },
         [] { return QIRO::SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER, {{"7", "true"}}) ? 0 : -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Holder holder(c.take);
        ASSERT_TRUE(holder.Held());
        EXPECT_LT(c.call(), 0);
        EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrLockTimeout);
        holder.Release();
        EXPECT_EQ(c.call(), 0) << "the same call once the holder is gone";
        QLIBCFileUnlock(0x2000000);
    }
    EXPECT_NE(appliance.ReadFile("/etc/qiroinfo.conf").find("supportmount=\"no\""), std::string::npos);
}

TEST_F(LockLimit, AWriterWaitsForAnotherWithinTheLimit) {
    qiro::test::TempAppliance appliance;
    qiro::standin::SetLockWaitMilliseconds(5000);
    Holder holder(LockFile(appliance.Root() + "/var/lock/standin/conf_etc_qiroinfo_conf.lock"), 300);
    ASSERT_TRUE(holder.Held());
    EXPECT_EQ(QLIBCINFOSetKeyValue("supportmount", "no"), 0) << "waits for the holder rather than failing as busy";
    EXPECT_NE(appliance.ReadFile("/etc/qiroinfo.conf").find("supportmount=\"no\""), std::string::npos);
}

}  // namespace
