// The fault plan (QIRO_FAULTS): a plan that loads answers each of its rules' own call, and
// the request start agrees with the loader on whether the plan can be read.
#include "appliance/boundary/boundary.h"
#include "appliance/boundary/call_table.h"
#include "appliance/boundary/fault_plan.h"
#include "fuzz/scratch_root.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = qiro::fuzz::ScratchFolder() + "/faults.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<qiro::standin::FaultRule> rules;
    std::string error;
    const bool loaded = qiro::standin::LoadFaultPlan(path, &rules, &error);

    setenv("QIRO_FAULTS", path.c_str(), 1);
    std::string beginError;
    const bool begun = qiro::standin::BeginRequest(&beginError);
    unsetenv("QIRO_FAULTS");
    qiro::standin::BeginRequest(&beginError);
    if (begun != loaded) {
        std::fprintf(stderr, "the loader says %d, the request start %d\n", loaded, begun);
        std::abort();
    }
    for (const qiro::standin::FaultRule& rule : rules) {
        if (!qiro::standin::FindCallNamed(rule.call)) {
            std::fprintf(stderr, "a rule names \"%s\", which is no platform call\n", rule.call.c_str());
            std::abort();
        }
        // The rule's nth call made with exactly the arguments it names is answered by some rule.
        if (rule.nth > 64) continue;
        const qiro::standin::FaultPlan plan(rules);
        const Json::Value args = rule.hasArgs ? rule.args : Json::Value(Json::arrayValue);
        const qiro::standin::FaultRule* answer = nullptr;
        for (unsigned long call = 1; call <= rule.nth; ++call) answer = plan.Answer(rule.call.c_str(), args);
        if (!answer) {
            std::fprintf(stderr, "no rule answers call %lu of rule \"%s\"\n", rule.nth, rule.call.c_str());
            std::abort();
        }
    }
    return 0;
}
