// GET /metrics: off unless asked for; the counts of every worker summed exactly, kept when a
// worker is killed, in a text that promtool accepts; never for a request a proxy forwarded.
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

// promtool's verdict on `text`: its exit status, and what it said.
int PromtoolCheck(const std::string& text, std::string* said) {
    TempFolder scratch("qiro-promtool");
    std::ofstream(scratch / "metrics.txt") << text;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open((scratch / "metrics.txt").c_str(), O_RDONLY);
        const int out = ::open((scratch / "said.txt").c_str(), O_WRONLY | O_CREAT, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execl(QIRO_PROMTOOL_PATH, QIRO_PROMTOOL_PATH, "check", "metrics", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    std::ifstream in(scratch / "said.txt");
    std::stringstream text2;
    text2 << in.rdbuf();
    *said = text2.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of the sample `series` (its whole name and labels), or -1 when there is none.
long Sample(const std::string& metrics, const std::string& series) {
    const std::string line = "\n" + series + " ";
    const size_t at = ("\n" + metrics).find(line);
    if (at == std::string::npos) return -1;
    return std::stol(metrics.substr(at + line.size() - 1));
}

// Junk over the sessions file's header: the next worker to open it sets it aside.
void Spoil(const std::string& root) {
    const std::string path = root + "/var/lib/standin/sessions.db";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    const std::string junk(8192, 'J');
    ASSERT_EQ(static_cast<ssize_t>(junk.size()), ::pwrite(fd, junk.data(), junk.size(), 0));
    ::close(fd);
}

// Waits (bounded) until the server again has `count` workers, none of them `gone`.
bool Respawned(const ServedAppliance& served, int gone, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<int> workers = served.Workers();
        if (workers.size() == count && std::find(workers.begin(), workers.end(), gone) == workers.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Metrics, AreOffUnlessAskedFor) {
    ServedAppliance served;
    EXPECT_EQ(404, Client(served.Url()).Send("GET", "/metrics").status);
}

TEST(Metrics, SumEveryWorkersCountsKeepThemPastAKilledWorkerAndPassPromtool) {
    ServedAppliance served({"--metrics", "--workers", "2"});
    // Separate clients (connections), so that both workers take some.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(200, Client(served.Url()).Send("GET", "/").status);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(401, Client(served.Url()).LogIn("alice", "wrong").status);
    ASSERT_EQ(200, Client(served.Url()).LogIn("alice", "alice-pw").status);
    ASSERT_EQ(404, Client(served.Url()).Send("GET", "/no/such/path").status);

    Spoil(served.Root());
    const std::vector<int> workers = served.Workers();
    ASSERT_EQ(2u, workers.size());
    ASSERT_EQ(0, ::kill(workers[0], SIGKILL));  // its replacement finds the store spoiled
    ASSERT_TRUE(Respawned(served, workers[0], 2)) << served.Log();
    ASSERT_EQ(200, Client(served.Url()).Send("GET", "/").status);

    // A change whose history entry cannot be written (a folder where the history file was) is
    // refused, and counted.
    const std::string history = served.Root() + "/var/lib/standin/history.db";
    ASSERT_EQ(0, std::system(("rm -f " + history + "* && mkdir " + history).c_str()));
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    const Reply patch = admin.Send("PATCH", "/api/settings", R"({"sharing_default_limit": 77})",
                                   {"Content-Type: application/json", "X-QIRO-Token: " + admin.Token()});
    ASSERT_EQ(503, patch.status) << patch.body;

    const Reply forwarded = Client(served.Url()).Send("GET", "/metrics", "", {"X-Forwarded-For: 127.0.0.1"});
    EXPECT_EQ(404, forwarded.status) << "a proxy's client sees no metrics";
    const Reply reply = Client(served.Url()).Send("GET", "/metrics");
    ASSERT_EQ(200, reply.status);
    EXPECT_EQ("text/plain; version=0.0.4; charset=utf-8", reply.headers.at("content-type"));
    const std::string& m = reply.body;
    const std::string page = "method=\"GET\",endpoint=\"/\"";
    const struct {
        std::string series;
        long value;
    } expected[] = {
        {"qiro_http_requests_total{" + page + ",status=\"200\"}", 7},
        {"qiro_http_request_duration_seconds_count{" + page + "}", 7},
        {"qiro_http_request_duration_seconds_bucket{" + page + ",le=\"+Inf\"}", 7},
        {"qiro_http_requests_total{method=\"POST\",endpoint=\"/api/session\",status=\"401\"}", 3},
        {"qiro_http_requests_total{method=\"other\",endpoint=\"other\",status=\"404\"}", 1},
        {"qiro_http_requests_total{method=\"GET\",endpoint=\"/metrics\",status=\"404\"}", 1},
        {"qiro_logins_total{outcome=\"accepted\"}", 2},
        {"qiro_logins_total{outcome=\"refused\"}", 3},
        {"qiro_logins_total{outcome=\"throttled\"}", 0},
        {"qiro_worker_restarts_total{reason=\"ended\"}", 1},
        {"qiro_worker_restarts_total{reason=\"quota\"}", 0},
        {"qiro_store_faults_total{store=\"sessions\",fault=\"spoiled\"}", 1},
        {"qiro_history_write_failures_total", 1},
    };
    for (const auto& e : expected) EXPECT_EQ(e.value, Sample(m, e.series)) << e.series << "\n" << m;
    std::string said;
    EXPECT_EQ(0, PromtoolCheck(m, &said)) << said << "\n" << m;
}

// promtool itself refuses a broken exposition, so that the check above can fail.
TEST(Metrics, PromtoolRefusesABrokenExposition) {
    std::string said;
    EXPECT_NE(0, PromtoolCheck("# TYPE x counter\nx{le=\"1\" 3\n", &said)) << said;
}

}  // namespace
}  // namespace qiro::test
