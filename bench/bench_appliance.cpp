#include "bench/bench_appliance.h"

#include "appliance/standin.h"
#include "host/system_log.h"
#include "tests/settings_requests/settings_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace qiro::bench {

BenchAppliance::BenchAppliance(const Json::Value& state, int depth) {
    char pattern[] = "/tmp/qiro-bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) throw std::runtime_error("cannot make a temporary root");
    top_ = made;
    root_ = top_;
    for (int folder = 3; folder < depth; ++folder) root_ += "/d";  // "/tmp" and the top are two
    root_ += "/root";
    qiro::standin::Outcome outcome = qiro::standin::InitAppliance(root_, state);
    if (!outcome.ok) throw std::runtime_error("cannot lay out the appliance: " + outcome.message);
    setenv("QIRO_ROOT", root_.c_str(), 1);
    unsetenv("QIRO_FAULTS");
    unsetenv("QIRO_JOURNAL");
    // Stores written moments ago are read anew at each use until their times have settled;
    // a served appliance's stores were mostly written long before: measure that case.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

BenchAppliance::~BenchAppliance() {
    unsetenv("QIRO_ROOT");
    std::error_code ignored;
    std::filesystem::remove_all(top_, ignored);
}

Json::Value StateWithEntries(int entries) {
    Json::Value state = qiro::standin::DemoState();
    Json::Value& users = state["users"];
    Json::Value limits(Json::objectValue);
    Json::Value privileges(Json::objectValue);
    for (const char* profile : {"0", "1", "2", "3"}) privileges[profile] = Json::Value(Json::objectValue);
    for (int i = 0; i < entries; ++i) {
        const unsigned int uid = 5000u + static_cast<unsigned int>(i);
        Json::Value user(Json::objectValue);
        user["name"] = "user" + std::to_string(i);
        user["uid"] = uid;
        user["gid"] = 100;
        users.append(user);
        const std::string id = std::to_string(uid);
        limits[id] = 1 + i % 50;
        for (const char* profile : {"0", "1", "2", "3"}) privileges[profile][id] = true;
    }
    // An id that only its own profile holds: the floor tells the profiles apart by it.
    for (int profile = 0; profile < 4; ++profile)
        privileges[std::to_string(profile)][std::to_string(kProfileMarkerId + profile)] = true;
    state["sharing_limits"] = limits;
    state["sharing_privileges"] = privileges;
    return state;
}

const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& Modules() {
    static const std::vector<std::unique_ptr<qiro::host::LoadedModule>> modules = [] {
        std::vector<std::unique_ptr<qiro::host::LoadedModule>> opened;
        auto module = qiro::host::LoadedModule::Open(QIRO_MODULE_PATH);
        if (!module.Ok()) throw std::runtime_error(module.Message());
        opened.push_back(std::move(module.Value()));
        // Timings measure the module and its stores, not the machine's system log.
        qiro::host::SetForwardToSystemLog(false);
        return opened;
    }();
    return modules;
}

qiro::host::Answer Serve(const std::string& method, const Json::Value& params) {
    qiro::host::Answer answer = qiro::host::RunRequest(Modules(), qiro::fixture::SettingsRequest("admin", method, params));
    if (answer.hostError || answer.code != 0) {
        std::fprintf(stderr, "%s answered %d %s\n", method.c_str(), answer.code, answer.message.c_str());
        std::abort();
    }
    return answer;
}

Json::Value DefaultLimitSet(int limit) {
    Json::Value params = Serve("get", Json::Value(Json::objectValue)).data;
    for (const char* key : {"runpgsql", "sharing_privilege", "sharing_group_privilege", "file_request_privilege",
                            "file_request_group_privilege"})
        params.removeMember(key);
    params["sharing_default_limit"] = limit;
    return params;
}

}  // namespace qiro::bench
