// A whole "set" that changes every section, against its floor: the same durable store writes
// made directly through the stand-in.
#include "bench/bench_appliance.h"

#include "appliance/standin.h"
#include "tests/settings_requests/settings_fixture.h"
#include "platform/bandwidth.h"
#include "platform/event_log.h"
#include "platform/mount_conf.h"
#include "platform/qlibc.h"
#include "platform/sharing_link_utils.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace qiro::bench {
namespace {

// A read, change and write back of the whole file inside one lock. The file has to be loaded
// before the privilege is set, or the dump would not carry the rest of its content; a return added
// in between would leave the lock held.
void WriteMountPrivileges(bool everyone) {
    Conf conf;
    QLIBCFileLock(0x2000006, 5);
    conf.init("/usr/qiro/etc/mount.conf");
    // The flag converts to 1 or 0 and fills both bytes, so the two privileges always move
    // together.
    _TAG_QIROMNT_PRIVILEGE privilege = {static_cast<unsigned char>(everyone),
                                        static_cast<unsigned char>(everyone)};
    conf.setPrivilege("everyone", privilege);
    conf.dumpToFile("/usr/qiro/etc/mount.conf");
    QLIBCFileUnlock(0x2000000);
}

// Changes two fields of the stored record and leaves the others as the getter filled them. The hup
// calls come last, after the new record has been handed to the setter.
void WriteBandwidth(bool first) {
    BandwidthGlobalConf record;
    // Zeroed first, so a field that the getter does not fill goes into the setter as 0 and not as
    // an indeterminate value.
    std::memset(&record, 0, sizeof(record));
    QIROBandwidthGlobalConfGet(1, &record);
    record.mode = first ? 1 : 3;
    std::strcpy(record.schedulePlan, first ? "plan-a" : "plan-b");
    QIROBandwidthGlobalConfSet(&record);
    QIROBandwidthHupSimulator();
    QIROBandwidthHupVostrel();
}

// One call for each of the four profiles, with a map of a single entry, then a limit list of a
// single object. A turn with first true sends "true" and the limit 5 for uid 1025, the next one
// "false" and 6.
void WritePrivileges(bool first) {
    const std::string on = first ? "true" : "false";
    QIRO::SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_USER, {{"1025", on}});
    QIRO::SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_SHARING_GROUP, {{"100", on}});
    QIRO::SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_FILE_REQUEST_USER, {{"1026", on}});
    QIRO::SharingLinkUtils::SetSharingPriv(QIRO::PROFILE_FILE_REQUEST_GROUP, {{"100", on}});
    Json::Value limit(Json::objectValue);
    limit["uid"] = 1025;
    limit["limit"] = first ? 5 : 6;
    Json::Value limits(Json::arrayValue);
    limits.append(limit);
    QIRO::SharingLinkUtils::SetSharingLimit(limits);
}

// Makes the store calls one after another with no parameter reading or checking in between. The
// flag has to flip from call to call, as in BM_SetFloor, so that the alternating keys get a new
// value each time.
void WriteFloor(bool first) {
    const char* yes = first ? "yes" : "no";
    QLIBCINFOSetKeyValue("webfm_use_unix_perm", yes);
    QLIBCINFOSetKeyValue("enable_list_usergrp", yes);
    QLIBCINFOSetKeyValue("filebrowserxferlog", yes);
    QIROLogSet1(2, 1, first ? 0x11B00850 : 0x11B00851, "", "", "", "");
    QIROQirologd(1);
    WriteMountPrivileges(first);
    WriteBandwidth(first);
    QLIBCINFOSetKeyValue("sharing_default_limit", first ? "10" : "20");
    QLIBCINFOSetKeyValue("FB_SHARING_HTML_SETTING", first ? "true" : "false");
    QLIBCINFOSetKeyValue("FB_SHARING_TAVLIN_PROTOCOL", first ? "https" : "http");
    QLIBCINFOSetKeyValue("FB_SHARING_CUSTOM_SETTING", first ? "true" : "false");
    QLIBCINFOSetKeyValue("FB_SHARING_SETTING", "per_user");
    QLIBCINFOSetKeyValue("FILE_REQUEST_SETTING", "per_user");
    WritePrivileges(first);
}

void BM_Set(benchmark::State& state) {
    BenchAppliance appliance(qiro::standin::DemoState());
    // The two records differ in every section; the floor below writes what each one stores.
    const Json::Value params[2] = {qiro::fixture::EverySectionParams(qiro::fixture::EverySection::kFirst),
                                   qiro::fixture::EverySectionParams(qiro::fixture::EverySection::kSecond)};
    size_t turn = 0;
    for (auto _ : state) {
        qiro::host::Answer answer = Serve("set", params[turn++ % 2]);
        benchmark::DoNotOptimize(answer.code);
    }
}

void BM_SetFloor(benchmark::State& state) {
    BenchAppliance appliance(qiro::standin::DemoState());
    size_t turn = 0;
    for (auto _ : state) {
        // The stand-in's request start, as the host makes it before each "set".
        std::string ignored;
        qiro::standin::BeginRequest(&ignored);
        WriteFloor(turn++ % 2 == 0);
    }
}

// The shared prefix lets one benchmark filter, "set/", pick both, and the common unit lets their
// times be compared directly.
BENCHMARK(BM_Set)->Name("set/module")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFloor)->Name("set/floor")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qiro::bench
