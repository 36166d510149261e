#include "appliance/services/service_store.h"

#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

namespace standin {

int ServiceRunning(const std::string& name) {
    std::string path;
    if (!ResolvePath(kServicesPath, &path)) return -1;
    Json::Value services;
    JsonRead read = ReadJsonFile(path, &services);
    if (read == JsonRead::kMissing) return 0;
    if (read == JsonRead::kRead && !services.isObject()) read = JsonRead::kCorrupt;
    if (read != JsonRead::kRead) {
        RecordReadFailureWithErrno(read);
        return -1;
    }
    const Json::Value& running = services[name];
    return running.isBool() && running.asBool() ? 1 : 0;
}

}  // namespace standin
