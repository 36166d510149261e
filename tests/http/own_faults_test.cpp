// The server under its own faults: a spoiled, removed or unusable session store, a worker
// whose supervisor died as it started, a full disk, a read-only root, log lines from many
// processes on one descriptor.
#include "tests/http/served_appliance.h"

#include "appliance/standin.h"
#include "host/http/session_store.h"
#include "host/http/worker.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/prepared_exec.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace qiro::test {
namespace {

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::string SessionsFile(const std::string& root) { return root + "/var/lib/standin/sessions.db"; }

size_t Count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// Junk over the start of the file, where SQLite keeps its header: "file is not a database".
void Spoil(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    const std::string junk(8192, 'J');
    ASSERT_EQ(static_cast<ssize_t>(junk.size()), ::pwrite(fd, junk.data(), junk.size(), 0));
    ::close(fd);
}

// Whether `pid`, a child of this process, has ended (a zombie, not reaped yet); waits up to
// `seconds`.
bool EndsWithin(int pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        stat >> pidText >> name >> state;
        if (!stat || state == "Z") return true;
        Sleep(0.05);
    }
    return false;
}

// The stores set aside (their journal files beside them not counted).
std::vector<std::string> SetAsideFiles(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/var/lib/standin")) {
        const std::string name = entry.path().filename().string();
        const bool journal = name.size() > 4 && (name.compare(name.size() - 4, 4, "-wal") == 0 ||
                                                 name.compare(name.size() - 4, 4, "-shm") == 0);
        if (name.rfind("sessions.db.spoiled-", 0) == 0 && !journal) found.push_back(entry.path());
    }
    return found;
}

// `qiro-webapi serve` over a root that the test lays out itself (on a file system of its
// choosing), standard error to a file or a descriptor of the test's.
class Server {
public:
    Server(const std::string& root, const std::string& logPath, std::vector<std::string> options, int errFd = -1)
        : logPath_(logPath) {
        std::vector<std::string> args = {QIRO_WEBAPI_PATH, "serve", "--root", root, "--listen", "127.0.0.1:0"};
        args.insert(args.end(), options.begin(), options.end());
        const qiro::test::PreparedExec program(args);
        pid_ = ::fork();
        if (pid_ != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int err = errFd >= 0 ? errFd : ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int none = ::open("/dev/null", O_RDWR);
        if (err < 0 || none < 0) _exit(127);
        ::dup2(none, 0);
        ::dup2(none, 1);
        ::dup2(err, 2);
        program.Exec();
    }
    ~Server() { Stop(); }

    // The URL once it listens, empty when it exits first or takes over 30 s.
    std::string AwaitUrl() {
        for (int tries = 0; tries < 1500; ++tries) {
            const std::string log = Log();
            const size_t at = log.find("listening on ");
            if (at != std::string::npos && log.find('\n', at) != std::string::npos)
                return log.substr(at + 13, log.find('\n', at) - at - 13);
            if (EndsWithin(pid_, 0)) return "";
            Sleep(0.02);
        }
        return "";
    }
    std::string Log() const { return ReadFile(logPath_); }
    int Pid() const { return pid_; }
    // Waits (bounded) for the exit; its status, or -1 when it had to be killed.
    int Exit(double seconds = 40) {
        if (pid_ <= 0) return -1;
        const bool ended = EndsWithin(pid_, seconds);
        if (!ended) ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Stop() {
        if (pid_ > 0 && !EndsWithin(pid_, 0)) ::kill(pid_, SIGTERM);
        return Exit();
    }

private:
    std::string logPath_;
    int pid_ = -1;
};

// Logs in, trying again for up to 15 s while the server comes back (each try bounded too).
Reply LogInOnceServed(Client& client, const std::string& user, const std::string& password) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    Reply login = client.LogIn(user, password);
    while (login.status != 200 && std::chrono::steady_clock::now() < deadline) {
        Sleep(0.1);
        login = client.LogIn(user, password);
    }
    return login;
}

RequestOptions Impatient() {
    RequestOptions options;
    options.timeoutSeconds = 3;
    return options;
}

// --- A spoiled session store -------------------------------------------------------------

struct SpoiledCase {
    const char* name;
    bool beforeStart;  // spoiled before `serve` starts, or while it serves (then a worker replaced)
};

void PrintTo(const SpoiledCase& spoiled, std::ostream* out) { *out << spoiled.name; }

class SpoiledStore : public ::testing::TestWithParam<SpoiledCase> {};

TEST_P(SpoiledStore, IsSetAsideOnceAndANewOneServesLogins) {
    TempFolder scratch("qiro-spoiled");
    const std::string root = scratch / "root";
    ASSERT_TRUE(qiro::standin::InitAppliance(root, ServedState()).ok);
    std::string sessionId;
    if (GetParam().beforeStart) {
        {
            Server first(root, scratch / "first.log", {"--workers", "1"});
            ASSERT_FALSE(first.AwaitUrl().empty()) << first.Log();
            ASSERT_EQ(0, first.Stop());
        }
        Spoil(SessionsFile(root));
    }
    Server server(root, scratch / "server.log", {"--workers", "1"});
    const std::string url = server.AwaitUrl();
    ASSERT_FALSE(url.empty()) << server.Log();
    Client before(url);
    if (!GetParam().beforeStart) {
        ASSERT_EQ(200, before.LogIn("admin", "admin-pw").status);
        Spoil(SessionsFile(root));
        std::ifstream children("/proc/" + std::to_string(server.Pid()) + "/task/" + std::to_string(server.Pid()) + "/children");
        int worker = 0;
        ASSERT_TRUE(children >> worker);
        ASSERT_EQ(0, ::kill(worker, SIGKILL));  // its replacement opens the spoiled file
    }
    Client fresh(url, Impatient());
    const Reply login = LogInOnceServed(fresh, "admin", "admin-pw");
    EXPECT_EQ(200, login.status) << login.body << "\n" << server.Log();
    EXPECT_EQ(200, fresh.Send("GET", "/api/session").status);
    EXPECT_EQ(200, fresh.Entry("get").status);
    if (!GetParam().beforeStart) {
        Client old(url);
        old.UseSessionOf(before);
        EXPECT_EQ(401, old.Send("GET", "/api/session").status) << "the sessions of the spoiled store have ended";
    }
    EXPECT_EQ(1u, SetAsideFiles(root).size());
    EXPECT_EQ(1u, Count(server.Log(), "is spoiled")) << server.Log();
    EXPECT_EQ(0, server.Stop());
}

// Spoiled under a worker that has it open and goes on serving (no worker is replaced): the
// worker's own next use finds the damage, sets the file aside and serves logins from a new one.
TEST(SpoiledInUse, TheWorkerThatFindsItSetsItAsideAndServesLoginsAgain) {
    ServedAppliance served({"--workers", "1"});
    Client before(served.Url());
    ASSERT_EQ(200, before.LogIn("admin", "admin-pw").status);
    const std::vector<int> workers = served.Workers();
    // Everything into the file itself first, so that the worker's next read meets the damage
    // rather than pages its log still holds.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(SessionsFile(served.Root()).c_str(), &db));
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    Spoil(SessionsFile(served.Root()));
    Client fresh(served.Url(), Impatient());
    int refused = 0;
    Reply login = fresh.LogIn("admin", "admin-pw");
    for (; login.status != 200 && refused < 5; ++refused) login = fresh.LogIn("admin", "admin-pw");
    EXPECT_EQ(200, login.status) << login.body << "\n" << served.Log();
    EXPECT_LE(refused, 1) << "only the request that found the damage fails";
    EXPECT_EQ(workers, served.Workers()) << "the same worker, not a replacement, set the store aside";
    EXPECT_EQ(1u, SetAsideFiles(served.Root()).size()) << served.Log();
    EXPECT_EQ(1u, Count(served.Log(), "is spoiled")) << served.Log();
    Client old(served.Url());
    old.UseSessionOf(before);
    EXPECT_EQ(401, old.Send("GET", "/api/session").status) << "the sessions of the spoiled store have ended";
}

INSTANTIATE_TEST_SUITE_P(Moments, SpoiledStore,
                         ::testing::Values(SpoiledCase{"BeforeStart", true}, SpoiledCase{"WhileServing", false}),
                         [](const ::testing::TestParamInfo<SpoiledCase>& info) { return info.param.name; });

// A store that cannot be made again: the remaining worker answers logins 500/9109 (the page
// still 200), and once workers have failed to start eight times in a row the server exits 2.
TEST(UnusableStore, LoginsAnswer500AndTheServerExits2AfterFailedStartsInARow) {
    ServedAppliance served({"--workers", "2"});
    const std::string db = SessionsFile(served.Root());
    ASSERT_EQ(0, std::system(("rm -f " + db + " && ln -s " + served.Root() + "/missing/sessions.db " + db).c_str()));
    const std::vector<int> workers = served.Workers();
    ASSERT_EQ(2u, workers.size());
    ASSERT_EQ(0, ::kill(workers[0], SIGKILL));
    Client client(served.Url(), Impatient());
    const Reply login = client.LogIn("admin", "admin-pw");
    EXPECT_EQ(500, login.status) << login.body << login.error << served.Log();
    EXPECT_EQ(9109, login.json["error"]["code"].asInt()) << login.body;
    EXPECT_EQ(200, client.Send("GET", "/").status);
    ASSERT_TRUE(EndsWithin(served.Pid(), 40)) << served.Log();
    EXPECT_EQ(2, served.Stop());
    EXPECT_NE(std::string::npos, served.Log().find("8 workers in a row could not start")) << served.Log();
}

// --- A removed session store -------------------------------------------------------------

// After the file is removed and a worker replaced, every worker sees the one new store: a new
// login is known on every connection, the old one on none.
TEST(RemovedStore, EveryWorkerReopensTheNewFile) {
    ServedAppliance served({"--workers", "2"});
    Client old(served.Url());
    ASSERT_EQ(200, old.LogIn("admin", "admin-pw").status);
    ASSERT_EQ(0, ::unlink(SessionsFile(served.Root()).c_str()));
    const std::vector<int> workers = served.Workers();
    ASSERT_EQ(2u, workers.size());
    ASSERT_EQ(0, ::kill(workers[0], SIGKILL));
    Client login(served.Url(), Impatient());
    const Reply made = LogInOnceServed(login, "alice", "alice-pw");
    ASSERT_EQ(200, made.status) << made.body;
    // Connections kept open spread over both workers (each new one goes to the worker holding fewer).
    std::vector<std::unique_ptr<Client>> withNew, withOld;
    for (int i = 0; i < 6; ++i) {
        withNew.emplace_back(new Client(served.Url()));
        withNew.back()->UseSessionOf(login);
        withOld.emplace_back(new Client(served.Url()));
        withOld.back()->UseSessionOf(old);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(200, withNew[i]->Send("GET", "/api/session").status) << "connection " << i;
        EXPECT_EQ(401, withOld[i]->Send("GET", "/api/session").status) << "connection " << i;
    }
}

// --- A worker that outlives its supervisor -----------------------------------------------

// The supervisor dies between the fork and the worker's parent-death signal: the worker ends
// at once instead of serving on. The test process adopts it (as a subreaper) to see its exit.
TEST(OrphanedWorker, EndsAtOnceWhenItsSupervisorDiedBeforeItStarted) {
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
    const pid_t supervisor = ::fork();
    if (supervisor == 0) {
        const pid_t parent = ::getpid();
        if (::fork() == 0) {
            for (int tries = 0; tries < 5000 && ::getppid() == parent; ++tries) ::usleep(1000);
            qiro::host::WorkerSetup setup;  // no options: a worker that went on would crash
            setup.supervisorPid = parent;
            _exit(qiro::host::RunWorker(setup));
        }
        _exit(0);
    }
    ::waitpid(supervisor, nullptr, 0);
    int status = 0;
    const pid_t reaped = ::wait(&status);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_GT(reaped, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(qiro::host::kWorkerOrphaned, WEXITSTATUS(status));
}

// The children of every thread of this process: orphans it adopted as a subreaper.
std::vector<pid_t> OwnChildren() {
    std::vector<pid_t> pids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        pid_t pid = 0;
        while (children >> pid) pids.push_back(pid);
    }
    return pids;
}

// Reaps children until none is left or `limit` passes; the pids still alive then.
std::vector<pid_t> ChildrenLeftAfter(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
        if (reaped < 0) return {};
        if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return OwnChildren();
}

// The supervisor is killed the moment it has forked a replacement worker, or a little later:
// every worker, the new one included, ends within a second. The worker killed first has
// served over a second, so that the supervisor replaces it at once. QIRO_CAMPAIGN=full makes
// 100 trials, the short form 4.
TEST(OrphanedWorker, NoWorkerOutlivesASupervisorKilledWhileItRespawns) {
    const char* campaign = std::getenv("QIRO_CAMPAIGN");
    const int trials = campaign && std::string(campaign) == "full" ? 100 : 4;
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
    int survivors = 0;
    for (int trial = 0; trial < trials; ++trial) {
        ServedAppliance served({"--workers", "2"});
        const std::vector<int> workers = served.Workers();
        ASSERT_FALSE(workers.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        ::kill(workers.front(), SIGKILL);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<int> now = served.Workers();
            if (std::any_of(now.begin(), now.end(), [&](int pid) {
                    return std::find(workers.begin(), workers.end(), pid) == workers.end();
                }))
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20 * (trial % 8)));
        served.KillSupervisor();
        const std::vector<pid_t> left = ChildrenLeftAfter(std::chrono::milliseconds(1000));
        survivors += static_cast<int>(left.size());
        for (pid_t pid : left) ::kill(pid, SIGKILL);
        ChildrenLeftAfter(std::chrono::milliseconds(1000));
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    RecordProperty("trials", trials);
    EXPECT_EQ(0, survivors) << "workers alive a second after their supervisor died, in " << trials << " trials";
}

// --- A full disk --------------------------------------------------------------------------

// A file system mounted for one test and unmounted when the object goes. Mounting needs root:
// without it the tests that need one are skipped, saying so.
class Mount {
public:
    static std::unique_ptr<Mount> Tmpfs(const std::string& path, const std::string& size) {
        ::mkdir(path.c_str(), 0755);
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return nullptr;
        return std::unique_ptr<Mount>(new Mount(path));
    }
    static std::unique_ptr<Mount> ReadOnly(const std::string& path) {
        // A bind mount ignores the type; "none" rather than a null pointer, which valgrind reports.
        if (::mount(path.c_str(), path.c_str(), "none", MS_BIND, nullptr) != 0) return nullptr;
        std::unique_ptr<Mount> bound(new Mount(path));
        if (::mount("none", path.c_str(), "none", MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return nullptr;
        return bound;
    }
    ~Mount() { ::umount2(path_.c_str(), MNT_DETACH); }

private:
    explicit Mount(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// Writes to `path` until the file system has no byte left.
void FillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    for (size_t chunk : {size_t{65536}, size_t{4096}, size_t{512}, size_t{1}}) {
        const std::string zeros(chunk, '\0');
        while (::write(fd, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size())) {
        }
    }
    ::close(fd);
}

// A session's last-use write fails: the request is served all the same (the failure logged
// once a minute), and the session can still be ended.
TEST(FullDisk, RequestsAreServedAndLogoutEndsTheSession) {
    TempFolder scratch("qiro-full");
    const std::string root = scratch / "root";
    const std::unique_ptr<Mount> disk = Mount::Tmpfs(root, "4m");
    if (!disk) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_TRUE(qiro::standin::InitAppliance(root, ServedState()).ok);
    Server server(root, scratch / "server.log", {"--workers", "1"});
    const std::string url = server.AwaitUrl();
    ASSERT_FALSE(url.empty()) << server.Log();
    Client client(url);
    ASSERT_EQ(200, client.LogIn("admin", "admin-pw").status);
    ASSERT_EQ(200, client.Entry("get").status);
    FillUp(root + "/filler");
    for (int round = 0; round < 2; ++round) {
        Sleep(1.1);  // the session's last use is due to be written again
        const Reply got = client.Entry("get");
        EXPECT_EQ(200, got.status) << got.body;
        EXPECT_TRUE(got.json["success"].asBool()) << got.body;
    }
    EXPECT_EQ(1u, Count(server.Log(), "last use cannot be recorded")) << server.Log();
    const Reply out = client.Send("DELETE", "/api/session", "", {"X-QIRO-Token: " + client.Token()});
    EXPECT_EQ(200, out.status) << out.body << "\n" << server.Log();
    Client stale(url);
    stale.UseSessionOf(client);
    EXPECT_EQ(401, stale.Send("GET", "/api/session").status) << "the session has ended on the server";
    // With space again, the next login keeps a reserve for the next full disk.
    const std::string reserve = SessionsFile(root) + ".reserve";
    EXPECT_NE(0, ::access(reserve.c_str(), F_OK)) << "the reserve was spent on the logout";
    ASSERT_EQ(0, ::unlink((root + "/filler").c_str()));
    ASSERT_EQ(200, client.LogIn("admin", "admin-pw").status);
    EXPECT_EQ(0, ::access(reserve.c_str(), F_OK));
    EXPECT_EQ(0, server.Stop());
}

// --- A read-only root ---------------------------------------------------------------------

// "get" needs no write: it answers on a read-only root (its lock files opened for reading);
// `serve`, which must write its sessions, refuses to start and says why.
TEST(ReadOnlyRoot, GetAnswersAndServeSaysTheFileSystemIsReadOnly) {
    TempFolder scratch("qiro-readonly");
    const std::string root = scratch / "root";
    ASSERT_TRUE(qiro::standin::InitAppliance(root, ServedState()).ok);
    ASSERT_EQ(0, RunWebapi(CallArgs(root, "admin", "get")).status) << "a get before, as on an appliance that ran";
    const std::unique_ptr<Mount> readOnly = Mount::ReadOnly(root);
    if (!readOnly) GTEST_SKIP() << "a read-only bind mount needs root";
    const CommandResult got = RunWebapi(CallArgs(root, "admin", "get"));
    EXPECT_EQ(0, got.status) << got.out << got.err;
    EXPECT_TRUE(ParseJson(got.out)["success"].asBool()) << got.out;
    const CommandResult served = RunWebapi({"serve", "--root", root, "--listen", "127.0.0.1:0", "--workers", "1"},
                                           RunOptions{"", "", {}, 30});
    EXPECT_EQ(2, served.status);
    EXPECT_NE(std::string::npos, served.err.find("Read-only file system")) << served.err;
}

// --- Log lines ----------------------------------------------------------------------------

// Every process of the server writes each line in one write: on a datagram socket as standard
// error, each message read is exactly one whole line.
TEST(LogLines, EveryLineOfEveryProcessIsOneWrite) {
    TempFolder scratch("qiro-lines");
    const std::string root = scratch / "root";
    ASSERT_TRUE(qiro::standin::InitAppliance(root, ServedState()).ok);
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair));
    std::vector<std::string> messages;
    {
        Server server(root, scratch / "unused.log", {"--workers", "2"}, pair[1]);
        ::close(pair[1]);
        std::string url;
        char buffer[65536];
        for (int tries = 0; tries < 300 && url.empty(); ++tries) {
            const ssize_t got = ::recv(pair[0], buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) {
                Sleep(0.1);
                continue;
            }
            messages.emplace_back(buffer, static_cast<size_t>(got));
            if (messages.back().rfind("listening on ", 0) == 0) url = messages.back().substr(13);
        }
        ASSERT_FALSE(url.empty());
        url.pop_back();
        Client client(url);
        ASSERT_EQ(200, client.LogIn("admin", "admin-pw").status);
        EXPECT_EQ(200, client.Entry("get").status);
        Sleep(0.3);  // a worker writes its access line just after the answer has gone
        std::ifstream children("/proc/" + std::to_string(server.Pid()) + "/task/" + std::to_string(server.Pid()) + "/children");
        int worker = 0;
        ASSERT_TRUE(children >> worker);
        ASSERT_EQ(0, ::kill(worker, SIGKILL));  // the supervisor writes a line about it
        Sleep(0.5);
        EXPECT_EQ(200, client.Send("GET", "/api/session").status);
        EXPECT_EQ(0, server.Stop());
    }
    char buffer[65536];
    ssize_t got;
    while ((got = ::recv(pair[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        messages.emplace_back(buffer, static_cast<size_t>(got));
    ::close(pair[0]);
    size_t ended = 0;
    for (const std::string& message : messages) {
        EXPECT_EQ(1u, Count(message, "\n")) << "[" << message << "]";
        EXPECT_EQ('\n', message.back()) << "[" << message << "]";
        if (message.find("ended (signal 9); starting another") != std::string::npos) ++ended;
    }
    EXPECT_EQ(1u, ended);
    EXPECT_GE(messages.size(), 5u) << "the listening line, three access lines and the worker's end";
}

// --- Bounded store ------------------------------------------------------------------------

struct StoreInRoot {
    TempFolder scratch{"qiro-store"};
    std::string root = scratch / "root";
    qiro::host::Result<std::unique_ptr<qiro::host::SessionsDb>> opened = qiro::host::SessionsDb::Open(root);
    std::string error = opened.Message();
    std::unique_ptr<qiro::host::SessionsDb> db = opened.Ok() ? std::move(opened.Value()) : nullptr;

    int64_t Rows() {
        qiro::host::Statement count(*db, "SELECT count(*) FROM sessions");
        return count.Step() == SQLITE_ROW ? count.Integer(0) : -1;
    }
};

// Sessions left to expire are removed at the next login, so the file does not grow with them.
TEST(BoundedStore, ExpiredSessionsAreRemovedAtTheNextLogin) {
    StoreInRoot store;
    ASSERT_TRUE(store.db) << store.error;
    qiro::host::SessionStore sessions(*store.db, qiro::host::SessionLimits{900, 43200});
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(sessions.Create("user" + std::to_string(i), "mark").Ok());
    // Half of them idle past the idle time, half past the longest life.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(store.db->Handle(),
                                      "UPDATE sessions SET seen = seen - 901000 WHERE user < 'user5';"
                                      "UPDATE sessions SET created = created - 43201000 WHERE user >= 'user5';",
                                      nullptr, nullptr, nullptr));
    ASSERT_EQ(100, store.Rows());
    const qiro::host::Result<qiro::host::NewSession> made = sessions.Create("admin", "mark");
    ASSERT_TRUE(made.Ok()) << made.Message();
    EXPECT_EQ(1, store.Rows());
    const qiro::host::Result<std::optional<qiro::host::Session>> found = sessions.Find(made.Value().id);
    ASSERT_TRUE(found.Ok()) << found.Message();
    EXPECT_TRUE(found.Value().has_value()) << "the new session is found";
}

// The write-ahead log is folded back into the file as it goes: a thousand logins leave it small.
TEST(BoundedStore, TheWriteAheadLogStaysSmall) {
    StoreInRoot store;
    ASSERT_TRUE(store.db) << store.error;
    qiro::host::SessionStore sessions(*store.db, qiro::host::SessionLimits{900, 43200});
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(sessions.Create("admin", "mark").Ok());
    struct stat info;
    ASSERT_EQ(0, ::stat((SessionsFile(store.root) + "-wal").c_str(), &info));
    EXPECT_LE(info.st_size, 1024 * 1024) << "bytes in the log";
    EXPECT_EQ(1000, store.Rows());
}

}  // namespace
}  // namespace qiro::test
