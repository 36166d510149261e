// A whole "get" through the module's entry, against its floor: every value of the record read
// through the same platform calls from the same stores (the sharing-link rows, the names from
// the user database, the configuration keys, the mount rights, the bandwidth record) and a
// record with the same keys and lists built, without the module.
#include "bench/bench_appliance.h"
#include "bench/syscall_count.h"

#include "appliance/standin.h"
#include "host/api_description.h"
#include "tests/settings_requests/settings_fixture.h"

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
#include <string>
#include <utility>
#include <vector>

namespace qiro::bench {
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

// range(0) entries, range(1) the root's depth.
void BM_Get(benchmark::State& state) {
    UseApplianceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        qiro::host::Answer answer = Serve("get", Json::Value(Json::objectValue));
        benchmark::DoNotOptimize(answer.data);
    }
    state.SetComplexityN(state.range(0));
}

Json::Value FloorKeyText(const char* key) {
    char text[64];
    const int length = QLIBCFileGetKeyValue(qiro::standin::kInfoConfPath, key, text, sizeof text, 0);
    return length < 0 ? Json::Value() : Json::Value(std::string(text, strnlen(text, sizeof text)));
}

// A privilege list in its store's form: the ids whose flag is set, no items built.
Json::Value FloorEnabledIds(QIRO::_tag_sharing_priv_profile profile) {
    std::map<unsigned int, bool> flags;
    QIRO::SharingLinkUtils::GetSharingPriv(profile, flags);
    Json::Value ids(Json::arrayValue);
    for (const auto& [id, enabled] : flags)
        if (enabled) ids.append(Json::Value(static_cast<Json::UInt>(id)));
    return ids;
}

void FloorServiceState(Json::Value* record) {
    (*record)["runpgsql"] = QLIBServiceIsRunning("pgsql") != 0;
}

// The mount rights, read under the mount configuration's lock as every reader takes it, and
// only where mounting is supported.
void FloorMountRights(Json::Value* record) {
    QIRO::QiroConf info;
    if (std::strcmp(info.Info("supportmount", ""), "yes") != 0) return;
    constexpr unsigned int kReadLock = 0x2000005, kRelease = 0x2000000;
    Conf conf;
    _TAG_QIROMNT_PRIVILEGE privilege = {0, 0};
    if (QLIBCFileLock(kReadLock, 5) == 0 && conf.init(qiro::standin::kMountConfPath) >= 0 &&
        conf.getPrivilege(nullptr, &privilege) >= 0) {
        (*record)["rf_allow"] = privilege.rfEveryone != 0;
        (*record)["vd_allow"] = privilege.vdEveryone != 0;
    }
    QLIBCFileUnlock(kRelease);
}

// The per-user limits with each user's name from the user database.
void FloorLimitList(Json::Value* record) {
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
    (*record)["link_limit"] = std::move(list);
}

void FloorBandwidth(Json::Value* record) {
    BandwidthGlobalConf bandwidth;
    std::memset(&bandwidth, 0, sizeof bandwidth);
    if (QIROBandwidthGlobalConfGet(1, &bandwidth) < 0) return;
    (*record)["bandwidth_enable"] = static_cast<Json::UInt>(bandwidth.mode);
    (*record)["schedule_plan"] = std::string(bandwidth.schedulePlan, strnlen(bandwidth.schedulePlan, sizeof bandwidth.schedulePlan));
}

using StoreRead = void (*)(Json::Value* record);

// The record's keys that are neither a configuration key nor a privilege list, and the store
// read that gives each (one read may give several keys).
const std::map<std::string, StoreRead>& OtherStores() {
    static const std::map<std::string, StoreRead> stores = {
        {"runpgsql", FloorServiceState},     {"rf_allow", FloorMountRights},
        {"vd_allow", FloorMountRights},      {"link_limit", FloorLimitList},
        {"bandwidth_enable", FloorBandwidth}, {"schedule_plan", FloorBandwidth},
    };
    return stores;
}

struct FloorList {
    std::string recordKey;
    QIRO::_tag_sharing_priv_profile profile;
    std::string idMember;  // "uid" or "gid", as the answer's items name the id
};

// What the floor reads, taken from the module's description: each key "get" answers, read
// from the configuration key "set" names for it, as a privilege list (from the profile that
// the module's answer shows holds it), or from its other store.
struct FloorPlan {
    std::vector<std::pair<std::string, std::string>> configurationKeys;  // record key, its key
    std::vector<FloorList> lists;
    std::vector<StoreRead> otherReads;
    std::string why;  // why no plan could be made; empty when it could
};

// A list's id member: the member of its items that is not "enabled".
std::string IdMemberOf(const Json::Value& schema) {
    for (const Json::Value& member : schema["properties"]["items"]["items"]["required"])
        if (member.isString() && member.asString() != "enabled") return member.asString();
    return std::string();
}

// The ids of a privilege list as the module answers it.
Json::Value AnsweredIds(const Json::Value& list, const std::string& idMember) {
    Json::Value ids(Json::arrayValue);
    for (const Json::Value& item : list["items"]) ids.append(item[idMember]);
    return ids;
}

// The profile that holds a list of the record. Which one does is the module's business: the
// floor takes it from the module's answer (`answered`) rather than keeping a copy, as the one
// profile whose ids are the answer's (each profile of the bench's appliance holds an id of its
// own). False unless exactly one is.
bool ProfileOfList(const Json::Value& answered, const std::string& idMember, QIRO::_tag_sharing_priv_profile* profile) {
    const Json::Value ids = AnsweredIds(answered, idMember);
    std::string ignored;
    qiro::standin::BeginRequest(&ignored);
    int matches = 0;
    for (QIRO::_tag_sharing_priv_profile each : {QIRO::PROFILE_SHARING_USER, QIRO::PROFILE_FILE_REQUEST_USER,
                                                 QIRO::PROFILE_SHARING_GROUP, QIRO::PROFILE_FILE_REQUEST_GROUP}) {
        if (FloorEnabledIds(each) != ids) continue;
        *profile = each;
        ++matches;
    }
    qiro::standin::EndRequest();
    return matches == 1;
}

bool AddStoreOf(const std::string& key, const Json::Value& schema, const qiro::host::MethodDescription& set,
                const Json::Value& answer, FloorPlan* plan) {
    const auto parameter = set.parameters.find(key);
    if (parameter != set.parameters.end() && !parameter->second.configurationKey.empty()) {
        plan->configurationKeys.emplace_back(key, parameter->second.configurationKey);
        return true;
    }
    const std::string idMember = schema["type"] == "object" ? IdMemberOf(schema) : std::string();
    QIRO::_tag_sharing_priv_profile profile = QIRO::PROFILE_SHARING_USER;
    if (!idMember.empty()) {
        if (!ProfileOfList(answer[key], idMember, &profile)) return false;
        plan->lists.push_back({key, profile, idMember});
        return true;
    }
    const auto other = OtherStores().find(key);
    if (other == OtherStores().end()) return false;
    for (StoreRead read : plan->otherReads)
        if (read == other->second) return true;
    plan->otherReads.push_back(other->second);
    return true;
}

FloorPlan MakeFloorPlan() {
    FloorPlan plan;
    const auto description = qiro::host::ReadApiDescription(qiro::host::DescriptionPathFor(QIRO_MODULE_PATH));
    if (!description.Ok() || !description.Value()) return (plan.why = "no description beside the module"), plan;
    const qiro::host::MethodDescription* get = description.Value()->Find(qiro::fixture::kSettingsApi, 1, "get");
    const qiro::host::MethodDescription* set = description.Value()->Find(qiro::fixture::kSettingsApi, 1, "set");
    if (!get || !set) return (plan.why = "the description has no get and set"), plan;
    const qiro::host::Answer answer = Serve("get", Json::Value(Json::objectValue));
    const Json::Value& properties = get->answer["properties"];
    for (const std::string& key : properties.getMemberNames())
        if (!AddStoreOf(key, properties[key], *set, answer.data, &plan))
            return (plan.why = "the floor reads no store for " + key), plan;
    return plan;
}

const FloorPlan& Plan() {
    static const FloorPlan plan = MakeFloorPlan();
    return plan;
}

// The record's values in the stores' own forms: the module's words for them cost nothing
// that matters here.
Json::Value FloorRecord() {
    // The stand-in's request start, as the host makes it before each "get": the stores are
    // compared with their files once per request, not once per read.
    std::string ignored;
    qiro::standin::BeginRequest(&ignored);
    Json::Value record(Json::objectValue);
    for (const auto& [key, configurationKey] : Plan().configurationKeys)
        record[key] = FloorKeyText(configurationKey.c_str());
    for (const FloorList& list : Plan().lists) record[list.recordKey] = FloorEnabledIds(list.profile);
    for (StoreRead read : Plan().otherReads) read(&record);
    qiro::standin::EndRequest();
    return record;
}

// Whether the floor reads what the module answers: the same keys, the same lists and limits.
bool FloorMatchesModule(const Json::Value& floor, std::string* why) {
    const qiro::host::Answer answer = Serve("get", Json::Value(Json::objectValue));
    if (answer.hostError || answer.code != 0) return (*why = "the module's get failed"), false;
    if (floor.getMemberNames() != answer.data.getMemberNames())
        return (*why = "the floor's record has other keys than the module's"), false;
    for (const FloorList& list : Plan().lists)
        if (floor[list.recordKey] != AnsweredIds(answer.data[list.recordKey], list.idMember))
            return (*why = "the floor's " + list.recordKey + " is not the module's"), false;
    if (floor["link_limit"] != answer.data["link_limit"])
        return (*why = "the floor's link_limit is not the module's"), false;
    return true;
}

void BM_GetFloor(benchmark::State& state) {
    UseApplianceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::string why = Plan().why;
    if (!why.empty() || !FloorMatchesModule(FloorRecord(), &why)) {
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
            qiro::host::Answer answer = Serve("get", Json::Value(Json::objectValue));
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
}  // namespace qiro::bench
