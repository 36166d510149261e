// The state file's "services" section: service name -> running.
#include "appliance/core/durable_file.h"
#include "appliance/core/json_store.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"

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
    if (!lock.Held() || !WriteJsonDocument(path, given)) return Refuse("cannot write " + path);
    return Outcome{};
}

Json::Value DumpServices(const std::string& root) {
    std::string path;
    Json::Value services;
    if (!PathUnder(root, kServicesPath, &path)) return Json::Value();
    switch (ReadJsonDocument(path, &services)) {
        case JsonFileRead::kMissing: return Json::Value(Json::objectValue);
        case JsonFileRead::kFailed: return Json::Value();
        case JsonFileRead::kRead: return services;
    }
    return Json::Value();
}

}  // namespace standin
