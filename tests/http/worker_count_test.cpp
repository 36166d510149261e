// serve's default worker count follows the processors the process may run on, as taskset
// sets them, not the machine's.
#include "host/http/worker_count.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sched.h>

#include <vector>

namespace qiro::test {
namespace {

class AffinityRestored : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, ::sched_getaffinity(0, sizeof given_, &given_)); }
    void TearDown() override { ::sched_setaffinity(0, sizeof given_, &given_); }

    // The first `count` processors of those the test was given.
    cpu_set_t FirstOfGiven(int count) const {
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &given_)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        return chosen;
    }

    cpu_set_t given_;
};

TEST_F(AffinityRestored, OnePerProcessorThisProcessMayUseAtMostEight) {
    const int given = CPU_COUNT(&given_);
    std::vector<int> counts = {1, 2, 9};
    for (int count : counts) {
        if (count > given) continue;  // the case needs that many processors
        const cpu_set_t chosen = FirstOfGiven(count);
        ASSERT_EQ(0, ::sched_setaffinity(0, sizeof chosen, &chosen));
        EXPECT_EQ(std::min(count, 8), qiro::host::DefaultWorkerCount()) << count << " processors";
    }
}

}  // namespace
}  // namespace qiro::test
