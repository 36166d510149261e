/*
 * Appends one JSON line per notification to a log under the given root, creating the log's folder
 * when needed, and does the folder, append and failure-report steps while holding the log's
 * exclusive lock.
 */
#include "appliance/core/notifications.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"

namespace qiro::standin {

namespace {

std::string NotificationLine(const char* kind, const std::string& name) {
    Json::Value entry(Json::objectValue);
    entry["kind"] = kind;
    entry["name"] = name;
    return JsonLine(entry);
}

}  // namespace

bool RecordNotification(const std::string& root, const char* kind, const std::string& name) {
    std::string path;
    if (!kind || !PathUnder(root, kNotificationsPath, &path)) {
        RecordError(kErrBadArgument, EINVAL);
        return false;
    }
    StoreLock lock(LockFileFor(root, kNotificationsLock), true);
    // The lock's constructor has already put the reason in the error record.
    if (!lock.Held()) return false;
    if (MakeDirectories(ParentFolder(path)) && AppendLineDurably(path, NotificationLine(kind, name)))
        return true;
    return RecordIoFailure();
}

}  // namespace qiro::standin
