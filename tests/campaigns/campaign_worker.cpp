// One process of the concurrency campaign, run by concurrency_test.cpp:
//   campaign_worker writer ROOT INDEX SETS
//     SETS times: a "set" of its own user's link limit and sharing flag, then its own
//     configuration key ("campaign_INDEX") written through the stand-in.
//   campaign_worker reader ROOT WRITERS SETS STOPFILE
//     "get"s and reads of every writer's key until STOPFILE exists, checking each read.
// Prints one JSON line of counts.
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "host/module_loader.h"
#include "host/request_runner.h"
#include "host/system_log.h"
#include "platform/qlibc.h"
#include "tests/settings_requests/settings_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Modules = std::vector<std::unique_ptr<qiro::host::LoadedModule>>;

constexpr unsigned int kFirstUid = 2000;
constexpr double kReaderLimitSeconds = 300;  // a reader stops by itself even if no one says so

qiro::host::Answer Settings(const Modules& modules, const std::string& method, const Json::Value& params) {
    return qiro::host::RunRequest(modules, qiro::fixture::SettingsRequest("admin", method, params));
}

std::string KeyOf(int index) { return "campaign_" + std::to_string(index); }

int RunWriter(const Modules& modules, int index, int sets) {
    const unsigned int uid = kFirstUid + static_cast<unsigned int>(index);
    int failedSets = 0, failedKeys = 0;
    for (int i = 1; i <= sets; ++i) {
        Json::Value params(Json::objectValue);
        Json::Value limit(Json::objectValue);
        limit["uid"] = uid;
        limit["limit"] = i;
        params["link_limit"].append(limit);
        // The flag ends enabled on the last round.
        params[(sets - i) % 2 == 0 ? "enabled_sharing_privilege" : "disabled_sharing_privilege"] = std::to_string(uid);
        if (Settings(modules, "set", params).code != 0) ++failedSets;
        if (QLIBCINFOSetKeyValue(KeyOf(index).c_str(), std::to_string(i).c_str()) != 0) ++failedKeys;
    }
    std::printf("{\"sets\": %d, \"failed_sets\": %d, \"failed_keys\": %d}\n", sets, failedSets, failedKeys);
    return 0;
}

struct ReaderCounts {
    int gets = 0, failedGets = 0, tornLimits = 0, keyReads = 0, lostKeys = 0, backwards = 0;
};

// The link limits of one "get": exactly one writer's list (one entry, a limit it wrote), and
// no limit of a user lower than one read before.
void CheckLimits(const Json::Value& list, int writers, int sets, std::map<unsigned, int>* last,
                 ReaderCounts* counts) {
    if (!list.isArray() || list.size() != 1 || !list[0]["uid"].isUInt() || !list[0]["limit"].isInt()) {
        ++counts->tornLimits;
        return;
    }
    const unsigned uid = list[0]["uid"].asUInt();
    const int limit = list[0]["limit"].asInt();
    if (uid < kFirstUid || uid >= kFirstUid + static_cast<unsigned>(writers) || limit < 0 || limit > sets) {
        ++counts->tornLimits;
        return;
    }
    if (limit < (*last)[uid]) ++counts->backwards;
    (*last)[uid] = limit;
}

void CheckKeys(int writers, std::map<int, int>* last, ReaderCounts* counts) {
    for (int index = 0; index < writers; ++index) {
        char value[32] = "";
        ++counts->keyReads;
        if (QLIBCFileGetKeyValue(qiro::standin::kInfoConfPath, KeyOf(index).c_str(), value, sizeof value, 0) <= 0) {
            ++counts->lostKeys;
            continue;
        }
        const int number = std::atoi(value);
        if (number < (*last)[index]) ++counts->backwards;
        (*last)[index] = number;
    }
}

bool Exists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

int RunReader(const Modules& modules, int writers, int sets, const char* stopFile) {
    ReaderCounts counts;
    std::map<unsigned, int> lastLimit;
    std::map<int, int> lastKey;
    const auto start = std::chrono::steady_clock::now();
    while (!Exists(stopFile) &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kReaderLimitSeconds) {
        const qiro::host::Answer get = Settings(modules, "get", Json::Value(Json::objectValue));
        ++counts.gets;
        if (get.code != 0) {
            ++counts.failedGets;
            continue;
        }
        CheckLimits(get.data["link_limit"], writers, sets, &lastLimit, &counts);
        CheckKeys(writers, &lastKey, &counts);
        // Reads between the writes, not a queue of readers that starves the writers.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("{\"gets\": %d, \"failed_gets\": %d, \"torn_limits\": %d, \"key_reads\": %d, "
                "\"lost_keys\": %d, \"backwards\": %d}\n",
                counts.gets, counts.failedGets, counts.tornLimits, counts.keyReads, counts.lostKeys,
                counts.backwards);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: campaign_worker writer ROOT INDEX SETS | reader ROOT WRITERS SETS STOPFILE\n");
        return 2;
    }
    const std::string role = argv[1];
    setenv("QIRO_ROOT", argv[2], 1);
    qiro::host::SetLogSink(nullptr, nullptr);
    qiro::host::SetForwardToSystemLog(false);
    qiro::host::Result<Modules> opened = qiro::host::OpenModules(QIRO_MODULES_FOLDER);
    if (!opened.Ok()) {
        std::fprintf(stderr, "campaign_worker: %s\n", opened.Message().c_str());
        return 2;
    }
    const Modules& modules = opened.Value();
    if (role == "writer") return RunWriter(modules, std::atoi(argv[3]), std::atoi(argv[4]));
    if (role == "reader" && argc == 6) return RunReader(modules, std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    return 2;
}
