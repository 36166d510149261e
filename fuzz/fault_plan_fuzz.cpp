// The fault plan (QIRO_FAULTS): a plan that loads answers each of its rules' own call, and
// the request start agrees with the loader on whether the plan can be read.
#include "appliance/boundary/boundary.h"
#include "appliance/boundary/fault_plan.h"
#include "fuzz/scratch_root.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = qirofuzz::ScratchFolder() + "/faults.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<standin::FaultRule> rules;
    std::string error;
    const bool loaded = standin::LoadFaultPlan(path, &rules, &error);

    setenv("QIRO_FAULTS", path.c_str(), 1);
    std::string beginError;
    const bool begun = standin::BeginRequest(&beginError);
    unsetenv("QIRO_FAULTS");
    standin::BeginRequest(&beginError);
    if (begun != loaded) {
        std::fprintf(stderr, "the loader says %d, the request start %d\n", loaded, begun);
        std::abort();
    }
    for (const standin::FaultRule& rule : rules) {
        // Call names are C texts: one holding a NUL byte names no call.
        if (rule.call.find('\0') != std::string::npos) continue;
        // A call made with exactly the arguments a rule names is answered by some rule.
        const Json::Value args = rule.hasArgs ? rule.args : Json::Value(Json::arrayValue);
        if (!standin::FindRule(rules, rule.call.c_str(), args)) {
            std::fprintf(stderr, "no rule answers the call of rule \"%s\"\n", rule.call.c_str());
            std::abort();
        }
    }
    return 0;
}
