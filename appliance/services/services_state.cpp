// The state file's "services" section: service name -> running.
#include "appliance/boundary/error_record.h"
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"

#include <cerrno>

namespace standin {

namespace {

Outcome Refuse(const std::string& why) { return Outcome{false, "services: " + why}; }

}  // namespace

Outcome InitServices(const std::string& root, const Json::Value& section) {
    const Json::Value given = section.isNull() ? Json::Value(Json::objectValue) : section;
    if (!given.isObject()) return Refuse("must be an object of name: true or false");
    for (const std::string& name : given.getMemberNames()) {
        if (name.empty()) return Refuse("a service has no name");
        if (!given[name].isBool()) return Refuse("\"" + name + "\" must be true (running) or false");
    }
    std::string path;
    if (!PathUnder(root, kServicesPath, &path)) return Refuse("bad root");
    StoreLock lock(LockFileFor(root, "services"), true);
    if (!lock.Held()) return Refuse("cannot write " + path);
    if (!MakeDirectories(ParentFolder(path)) || !WriteJsonFileAtomically(path, given)) {
        RecordIoFailure();
        return Refuse("cannot write " + path);
    }
    return Outcome{};
}

Json::Value DumpServices(const std::string& root) {
    std::string path;
    Json::Value services;
    if (!PathUnder(root, kServicesPath, &path)) return Json::Value();
    const JsonRead read = ReadJsonFile(path, &services);
    if (read == JsonRead::kMissing) return Json::Value(Json::objectValue);
    if (read != JsonRead::kRead) {
        RecordReadFailureWithErrno(read);
        return Json::Value();
    }
    return services;
}

}  // namespace standin
