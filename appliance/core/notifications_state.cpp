// The state file's "notifications" section: printed by dump, oldest first; init starts an
// empty log whatever the state holds, since it records what happened after the layout.
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"
#include "appliance/state/sections.h"

namespace qiro::standin {

Outcome CheckNotifications(const Json::Value&, Json::Value* laidOut) {
    *laidOut = Json::Value(Json::arrayValue);
    return Outcome{};
}

Outcome InitNotifications(const std::string& root, const Json::Value&) {
    std::string path;
    if (!PathUnder(root, kNotificationsPath, &path)) return Refusal("notifications", "bad root");
    if (!MakeDirectories(ParentFolder(path)))
        return Refusal("notifications", "cannot make the folder of " + path);
    StoreLock lock(LockFileFor(root, kNotificationsLock), true);
    if (!lock.Held() || !WriteFileAtomically(path, ""))
        return Refusal("notifications", "cannot write " + path);
    return Outcome{};
}

Outcome DumpNotifications(const std::string& root, Json::Value* section) {
    return DumpJsonLog("notifications", root, kNotificationsPath, section);
}

}  // namespace qiro::standin
