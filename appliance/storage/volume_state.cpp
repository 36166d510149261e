// The state file's "volumes" (["volume1", ...]) and "service_volumes" ({"pgsql": "volume1"})
// sections, both kept in the volume store.
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"
#include "appliance/storage/volume_store.h"

namespace standin {
namespace {

Outcome LayOut(const std::string& root, const char* key, const Json::Value& value) {
    std::string path;
    if (!PathUnder(root, kVolumesPath, &path))
        return Outcome{false, std::string(key) + ": bad root"};
    if (!MakeDirectories(ParentFolder(path)) || !UpdateVolumeDocument(root, path, key, value))
        return Outcome{false, std::string(key) + ": cannot write " + path};
    return Outcome{};
}

Json::Value DumpMember(const std::string& root, const char* key) {
    std::string path;
    Json::Value document;
    if (!PathUnder(root, kVolumesPath, &path) || !LoadVolumeDocument(path, &document))
        return Json::Value();
    return document[key];
}

}  // namespace

Outcome InitVolumes(const std::string& root, const Json::Value& section) {
    Json::Value volumes = section.isNull() ? Json::Value(Json::arrayValue) : section;
    if (!IsVolumeList(volumes))
        return Outcome{false, "volumes: an array of distinct, non-empty names"};
    return LayOut(root, kVolumesKey, volumes);
}

Json::Value DumpVolumes(const std::string& root) { return DumpMember(root, kVolumesKey); }

Outcome InitServiceVolumes(const std::string& root, const Json::Value& section) {
    Json::Value serviceVolumes = section.isNull() ? Json::Value(Json::objectValue) : section;
    if (!IsServiceVolumeMap(serviceVolumes))
        return Outcome{false, "service_volumes: an object of service names to volume names"};
    return LayOut(root, kServiceVolumesKey, serviceVolumes);
}

Json::Value DumpServiceVolumes(const std::string& root) {
    return DumpMember(root, kServiceVolumesKey);
}

}  // namespace standin
