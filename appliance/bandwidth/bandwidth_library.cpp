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

using qiro::standin::ArgList;
using qiro::standin::FaultAsInt;
using qiro::standin::PlatformCall;

namespace {

constexpr int kFailed = -1;

Json::Value RecordArg(const BandwidthGlobalConf* record) {
    return record ? qiro::standin::RecordAsJson(*record) : Json::Value();
}

int RunHook(qiro::standin::Call name) {
    return PlatformCall(name, [] { return ArgList({}); }, FaultAsInt, [&] {
        std::string root = qiro::standin::ApplianceRoot();
        if (root.empty()) return qiro::standin::FailWith(qiro::standin::kErrNoRoot);
        // The notification records its own failure.
        return qiro::standin::RecordNotification(root, "hook", qiro::standin::CallName(name)) ? 0 : kFailed;
    });
}

}  // namespace

extern "C" {

int QIROBandwidthGlobalConfGet(int type, BandwidthGlobalConf* record) {
    auto args = [&] { return ArgList({type}); };
    return PlatformCall(qiro::standin::Call::kQIROBandwidthGlobalConfGet, args, FaultAsInt, [&] {
        if (!record) return qiro::standin::FailWith(qiro::standin::kErrBadArgument);
        std::string path;
        BandwidthGlobalConf found;
        if (!qiro::standin::ResolvePath(qiro::standin::kBandwidthPath, &path) ||
            !qiro::standin::FindBandwidthRecord(path, type, &found))
            return kFailed;
        *record = found;
        return 0;
    });
}

int QIROBandwidthGlobalConfSet(BandwidthGlobalConf* record) {
    auto args = [&] { return ArgList({RecordArg(record)}); };
    return PlatformCall(qiro::standin::Call::kQIROBandwidthGlobalConfSet, args, FaultAsInt, [&] {
        if (!record) return qiro::standin::FailWith(qiro::standin::kErrBadArgument);
        std::string path;
        if (!qiro::standin::ResolvePath(qiro::standin::kBandwidthPath, &path) ||
            !qiro::standin::StoreBandwidthRecord(qiro::standin::ApplianceRoot(), path, *record))
            return kFailed;
        return 0;
    });
}

int QIROBandwidthHupSimulator(void) { return RunHook(qiro::standin::Call::kQIROBandwidthHupSimulator); }
int QIROBandwidthHupVostrel(void) { return RunHook(qiro::standin::Call::kQIROBandwidthHupVostrel); }
int QIROBandwidthHupWebDAV(void) { return RunHook(qiro::standin::Call::kQIROBandwidthHupWebDAV); }

}  // extern "C"
