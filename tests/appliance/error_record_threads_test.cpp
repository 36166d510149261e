// The error record when several threads use the stand-in at once: each thread reads back the
// failure of its own last call, never another thread's.
#include "appliance/boundary/error_record.h"
#include "platform/qlib_user.h"
#include "platform/qlibc.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Failure {
    unsigned int code;
    std::string file;
};

// Two calls that fail in different ways, in different files of the stand-in.
Failure RefusedValue() {
    EXPECT_LT(QLIBCINFOSetKeyValue("campaign_key", "line\nbreak"), 0);
    return {QLIBCErrGet(), QLIBCErrorGetFile()};
}

Failure NullRecord() {
    EXPECT_LT(QIROUserGetByUID(1024, nullptr), 0);
    return {QLIBCErrGet(), QLIBCErrorGetFile()};
}

TEST(ErrorRecordThreads, EachThreadReadsItsOwnLastFailure) {
    qiro::test::TempAppliance appliance;
    const Failure refused = RefusedValue();
    const Failure null = NullRecord();
    ASSERT_EQ(refused.code, qiro::standin::kErrRefusedValue);
    ASSERT_EQ(null.code, qiro::standin::kErrBadArgument);
    ASSERT_NE(refused.file, null.file);

    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) {
                const Failure expected = t % 2 ? null : refused;
                const Failure seen = t % 2 ? NullRecord() : RefusedValue();
                if (seen.code != expected.code || seen.file != expected.file) ++mismatches;
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The main thread's record is its own too: untouched by the threads' failures.
    EXPECT_EQ(QLIBCErrGet(), qiro::standin::kErrBadArgument);
}

}  // namespace
