// A whole "get" through the module's entry, against its floor: every value of the record read
// through the same platform calls from the same stores (the sharing-link rows, the names from
// the user database, the configuration keys, the mount rights, the bandwidth record) and a
// record with the same keys and lists built, without the module.
#include "bench/bench_appliance.h"
#include "bench/syscall_count.h"

#include "appliance/standin.h"

#include "platform/bandwidth.h"
#include "platform/mount_conf.h"
#include "platform/qlib_service.h"
#include "platform/qlib_user.h"
#include "platform/qlibc.h"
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

Json::Value FloorKeyText(const char* key) {
    char text[64];
    const int length = QLIBCFileGetKeyValue(standin::kInfoConfPath, key, text, sizeof text, 0);
    return length < 0 ? Json::Value() : Json::Value(std::string(text, strnlen(text, sizeof text)));
}

// The mount rights, read under the mount configuration's lock as every reader takes it.
void FloorMountRights(Json::Value* record) {
    constexpr unsigned int kReadLock = 0x2000005, kRelease = 0x2000000;
    Conf conf;
    _TAG_QIROMNT_PRIVILEGE privilege = {0, 0};
    if (QLIBCFileLock(kReadLock, 5) == 0 && conf.init(standin::kMountConfPath) >= 0 &&
        conf.getPrivilege(nullptr, &privilege) >= 0) {
        (*record)["rf_allow"] = privilege.rfEveryone != 0;
        (*record)["vd_allow"] = privilege.vdEveryone != 0;
    }
    QLIBCFileUnlock(kRelease);
}

// The record's values in the stores' own forms: the module's words for them cost nothing
// that matters here.
Json::Value FloorRecord() {
    // The stand-in's request start, as the host makes it before each "get": the stores are
    // compared with their files once per request, not once per read.
    std::string ignored;
    standin::BeginRequest(&ignored);
    Json::Value record(Json::objectValue);
    QIRO::QiroConf conf;
    record["runpgsql"] = QLIBServiceIsRunning("pgsql") != 0;
    record["transfer_log_enable"] = conf.Info("filebrowserxferlog", "");
    if (std::strcmp(conf.Info("supportmount", ""), "yes") == 0) FloorMountRights(&record);
    record["use_unix_default_perm"] = QLIBCFileCheckKeyValue(standin::kInfoConfPath, "webfm_use_unix_perm", "yes", 0) == 1;
    record["enable_list_usergrp"] = QLIBCFileCheckKeyValue(standin::kInfoConfPath, "enable_list_usergrp", "yes", 0) == 1;
    record["sharing_disable_html"] = FloorKeyText("FB_SHARING_HTML_SETTING");
    record["sharing_tavlin_protocol"] = FloorKeyText("FB_SHARING_TAVLIN_PROTOCOL");
    record["enable_sharing_custom_setting"] = FloorKeyText("FB_SHARING_CUSTOM_SETTING");
    record["sharing_allow"] = FloorKeyText("FB_SHARING_SETTING");
    record["sharing_privilege"] = FloorPrivilegeList(QIRO::PROFILE_SHARING_USER);
    record["sharing_group_privilege"] = FloorPrivilegeList(QIRO::PROFILE_SHARING_GROUP);
    record["file_request_allow"] = FloorKeyText("FILE_REQUEST_SETTING");
    record["file_request_privilege"] = FloorPrivilegeList(QIRO::PROFILE_FILE_REQUEST_USER);
    record["file_request_group_privilege"] = FloorPrivilegeList(QIRO::PROFILE_FILE_REQUEST_GROUP);
    record["sharing_default_limit"] = FloorKeyText("sharing_default_limit");
    record["link_limit"] = FloorLimitList();
    BandwidthGlobalConf bandwidth;
    std::memset(&bandwidth, 0, sizeof bandwidth);
    if (QIROBandwidthGlobalConfGet(1, &bandwidth) >= 0) {
        record["bandwidth_enable"] = static_cast<Json::UInt>(bandwidth.mode);
        record["schedule_plan"] = std::string(bandwidth.schedulePlan, strnlen(bandwidth.schedulePlan, sizeof bandwidth.schedulePlan));
    }
    standin::EndRequest();
    return record;
}

// Whether the floor builds what the module answers: the same keys, and the same lists.
bool FloorMatchesModule(const Json::Value& floor, std::string* why) {
    const qirohost::Answer answer = Serve("get", Json::Value(Json::objectValue));
    if (answer.hostError || answer.code != 0) return (*why = "the module's get failed"), false;
    if (floor.getMemberNames() != answer.data.getMemberNames())
        return (*why = "the floor's record has other keys than the module's"), false;
    for (const std::string& key : floor.getMemberNames())
        if ((floor[key].isArray() || floor[key].isObject()) && floor[key] != answer.data[key])
            return (*why = "the floor's " + key + " is not the module's"), false;
    return true;
}

void BM_GetFloor(benchmark::State& state) {
    UseApplianceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::string why;
    if (!FloorMatchesModule(FloorRecord(), &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        Json::Value record = FloorRecord();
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
