// The served "get" over loopback with keep-alive (one lean client per benchmark thread)
// against the in-process "get" (the module through the runner plus writing the answer's JSON
// text), on the same appliance in the same run.
#include "bench/bench_appliance.h"
#include "bench/syscall_count.h"

#include "appliance/standin.h"
#include "host/history/recorded_set.h"

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <dirent.h>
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
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace qiro::bench {
namespace {

constexpr const char* kPassword = "bench-pw";

// A file that does not exist yet gives an empty text, which lets the server's start-up be polled.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The processors this process may use (all of them, or those `taskset` gave it) split in
// two: the server's workers on the upper half, this process (the clients, and the in-process
// get) on the lower, so that neither takes the other's cores.
// The processors are read once, at start: this process keeps to its half later, and a server
// forked after that must still get the other half, not half of this one's.
const cpu_set_t& ProcessorsAtStart() {
    static const cpu_set_t allowed = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) != 0) CPU_SET(0, &set);
        return set;
    }();
    return allowed;
}

cpu_set_t HalfOfTheCores(bool upper) {
    const cpu_set_t& allowed = ProcessorsAtStart();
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

// A server started from `command` (its first word the program), which says "listening on
// URL" in its log once it serves; kept to the upper half of the processors and stopped on
// destruction.
class BenchServer {
public:
    BenchServer(const std::vector<std::string>& command, const std::string& log) : log_(log) {
        // Made before the fork: the child of a process whose client threads run may not
        // allocate (a lock another thread held at the fork stays held in the child).
        const cpu_set_t upper = HalfOfTheCores(true);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::sched_setaffinity(0, sizeof upper, &upper);
            const int err = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 3000 && url_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string text = ReadAll(log_);
            const size_t at = text.find("listening on ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                url_ = text.substr(at + 13, text.find('\n', at) - at - 13);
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

// curl takes a return value other than the byte count as an error and ends the transfer.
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
    // From the loopback address `from`.
    bool Connect(const std::string& url, const char* from = "127.0.0.1") {
        const size_t colon = url.rfind(':');
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(colon + 1))));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
               ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Requests prepared whole, taken in turn.
    void PrepareRaw(std::vector<std::string> requests) { requests_ = std::move(requests); }
    // The requests to post, one body each, taken in turn.
    void Prepare(const std::string& path, const std::string& cookie, const std::string& token,
                 const std::vector<std::string>& bodies, const std::string& method = "POST") {
        requests_.clear();
        for (const std::string& body : bodies)
            requests_.push_back(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                                "\r\nX-QIRO-Token: " + token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // The status of the answer (0 when the connection fails); its body in `answer`.
    int Post(std::string* answer) {
        const std::string& request = requests_[turn_++ % requests_.size()];
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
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
    std::vector<std::string> requests_;
    size_t turn_ = 0;
    std::string buffer_;
};

struct Login {
    std::string cookie;
    std::string token;
};

// Logs in as admin with libcurl, to read the cookie from the header.
Login LogInAsAdmin(const std::string& serverUrl) {
    Login login;
    CURL* curl = curl_easy_init();
    std::string body, headers;
    const std::string url = serverUrl + "/api/session";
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
        login.cookie = headers.substr(cookieAt, headers.find(';', cookieAt) - cookieAt);
        login.token = body.substr(tokenAt + 9, body.find('"', tokenAt + 9) - tokenAt - 9);
    }
    return login;
}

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
    const std::string& root = current.appliance->Root();
    current.server = std::make_unique<BenchServer>(
        std::vector<std::string>{QIRO_WEBAPI_PATH, "serve", "--root", root, "--listen", "127.0.0.1:0", "--workers",
                                 std::to_string(workers)},
        root + "/serve-" + std::to_string(workers) + ".log");
    current.entries = entries;
    current.workers = workers;
    current.depth = depth;
    current.login = LogInAsAdmin(current.server->Url());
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
        qiro::host::Answer answer = Serve("get", Json::Value(Json::objectValue));
        std::string text = Json::writeString(writer, qiro::host::AnswerDocument(answer));
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}

// The children of a process (a server's workers), from the kernel's list.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::istringstream children(ReadAll("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
    std::vector<pid_t> pids;
    for (pid_t pid; children >> pid;) pids.push_back(pid);
    return pids;
}

// Processor time, in nanoseconds, that the workers of `server` (all their threads) have used.
double WorkersProcessorNanoseconds(pid_t server) {
    double total = 0;
    for (pid_t worker : ChildrenOf(server)) {
        const std::string tasks = "/proc/" + std::to_string(worker) + "/task";
        DIR* folder = ::opendir(tasks.c_str());
        if (!folder) continue;
        while (const dirent* task = ::readdir(folder))
            if (task->d_name[0] != '.') total += std::strtod(ReadAll(tasks + "/" + task->d_name + "/schedstat").c_str(), nullptr);
        ::closedir(folder);
    }
    return total;
}

// One keep-alive client per benchmark thread posts `kGetBody` to `server` until the benchmark
// ends; `answered` says whether an answer is the expected one. Besides the time per request,
// the workers' processor time per request: it does not move with the machine's wake-ups.
// `server` and `login` are set up by the first thread, which the others wait for at the start
// of the loop: they are read only inside it. Each client posts `bodies` in turn.
template <typename Answered>
void RunClients(benchmark::State& state, BenchServer* const& server, const Login* const& login, Answered answered,
                const std::vector<std::string>& bodies = {kGetBody}, const std::string& method = "POST",
                const std::string& path = "/api/entry") {
    static std::atomic<long> requests{0};
    static double workersBefore = 0;
    BenchClient client;
    std::string answer;
    bool first = true;
    for (auto _ : state) {
        if (first) {
            if (!client.Connect(server->Url())) {
                state.SkipWithError("cannot connect");
                break;
            }
            client.Prepare(path, login->cookie, login->token, bodies, method);
            if (state.thread_index() == 0) {
                requests = 0;
                workersBefore = WorkersProcessorNanoseconds(server->Pid());
            }
            first = false;
        }
        if (client.Post(&answer) != 200 || !answered(answer)) {
            state.SkipWithError(("the get failed: " + answer).c_str());
            break;
        }
        requests.fetch_add(1, std::memory_order_relaxed);
    }
    // All threads have left the loop here: the benchmark waits for them.
    if (state.thread_index() == 0 && requests > 0)
        state.counters["worker_cpu_us_per_get"] =
            (WorkersProcessorNanoseconds(server->Pid()) - workersBefore) / 1e3 / static_cast<double>(requests.load());
    state.SetItemsProcessed(state.iterations());
}

// Whether the answer is the envelope of a success.
bool Succeeded(const std::string& answer) { return answer.find("\"success\":true") != std::string::npos; }

// range(0) entries, range(1) workers, range(2) the root's depth; one client per benchmark
// thread.
void BM_ServedGet(benchmark::State& state) {
    static BenchServer* server = nullptr;
    static const Login* login = nullptr;
    if (state.thread_index() == 0) {
        Served& served = ServedFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                   static_cast<int>(state.range(2)));
        server = served.server.get();
        login = &served.login;
    }
    RunClients(state, server, login, Succeeded);
}

// The served "set" that changes the default link limit, on an empty appliance root 6 folders
// deep with one worker: the store it changes and the history entry are two durable writes.
void BM_ServedSet(benchmark::State& state) {
    Served& served = ServedFor(0, 1, kServeRootDepth);
    std::vector<std::string> bodies;
    for (int limit : {10, 20}) {
        Json::Value entry(Json::objectValue);
        entry["api"] = qiro::host::kSettingsApiName;
        entry["version"] = qiro::host::kSettingsApiVersion;
        entry["method"] = "set";
        entry["params"] = DefaultLimitSet(limit);
        bodies.push_back(Json::writeString(Json::StreamWriterBuilder(), entry));
    }
    BenchServer* server = served.server.get();
    const Login* login = &served.login;
    RunClients(state, server, login, Succeeded, bodies);
}

// The bodies of a served one-key PATCH: the default link limit, alternating 10 and 20, so that
// each changes one key of one store.
std::vector<std::string> OneKeyPatches() { return {R"({"sharing_default_limit": 10})", R"({"sharing_default_limit": 20})"}; }

// The served one-key PATCH, as the served "set" above: one client, one worker.
void BM_ServedPatch(benchmark::State& state) {
    Served& served = ServedFor(0, 1, kServeRootDepth);
    BenchServer* server = served.server.get();
    const Login* login = &served.login;
    RunClients(state, server, login, Succeeded, OneKeyPatches(), "PATCH", "/api/settings");
}

// The durable-write floor: one small store file replaced durably (written, flushed, renamed
// over the old one, its folder flushed), as each store a "set" changes is.
void BM_DurableWrite(benchmark::State& state) {
    Served& served = ServedFor(0, 1, kServeRootDepth);
    const std::string path = served.appliance->Root() + "/durable-floor.conf";
    const std::string texts[2] = {std::string(280, 'a') + "\n", std::string(280, 'b') + "\n"};
    size_t turn = 0;
    for (auto _ : state)
        if (!qiro::standin::WriteFileAtomically(path, texts[turn++ % 2])) state.SkipWithError("the write failed");
}

// The bare HTTP floor of `workers` workers, answering the body of a served "get" on an empty
// appliance (read from the appliance that the served cases use).
BenchServer& BareFor(int workers) {
    static std::unique_ptr<BenchServer> bare;
    static int current = -1;
    if (current == workers) return *bare;
    Served& served = ServedFor(0, 1, kServeRootDepth);
    const std::string root = served.appliance->Root();
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    std::ofstream(root + "/bare-body.json")
        << Json::writeString(writer, qiro::host::AnswerDocument(Serve("get", Json::Value(Json::objectValue))));
    bare.reset();
    bare = std::make_unique<BenchServer>(
        std::vector<std::string>{QIRO_BARE_RESPONDER_PATH, std::to_string(workers), root + "/bare-body.json"},
        root + "/bare-" + std::to_string(workers) + ".log");
    current = workers;
    return *bare;
}

// range(0) workers; one client per benchmark thread, as in the served get.
void BM_BareHttpGet(benchmark::State& state) {
    static BenchServer* bare = nullptr;
    static const Login unused{"qiro_session=unused", "unused"};
    static const Login* login = &unused;
    if (state.thread_index() == 0) bare = &BareFor(static_cast<int>(state.range(0)));
    RunClients(state, bare, login, Succeeded);
}

// The "get" of one client on a worker beside range(0) other clients, each from its own address,
// that log in as fast as their answers come (each login a password hash on the worker's
// hashing threads; a 503 waits the second its Retry-After says): the gets' rate against
// range(0) = 0 is what the logins leave them. One worker, an empty appliance; the worker's
// quota is set past what a run serves.
void BM_ServedGetBesideLogins(benchmark::State& state) {
    static std::unique_ptr<BenchServer> server;
    static Login login;
    if (!server) {
        Served& served = ServedFor(0, 1, kServeRootDepth);
        const std::string& root = served.appliance->Root();
        server = std::make_unique<BenchServer>(
            std::vector<std::string>{QIRO_WEBAPI_PATH, "serve", "--root", root, "--listen", "127.0.0.1:0", "--workers",
                                     "1", "--worker-requests", "100000000"},
            root + "/serve-logins.log");
        login = LogInAsAdmin(server->Url());
        if (login.token.empty()) {
            state.SkipWithError("the first login failed");
            return;
        }
    }
    std::atomic<bool> stop{false};
    std::atomic<long> logins{0}, failures{0};
    std::vector<std::thread> loggers;
    for (int i = 0; i < state.range(0); ++i)
        loggers.emplace_back([&, i] {
            BenchClient client;
            const std::string from = "127.0.1." + std::to_string(i + 1);
            const std::string body = std::string(R"({"user": "admin", "password": ")") + kPassword + "\"}";
            if (!client.Connect(server->Url(), from.c_str())) {
                ++failures;
                return;
            }
            client.PrepareRaw({"POST /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body});
            std::string answer;
            while (!stop.load()) {
                const int status = client.Post(&answer);
                if (status == 200) ++logins;
                else ++failures;
                // A full hashing queue says to come back in a second, as a client would.
                if (status == 503) std::this_thread::sleep_for(std::chrono::seconds(1));
                if (status == 0) return;
            }
        });
    BenchClient client;
    std::string answer;
    const auto start = std::chrono::steady_clock::now();
    if (!client.Connect(server->Url())) state.SkipWithError("cannot connect");
    client.Prepare("/api/entry", login.cookie, login.token, {kGetBody});
    for (auto _ : state)
        if (client.Post(&answer) != 200 || !Succeeded(answer)) {
            state.SkipWithError(("the get failed: " + answer).c_str());
            break;
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop.store(true);
    for (std::thread& logger : loggers) logger.join();
    state.counters["logins_per_s"] = static_cast<double>(logins.load()) / seconds;
    state.counters["login_failures"] = static_cast<double>(failures.load());
    state.SetItemsProcessed(state.iterations());
}

// The one worker of a server (its supervisor's only child), or 0.
pid_t OnlyWorkerOf(pid_t server) {
    const std::vector<pid_t> workers = ChildrenOf(server);
    return workers.empty() ? 0 : workers.front();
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
    client.Prepare("/api/entry", served.login.cookie, served.login.token, {kGetBody});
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

// The flushes (fsync, fdatasync) of the worker per served one-key PATCH, counted by strace
// over a stretch of PATCHes: what its durable writes cost in flushes.
void BM_ServedPatchFlushes(benchmark::State& state) {
    Served& served = ServedFor(0, 1, kServeRootDepth);
    BenchClient client;
    std::string answer;
    if (!client.Connect(served.server->Url())) {
        state.SkipWithError("cannot connect");
        return;
    }
    client.Prepare("/api/settings", served.login.cookie, served.login.token, OneKeyPatches(), "PATCH");
    client.Post(&answer);  // the connection accepted, the session read
    constexpr int kPatches = 50;
    for (auto _ : state) {
        SyscallCount count(OnlyWorkerOf(served.server->Pid()), "fsync,fdatasync");
        if (!count.Ok()) {
            state.SkipWithError(count.Why().c_str());
            break;
        }
        for (int i = 0; i < kPatches; ++i)
            if (client.Post(&answer) != 200 || !Succeeded(answer)) state.SkipWithError(("the PATCH failed: " + answer).c_str());
        state.counters["flushes_per_patch"] = static_cast<double>(count.Stop()) / kPatches;
    }
}

[[maybe_unused]] const bool kRegistered = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const cpu_set_t workers = HalfOfTheCores(true), clients = HalfOfTheCores(false);
    const long half = std::min(CPU_COUNT(&workers), CPU_COUNT(&clients));
    benchmark::RegisterBenchmark("served/durable_write", BM_DurableWrite)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("served/http_set", BM_ServedSet)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("served/http_patch", BM_ServedPatch)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("served/patch_flushes", BM_ServedPatchFlushes)->Iterations(1);
    for (int n : {1, 2, 4, 7})
        if (n <= half)
            benchmark::RegisterBenchmark("served/bare_http_get", BM_BareHttpGet)->Args({n})->Threads(n)->UseRealTime()->Unit(benchmark::kMicrosecond);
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
    for (int loggers : {0, 1, 2, 8})
        benchmark::RegisterBenchmark("served/http_get_beside_logins", BM_ServedGetBesideLogins)
            ->Arg(loggers)->MinTime(3)->UseRealTime()->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
}  // namespace qiro::bench
