/*
 * Runs nginx as a child process for the length of a test. The constructor makes a certificate,
 * then repeats two steps, writing a configuration with newly picked ports and starting nginx on
 * it, until a start succeeds or the attempts run out. `pid_` carries the state: it is positive
 * from a successful start until the stop, and the destructor relies on it. Each step leaves its
 * files and logs in the object's temporary folder, from which failure messages quote them.
 */
#include "tests/http/nginx_in_front.h"

#include "tests/http/raw_connection.h"
#include "tests/gtest_helpers/prepared_exec.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace qiro::test {

namespace {

constexpr int kStartAttempts = 5;  // free ports picked again when another process took one
// The limit holds for one attempt, so five starts that hang can take 100 s together.
constexpr auto kReadyLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(10);

// A file that cannot be opened reads as empty, so logs can be asked for before they exist, and a
// missing site file fails the listener check in WriteConfig.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}


// True once something accepts a TCP connection on the loopback port. Nothing is sent, so it shows
// that the port is listening, not that TLS or the server behind it works.
bool Answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Starts the program with its output appended to the log and returns its pid at once; the caller
// has to wait for the child.
int RunQuietly(std::vector<std::string> args, const std::string& logPath) {
    // Prepared before the fork: in the child of a threaded process, allocating memory before the
    // exec could block on a lock that another thread held.
    const PreparedExec program(std::move(args));
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
        program.Exec();
    }
    return pid;
}

void Replace(std::string* text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
    // again.
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

}  // namespace

NginxInFront::NginxInFront(const std::string& socket, const std::string& site) : folder_("qiro-nginx") {
    // Without a certificate `pid_` keeps its -1, so Running() is false and Stop() does nothing.
    if (!MakeCertificate()) return;
    // A port that was free when picked can be taken before nginx binds it, so each attempt picks
    // ports and writes the configuration anew.
    for (int attempt = 0; attempt < kStartAttempts && pid_ <= 0; ++attempt)
        if (WriteConfig(socket, site)) Start();
    if (pid_ <= 0) ADD_FAILURE() << "nginx did not start:\n" << ErrorLog();
}

NginxInFront::~NginxInFront() { Stop(); }

std::string NginxInFront::ErrorLog() const { return ReadAll(folder_ / "error.log") + ReadAll(folder_ / "output.log"); }

bool NginxInFront::MakeCertificate() {
    // The address is given as a subjectAltName because clients match an IP address in the URL
    // against that entry.
    const pid_t pid = RunQuietly({QIRO_OPENSSL_PATH, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", folder_ / "key.pem", "-out",
                                  folder_ / "cert.pem"},
                                 folder_ / "openssl.log");
    int status = -1;
    ::waitpid(pid, &status, 0);
    const bool made = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!made) ADD_FAILURE() << "openssl made no certificate:\n" << ReadAll(folder_ / "openssl.log");
    return made;
}

bool NginxInFront::WriteConfig(const std::string& socket, const std::string& site) {
    plainPort_ = FreeLoopbackPort();
    tlsPort_ = FreeLoopbackPort();
    std::string text = ReadAll(site);
    // Replace does nothing when its text is absent, so a changed site file would leave nginx on
    // ports 80 and 443; this check turns that into a clear failure.
    if (text.find("listen 443 ssl http2;") == std::string::npos || text.find("listen 80;") == std::string::npos) {
        ADD_FAILURE() << "the site's listeners are not where the test moves them";
        return false;
    }
    // The IPv6 listeners are dropped, since the tests connect over 127.0.0.1.
    Replace(&text, "listen [::]:80;", "");
    Replace(&text, "listen [::]:443 ssl http2;", "");
    Replace(&text, "listen 80;", "listen 127.0.0.1:" + std::to_string(plainPort_) + ";");
    Replace(&text, "listen 443 ssl http2;", "listen 127.0.0.1:" + std::to_string(tlsPort_) + " ssl http2;");
    Replace(&text, "/run/qiro-webapi/api.sock", socket);
    Replace(&text, "/etc/qiro-webapi/tls/cert.pem", folder_ / "cert.pem");
    Replace(&text, "/etc/qiro-webapi/tls/key.pem", folder_ / "key.pem");
    std::ofstream(folder_ / "site.conf") << text;
    std::ostringstream config;
    // Run as root (a test in a container), the workers would be "nobody", who cannot reach the
    // test's folders: they stay root there. Otherwise nginx runs as the test's user.
    if (::geteuid() == 0) config << "user root root;\n";
    // With the daemon off, the forked process stays nginx's master, so the pid from RunQuietly is
    // the one to wait for and to signal.
    config << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
           << "pid " << folder_ / "nginx.pid" << ";\nerror_log " << folder_ / "error.log" << " warn;\n"
           << "events { worker_connections 128; }\n"
           << "http {\n  access_log off;\n";
    // The built-in paths for these folders may not be writable by the test's user.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        config << "  " << kind << "_temp_path " << folder_ / (std::string(kind) + "_temp") << ";\n";
    config << "  include " << folder_ / "site.conf" << ";\n}\n";
    std::ofstream(folder_ / "nginx.conf") << config.str();
    // The two ports are picked separately and could be the same; false here uses up one attempt
    // and the constructor picks again.
    return plainPort_ > 0 && tlsPort_ > 0 && plainPort_ != tlsPort_;
}

bool NginxInFront::Start() {
    const int pid = RunQuietly({QIRO_NGINX_PATH, "-e", folder_ / "error.log", "-p", folder_.Path(), "-c",
                                folder_ / "nginx.conf"},
                               folder_ / "output.log");
    const auto deadline = std::chrono::steady_clock::now() + kReadyLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // This wait has already reaped the child, so it must not be killed or waited for again.
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;  // a port was taken meanwhile, or worse
        if (Answers(tlsPort_) && Answers(plainPort_)) {
            // Set only after both ports answer, so Running() means that the HTTP and the HTTPS
            // listener are both open.
            pid_ = pid;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

void NginxInFront::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);  // nginx's fast shutdown: the master ends its workers
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    // Zero means that the master is still running; the call that sees it end also reaps it.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Makes a further Stop() return at once instead of signalling a pid that may belong to another
    // process by then.
    pid_ = -1;
}

}  // namespace qiro::test
