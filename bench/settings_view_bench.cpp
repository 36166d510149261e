// The settings view of one user on a large appliance: 10,000 users, 1,000 groups, each user in
// 1 to 20 of them, 1,000 per-user limits and long privilege lists; in process (the module's
// "get" and the view) and served (GET /api/users/{name}/settings-view over loopback, one
// keep-alive libcurl client, one worker); each also with the user database changed before each
// view, the first view after a change.
#include "bench/bench_appliance.h"

#include "appliance/standin.h"
#include "host/settings_view/settings_explain.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>

namespace qiro::bench {
namespace {

constexpr int kUsers = 10000;
constexpr int kGroups = 1000;
constexpr int kMostGroupsOfAUser = 20;
constexpr const char* kPassword = "bench-pw";
// In 20 groups (9999 % 20 == 19), some of them chosen; not chosen by name.
constexpr const char* kSubject = "user9999";

Json::Value LargeState() {
    Json::Value state = qiro::standin::DemoState();
    for (Json::Value& user : state["users"])
        if (user["name"] == "admin") user["password"] = kPassword;
    std::vector<Json::Value> members(kGroups, Json::Value(Json::arrayValue));
    Json::Value privileges(Json::objectValue);
    for (const char* profile : {"0", "1", "2", "3"}) privileges[profile] = Json::Value(Json::objectValue);
    Json::Value limits(Json::objectValue);
    for (int i = 0; i < kUsers; ++i) {
        const std::string name = "user" + std::to_string(i);
        const unsigned int uid = 5000u + static_cast<unsigned int>(i);
        Json::Value user(Json::objectValue);
        user["name"] = name;
        user["uid"] = uid;
        user["gid"] = 100;
        state["users"].append(user);
        for (int k = 0; k < 1 + i % kMostGroupsOfAUser; ++k) members[(i + k * 53) % kGroups].append(name);
        if (i % 10 == 0) {
            limits[std::to_string(uid)] = 1 + i % 50;
            privileges["0"][std::to_string(uid)] = true;
            privileges["1"][std::to_string(uid)] = true;
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        Json::Value group(Json::objectValue);
        group["name"] = "group" + std::to_string(g);
        group["gid"] = 2000 + g;
        group["members"] = members[g];
        state["groups"].append(group);
        if (g % 5 == 0) privileges["2"][std::to_string(2000 + g)] = true;
        if (g % 7 == 0) privileges["3"][std::to_string(2000 + g)] = true;
    }
    state["sharing_privileges"] = privileges;
    state["sharing_limits"] = limits;
    state["config"]["FB_SHARING_SETTING"] = "per_user";
    state["config"]["FILE_REQUEST_SETTING"] = "per_user";
    return state;
}

BenchAppliance& Appliance() {
    static BenchAppliance appliance(LargeState());
    static const bool settled = [] {
        // The stand-in keeps no read of a file changed in the last 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
    }();
    (void)settled;
    return appliance;
}

// The user database's file given a new modification time, outside the timing: every index of
// it is stale. False, with the benchmark skipped, when it cannot be touched.
bool TouchUserDatabase(benchmark::State& state) {
    state.PauseTiming();
    std::string users;
    const bool touched = qiro::standin::ResolvePath(qiro::standin::kUsersPath, &users) &&
                         ::utimensat(AT_FDCWD, users.c_str(), nullptr, 0) == 0;
    state.ResumeTiming();
    if (!touched) state.SkipWithError("the user database cannot be touched");
    return touched;
}

// The view in process; `changed`: after each change of the user database, so that the index
// is built anew for each view.
void InProcessView(benchmark::State& state, bool changed) {
    Appliance();
    const std::unique_ptr<qiro::host::UserDirectory> directory = qiro::host::seams::ApplianceUserDirectory();
    for (auto _ : state) {
        if (changed && !TouchUserDatabase(state)) break;
        qiro::host::Answer answer =
            qiro::host::ExplainSettings(Modules(), *directory, qiro::host::ViewKind::kUser, kSubject, "admin");
        if (answer.hostError || answer.code != 0 || answer.data["subject"]["groups"].size() != kMostGroupsOfAUser) {
            state.SkipWithError("the view failed");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
}

void BM_SettingsViewInProcess(benchmark::State& state) { InProcessView(state, false); }
void BM_SettingsViewInProcessAfterAChange(benchmark::State& state) { InProcessView(state, true); }

size_t Keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// `qiro-webapi serve` with one worker over the appliance, stopped on destruction.
class Server {
public:
    explicit Server(const std::string& root) {
        const std::string log = root + "/serve-view.log";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::execl(QIRO_WEBAPI_PATH, QIRO_WEBAPI_PATH, "serve", "--root", root.c_str(), "--listen", "127.0.0.1:0",
                    "--workers", "1", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 3000 && url_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            const std::string said = text.str();
            const size_t at = said.find("listening on ");
            if (at != std::string::npos && said.find('\n', at) != std::string::npos)
                url_ = said.substr(at + 13, said.find('\n', at) - at - 13);
        }
    }
    ~Server() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& Url() const { return url_; }

private:
    pid_t pid_ = -1;
    std::string url_;
};

// Served; with `changed`, the user database changes before each view, so that the worker
// builds its index anew for each (the first view after a change).
void ServedView(benchmark::State& state, bool changed) {
    Server server(Appliance().Root());
    if (server.Url().empty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the session cookie, in memory
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_slist* json = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string login = server.Url() + "/api/session";
    const std::string credentials = std::string(R"({"user": "admin", "password": ")") + kPassword + "\"}";
    curl_easy_setopt(curl, CURLOPT_URL, login.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, json);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, credentials.c_str());
    curl_easy_perform(curl);
    const size_t tokenAt = body.find("\"token\":\"");
    const std::string token =
        tokenAt == std::string::npos ? "" : body.substr(tokenAt + 9, body.find('"', tokenAt + 9) - tokenAt - 9);
    const std::string tokenHeader = "X-QIRO-Token: " + token;
    curl_slist* headers = curl_slist_append(nullptr, tokenHeader.c_str());
    const std::string view = server.Url() + "/api/users/" + kSubject + "/settings-view";
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, view.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    for (auto _ : state) {
        if (changed && !TouchUserDatabase(state)) break;
        body.clear();
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK ||
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            state.SkipWithError(("the view failed: " + body).c_str());
            break;
        }
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    curl_slist_free_all(json);
}

void BM_SettingsViewServed(benchmark::State& state) { ServedView(state, false); }
void BM_SettingsViewServedAfterAChange(benchmark::State& state) { ServedView(state, true); }

BENCHMARK(BM_SettingsViewInProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsViewInProcessAfterAChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsViewServed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SettingsViewServedAfterAChange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qiro::bench
