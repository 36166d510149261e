// The process model: a worker killed in the middle of a request, or past the request
// timeout, costs that request only; workers are replaced after their quota; SIGTERM lets the
// request in flight finish and exits 0.
#include "tests/http/served_appliance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace qiro::test {
namespace {

// Holds the lock that a "get" takes around the mount configuration, so that a "get" waits
// (the module gives up after 5 s) until it is released.
class MountLockHeld {
public:
    explicit MountLockHeld(const std::string& root) {
        fd_ = ::open((root + "/var/lock/standin/qlibc-02000000.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_EQ(0, ::flock(fd_, LOCK_EX));
    }
    ~MountLockHeld() { Release(); }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Whether the worker `pid` has opened the mount lock's file, that is, is inside the "get"
// waiting for the lock; waits up to 20 s for it.
bool WaitsForTheMountLock(int pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (int tries = 0; tries < 2000; ++tries) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
            if (target.find("qlibc-02000000.lock") != std::string::npos) return true;
        }
        Sleep(0.01);
    }
    return false;
}

// A "get" in the background on a connection of its own, in the session of `loggedIn`: a
// client resends a request that dies on a reused connection, never on a fresh one.
std::future<Reply> GetInBackground(const std::string& url, const Client& loggedIn) {
    return std::async(std::launch::async, [url, &loggedIn] {
        Client fresh(url);
        fresh.UseSessionOf(loggedIn);
        return fresh.Entry("get");
    });
}

TEST(ServedWorkers, AWorkerKilledInTheMiddleOfARequestCostsThatRequestOnly) {
    ServedAppliance served({"--workers", "1"});
    Client client(served.Url());
    ASSERT_EQ(200, client.LogIn("admin", "admin-pw").status);
    const std::vector<int> before = served.Workers();
    ASSERT_EQ(1u, before.size());
    MountLockHeld lock(served.Root());
    std::future<Reply> inFlight = GetInBackground(served.Url(), client);
    ASSERT_TRUE(WaitsForTheMountLock(before[0]));
    ASSERT_EQ(0, ::kill(before[0], SIGKILL));
    const Reply lost = inFlight.get();
    EXPECT_EQ(0, lost.status) << "the request in flight gets no answer: " << lost.body;
    lock.Release();
    Reply next = client.Entry("get");
    EXPECT_EQ(200, next.status) << next.error;
    EXPECT_TRUE(next.json["success"].asBool());
    const std::vector<int> after = served.Workers();
    ASSERT_EQ(1u, after.size());
    EXPECT_NE(before[0], after[0]);
}

TEST(ServedWorkers, ARequestPastTheTimeoutEndsItsWorkerAndTheServerGoesOn) {
    ServedAppliance served({"--workers", "1", "--request-timeout", "1"});
    Client client(served.Url());
    ASSERT_EQ(200, client.LogIn("admin", "admin-pw").status);
    MountLockHeld lock(served.Root());
    const auto start = std::chrono::steady_clock::now();
    const Reply overdue = GetInBackground(served.Url(), client).get();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(0, overdue.status) << overdue.body;
    EXPECT_LT(waited, 4.5) << "ended by the supervisor, not by the module's own lock timeout";
    lock.Release();
    EXPECT_EQ(200, client.Entry("get").status);
    EXPECT_NE(std::string::npos, served.Log().find("its request ran over 1 s")) << served.Log();
}

TEST(ServedWorkers, WorkersThatDieAtStartAreRespawnedSlowerAndSlowerUntilTheyStart) {
    ServedAppliance served({"--workers", "1"});
    const std::string db = served.Root() + "/var/lib/standin/sessions.db";
    // A folder where the sessions file was: a new worker cannot open it and exits at once.
    ASSERT_EQ(0, std::system(("rm -f " + db + " && mkdir " + db).c_str()));
    ASSERT_EQ(0, ::kill(served.Workers().at(0), SIGKILL));
    Sleep(3);
    const std::string log = served.Log();
    size_t deaths = 0;
    for (size_t at = log.find("(exit 3)"); at != std::string::npos; at = log.find("(exit 3)", at + 1)) ++deaths;
    EXPECT_GE(deaths, 2u) << log;
    EXPECT_LE(deaths, 8u) << "respawns wait longer each time: " << log;
    ASSERT_EQ(0, std::system(("rmdir " + db).c_str()));
    Sleep(5.5);  // the longest wait between two respawns is 5 s
    Client client(served.Url());
    EXPECT_EQ(200, client.LogIn("admin", "admin-pw").status);
}

TEST(ServedWorkers, WorkersAreReplacedAfterTheirQuotaWithoutLosingARequest) {
    ServedAppliance served({"--workers", "1", "--worker-requests", "3"});
    const std::vector<int> first = served.Workers();
    ASSERT_EQ(1u, first.size());
    Client client(served.Url());
    ASSERT_EQ(200, client.LogIn("admin", "admin-pw").status);
    for (int i = 0; i < 12; ++i) {
        Reply reply = client.Entry("get");
        ASSERT_EQ(200, reply.status) << i << " " << reply.error;
    }
    const std::vector<int> now = served.Workers();
    ASSERT_EQ(1u, now.size());
    EXPECT_NE(first[0], now[0]) << "the first worker was replaced";
}

TEST(ServedWorkers, SigtermLetsTheRequestInFlightFinishAndExits0) {
    ServedAppliance served({"--workers", "1"});
    Client client(served.Url());
    ASSERT_EQ(200, client.LogIn("admin", "admin-pw").status);
    MountLockHeld lock(served.Root());
    std::future<Reply> inFlight = GetInBackground(served.Url(), client);
    ASSERT_EQ(1u, served.Workers().size());
    ASSERT_TRUE(WaitsForTheMountLock(served.Workers()[0]));
    std::thread release([&lock] {
        Sleep(0.5);
        lock.Release();
    });
    EXPECT_EQ(0, served.Stop());
    release.join();
    const Reply finished = inFlight.get();
    EXPECT_EQ(200, finished.status) << finished.error;
    EXPECT_TRUE(finished.json["success"].asBool());
    Client late(served.Url());
    EXPECT_EQ(0, late.LogIn("admin", "admin-pw").status) << "nothing listens any more";
}

}  // namespace
}  // namespace qiro::test
