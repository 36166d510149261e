// A durable write of the bytes a file already holds: the file is kept, not replaced, and
// flushed with its folder before the write returns, unless this process made it durable and
// nothing has touched it since.
#include "appliance/core/file_calls.h"
#include "appliance/core/store_files.h"
#include "tests/appliance/appliance_test_support.h"
#include "tests/gtest_helpers/temp_appliance.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

int gSyncs = 0;
int gRenames = 0;

// The system's calls, counting flushes and renames.
const qiro::standin::FileCalls kCountingCalls = {
    [](const char* p, int f, mode_t m) { return ::open(p, f, m); },
    [](char* p) { return ::mkstemp(p); },
    [](int fd, const void* d, size_t n) { return ::write(fd, d, n); },
    [](int fd, void* d, size_t n, off_t o) { return ::pread(fd, d, n, o); },
    [](int fd, struct stat* s) { return ::fstat(fd, s); },
    [](int fd) {
        ++gSyncs;
        return ::fsync(fd);
    },
    [](int fd) {
        ++gSyncs;
        return ::fdatasync(fd);
    },
    [](int fd, mode_t m) { return ::fchmod(fd, m); },
    [](int fd) { return ::close(fd); },
    [](const char* a, const char* b) {
        ++gRenames;
        return ::rename(a, b);
    },
    [](const char* p) { return ::unlink(p); },
};

ino_t InodeOf(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(UnchangedWrite, OnlyAChangeOfBytesOrModeReplacesTheFile) {
    struct Case {
        const char* name;
        std::string content;
        unsigned int mode;
        bool replaced;
    };
    const Case cases[] = {
        {"the same bytes and mode", "key=\"value\"\n", 0644, false},
        {"one byte changed", "key=\"valuf\"\n", 0644, true},
        {"one byte more", "key=\"value\"\n\n", 0644, true},
        {"one byte less", "key=\"value\"", 0644, true},
        {"emptied", "", 0644, true},
        {"another mode", "key=\"value\"\n", 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qiro::test::TempFolder folder("qiro-unchanged");
        const std::string path = folder / "store.conf";
        ASSERT_TRUE(qiro::standin::WriteFileAtomically(path, "key=\"value\"\n", 0644));
        const ino_t before = InodeOf(path);
        gSyncs = gRenames = 0;
        qiro::standin::UseFileCalls(&kCountingCalls);
        const bool written = qiro::standin::WriteFileAtomically(path, c.content, c.mode);
        qiro::standin::UseFileCalls(nullptr);
        EXPECT_TRUE(written);
        EXPECT_EQ(qiro::test::ReadFile(path), c.content);
        EXPECT_EQ(InodeOf(path) != before, c.replaced);
        EXPECT_EQ(gRenames, c.replaced ? 1 : 0);
        // Replaced: the new file and its folder. Kept: this process made it durable just now.
        EXPECT_EQ(gSyncs, c.replaced ? 2 : 0);
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

// The same bytes again: flushed with the folder unless this process made the file durable
// and it is still that file, which any other writer's touch, even of the same bytes, ends.
TEST(UnchangedWrite, TheSameBytesAreFlushedUnlessThisProcessMadeTheFileDurableAndNobodyTouchedItSince) {
    const std::string kText = "key=\"value\"\n";
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> touch;  // after this process's write
        int syncs;  // of the next write of the same bytes
    };
    const Case cases[] = {
        {"nobody touched it", [](const std::string&) {}, 0},
        {"another process put a copy of the same bytes in its place",
         [&](const std::string& path) {
             const pid_t child = qiro::test::Spawn([&] {
                 qiro::test::WriteFile(path + ".copy", kText);
                 return ::rename((path + ".copy").c_str(), path.c_str()) == 0 ? 0 : 1;
             });
             ASSERT_EQ(qiro::test::ExitStatus(child), 0);
         },
         2},
        {"rewritten in place with the same bytes",
         [&](const std::string& path) {
             // Past the file system's clock step, so that the rewrite moves the file's times.
             std::this_thread::sleep_for(std::chrono::milliseconds(30));
             qiro::test::WriteFile(path, kText);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qiro::test::TempFolder folder("qiro-unchanged");
        const std::string path = folder / "store.conf";
        ASSERT_TRUE(qiro::standin::WriteFileAtomically(path, kText, 0644));
        c.touch(path);
        qiro::standin::UseFileCalls(&kCountingCalls);
        gSyncs = 0;
        const bool written = qiro::standin::WriteFileAtomically(path, kText, 0644);
        const int syncs = gSyncs;
        gSyncs = 0;
        const bool again = qiro::standin::WriteFileAtomically(path, kText, 0644);
        qiro::standin::UseFileCalls(nullptr);
        EXPECT_TRUE(written && again);
        EXPECT_EQ(syncs, c.syncs) << "the file and its folder, or nothing";
        EXPECT_EQ(gSyncs, 0) << "flushed by the write before and untouched since";
        EXPECT_EQ(qiro::test::ReadFile(path), kText);
    }
}

TEST(UnchangedWrite, AMissingFileIsWritten) {
    qiro::test::TempFolder folder("qiro-unchanged");
    const std::string path = folder / "store.conf";
    ASSERT_TRUE(qiro::standin::WriteFileAtomically(path, ""));
    EXPECT_EQ(qiro::test::ReadFile(path), "");
    EXPECT_NE(InodeOf(path), 0u);
}

}  // namespace
