// The state file's "services" section: service name -> running.
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/services/service_store.h"
#include "appliance/state/sections.h"

namespace qiro::standin {

Outcome CheckServices(const Json::Value& section, Json::Value* laidOut) {
    // A null section stands for an empty object, so no services are laid out.
    const Json::Value given = section.isNull() ? Json::Value(Json::objectValue) : section;
    if (!given.isObject()) return Refusal("services", "must be an object of name: true or false");
    for (const std::string& name : given.getMemberNames()) {
        if (name.empty()) return Refusal("services", "a service has no name");
        // Only real booleans pass, because ServiceRunning treats any other stored value as not
        // running.
        if (!given[name].isBool())
            return Refusal("services", "\"" + name + "\" must be true (running) or false");
    }
    *laidOut = given;
    return Outcome{};
}

Outcome InitServices(const std::string& root, const Json::Value& laidOut) {
    std::string path;
    if (!PathUnder(root, kServicesPath, &path)) return Refusal("services", "bad root");
    // Replaces the whole store with the laid out section. No folder is made here, as SaveServices
    // does that under its lock.
    if (!SaveServices(root, path, laidOut)) return Refusal("services", "cannot write " + path);
    return Outcome{};
}

Outcome DumpServices(const std::string& root, Json::Value* section) {
    std::string path;
    if (!PathUnder(root, kServicesPath, &path)) return Refusal("services", "bad root");
    // The stored object becomes the section as it is, and its values are not checked again the way
    // CheckServices does.
    if (!LoadServices(path, section)) return UnreadableStore("services", path);
    return Outcome{};
}

}  // namespace qiro::standin
