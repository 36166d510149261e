// The platform's bandwidth library: the configuration record of each type, and the hooks
// that tell components to take up a changed configuration (recorded as notifications).
#include "platform/bandwidth.h"

#include "appliance/bandwidth/bandwidth_record.h"
#include "appliance/bandwidth/bandwidth_store.h"
#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/layout.h"
#include "appliance/core/notifications.h"
#include "appliance/core/root.h"

using standin::ArgList;
using standin::FaultAsInt;
using standin::PlatformCall;

namespace {

constexpr int kFailed = -1;

Json::Value RecordArg(const BandwidthGlobalConf* record) {
    return record ? standin::RecordAsJson(*record) : Json::Value();
}

int RunHook(standin::Call name) {
    return PlatformCall(name, [] { return ArgList({}); }, FaultAsInt, [&] {
        std::string root = standin::ApplianceRoot();
        if (root.empty()) return standin::FailWith(standin::kErrNoRoot);
        // The notification records its own failure.
        return standin::RecordNotification(root, "hook", standin::CallName(name)) ? 0 : kFailed;
    });
}

}  // namespace

extern "C" {

int QIROBandwidthGlobalConfGet(int type, BandwidthGlobalConf* record) {
    auto args = [&] { return ArgList({type}); };
    return PlatformCall(standin::Call::kQIROBandwidthGlobalConfGet, args, FaultAsInt, [&] {
        if (!record) return standin::FailWith(standin::kErrBadArgument);
        std::string path;
        BandwidthGlobalConf found;
        if (!standin::ResolvePath(standin::kBandwidthPath, &path) ||
            !standin::FindBandwidthRecord(path, type, &found))
            return kFailed;
        *record = found;
        return 0;
    });
}

int QIROBandwidthGlobalConfSet(BandwidthGlobalConf* record) {
    auto args = [&] { return ArgList({RecordArg(record)}); };
    return PlatformCall(standin::Call::kQIROBandwidthGlobalConfSet, args, FaultAsInt, [&] {
        if (!record) return standin::FailWith(standin::kErrBadArgument);
        std::string path;
        if (!standin::ResolvePath(standin::kBandwidthPath, &path) ||
            !standin::StoreBandwidthRecord(standin::ApplianceRoot(), path, *record))
            return kFailed;
        return 0;
    });
}

int QIROBandwidthHupSimulator(void) { return RunHook(standin::Call::kQIROBandwidthHupSimulator); }
int QIROBandwidthHupVostrel(void) { return RunHook(standin::Call::kQIROBandwidthHupVostrel); }
int QIROBandwidthHupWebDAV(void) { return RunHook(standin::Call::kQIROBandwidthHupWebDAV); }

}  // extern "C"
