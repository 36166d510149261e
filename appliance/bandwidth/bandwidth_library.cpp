// The platform's bandwidth library: the configuration record of each type, and the hooks
// that tell components to take up a changed configuration (recorded as notifications).
#include "platform/bandwidth.h"

#include "appliance/bandwidth/bandwidth_record.h"
#include "appliance/bandwidth/bandwidth_store.h"
#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/notifications.h"
#include "appliance/core/root.h"

#include <cerrno>

using standin::ArgList;
using standin::BoundaryCall;

namespace {

constexpr int kFailed = -1;

// The default arguments are evaluated where Fail is called, so the error record names the failing
// line of the hook or accessor and not this helper. The errno value 0 leaves errno as it was.
int Fail(unsigned int code, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    standin::RecordError(code, 0, file, line);
    return kFailed;
}

// The journal arguments are built before the null check in QIROBandwidthGlobalConfSet, so a null
// pointer must be handled here. It is journaled as null.
Json::Value RecordArg(const BandwidthGlobalConf* record) {
    return record ? standin::RecordAsJson(*record) : Json::Value();
}

// Shared body of the three hooks. A fault rule answers first, so a faulted hook records no
// notification; without an appliance root the hook fails before it writes anything. `name` serves
// both as the boundary call and as the notification's text.
int RunHook(const char* name) {
    BoundaryCall call(name, [] { return ArgList({}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    std::string root = standin::ApplianceRoot();
    if (root.empty()) return call.Return(Fail(standin::kErrNoRoot));
    if (!standin::RecordNotification(root, "hook", name)) return call.Return(kFailed);
    return call.Return(0);
}

}  // namespace

extern "C" {

// The lookup fills the local `found`, because RecordFromJson zeroes its target before it
// validates. The caller's record is therefore written on success only and keeps its old content on
// every failure.
int QIROBandwidthGlobalConfGet(int type, BandwidthGlobalConf* record) {
    BoundaryCall call("QIROBandwidthGlobalConfGet", [&] { return ArgList({type}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!record) return call.Return(Fail(standin::kErrBadArgument));
    std::string path;
    BandwidthGlobalConf found;
    if (!standin::ResolvePath(standin::kBandwidthPath, &path) ||
        !standin::FindBandwidthRecord(path, type, &found))
        return call.Return(kFailed);
    *record = found;
    return call.Return(0);
}

// There is no type parameter: StoreBandwidthRecord takes the type from the record's first four
// bytes. A caller that builds a record by hand must fill them, or the call addresses another type.
int QIROBandwidthGlobalConfSet(BandwidthGlobalConf* record) {
    BoundaryCall call("QIROBandwidthGlobalConfSet", [&] { return ArgList({RecordArg(record)}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!record) return call.Return(Fail(standin::kErrBadArgument));
    std::string path;
    if (!standin::ResolvePath(standin::kBandwidthPath, &path) ||
        !standin::StoreBandwidthRecord(standin::ApplianceRoot(), path, *record))
        return call.Return(kFailed);
    return call.Return(0);
}

int QIROBandwidthHupSimulator(void) { return RunHook("QIROBandwidthHupSimulator"); }
int QIROBandwidthHupVostrel(void) { return RunHook("QIROBandwidthHupVostrel"); }
int QIROBandwidthHupWebDAV(void) { return RunHook("QIROBandwidthHupWebDAV"); }

}  // extern "C"
