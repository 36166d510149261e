#include "appliance/bandwidth/bandwidth_store.h"

#include "appliance/bandwidth/bandwidth_record.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/store_files.h"

#include <cerrno>

namespace qiro::standin {
namespace {

bool WriteDocument(const std::string& path, const Json::Value& document) {
    if (WriteJsonFileAtomically(path, document)) return true;
    return RecordIoFailure();
}

}  // namespace

bool LoadBandwidthDocument(const std::string& path, Json::Value* document) {
    JsonRead read = ReadJsonFile(path, document);
    if (read != JsonRead::kRead) return RecordReadFailure(read);
    // Valid JSON of another kind, such as an array, counts as corrupt; the callers' member lookups
    // need an object.
    if (!document->isObject()) return RecordReadFailure(JsonRead::kCorrupt);
    return true;
}

bool FindBandwidthRecord(const std::string& path, int type, BandwidthGlobalConf* record) {
    Json::Value document;
    if (!LoadBandwidthDocument(path, &document)) return false;
    std::string key = TypeKey(type);
    if (!document.isMember(key)) {
        RecordError(kErrNotFound);
        return false;
    }
    if (!RecordFromJson(type, document[key], record)) {
        RecordError(kErrCorrupt);
        return false;
    }
    return true;
}

bool StoreBandwidthRecord(const std::string& root, const std::string& path,
                          const BandwidthGlobalConf& record) {
    if (!PlanTerminated(record)) {
        RecordError(kErrBadArgument);
        return false;
    }
    StoreLock lock(LockFileFor(root, kBandwidthLock), true);
    if (!lock.Held()) return false;
    Json::Value document;
    if (!LoadBandwidthDocument(path, &document)) return false;
    std::string key = TypeKey(RecordType(record));
    if (!document.isMember(key)) {
        RecordError(kErrNotFound);
        return false;
    }
    document[key] = RecordAsJson(record);
    return WriteDocument(path, document);
}

bool SaveBandwidthDocument(const std::string& root, const std::string& path,
                           const Json::Value& document) {
    StoreLock lock(LockFileFor(root, kBandwidthLock), true);
    if (!lock.Held()) return false;
    return WriteDocument(path, document);
}

}  // namespace qiro::standin
