#include "appliance/boundary/boundary.h"

#include "appliance/boundary/error_record.h"
#include "appliance/boundary/fault_plan.h"
#include "common/json_text.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace qiro::standin {

namespace {

// What the environment named at the last reading: the rules and the journal's path.
struct BoundarySettings {
    FaultPlan plan;  // counts its matches afresh for each request
    std::string journalPath;
    unsigned long killAtCall = 0;  // QIRO_KILL_AT_CALL: 0 for never
};

std::mutex gSettingsMutex;
std::shared_ptr<const BoundarySettings> gSettings;  // guarded by gSettingsMutex
// True while neither a journal nor any rule exists: lets a call skip everything else.
std::atomic<bool> gQuiet{true};
std::atomic<bool> gLoaded{false};

thread_local int tDepth = 0;
std::atomic<unsigned long> gCalls{0};  // outermost calls of this process, as the journal counts them
std::atomic<unsigned long> gRequest{0};
std::atomic<unsigned long> gOpenRequest{0};  // 0 between requests
// The answer of the current outermost call's rule; only outermost calls are answered.
thread_local Json::Value tFaultResult;

const char* EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool ReadSettings(BoundarySettings* settings, std::string* error) {
    if (const char* faults = EnvText("QIRO_FAULTS")) {
        std::vector<FaultRule> rules;
        if (!LoadFaultPlan(faults, &rules, error)) return false;
        settings->plan = FaultPlan(std::move(rules));
    }
    if (const char* journal = EnvText("QIRO_JOURNAL")) settings->journalPath = journal;
    if (const char* kill = EnvText("QIRO_KILL_AT_CALL")) settings->killAtCall = std::strtoul(kill, nullptr, 10);
    return true;
}

void Install(std::shared_ptr<const BoundarySettings> settings) {
    const bool quiet = settings->plan.Empty() && settings->journalPath.empty() && settings->killAtCall == 0;
    std::lock_guard<std::mutex> guard(gSettingsMutex);
    gSettings = std::move(settings);
    gQuiet.store(quiet, std::memory_order_release);
    gLoaded.store(true, std::memory_order_release);
}

// The first boundary call of a process that never began a request reads the environment.
void LoadLazily() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (gLoaded.load(std::memory_order_acquire)) return;
        auto settings = std::make_shared<BoundarySettings>();
        std::string error;
        if (!ReadSettings(settings.get(), &error)) {
            // Nobody can be told through a result here; run without faults, but say so.
            std::fprintf(stderr, "stand-in: %s; running without a fault plan\n", error.c_str());
            settings->plan = FaultPlan();
        }
        Install(std::move(settings));
    });
}

std::shared_ptr<const BoundarySettings> CurrentSettings() {
    std::lock_guard<std::mutex> guard(gSettingsMutex);
    return gSettings;
}

// One line per call, written whole with O_APPEND so that processes sharing a journal never
// interleave inside a line.
void AppendJournalLine(const std::string& path, const std::string& line) {
    const int savedErrno = errno;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
        ::close(fd);
    }
    errno = savedErrno;
}

}  // namespace

bool BeginRequest(std::string* error) {
    auto settings = std::make_shared<BoundarySettings>();
    std::string message;
    if (!ReadSettings(settings.get(), &message)) {
        if (error) *error = message;
        return false;
    }
    Install(std::move(settings));
    gOpenRequest.store(gRequest.fetch_add(1, std::memory_order_acq_rel) + 1, std::memory_order_release);
    return true;
}

void BeginHostRequest() {
    Install(std::make_shared<BoundarySettings>());
    gOpenRequest.store(gRequest.fetch_add(1, std::memory_order_acq_rel) + 1, std::memory_order_release);
}

void EndRequest() { gOpenRequest.store(0, std::memory_order_release); }

unsigned long OpenRequest() { return gOpenRequest.load(std::memory_order_acquire); }

bool BoundaryCall::Enter(const char* name) {
    if (tDepth++ > 0) return false;
    if (!gLoaded.load(std::memory_order_acquire)) LoadLazily();
    if (gQuiet.load(std::memory_order_acquire)) return false;
    std::shared_ptr<const BoundarySettings> settings = CurrentSettings();
    // The crash tests' power cut: the process dies as its Nth call begins, before any work.
    if (settings->killAtCall != 0 && gCalls.fetch_add(1) + 1 == settings->killAtCall) ::kill(::getpid(), SIGKILL);
    active_ = !settings->journalPath.empty() || settings->plan.Names(name);
    return active_;
}

void BoundaryCall::Leave() { --tDepth; }

BoundaryCall::~BoundaryCall() { Leave(); }

const Json::Value* BoundaryCall::Fault() {
    if (!active_) return nullptr;
    std::shared_ptr<const BoundarySettings> settings = CurrentSettings();
    const FaultRule* rule = settings->plan.Answer(name_, args_);
    if (!rule) return nullptr;
    if (rule->hasError)
        RecordErrorAs(rule->errorCode, rule->errorFile, rule->errorLine, rule->errorErrno);
    tFaultResult = rule->result;
    return &tFaultResult;
}

void BoundaryCall::Journal(const Json::Value& result) {
    if (!active_) return;
    std::shared_ptr<const BoundarySettings> settings = CurrentSettings();
    if (settings->journalPath.empty()) return;
    // The members in the order a reader expects them: call, args, result.
    std::string line = "{\"call\":" + qiro::common::JsonText(Json::Value(name_)) +
                       ",\"args\":" + qiro::common::JsonText(args_.isNull() ? Json::Value(Json::arrayValue) : args_) +
                       ",\"result\":" + qiro::common::JsonText(result) + "}\n";
    AppendJournalLine(settings->journalPath, line);
}

int FaultAsInt(const Json::Value& result) {
    if (result.isBool()) return result.asBool() ? 1 : 0;
    if (result.isInt()) return result.asInt();
    if (result.isUInt()) return static_cast<int>(result.asUInt());  // lock words, codes
    if (result.isNumeric()) {
        // Out of the int range: the nearest int, never an undefined conversion.
        const double v = result.asDouble();
        if (v >= 2147483647.0) return 2147483647;
        if (v <= -2147483648.0) return -2147483647 - 1;
        return static_cast<int>(v);
    }
    return 0;
}

unsigned int FaultAsUInt(const Json::Value& result) {
    // The int's bits: a plan may write a lock word either way, 4294967295 or -1.
    return static_cast<unsigned int>(FaultAsInt(result));
}

bool FaultAsBool(const Json::Value& result) {
    if (result.isBool()) return result.asBool();
    if (result.isNumeric()) return result.asDouble() != 0;
    return false;
}

Json::Value ArgList(std::initializer_list<Json::Value> items) {
    Json::Value list(Json::arrayValue);
    for (const Json::Value& item : items) list.append(item);
    return list;
}

}  // namespace qiro::standin
