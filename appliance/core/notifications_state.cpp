// The state file's "notifications" section: printed by dump, oldest first; init starts an
// empty log whatever the state holds, since it records what happened after the layout.
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/state/sections.h"

namespace standin {

Outcome InitNotifications(const std::string& root, const Json::Value&) {
    std::string path;
    if (!PathUnder(root, kNotificationsPath, &path)) return Outcome{false, "notifications: bad root"};
    if (!MakeDirectories(ParentFolder(path)))
        return Outcome{false, "notifications: cannot make the folder of " + path};
    StoreLock lock(LockFileFor(root, "notifications"), true);
    if (!lock.Held() || !WriteFileAtomically(path, ""))
        return Outcome{false, "notifications: cannot write " + path};
    return Outcome{};
}

Json::Value DumpNotifications(const std::string& root) {
    Json::Value log(Json::arrayValue);
    std::string path, text;
    if (!PathUnder(root, kNotificationsPath, &path) || ReadWholeFile(path, &text) != ReadResult::kRead)
        return log;
    std::string::size_type begin = 0;
    while (begin < text.size()) {
        std::string::size_type end = text.find('\n', begin);
        // A line without its break is a torn append: it never happened.
        if (end == std::string::npos) break;
        Json::Value entry;
        if (ParseJsonText(text.substr(begin, end - begin), &entry)) log.append(entry);
        begin = end + 1;
    }
    return log;
}

}  // namespace standin
