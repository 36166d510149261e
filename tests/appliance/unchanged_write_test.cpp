// A durable write of the bytes a file already holds: the file is kept, not replaced, and
// still flushed with its folder before the write returns.
#include "appliance/core/durable_file.h"
#include "appliance/core/file_calls.h"
#include "tests/support/temp_appliance.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

int gSyncs = 0;
int gRenames = 0;

// The system's calls, counting flushes and renames.
const standin::FileCalls kCountingCalls = {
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

TEST(UnchangedWrite, OnlyAChangeOfBytesOrModeReplacesTheFileAndEveryWriteIsFlushed) {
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
        qirotest::TempFolder folder("qiro-unchanged");
        const std::string path = folder / "store.conf";
        ASSERT_TRUE(standin::WriteFileAtomically(path, "key=\"value\"\n", 0644));
        const ino_t before = InodeOf(path);
        gSyncs = gRenames = 0;
        standin::UseFileCalls(&kCountingCalls);
        const bool written = standin::WriteFileAtomically(path, c.content, c.mode);
        standin::UseFileCalls(nullptr);
        EXPECT_TRUE(written);
        EXPECT_EQ(qirotest::ReadFile(path), c.content);
        EXPECT_EQ(InodeOf(path) != before, c.replaced);
        EXPECT_EQ(gRenames, c.replaced ? 1 : 0);
        EXPECT_EQ(gSyncs, 2) << "the file and its folder, whether replaced or not";
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

TEST(UnchangedWrite, AMissingFileIsWritten) {
    qirotest::TempFolder folder("qiro-unchanged");
    const std::string path = folder / "store.conf";
    ASSERT_TRUE(standin::WriteFileAtomically(path, ""));
    EXPECT_EQ(qirotest::ReadFile(path), "");
    EXPECT_NE(InodeOf(path), 0u);
}

}  // namespace
