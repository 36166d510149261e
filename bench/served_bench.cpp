// The served "get" over loopback with keep-alive (one lean client per benchmark thread)
// against the in-process "get" (the module through the runner plus writing the answer's JSON
// text), on the same appliance in the same run.
#include "bench/bench_appliance.h"
#include "bench/syscall_count.h"

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <json/writer.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace qirobench {
namespace {

constexpr const char* kPassword = "bench-pw";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The processors this process may use (all of them, or those `taskset` gave it) split in
// two: the server's workers on the upper half, this process (the clients, and the in-process
// get) on the lower, so that neither takes the other's cores.
cpu_set_t HalfOfTheCores(bool upper) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) CPU_SET(0, &allowed);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed)) cores.push_back(core);
    const size_t half = cores.size() > 1 ? cores.size() / 2 : 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = upper ? half : 0; i < (upper ? cores.size() : half); ++i) CPU_SET(cores[i], &set);
    if (CPU_COUNT(&set) == 0) CPU_SET(cores.empty() ? 0 : cores.front(), &set);
    return set;
}

void KeepToHalf(bool upper) {
    const cpu_set_t set = HalfOfTheCores(upper);
    ::sched_setaffinity(0, sizeof set, &set);
}

// `qiro-webapi serve` with `workers` workers on a free loopback port; stopped on destruction.
class BenchServer {
public:
    BenchServer(const std::string& root, int workers) : log_(root + "/serve-" + std::to_string(workers) + ".log") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            KeepToHalf(true);
            const int err = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            const std::string count = std::to_string(workers);
            ::execl(QIRO_WEBAPI_PATH, QIRO_WEBAPI_PATH, "serve", "--root", root.c_str(), "--listen",
                    "127.0.0.1:0", "--workers", count.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 3000 && url_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string log = ReadAll(log_);
            const size_t at = log.find("listening on ");
            if (at != std::string::npos && log.find('\n', at) != std::string::npos)
                url_ = log.substr(at + 13, log.find('\n', at) - at - 13);
        }
    }
    ~BenchServer() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& Url() const { return url_; }
    pid_t Pid() const { return pid_; }

private:
    std::string log_;
    pid_t pid_ = -1;
    std::string url_;
};

size_t Keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One keep-alive connection that writes a prepared request and reads the answer by its
// Content-Length, as a load generator does: the client's own work stays out of the figure.
class BenchClient {
public:
    ~BenchClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Connect(const std::string& url) {
        const size_t colon = url.rfind(':');
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(colon + 1))));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    void Prepare(const std::string& path, const std::string& cookie, const std::string& token,
                 const std::string& body) {
        request_ = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                   "\r\nX-QIRO-Token: " + token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    // The status of the answer (0 when the connection fails); its body in `answer`.
    int Post(std::string* answer) {
        if (::send(fd_, request_.data(), request_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request_.size()))
            return 0;
        buffer_.clear();
        size_t headEnd = std::string::npos;
        size_t length = 0;
        char chunk[16384];
        while (headEnd == std::string::npos || buffer_.size() < headEnd + 4 + length) {
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return 0;
            buffer_.append(chunk, static_cast<size_t>(got));
            if (headEnd == std::string::npos && (headEnd = buffer_.find("\r\n\r\n")) != std::string::npos) {
                const size_t at = buffer_.find("Content-Length: ");
                if (at == std::string::npos || at > headEnd) return 0;
                length = std::stoul(buffer_.substr(at + 16));
            }
        }
        answer->assign(buffer_, headEnd + 4, length);
        return buffer_.compare(0, 9, "HTTP/1.1 ") == 0 ? std::stoi(buffer_.substr(9, 3)) : 0;
    }

private:
    int fd_ = -1;
    std::string request_;
    std::string buffer_;
};

struct Login {
    std::string cookie;
    std::string token;
};

// The appliance of `entries` entries behind a server of `workers` workers, logged in as admin.
struct Served {
    std::unique_ptr<BenchAppliance> appliance;
    std::unique_ptr<BenchServer> server;
    Login login;
    int entries = -1;
    int workers = -1;
    int depth = -1;
};

Served& ServedFor(int entries, int workers, int depth) {
    static Served current;
    if (current.entries == entries && current.workers == workers && current.depth == depth) return current;
    KeepToHalf(false);
    current.server.reset();
    if (current.entries != entries || current.depth != depth) {
        current.appliance.reset();
        Json::Value state = StateWithEntries(entries);
        for (Json::Value& user : state["users"])
            if (user["name"] == "admin") user["password"] = kPassword;
        current.appliance = std::make_unique<BenchAppliance>(state, depth);
    }
    current.server = std::make_unique<BenchServer>(current.appliance->Root(), workers);
    current.entries = entries;
    current.workers = workers;
    current.depth = depth;
    // Log in with a raw client to read the cookie from the header.
    CURL* curl = curl_easy_init();
    std::string body, headers;
    const std::string url = current.server->Url() + "/api/session";
    const std::string credentials = std::string(R"({"user": "admin", "password": ")") + kPassword + "\"}";
    // The server takes only JSON bodies.
    curl_slist* json = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, json);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, credentials.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(json);
    const size_t cookieAt = headers.find("qiro_session=");
    const size_t tokenAt = body.find("\"token\":\"");
    if (cookieAt != std::string::npos && tokenAt != std::string::npos) {
        current.login.cookie = headers.substr(cookieAt, headers.find(';', cookieAt) - cookieAt);
        current.login.token = body.substr(tokenAt + 9, body.find('"', tokenAt + 9) - tokenAt - 9);
    }
    return current;
}

const char* const kGetBody = R"({"api": "QIRO.Vostrel.Settings", "version": 1, "method": "get"})";

// range(0) entries, range(1) the root's depth.
void BM_InProcessGet(benchmark::State& state) {
    Served& served = ServedFor(static_cast<int>(state.range(0)), 1, static_cast<int>(state.range(1)));
    (void)served;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    for (auto _ : state) {
        qirohost::Answer answer = Serve("get", Json::Value(Json::objectValue));
        std::string text = Json::writeString(writer, qirohost::AnswerDocument(answer));
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}

// range(0) entries, range(1) workers, range(2) the root's depth; one client per benchmark
// thread.
void BM_ServedGet(benchmark::State& state) {
    static Served* served = nullptr;
    if (state.thread_index() == 0)
        served = &ServedFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                            static_cast<int>(state.range(2)));
    // The other threads wait for the first one's set-up in the benchmark's own barrier.
    BenchClient client;
    std::string answer;
    bool ready = false;
    for (auto _ : state) {
        if (!ready) {
            if (!client.Connect(served->server->Url())) {
                state.SkipWithError("cannot connect");
                break;
            }
            client.Prepare("/api/entry", served->login.cookie, served->login.token, kGetBody);
            ready = true;
        }
        if (client.Post(&answer) != 200 || answer.find("\"success\":true") == std::string::npos) {
            state.SkipWithError(("the served get failed: " + answer).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The one worker of a server (its supervisor's only child), or 0.
pid_t OnlyWorkerOf(pid_t server) {
    const std::string children = ReadAll("/proc/" + std::to_string(server) + "/task/" + std::to_string(server) + "/children");
    return static_cast<pid_t>(std::strtol(children.c_str(), nullptr, 10));
}

// System calls of the worker per served "get" (strace attached to it for a stretch of gets,
// one keep-alive client): the counter is the figure, the time under the tracer is not.
void BM_ServedSyscalls(benchmark::State& state) {
    Served& served = ServedFor(static_cast<int>(state.range(0)), 1, static_cast<int>(state.range(1)));
    BenchClient client;
    std::string answer;
    if (!client.Connect(served.server->Url())) {
        state.SkipWithError("cannot connect");
        return;
    }
    client.Prepare("/api/entry", served.login.cookie, served.login.token, kGetBody);
    client.Post(&answer);  // the connection accepted, the session read
    constexpr int kGets = 200;
    for (auto _ : state) {
        SyscallCount count(OnlyWorkerOf(served.server->Pid()));
        if (!count.Ok()) {
            state.SkipWithError(count.Why().c_str());
            break;
        }
        for (int i = 0; i < kGets; ++i)
            if (client.Post(&answer) != 200) state.SkipWithError("the served get failed");
        state.counters["syscalls_per_get"] = static_cast<double>(count.Stop()) / kGets;
    }
}

[[maybe_unused]] const bool kRegistered = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const cpu_set_t workers = HalfOfTheCores(true), clients = HalfOfTheCores(false);
    const long half = std::min(CPU_COUNT(&workers), CPU_COUNT(&clients));
    for (int depth : {kServeRootDepth, kDeepRootDepth}) {
        for (int entries : {0, 1000}) {
            benchmark::RegisterBenchmark("served/in_process_get", BM_InProcessGet)->Args({entries, depth})->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("served/http_get", BM_ServedGet)->Args({entries, 1, depth})->Threads(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
            // N clients on N workers, for N up to half the cores (the other half is the clients').
            for (int n : {2, 4, 7})
                if (n <= half)
                    benchmark::RegisterBenchmark("served/http_get", BM_ServedGet)->Args({entries, n, depth})->Threads(n)->UseRealTime()->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark("served/syscalls", BM_ServedSyscalls)->Args({0, depth})->Iterations(1);
    }
    return true;
}();

}  // namespace
}  // namespace qirobench
