// A whole "get" through the module's entry, against its floor: the same rows read from the
// sharing-link store, the same names from the user database and the same JSON built, without
// the module.
#include "bench/bench_appliance.h"
#include "bench/syscall_count.h"

#include "appliance/standin.h"

#include "platform/qlib_user.h"
#include "platform/sharing_link_utils.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>

namespace qirobench {
namespace {

// The appliance of the size and root depth being measured; replaced when either changes.
void UseApplianceOf(int entries, int depth) {
    static std::unique_ptr<BenchAppliance> current;
    static int currentEntries = -1;
    static int currentDepth = -1;
    if (current && currentEntries == entries && currentDepth == depth) return;
    current.reset();
    current = std::make_unique<BenchAppliance>(StateWithEntries(entries), depth);
    currentEntries = entries;
    currentDepth = depth;
}

Json::Value FloorPrivilegeList(QIRO::_tag_sharing_priv_profile profile) {
    std::map<unsigned int, bool> flags;
    QIRO::SharingLinkUtils::GetSharingPriv(profile, flags);
    Json::Value items(Json::arrayValue);
    const Json::StaticString idKey(profile <= 1 ? "uid" : "gid");
    for (const auto& [id, enabled] : flags) {
        if (!enabled) continue;
        Json::Value item(Json::objectValue);
        item[idKey] = Json::Value(static_cast<Json::UInt>(id));
        item[Json::StaticString("enabled")] = true;
        items.append(std::move(item));
    }
    Json::Value list(Json::objectValue);
    list["items"] = std::move(items);
    return list;
}

Json::Value FloorLimitList() {
    std::map<unsigned int, int> limits;
    QIRO::SharingLinkUtils::GetSharingLimit(limits);
    Json::Value list(Json::arrayValue);
    for (const auto& [uid, limit] : limits) {
        QIRO_USER* user = nullptr;
        if (QIROUserGetByUID(uid, &user) < 0) continue;
        char name[492];
        const int found = QLIBUserRealNameGet(user->uid, name, sizeof(name));
        QIROUserFree(user);
        if (found < 0) continue;
        Json::Value item(Json::objectValue);
        item[Json::StaticString("uid")] = Json::Value(static_cast<Json::UInt>(uid));
        item[Json::StaticString("limit")] = limit;
        item[Json::StaticString("name")] = std::string(name, strnlen(name, sizeof(name)));
        list.append(std::move(item));
    }
    return list;
}

// range(0) entries, range(1) the root's depth.
void BM_Get(benchmark::State& state) {
    UseApplianceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        qirohost::Answer answer = Serve("get", Json::Value(Json::objectValue));
        benchmark::DoNotOptimize(answer.data);
    }
    state.SetComplexityN(state.range(0));
}

void BM_GetFloor(benchmark::State& state) {
    UseApplianceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // The stand-in's request start, as the host makes it before each "get": the user
        // database is compared with its file once per request, not once per name.
        std::string ignored;
        standin::BeginRequest(&ignored);
        Json::Value record(Json::objectValue);
        record["sharing_privilege"] = FloorPrivilegeList(QIRO::PROFILE_SHARING_USER);
        record["sharing_group_privilege"] = FloorPrivilegeList(QIRO::PROFILE_SHARING_GROUP);
        record["file_request_privilege"] = FloorPrivilegeList(QIRO::PROFILE_FILE_REQUEST_USER);
        record["file_request_group_privilege"] = FloorPrivilegeList(QIRO::PROFILE_FILE_REQUEST_GROUP);
        record["link_limit"] = FloorLimitList();
        benchmark::DoNotOptimize(record);
    }
    state.SetComplexityN(state.range(0));
}

// System calls per "get" on the appliance (strace attached to this process for a stretch of
// gets): the counter is the figure, the time under the tracer is not.
void BM_GetSyscalls(benchmark::State& state) {
    UseApplianceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Serve("get", Json::Value(Json::objectValue));  // the module opened, the stores read once
    constexpr int kGets = 200;
    for (auto _ : state) {
        SyscallCount count(::getpid());
        if (!count.Ok()) {
            state.SkipWithError(count.Why().c_str());
            break;
        }
        for (int i = 0; i < kGets; ++i) {
            qirohost::Answer answer = Serve("get", Json::Value(Json::objectValue));
            benchmark::DoNotOptimize(answer.data);
        }
        state.counters["syscalls_per_get"] = static_cast<double>(count.Stop()) / kGets;
    }
}

// Each size and root depth: the module, then its floor, on the same appliance.
[[maybe_unused]] const bool kRegistered = [] {
    for (int entries : {0, 1000, 10000, 100000}) {
        for (int depth : {kServeRootDepth, kDeepRootDepth}) {
            benchmark::RegisterBenchmark("get/module", BM_Get)->Args({entries, depth})->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("get/floor", BM_GetFloor)->Args({entries, depth})->Unit(benchmark::kMillisecond);
        }
    }
    for (int depth : {kServeRootDepth, kDeepRootDepth})
        benchmark::RegisterBenchmark("get/syscalls", BM_GetSyscalls)->Args({0, depth})->Iterations(1);
    return true;
}();

}  // namespace
}  // namespace qirobench
