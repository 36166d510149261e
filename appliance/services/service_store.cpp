/*
 * Keeps service states as one JSON object, loaded afresh for each running check and replaced whole
 * on saving. Saving takes the store's lock before it creates the folder and writes.
 */
#include "appliance/services/service_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"

#include <cerrno>

namespace qiro::standin {

int ServiceRunning(const std::string& name) {
    std::string path;
    Json::Value services;
    if (!ResolvePath(kServicesPath, &path) || !LoadServices(path, &services)) return 0;
    // An unknown name yields a null value, which is not a boolean and so reads as not running.
    // Only a stored true gives 1.
    const Json::Value& running = services[name];
    return running.isBool() && running.asBool() ? 1 : 0;
}

bool LoadServices(const std::string& path, Json::Value* services) { return LoadObjectFile(path, services); }

bool SaveServices(const std::string& root, const std::string& path, const Json::Value& services) {
    StoreLock lock(LockFileFor(root, kServicesLock), true);
    if (!lock.Held()) return false;
    if (MakeDirectories(ParentFolder(path)) && WriteJsonFileAtomically(path, services)) return true;
    return RecordIoFailure();
}

}  // namespace qiro::standin
