// The served "get" over loopback with keep-alive (libcurl clients, one per benchmark thread)
// against the in-process "get" (the module through the runner plus writing the answer's JSON
// text), on the same appliance in the same run.
#include "bench/bench_appliance.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/writer.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace qirobench {
namespace {

constexpr const char* kPassword = "bench-pw";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `qiro-webapi serve` with `workers` workers on a free loopback port; stopped on destruction.
class BenchServer {
public:
    BenchServer(const std::string& root, int workers) : log_(root + "/serve-" + std::to_string(workers) + ".log") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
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

private:
    std::string log_;
    pid_t pid_ = -1;
    std::string url_;
};

size_t Keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One keep-alive connection.
class BenchClient {
public:
    BenchClient() : curl_(curl_easy_init()) { curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L); }
    ~BenchClient() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    long Post(const std::string& url, const std::string& body, std::string* answer) {
        answer->clear();
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Keep);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, answer);
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        long status = 0;
        if (curl_easy_perform(curl_) == CURLE_OK) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    void UseSession(const std::string& cookie, const std::string& token) {
        curl_easy_setopt(curl_, CURLOPT_COOKIE, cookie.c_str());
        headers_ = curl_slist_append(headers_, ("X-QIRO-Token: " + token).c_str());
        headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    }

private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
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
};

Served& ServedFor(int entries, int workers) {
    static Served current;
    if (current.entries == entries && current.workers == workers) return current;
    current.server.reset();
    if (current.entries != entries) {
        current.appliance.reset();
        Json::Value state = StateWithEntries(entries);
        for (Json::Value& user : state["users"])
            if (user["name"] == "admin") user["password"] = kPassword;
        current.appliance = std::make_unique<BenchAppliance>(state);
    }
    current.server = std::make_unique<BenchServer>(current.appliance->Root(), workers);
    current.entries = entries;
    current.workers = workers;
    // Log in with a raw client to read the cookie from the header.
    CURL* curl = curl_easy_init();
    std::string body, headers;
    const std::string url = current.server->Url() + "/api/session";
    const std::string credentials = std::string(R"({"user": "admin", "password": ")") + kPassword + "\"}";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, credentials.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    const size_t cookieAt = headers.find("qiro_session=");
    const size_t tokenAt = body.find("\"token\":\"");
    if (cookieAt != std::string::npos && tokenAt != std::string::npos) {
        current.login.cookie = headers.substr(cookieAt, headers.find(';', cookieAt) - cookieAt);
        current.login.token = body.substr(tokenAt + 9, body.find('"', tokenAt + 9) - tokenAt - 9);
    }
    return current;
}

const char* const kGetBody = R"({"api": "QIRO.Vostrel.Settings", "version": 1, "method": "get"})";

void BM_InProcessGet(benchmark::State& state) {
    Served& served = ServedFor(static_cast<int>(state.range(0)), 1);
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

// range(0) entries, range(1) workers; one client per benchmark thread.
void BM_ServedGet(benchmark::State& state) {
    static Served* served = nullptr;
    if (state.thread_index() == 0) served = &ServedFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The other threads wait for the first one's set-up in the benchmark's own barrier.
    BenchClient client;
    std::string answer;
    bool ready = false;
    for (auto _ : state) {
        if (!ready) {
            client.UseSession(served->login.cookie, served->login.token);
            ready = true;
        }
        if (client.Post(served->server->Url() + "/api/entry", kGetBody, &answer) != 200 ||
            answer.find("\"success\":true") == std::string::npos) {
            state.SkipWithError("the served get failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

[[maybe_unused]] const bool kRegistered = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (int entries : {0, 1000}) {
        benchmark::RegisterBenchmark("served/in_process_get", BM_InProcessGet)->Arg(entries)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("served/http_get", BM_ServedGet)->Args({entries, 1})->Threads(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
        for (int n : {4, 8})
            benchmark::RegisterBenchmark("served/http_get", BM_ServedGet)->Args({entries, n})->Threads(n)->UseRealTime()->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
}  // namespace qirobench
