// The volume store, kVolumesPath: {"volumes": ["volume1", ...], "service_volumes":
// {"pgsql": "volume1"}}, the appliance's volumes and the volume that holds each service's
// share. Every failure sets the error record and returns false.
#pragma once

#include <json/value.h>

#include <string>

namespace qiro::standin {

constexpr const char* kVolumesKey = "volumes";
constexpr const char* kServiceVolumesKey = "service_volumes";

// The document at the host path `path`; kErrCorrupt unless both members have their form.
bool LoadVolumeDocument(const std::string& path, Json::Value* document);

// Whether `volumes` is an array of distinct, non-empty names.
bool IsVolumeList(const Json::Value& volumes);
// Whether `serviceVolumes` maps names to non-empty volume names.
bool IsServiceVolumeMap(const Json::Value& serviceVolumes);

// The volume that holds `service`'s share, when it is listed and is one of the volumes.
bool FindServiceVolume(const Json::Value& document, const std::string& service,
                       std::string* volume);

// Replaces one member (kVolumesKey or kServiceVolumesKey) under the store's lock of `root`,
// keeping the other; a missing file starts empty.
bool UpdateVolumeDocument(const std::string& root, const std::string& path, const char* key,
                          const Json::Value& value);

}  // namespace qiro::standin
