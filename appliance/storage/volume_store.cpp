/*
 * Reads, checks and rewrites the one JSON document that holds the volume names and the map from
 * services to volumes. Loading takes no lock and relies on the file being replaced atomically,
 * while UpdateVolumeDocument holds the store's lock across read, change and write, so that two
 * updates cannot lose each other's member. The same form checks serve the stored document and the
 * state sections before they are laid out.
 */
#include "appliance/storage/volume_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/store_files.h"

#include <cerrno>
#include <set>

namespace qiro::standin {
namespace {

bool IsName(const Json::Value& value) {
    // A JSON text may contain a NUL, which would cut the name short once it is handed out as a C
    // string.
    return value.isString() && !value.asString().empty() &&
           value.asString().find('\0') == std::string::npos;
}

Json::Value EmptyDocument() {
    Json::Value document(Json::objectValue);
    document[kVolumesKey] = Json::Value(Json::arrayValue);
    document[kServiceVolumesKey] = Json::Value(Json::objectValue);
    return document;
}

bool IsVolumeDocument(const Json::Value& document) {
    // The count refuses any extra key; a missing key reads as null and fails its own check.
    return document.isObject() && document.size() == 2 &&
           IsVolumeList(document[kVolumesKey]) &&
           IsServiceVolumeMap(document[kServiceVolumesKey]);
}

}  // namespace

bool IsVolumeList(const Json::Value& volumes) {
    if (!volumes.isArray()) return false;
    std::set<std::string> seen;
    for (const Json::Value& name : volumes)
        if (!IsName(name) || !seen.insert(name.asString()).second) return false;
    return true;
}

bool IsServiceVolumeMap(const Json::Value& serviceVolumes) {
    if (!serviceVolumes.isObject()) return false;
    for (const std::string& service : serviceVolumes.getMemberNames())
        if (service.empty() || !IsName(serviceVolumes[service])) return false;
    return true;
}

bool LoadVolumeDocument(const std::string& path, Json::Value* document) {
    JsonRead read = ReadJsonFile(path, document);
    if (read != JsonRead::kRead) return RecordReadFailure(read);
    // Valid JSON of the wrong form is recorded as corrupt, just like a text that does not parse.
    if (!IsVolumeDocument(*document)) return RecordReadFailure(JsonRead::kCorrupt);
    return true;
}

bool FindServiceVolume(const Json::Value& document, const std::string& service,
                       std::string* volume) {
    // The document must have the checked form. With the map {"pgsql": "volume2"} and the volumes
    // ["volume1"], "pgsql" gives false.
    const Json::Value& serviceVolumes = document[kServiceVolumesKey];
    if (!serviceVolumes.isMember(service)) return false;
    std::string name = serviceVolumes[service].asString();
    for (const Json::Value& listed : document[kVolumesKey]) {
        if (listed.asString() == name) {
            *volume = name;
            return true;
        }
    }
    return false;
}

bool UpdateVolumeDocument(const std::string& root, const std::string& path, const char* key,
                          const Json::Value& value) {
    StoreLock lock(LockFileFor(root, kVolumesLock), true);
    if (!lock.Held()) return false;
    // The section being laid out replaces a document that cannot be read as one.
    Json::Value document;
    JsonRead read = ReadJsonFile(path, &document);
    // Writing over a file that could not be read would discard the other member, so this case
    // stops the update.
    if (read == JsonRead::kUnreadable) return RecordReadFailure(read);
    // Starting from the empty form supplies both members, without which the next load would refuse
    // the document.
    if (read != JsonRead::kRead || !IsVolumeDocument(document)) document = EmptyDocument();
    document[key] = value;
    if (!MakeDirectories(ParentFolder(path)) || !WriteJsonFileAtomically(path, document))
        return RecordIoFailure();
    return true;
}

}  // namespace qiro::standin
