/*
 * Loads and replaces single-document JSON files, setting the error record for each failure except
 * a missing file, which the caller gets as a result of its own.
 */
#include "appliance/core/json_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/durable_file.h"
#include "appliance/core/json_document.h"

#include <cerrno>

namespace standin {

JsonFileRead ReadJsonDocument(const std::string& hostPath, Json::Value* document) {
    std::string text;
    switch (ReadWholeFile(hostPath, &text)) {
        case ReadResult::kMissing: return JsonFileRead::kMissing;
        case ReadResult::kFailed:
            // A failure that left errno at 0 is recorded as EIO, so the record still carries a
            // cause.
            RecordError(kErrIo, errno ? errno : EIO);
            return JsonFileRead::kFailed;
        case ReadResult::kRead: break;
    }
    if (!ParseJsonDocument(text, document)) {
        RecordError(kErrCorrupt, EINVAL);
        return JsonFileRead::kFailed;
    }
    return JsonFileRead::kRead;
}

bool WriteJsonDocument(const std::string& hostPath, const Json::Value& document) {
    // The path must hold a slash: "/r/etc/a.json" gives "/r/etc", but with no slash the whole path
    // would be taken as the folder.
    const std::string folder = hostPath.substr(0, hostPath.find_last_of('/'));
    if (MakeDirectories(folder) && WriteFileAtomically(hostPath, JsonLine(document) + "\n")) return true;
    RecordError(kErrIo, errno ? errno : EIO);
    return false;
}

}  // namespace standin
