// The server on a unix socket of its own (mode, group, a stale socket replaced, a live one or
// another file refused, removed at the stop) and on the socket systemd passes, as the test
// passes it and as systemd's own socket-activation tool does.
#include "appliance/standin.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/command_run.h"
#include "tests/gtest_helpers/temp_folder.h"

#include "tests/http/raw_connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace qiro::test {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A listening unix socket at `path`; -1 when it cannot be made.
int ListeningSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends SIGTERM and waits at most `seconds` for the exit (then SIGKILL); the wait status.
int StopWithin(pid_t pid, int seconds) {
    ::kill(pid, SIGTERM);
    int status = -1;
    const auto stopBy = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > stopBy) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}


long GetPage(const std::string& socket) {
    RequestOptions options;
    options.unixSocket = socket;
    return Client("http://localhost", options).Send("GET", "/").status;
}

TEST(UnixListener, ServesWithItsModeAndIsRemovedAtTheStop) {
    TempFolder sockets("qiro-sock");
    const std::string socket = sockets / "api.sock";
    {
        ServedAppliance served({"--listen", "unix:" + socket, "--socket-mode", "0600"});
        EXPECT_EQ("unix:" + socket, served.Url());
        struct stat info {};
        ASSERT_EQ(0, ::lstat(socket.c_str(), &info));
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(0600u, info.st_mode & 07777);
        EXPECT_EQ(::getegid(), info.st_gid);
        EXPECT_EQ(200, GetPage(socket));
        // A request's line is written once its answer is out: read them all after the stop.
        EXPECT_EQ(0, served.Stop());
        const std::string log = served.Log();
        EXPECT_NE(log.find(" unix GET / 200 "), std::string::npos) << log;
        EXPECT_EQ(log.find("TCP_"), std::string::npos) << "no word about TCP options on a unix socket:\n" << log;
    }
    EXPECT_NE(0, ::access(socket.c_str(), F_OK)) << "the socket file is left behind";
}

TEST(UnixListener, ReplacesAStaleSocketAndRefusesALiveOneOrAnotherFile) {
    TempFolder scratch("qiro-sock");
    const std::string root = scratch / "root";
    ASSERT_TRUE(qiro::standin::InitAppliance(root, ServedState()).ok);
    const int stale = ListeningSocket(scratch / "stale.sock");
    ASSERT_GE(stale, 0);
    ::close(stale);  // its file stays, with nobody behind it
    const int live = ListeningSocket(scratch / "live.sock");
    ASSERT_GE(live, 0);
    std::ofstream(scratch / "plain") << "not a socket";
    const struct {
        std::vector<std::string> options;
        int status;  // 0: it served (and was stopped by its time limit)
        const char* said;
    } cases[] = {
        {{"--listen", "unix:" + scratch / "live.sock"}, 2, "another server listens there"},
        {{"--listen", "unix:" + scratch / "plain"}, 2, "is not a socket"},
        {{"--listen", "unix:relative.sock"}, 2, "must be absolute"},
        {{"--listen", "unix:" + scratch / "x.sock", "--socket-mode", "0999"}, 2, "--socket-mode"},
        {{"--listen", "unix:" + scratch / "x.sock", "--socket-group", "no-such-group-here"}, 2, "no group"},
        {{"--listen", "systemd"}, 2, "exactly one socket from systemd"},
        {{"--trusted-proxy", "10.0.0.0/33"}, 2, "--trusted-proxy"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"serve", "--root", root, "--workers", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunOptions options;
        options.killAfterSeconds = 60;
        const CommandResult run = RunWebapi(args, options);
        EXPECT_EQ(c.status, run.status) << c.said << "\n" << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    ::close(live);
    ServedAppliance served({"--listen", "unix:" + scratch / "stale.sock"});
    EXPECT_EQ(200, GetPage(scratch / "stale.sock")) << served.Log();
}

// As systemd starts it: the socket on descriptor 3, LISTEN_FDS=1 and LISTEN_PID its own pid.
TEST(UnixListener, ServesOnTheSocketSystemdPasses) {
    TempFolder scratch("qiro-sock");
    const std::string root = scratch / "root";
    const std::string socket = scratch / "api.sock";
    const std::string logPath = scratch / "server.log";
    ASSERT_TRUE(qiro::standin::InitAppliance(root, ServedState()).ok);
    const int listening = ListeningSocket(socket);
    ASSERT_GE(listening, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(log, 2);
        ::dup2(listening, 3);
        ::setenv("LISTEN_FDS", "1", 1);
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        ::execl(QIRO_WEBAPI_PATH, QIRO_WEBAPI_PATH, "serve", "--root", root.c_str(), "--listen", "systemd",
                "--workers", "2", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(listening);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadAll(logPath).find("listening on") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(ReadAll(logPath).find("listening on the socket systemd passed"), std::string::npos) << ReadAll(logPath);
    EXPECT_EQ(200, GetPage(socket)) << ReadAll(logPath);
    const int status = StopWithin(pid, 45);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(logPath);
}

// `systemd-socket-activate -l 127.0.0.1:PORT` (Debian's systemd package) binds the port, waits
// for the first connection, then runs the server in its own place with the socket on
// descriptor 3: that connection is answered, and SIGTERM stops the server with status 0.
TEST(UnixListener, ServesUnderSystemdSocketActivate) {
    ASSERT_EQ(0, ::access(QIRO_SOCKET_ACTIVATE_PATH, X_OK)) << "systemd-socket-activate is missing (Debian's systemd)";
    TempFolder scratch("qiro-sock");
    const std::string root = scratch / "root";
    const std::string logPath = scratch / "activate.log";
    ASSERT_TRUE(qiro::standin::InitAppliance(root, ServedState()).ok);
    pid_t pid = -1;
    int port = 0;
    // The port is free when chosen; when another process took it meanwhile the tool exits
    // at once, and a fresh port is tried.
    for (int attempt = 0; attempt < 5 && pid < 0; ++attempt) {
        port = FreeLoopbackPort();
        ASSERT_GT(port, 0);
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const pid_t started = ::fork();
        if (started == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, 2);
            ::execl(QIRO_SOCKET_ACTIVATE_PATH, QIRO_SOCKET_ACTIVATE_PATH, "-l", listen.c_str(), QIRO_WEBAPI_PATH,
                    "serve", "--root", root.c_str(), "--listen", "systemd", "--workers", "1", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        bool exited = false;
        while (ReadAll(logPath).find("Listening on " + listen) == std::string::npos && !exited &&
               std::chrono::steady_clock::now() < deadline) {
            exited = ::waitpid(started, &status, WNOHANG) == started;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!exited && ReadAll(logPath).find("Listening on " + listen) != std::string::npos) pid = started;
        else if (!exited) StopWithin(started, 5);
    }
    ASSERT_GT(pid, 0) << ReadAll(logPath);
    RequestOptions patient;
    patient.timeoutSeconds = 60;  // the first connection waits for the server to start
    Client client("http://127.0.0.1:" + std::to_string(port), patient);
    EXPECT_EQ(401, client.Send("GET", "/api/session").status) << ReadAll(logPath);
    EXPECT_EQ(200, client.LogIn("admin", "admin-pw").status) << ReadAll(logPath);
    EXPECT_NE(ReadAll(logPath).find("listening on the socket systemd passed"), std::string::npos) << ReadAll(logPath);
    const int status = StopWithin(pid, 45);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(logPath);
}

}  // namespace
}  // namespace qiro::test
