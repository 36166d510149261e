// The state file's "volumes" (["volume1", ...]) and "service_volumes" ({"pgsql": "volume1"})
// sections, both kept in the volume store.
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"
#include "appliance/storage/volume_store.h"

namespace qiro::standin {
namespace {

// Serves both sections: each replaces its own key in the one file and the update keeps the other
// key, so the two may be laid out in either order.
Outcome LayOut(const std::string& root, const char* key, const Json::Value& value) {
    std::string path;
    if (!PathUnder(root, kVolumesPath, &path)) return Refusal(key, "bad root");
    if (!UpdateVolumeDocument(root, path, key, value)) return Refusal(key, "cannot write " + path);
    return Outcome{};
}

// The load checks the whole document, so a malformed member of one section also fails the dump of
// the other.
Outcome DumpMember(const std::string& root, const char* key, Json::Value* value) {
    std::string path;
    Json::Value document;
    if (!PathUnder(root, kVolumesPath, &path)) return Refusal(key, "bad root");
    if (!LoadVolumeDocument(path, &document)) return UnreadableStore(key, path);
    *value = document[key];
    return Outcome{};
}

}  // namespace

Outcome CheckVolumes(const Json::Value& section, Json::Value* laidOut) {
    *laidOut = section.isNull() ? Json::Value(Json::arrayValue) : section;
    // ["volume1", "volume1"] is refused for the duplicate, while an empty array passes. The output
    // is already filled by then and counts only when the Outcome is ok.
    if (!IsVolumeList(*laidOut)) return Refusal("volumes", "an array of distinct, non-empty names");
    return Outcome{};
}

// The value must have passed CheckVolumes: the update stores it without looking at its form, and
// LoadVolumeDocument would refuse the file afterwards.
Outcome InitVolumes(const std::string& root, const Json::Value& laidOut) {
    return LayOut(root, kVolumesKey, laidOut);
}

Outcome DumpVolumes(const std::string& root, Json::Value* section) {
    return DumpMember(root, kVolumesKey, section);
}

// Only the form is checked here: a service may name a volume that "volumes" does not list, and
// FindServiceVolume then reports none for it.
Outcome CheckServiceVolumes(const Json::Value& section, Json::Value* laidOut) {
    *laidOut = section.isNull() ? Json::Value(Json::objectValue) : section;
    if (!IsServiceVolumeMap(*laidOut))
        return Refusal("service_volumes", "an object of service names to volume names");
    return Outcome{};
}

Outcome InitServiceVolumes(const std::string& root, const Json::Value& laidOut) {
    return LayOut(root, kServiceVolumesKey, laidOut);
}

Outcome DumpServiceVolumes(const std::string& root, Json::Value* section) {
    return DumpMember(root, kServiceVolumesKey, section);
}

}  // namespace qiro::standin
