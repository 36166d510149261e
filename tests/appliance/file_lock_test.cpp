// QLIBCFileLock / QLIBCFileUnlock between processes.
#include "appliance/boundary/error_record.h"
#include "platform/qlibc.h"
#include "tests/appliance/appliance_test_support.h"

#include <time.h>
#include <unistd.h>

namespace {

// The low hex digit selects the kind, 5 for shared and 6 for exclusive, and the remaining digits
// name the lock. kHigh is that name with the digit cleared, the form QLIBCFileUnlock is given.
constexpr unsigned int kRead = 0x2000005;
constexpr unsigned int kWrite = 0x2000006;
constexpr unsigned int kHigh = 0x2000000;

// Uses the monotonic clock, so a change of the system time cannot distort a measured wait.
double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// A child that takes `lock`, says so through a pipe, and holds it until the parent closes
// its end of a second pipe.
class Holder {
public:
    explicit Holder(unsigned int lock) {
        if (pipe(ready_) != 0 || pipe(release_) != 0) ADD_FAILURE() << "no pipes";
        pid_ = qiro::test::Spawn([&] {
            close(ready_[0]);
            close(release_[1]);
            const char taken = QLIBCFileLock(lock, 0) == 0 ? 'y' : 'n';
            if (write(ready_[1], &taken, 1) != 1) return 2;
            char ignored;
            while (read(release_[0], &ignored, 1) > 0) {
            }
            return QLIBCFileUnlock(lock & ~0xFu) == 0 ? 0 : 3;
        });
        close(ready_[1]);
        close(release_[0]);
        char taken = 'n';
        if (read(ready_[0], &taken, 1) != 1) taken = 'n';
        close(ready_[0]);
        held_ = taken == 'y';
    }
    ~Holder() { Release(); }
    bool Held() const { return held_; }
    int Release() {
        if (pid_ <= 0) return status_;
        close(release_[1]);
        status_ = qiro::test::ExitStatus(pid_);
        pid_ = -1;
        return status_;
    }

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    int status_ = -1;
    bool held_ = false;
};

TEST(FileLock, AnExclusiveLockInAnotherProcessBlocksUntilTheTimeout) {
    qiro::test::TempAppliance appliance;
    Holder holder(kWrite);
    ASSERT_TRUE(holder.Held());

    const double start = Now();
    EXPECT_LT(QLIBCFileLock(kRead, 1), 0);
    const double waited = Now() - start;
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 5.0);
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrLockTimeout);
    EXPECT_LT(QLIBCFileLock(kWrite, 0), 0);  // 0: one try
    EXPECT_EQ(QLIBCFileUnlock(kHigh), 0);    // nothing held: nothing to do

    // Another high part is another lock.
    EXPECT_EQ(QLIBCFileLock(0x3000006, 0), 0);
    EXPECT_EQ(QLIBCFileUnlock(0x3000000), 0);

    EXPECT_EQ(holder.Release(), 0);
    EXPECT_EQ(QLIBCFileLock(kWrite, 5), 0);
    EXPECT_EQ(QLIBCFileUnlock(kHigh), 0);
}

TEST(FileLock, SharedLocksCoexistAndKeepWritersOut) {
    qiro::test::TempAppliance appliance;
    Holder reader(kRead);
    ASSERT_TRUE(reader.Held());
    EXPECT_EQ(QLIBCFileLock(kRead, 0), 0);
    {
        Holder writer(kWrite);
        EXPECT_FALSE(writer.Held());
    }
    EXPECT_EQ(QLIBCFileUnlock(kHigh), 0);
    EXPECT_EQ(reader.Release(), 0);
}

TEST(FileLock, UnlockReleasesForOtherProcesses) {
    qiro::test::TempAppliance appliance;
    ASSERT_EQ(QLIBCFileLock(kWrite, 0), 0);
    {
        Holder blocked(kRead);
        EXPECT_FALSE(blocked.Held());
    }
    EXPECT_EQ(QLIBCFileUnlock(kHigh), 0);
    Holder other(kWrite);
    EXPECT_TRUE(other.Held());
}

TEST(FileLock, RefusesOtherKindsAndNegativeTimeouts) {
    qiro::test::TempAppliance appliance;
    for (unsigned int lock : {0x2000000u, 0x2000004u, 0x2000007u, 0x200000Fu}) {
        SCOPED_TRACE(lock);
        EXPECT_LT(QLIBCFileLock(lock, 0), 0);
        EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrBadArgument);
    }
    EXPECT_LT(QLIBCFileLock(kRead, -1), 0);
}

}  // namespace
