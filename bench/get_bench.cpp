// A whole "get" through the module's entry, against its floor: the same rows read from the
// sharing-link store, the same names from the user database and the same JSON built, without
// the module.
#include "bench/bench_appliance.h"

#include "platform/qlib_user.h"
#include "platform/sharing_link_utils.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>

namespace qirobench {
namespace {

// The appliance of the size being measured; replaced when the size changes.
void UseApplianceOf(int entries) {
    // Both survive between calls, since the library may run a benchmark several times while it
    // settles the iteration count; laying out the same appliance again would be wasted work.
    static std::unique_ptr<BenchAppliance> current;
    static int currentEntries = -1;
    if (current && currentEntries == entries) return;
    // The old appliance goes first. Assigning over it would construct the new one before
    // destroying the old, whose destructor would then unset the new QIRO_ROOT.
    current.reset();
    current = std::make_unique<BenchAppliance>(StateWithEntries(entries));
    currentEntries = entries;
}

Json::Value FloorPrivilegeList(QIRO::_tag_sharing_priv_profile profile) {
    std::map<unsigned int, bool> flags;
    QIRO::SharingLinkUtils::GetSharingPriv(profile, flags);
    Json::Value items(Json::arrayValue);
    // Profiles 0 and 1 are keyed by user, higher ones by group. A StaticString key is not copied
    // into the object, so its text must outlive it; literals do.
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
        // A limit whose user cannot be looked up is dropped from the list, not reported.
        if (QIROUserGetByUID(uid, &user) < 0) continue;
        char name[492];
        const int found = QLIBUserRealNameGet(user->uid, name, sizeof(name));
        // Freed after its last use and before the test below, so that the skipped row releases it
        // too.
        QIROUserFree(user);
        if (found < 0) continue;
        Json::Value item(Json::objectValue);
        item[Json::StaticString("uid")] = Json::Value(static_cast<Json::UInt>(uid));
        item[Json::StaticString("limit")] = limit;
        // strnlen stops at the buffer's end even if no terminator was written.
        item[Json::StaticString("name")] = std::string(name, strnlen(name, sizeof(name)));
        list.append(std::move(item));
    }
    return list;
}

void BM_Get(benchmark::State& state) {
    UseApplianceOf(static_cast<int>(state.range(0)));
    // Only the loop is timed, so laying out the appliance above does not count.
    for (auto _ : state) {
        qirohost::Answer answer = Serve("get", Json::Value(Json::objectValue));
        benchmark::DoNotOptimize(answer.data);
    }
    state.SetComplexityN(state.range(0));
}

void BM_GetFloor(benchmark::State& state) {
    UseApplianceOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Json::Value record(Json::objectValue);
        record["sharing_privilege"] = FloorPrivilegeList(QIRO::PROFILE_SHARING_USER);
        record["sharing_group_privilege"] = FloorPrivilegeList(QIRO::PROFILE_SHARING_GROUP);
        record["file_request_privilege"] = FloorPrivilegeList(QIRO::PROFILE_FILE_REQUEST_USER);
        record["file_request_group_privilege"] = FloorPrivilegeList(QIRO::PROFILE_FILE_REQUEST_GROUP);
        record["link_limit"] = FloorLimitList();
        // Keeps the compiler from dropping a result that nothing reads.
        benchmark::DoNotOptimize(record);
    }
    state.SetComplexityN(state.range(0));
}

// Each size: the module, then its floor, on the same appliance.
[[maybe_unused]] const bool kRegistered = [] {
    // Registration runs before main. Putting both benchmarks of a size side by side lets the
    // second reuse the appliance of the first: eight benchmarks, four layouts.
    for (int entries : {0, 1000, 10000, 100000}) {
        benchmark::RegisterBenchmark("get/module", BM_Get)->Arg(entries)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("get/floor", BM_GetFloor)->Arg(entries)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace qirobench
