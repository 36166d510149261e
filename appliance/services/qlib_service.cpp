// The service manager's calls: running state from the services store; a reload is recorded
// as a notification, which is how the stand-in's components "take up" a change.
#include "platform/qlib_service.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/notifications.h"
#include "appliance/core/root.h"
#include "appliance/services/service_store.h"

#include <cerrno>

using standin::ArgList;
using standin::BoundaryCall;
using standin::TextArg;

namespace {

constexpr const char* kUserHomeService = "userhome";

}  // namespace

extern "C" int QLIBServiceIsRunning(const char* name) {
    BoundaryCall call("QLIBServiceIsRunning", [&] { return ArgList({TextArg(name)}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!name) {
        // Any result but 0 reads as running.
        standin::RecordError(standin::kErrBadArgument, EINVAL);
        return call.Return(0);
    }
    return call.Return(standin::ServiceRunning(name));
}

extern "C" int QLIBServiceReload(const char* name) {
    BoundaryCall call("QLIBServiceReload", [&] { return ArgList({TextArg(name)}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!name) {
        standin::RecordError(standin::kErrBadArgument, EINVAL);
        return call.Return(-1);
    }
    std::string root;
    if (!standin::RootForCall(&root)) return call.Return(-1);
    // An unknown service is told all the same: the record shows what the caller asked for.
    if (!standin::RecordNotification(root, "service", name)) return call.Return(-1);
    return call.Return(0);
}

extern "C" int QIROServiceUserHomeIsEnabled(int which, int flags) {
    BoundaryCall call("QIROServiceUserHomeIsEnabled", [&] { return ArgList({which, flags}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    return call.Return(standin::ServiceRunning(kUserHomeService));
}
