#include "appliance/core/notifications.h"

#include "appliance/core/durable_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

#include <json/value.h>
#include <json/writer.h>

namespace standin {

namespace {

std::string NotificationLine(const char* kind, const std::string& name) {
    Json::Value entry(Json::objectValue);
    entry["kind"] = kind;
    entry["name"] = name;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, entry);
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

}  // namespace

bool RecordNotification(const std::string& root, const char* kind, const std::string& name) {
    std::string path;
    if (!kind || !PathUnder(root, kNotificationsPath, &path)) return false;
    if (!MakeDirectories(FolderOf(path))) return false;
    StoreLock lock(LockFileFor(root, "notifications"), true);
    if (!lock.Held()) return false;
    return AppendLineDurably(path, NotificationLine(kind, name));
}

}  // namespace standin
