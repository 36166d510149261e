// Without QIRO_ROOT the stand-in touches nothing: every call fails with kErrNoRoot.
#include "appliance/boundary/error_record.h"
#include "appliance/core/root.h"
#include "platform/qlib_service.h"
#include "platform/qlib_user.h"
#include "platform/qlibc.h"
#include "platform/wfm_lib.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs in an empty working folder, so that a path taken relative to it would show.
class NoRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears a root left by the shell or by an earlier test in the same process.
        unsetenv("QIRO_ROOT");
        ASSERT_FALSE(scratch_.Path().empty());
        folder_ = scratch_.Path();
        // Taken before the folder changes, since TearDown needs it to find the way back.
        previous_ = fs::current_path();
        fs::current_path(folder_);
        // This folder lies outside the scratch folder and may already be on the machine, so its
        // presence afterwards proves something only if it was absent here.
        lockFolderExisted_ = fs::exists("/var/lock/standin");
    }
    // Leaves the scratch folder while it still exists: the fixture's members are destroyed after
    // TearDown.
    void TearDown() override { fs::current_path(previous_); }
    // Checks the negative result and the recorded reason together. Calls that answer 0 on failure
    // cannot use it and have their error code checked separately.
    void ExpectNoRoot(int result) {
        EXPECT_LT(result, 0);
        EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrNoRoot);
    }

    qiro::test::TempFolder scratch_{"qiro-noroot"};
    fs::path folder_;  // the scratch folder's path
    fs::path previous_;
    bool lockFolderExisted_ = false;
};

TEST_F(NoRoot, EveryStoreCallFailsAndNothingIsWritten) {
    // The text shows whether a failed read wrote to or cleared its caller's buffer.
    char buffer[64] = "untouched";
    ExpectNoRoot(QLIBCINFOSetKeyValue("supportmount", "yes"));
    ExpectNoRoot(QLIBCFileGetKeyValue("/etc/qiroinfo.conf", "supportmount", buffer, sizeof buffer, 0));
    EXPECT_STREQ(buffer, "untouched");
    ExpectNoRoot(QLIBCFileCheckKeyValue("/etc/hostname", "x", "y", 0));
    ExpectNoRoot(QLIBCFileLock(0x2000006, 0));
    // Any result but 0 would read as running.
    EXPECT_EQ(QLIBServiceIsRunning("pgsql"), 0);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrNoRoot);
    ExpectNoRoot(QLIBServiceReload("pgsql"));
    // Zero is also a plain "no", so only the error code tells the failure apart.
    EXPECT_EQ(QIROServiceUserHomeIsEnabled(1, 0), 0);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrNoRoot);
    QIRO_USER* user = nullptr;
    ExpectNoRoot(QIROUserGetByUID(0, &user));
    EXPECT_EQ(user, nullptr);
    ExpectNoRoot(QLIBUserRealNameGet(0, buffer, sizeof buffer));
    ExpectNoRoot(QLIBGroupIsAdminGroupMem("root", 0));
    // This library reports its errors through a getter of its own, as an int, hence the cast in
    // the check that follows.
    EXPECT_LT(WfmLibUGIDSet(0, "root"), 0);
    EXPECT_EQ(WfmLibGetErr(), static_cast<int>(qiro::standin::kErrNoRoot));
    {
        // The block ends the reader's life before the folder is inspected, so anything its
        // destructor did would be seen as well.
        QIRO::QiroConf reader;
        const char* fallback = "";
        EXPECT_EQ(reader.Info("supportmount", fallback), fallback);
        EXPECT_EQ(reader.Def("supportvostrel", fallback), fallback);
    }
    EXPECT_TRUE(fs::is_empty(folder_));
    if (!lockFolderExisted_) {
        EXPECT_FALSE(fs::exists("/var/lock/standin"));
    }
}

TEST_F(NoRoot, PathsStayUnderTheRoot) {
    const std::string r = folder_.string();
    struct Case {
        std::string root;
        const char* path;
        const char* resolved;  // under r; null: refused
    };
    // Two dots count as climbing only when they are a whole path component, so "/etc/..conf" is an
    // ordinary name. The row with "/../.." reaches the top folder only while the scratch folder
    // lies two levels below it.
    const Case cases[] = {
        {r, "/etc/qiroinfo.conf", "/etc/qiroinfo.conf"},
        {r + "/", "/etc/a", "/etc/a"},
        {r + "/./sub/..", "/etc/a", "/etc/a"},
        {".", "/etc/a", "/etc/a"},  // the working folder is r
        {r, "/etc/..conf", "/etc/..conf"},
        {r, "/etc/../../x", nullptr},
        {r, "/..", nullptr},
        {r, "etc/qiroinfo.conf", nullptr},
        {r, "", nullptr},
        {"", "/etc/qiroinfo.conf", nullptr},
        {r + "/absent", "/etc/qiroinfo.conf", nullptr},  // a root is a folder that exists
        // The machine's own top folder, however it is spelt, is the real system, not a root.
        {"/", "/etc/qiroinfo.conf", nullptr},
        {"//", "/etc/qiroinfo.conf", nullptr},
        {"/.", "/etc/qiroinfo.conf", nullptr},
        {"/./", "/etc/qiroinfo.conf", nullptr},
        {r + "/../..", "/etc/qiroinfo.conf", nullptr},
        {r + "/up", "/etc/qiroinfo.conf", nullptr},  // a link to "/"
    };
    // Both entries must exist before the loop. Without "up" its row would be refused as an absent
    // folder and would no longer test the link, and "/./sub/.." needs a real "sub" to pass
    // through.
    fs::create_directory(folder_ / "sub");
    fs::create_directory_symlink("/", folder_ / "up");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root + " + " + c.path);
        setenv("QIRO_ROOT", c.root.c_str(), 1);
        std::string out;
        const bool resolved = qiro::standin::ResolvePath(c.path, &out);
        EXPECT_EQ(resolved, c.resolved != nullptr);
        // A refused row has no expected path to append, and the output means something only after
        // a success.
        if (c.resolved && resolved) {
            EXPECT_EQ(out, r + c.resolved);
        }
    }
    std::string out;
    EXPECT_FALSE(qiro::standin::ResolvePath(nullptr, &out));
    // "." from the machine's top folder is that folder.
    fs::current_path("/");
    setenv("QIRO_ROOT", ".", 1);
    EXPECT_FALSE(qiro::standin::ResolvePath("/etc/qiroinfo.conf", &out));
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrNoRoot);
    // The variable belongs to the whole process, so it is not left for the next test.
    unsetenv("QIRO_ROOT");
}

}  // namespace
