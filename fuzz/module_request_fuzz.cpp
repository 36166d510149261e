// The whole module: a fuzzed parameter object handed to "set" (as the administrator or an
// ordinary user) and then "get", on a fresh appliance laid out in a scratch root. Afterwards
// every store still parses (the dump works), "get" answers, and the main configuration holds
// no key that the module does not write.
#include "appliance/core/json_file.h"
#include "appliance/standin.h"
#include "fuzz/scratch_root.h"
#include "host/request_runner.h"
#include "tests/settings_requests/settings_fixture.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Besides plausible words, the list holds the base state's uids and gids, alone and in comma
// lists, and edge cases: a number with a leading space, a negative one, 4294967296, which is one
// more than 32 unsigned bits hold, and texts with a line break, quotes or a backslash, which could
// break a key="value" line if written raw.
const char* const kWords[] = {
    "", "yes", "no", "true", "false", "everyone", "admin_only", "all_user", "per_user", "http",
    "https", "1024", "1025", "100", "101", "1024,1025", "7,100", " 8", "-1", "4294967296", "0",
    "mon 08-18", "a\nb", "\"", "\\", "x=\"y\"",
};
const char* const kMemberNames[] = {"uid", "limit", "gid", "name", "enabled", "items", "mode"};

const qiro::host::MethodDescription* DescribedSet() {
    for (const auto& module : qiro::fuzz::SettingsModule())
        if (const qiro::host::ApiDescription* description = module->Describes())
            if (const qiro::host::MethodDescription* set = description->Find("QIRO.Vostrel.Settings", 1, "set")) return set;
    std::fprintf(stderr, "fuzz: the settings module has no description of \"set\"\n");
    std::abort();
}

// The parameters "set" reads, from the module's description, and two names it does not read
// (passed through to the module all the same).
const std::vector<std::string>& ParamNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> found = {"bandwidth_schedule", "items"};
        for (const auto& parameter : DescribedSet()->parameters) found.push_back(parameter.first);
        return found;
    }();
    return names;
}

// Keys of "/etc/qiroinfo.conf": the base state's and the ones the description says "set" writes.
const std::set<std::string>& AllowedConfKeys() {
    static const std::set<std::string> keys = [] {
        std::set<std::string> found(DescribedSet()->configurationKeys.begin(), DescribedSet()->configurationKeys.end());
        for (const std::string& key : qiro::fuzz::BaseState()["config"].getMemberNames()) found.insert(key);
        return found;
    }();
    return keys;
}

// Builds a value by recursion. Depths 0 to 2 may draw 7 or 8, an array or an object; at depth 3
// the range stops at 6, which leaves plain values. With up to 4 children each, that bounds a value
// to 64 leaves. Once the input bytes run out, the draw gives its minimum, 0, so the value is null
// and the recursion ends.
Json::Value FuzzValue(FuzzedDataProvider& input, int depth) {
    switch (input.ConsumeIntegralInRange(0, depth < 3 ? 8 : 6)) {
        case 0: return Json::Value();
        case 1: return Json::Value(input.ConsumeBool());
        case 2: return Json::Value(static_cast<Json::Int64>(input.ConsumeIntegral<int64_t>()));
        case 3: return Json::Value(static_cast<Json::UInt64>(input.ConsumeIntegral<uint64_t>()));
        case 4: return Json::Value(input.ConsumeFloatingPoint<double>());
        case 5: return Json::Value(input.PickValueInArray(kWords));
        case 6: return Json::Value(input.ConsumeRandomLengthString(64));
        case 7: {
            Json::Value array(Json::arrayValue);
            for (int n = input.ConsumeIntegralInRange(0, 4); n > 0; --n) array.append(FuzzValue(input, depth + 1));
            return array;
        }
        default: {
            Json::Value object(Json::objectValue);
            // A name drawn twice replaces its earlier value, so the object can end up with fewer
            // members than n.
            for (int n = input.ConsumeIntegralInRange(0, 4); n > 0; --n)
                object[input.PickValueInArray(kMemberNames)] = FuzzValue(input, depth + 1);
            return object;
        }
    }
}

[[noreturn]] void Fail(const std::string& what, const Json::Value& params) {
    std::fprintf(stderr, "%s\nparams: %s\n", what.c_str(), qiro::fuzz::Compact(params).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qiro::fuzz::SilenceSystemLog();
    qiro::fuzz::SettingsModule();
    ParamNames();
    AllowedConfKeys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = qiro::fuzz::ScratchFolder() + "/root";
    FuzzedDataProvider input(data, size);
    // From nothing, or from the whole record that changes every section, with fuzzed values over it.
    const std::string user = input.ConsumeBool() ? "admin" : "alice";
    const Json::Value start = input.ConsumeBool() ? qiro::fixture::EverySectionParams() : Json::Value(Json::objectValue);
    qiro::host::Request set = qiro::fixture::SettingsRequest(user, "set", start);
    for (int n = input.ConsumeIntegralInRange(0, 12); n > 0; --n) {
        const std::string name = input.ConsumeIntegralInRange(0, 15) == 0
                                     ? input.ConsumeRandomLengthString(16)
                                     : ParamNames()[input.ConsumeIntegralInRange<size_t>(0, ParamNames().size() - 1)];
        set.params[name] = FuzzValue(input, 0);
    }

    qiro::fuzz::RemoveTree(root);
    if (!qiro::standin::InitAppliance(root, qiro::fuzz::BaseState()).ok) Fail("the base state cannot be laid out", set.params);
    setenv("QIRO_ROOT", root.c_str(), 1);

    qiro::host::RunRequest(qiro::fuzz::SettingsModule(), set);
    const qiro::host::Answer get = qiro::host::RunRequest(qiro::fuzz::SettingsModule(), qiro::fixture::SettingsRequest("admin", "get"));
    if (get.code != 0) Fail("\"get\" after the \"set\" answers " + std::to_string(get.code), set.params);

    Json::Value state;
    const qiro::standin::Outcome dumped = qiro::standin::DumpAppliance(root, &state);
    if (!dumped.ok) Fail("the dump fails: " + dumped.message, set.params);
    for (const std::string& key : state["config"].getMemberNames())
        if (!AllowedConfKeys().count(key)) Fail("the configuration holds the key " + key, set.params);
    return 0;
}
