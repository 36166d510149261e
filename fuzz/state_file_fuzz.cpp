// The state file of `init`: a state that lays out dumps, and the dump lays out the same
// appliance again (dump and init take one form).
#include "appliance/core/json_file.h"
#include "appliance/standin.h"
#include "fuzz/scratch_root.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what, const Json::Value& state) {
    std::fprintf(stderr, "%s\nstate: %s\n", what.c_str(), qiro::fuzz::Compact(state).c_str());
    std::abort();
}

// Clears the root first, so that nothing left by the previous round can end up in this dump. A
// refused state returns null with *laidOut false, and the caller decides what that means; a dump
// that fails aborts here.
Json::Value LaidOutAndDumped(const std::string& root, const Json::Value& state, bool* laidOut) {
    qiro::fuzz::RemoveTree(root);
    Json::Value dumped;
    *laidOut = qiro::standin::InitAppliance(root, state).ok;
    if (!*laidOut) return dumped;
    const qiro::standin::Outcome outcome = qiro::standin::DumpAppliance(root, &dumped);
    if (!outcome.ok) Fail("a state that lays out does not dump: " + outcome.message, state);
    return dumped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = qiro::fuzz::ScratchFolder() + "/root";
    Json::Value state;
    if (!qiro::common::ParseJsonText(std::string(reinterpret_cast<const char*>(data), size), &state) ||
        !state.isObject())
        return 0;
    bool laidOut = false;
    const Json::Value first = LaidOutAndDumped(root, state, &laidOut);
    // An arbitrary input may be refused, but the second round lays out the program's own dump, so
    // a refusal there is a failure.
    if (!laidOut) return 0;
    // The two dumps are compared with each other and not with the input, which need not equal its
    // dump: dumping has to be stable from the first round on.
    const Json::Value second = LaidOutAndDumped(root, first, &laidOut);
    if (!laidOut) Fail("the dump does not lay out: " + qiro::fuzz::Compact(first), state);
    if (second != first) Fail("the dump lays out another appliance: " + qiro::fuzz::Compact(second), state);
    return 0;
}
