// 16 processes "set" at once, each its own user's link limit and sharing flag and its own
// configuration key, while 4 others "get" and read the keys: afterwards no write is lost,
// every read saw a record that some order of the writes could have made (no torn read), and
// nothing failed as busy.
#include "appliance/standin.h"
#include "tests/campaigns/campaign_support.h"
#include "tests/gtest_helpers/module_harness.h"
#include "tests/gtest_helpers/prepared_exec.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kWriters = 16;
constexpr int kReaders = 4;
constexpr unsigned int kFirstUid = 2000;

struct Worker {
    pid_t pid = -1;
    int output = -1;
};

Worker Start(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    std::vector<std::string> argv = {QIRO_CAMPAIGN_WORKER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const qiro::test::PreparedExec program(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        program.Exec();
    }
    close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// The worker's line of counts, once it has ended; null when it failed.
Json::Value Finish(const Worker& worker) {
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = read(worker.output, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    close(worker.output);
    int status = 0;
    waitpid(worker.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Json::Value();
    return qiro::test::ParseJson(text);
}

Json::Value CampaignState() {
    Json::Value state = qiro::test::BaseState();
    qiro::campaign::AddUsers(&state, "user", kFirstUid, kWriters);
    for (int index = 0; index < kWriters; ++index) state["config"]["campaign_" + std::to_string(index)] = "0";
    state["sharing_limits"][std::to_string(kFirstUid)] = 0;
    return state;
}

TEST(ConcurrencyCampaign, SixteenWritersLoseNothingAndReadersSeeNoTornRecord) {
    const int sets = qiro::campaign::FullCampaign() ? 200 : 40;
    qiro::test::TempAppliance appliance(CampaignState());
    const std::string stopFile = appliance.Root() + "/readers-stop";

    std::vector<Worker> readers, writers;
    for (int r = 0; r < kReaders; ++r)
        readers.push_back(Start({"reader", appliance.Root(), std::to_string(kWriters), std::to_string(sets), stopFile}));
    for (int w = 0; w < kWriters; ++w)
        writers.push_back(Start({"writer", appliance.Root(), std::to_string(w), std::to_string(sets)}));

    int failed = 0;
    for (const Worker& writer : writers) {
        const Json::Value counts = Finish(writer);
        ASSERT_TRUE(counts.isObject()) << "a writer failed";
        failed += counts["failed_sets"].asInt() + counts["failed_keys"].asInt();
    }
    qiro::test::WriteFile(stopFile, "");
    int gets = 0, keyReads = 0, torn = 0;
    for (const Worker& reader : readers) {
        const Json::Value counts = Finish(reader);
        ASSERT_TRUE(counts.isObject()) << "a reader failed";
        EXPECT_EQ(counts["failed_gets"].asInt(), 0);
        torn += counts["torn_limits"].asInt() + counts["lost_keys"].asInt() + counts["backwards"].asInt();
        gets += counts["gets"].asInt();
        keyReads += counts["key_reads"].asInt();
    }
    EXPECT_EQ(failed, 0) << "sets or key writes failed";
    EXPECT_EQ(torn, 0) << "reads saw a record no order of the writes makes";
    EXPECT_GT(gets, 0);

    // Every writer's last round is what stays: its key, its flag; the limits hold exactly the
    // list of the last "set", one writer's last.
    const Json::Value dump = appliance.Dump();
    int lost = 0;
    for (int w = 0; w < kWriters; ++w) {
        const std::string uid = std::to_string(kFirstUid + w);
        if (dump["config"]["campaign_" + std::to_string(w)] != std::to_string(sets)) ++lost;
        if (dump["sharing_privileges"]["0"][uid] != true) ++lost;
    }
    ASSERT_EQ(dump["sharing_limits"].size(), 1u) << qiro::test::Text(dump["sharing_limits"]);
    EXPECT_EQ(dump["sharing_limits"][dump["sharing_limits"].getMemberNames()[0]].asInt(), sets);
    EXPECT_EQ(lost, 0);
    std::cout << "[campaign] concurrency: " << kWriters << " writers x " << sets << " sets and key writes ("
              << 2 * kWriters * sets << " writes), " << failed << " failed, " << lost << " lost; " << kReaders
              << " readers: " << gets << " gets, " << keyReads << " key reads, " << torn << " torn\n";
}

}  // namespace
