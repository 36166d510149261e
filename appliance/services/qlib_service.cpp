// The service manager's calls: running state from the services store; a reload is recorded
// as a notification, which is how the stand-in's components "take up" a change.
#include "platform/qlib_service.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/notifications.h"
#include "appliance/core/root.h"
#include "appliance/services/service_store.h"


using qiro::standin::ArgList;
using qiro::standin::FaultAsInt;
using qiro::standin::PlatformCall;
using qiro::standin::TextArg;

namespace {

constexpr const char* kUserHomeService = "userhome";

}  // namespace

extern "C" int QLIBServiceIsRunning(const char* name) {
    auto args = [&] { return ArgList({TextArg(name)}); };
    return PlatformCall(qiro::standin::Call::kQLIBServiceIsRunning, args, FaultAsInt, [&] {
        if (!name) {
            qiro::standin::BadArgument();
            return 0;  // any result but 0 reads as running
        }
        return qiro::standin::ServiceRunning(name);
    });
}

extern "C" int QLIBServiceReload(const char* name) {
    auto args = [&] { return ArgList({TextArg(name)}); };
    return PlatformCall(qiro::standin::Call::kQLIBServiceReload, args, FaultAsInt, [&] {
        if (!name) return qiro::standin::BadArgument();
        std::string root;
        if (!qiro::standin::RootForCall(&root)) return -1;
        // An unknown service is told all the same: the record shows what the caller asked for.
        // The notification records its own failure.
        return qiro::standin::RecordNotification(root, "service", name) ? 0 : -1;
    });
}

extern "C" int QIROServiceUserHomeIsEnabled(int which, int flags) {
    auto args = [&] { return ArgList({which, flags}); };
    return PlatformCall(qiro::standin::Call::kQIROServiceUserHomeIsEnabled, args, FaultAsInt,
                        [] { return qiro::standin::ServiceRunning(kUserHomeService); });
}
