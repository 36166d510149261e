#include "appliance/services/service_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/json_store.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

#include <cerrno>

namespace standin {

int ServiceRunning(const std::string& name) {
    std::string path;
    if (!ResolvePath(kServicesPath, &path)) return -1;
    Json::Value services;
    switch (ReadJsonDocument(path, &services)) {
        case JsonFileRead::kMissing: return 0;
        case JsonFileRead::kFailed: return -1;
        case JsonFileRead::kRead: break;
    }
    if (!services.isObject()) {
        RecordError(kErrCorrupt, EINVAL);
        return -1;
    }
    const Json::Value& running = services[name];
    return running.isBool() && running.asBool() ? 1 : 0;
}

}  // namespace standin
