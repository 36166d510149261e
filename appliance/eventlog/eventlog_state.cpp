// The state file's "events" (dump only: the log oldest first; init lays out an empty log)
// and "qirologd" ({"running": bool, "restarts": n, "runkey_updates": n}) sections.
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"
#include "appliance/eventlog/event_log_store.h"
#include "appliance/eventlog/log_daemon_store.h"
#include "appliance/state/sections.h"

namespace qiro::standin {

// A dumped log given back is not replayed: every appliance starts with an empty log.
Outcome CheckEvents(const Json::Value& section, Json::Value* laidOut) {
    if (!section.isNull() && !section.isArray()) return Refusal("events", "the event log is an array");
    *laidOut = Json::Value(Json::arrayValue);
    return Outcome{};
}

Outcome InitEvents(const std::string& root, const Json::Value&) {
    std::string path;
    if (!PathUnder(root, kEventsPath, &path)) return Refusal("events", "bad root");
    if (!MakeDirectories(ParentFolder(path)) || !ClearEvents(root, path))
        return Refusal("events", "cannot write " + path);
    return Outcome{};
}

Outcome DumpEvents(const std::string& root, Json::Value* section) {
    return DumpJsonLog("events", root, kEventsPath, section);
}

Outcome CheckQirologd(const Json::Value& section, Json::Value* laidOut) {
    if (!LogDaemonStateFrom(section, laidOut))
        return Refusal("qirologd", "{\"running\": bool, \"restarts\": n, \"runkey_updates\": n}, "
                                   "counters not negative");
    return Outcome{};
}

Outcome InitQirologd(const std::string& root, const Json::Value& laidOut) {
    std::string path;
    if (!PathUnder(root, kQirologdPath, &path)) return Refusal("qirologd", "bad root");
    if (!MakeDirectories(ParentFolder(path)) || !SaveLogDaemon(root, path, laidOut))
        return Refusal("qirologd", "cannot write " + path);
    return Outcome{};
}

Outcome DumpQirologd(const std::string& root, Json::Value* section) {
    std::string path;
    if (!PathUnder(root, kQirologdPath, &path)) return Refusal("qirologd", "bad root");
    if (!LoadLogDaemon(path, section)) return UnreadableStore("qirologd", path);
    return Outcome{};
}

}  // namespace qiro::standin
