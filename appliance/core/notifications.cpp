#include "appliance/core/notifications.h"

#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

namespace standin {

namespace {

std::string NotificationLine(const char* kind, const std::string& name) {
    Json::Value entry(Json::objectValue);
    entry["kind"] = kind;
    entry["name"] = name;
    return CompactJson(entry);
}

}  // namespace

bool RecordNotification(const std::string& root, const char* kind, const std::string& name) {
    std::string path;
    if (!kind || !PathUnder(root, kNotificationsPath, &path)) return false;
    if (!MakeDirectories(ParentFolder(path))) return false;
    StoreLock lock(LockFileFor(root, "notifications"), true);
    if (!lock.Held()) return false;
    return AppendLineDurably(path, NotificationLine(kind, name));
}

}  // namespace standin
