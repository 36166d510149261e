// The state file's "events" (dump only: the log oldest first; init lays out an empty log)
// and "qirologd" ({"running": bool, "restarts": n, "runkey_updates": n}) sections.
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/eventlog/event_log_store.h"
#include "appliance/eventlog/log_daemon_store.h"
#include "appliance/state/sections.h"

namespace standin {

// A dumped log given back is not replayed: every appliance starts with an empty log.
Outcome InitEvents(const std::string& root, const Json::Value& section) {
    if (!section.isNull() && !section.isArray())
        return Outcome{false, "events: the event log is an array"};
    std::string path;
    if (!PathUnder(root, kEventsPath, &path)) return Outcome{false, "events: bad root"};
    if (!MakeDirectories(ParentFolder(path)) || !ClearEvents(root, path))
        return Outcome{false, "events: cannot write " + path};
    return Outcome{};
}

Json::Value DumpEvents(const std::string& root) {
    std::string path;
    Json::Value events;
    if (!PathUnder(root, kEventsPath, &path) || !ReadEvents(path, &events)) return Json::Value();
    return events;
}

Outcome InitQirologd(const std::string& root, const Json::Value& section) {
    Json::Value state;
    if (!LogDaemonStateFrom(section, &state))
        return Outcome{false, "qirologd: {\"running\": bool, \"restarts\": n, "
                              "\"runkey_updates\": n}, counters not negative"};
    std::string path;
    if (!PathUnder(root, kQirologdPath, &path)) return Outcome{false, "qirologd: bad root"};
    if (!MakeDirectories(ParentFolder(path)) || !SaveLogDaemon(root, path, state))
        return Outcome{false, "qirologd: cannot write " + path};
    return Outcome{};
}

Json::Value DumpQirologd(const std::string& root) {
    std::string path;
    Json::Value state;
    if (!PathUnder(root, kQirologdPath, &path) || !LoadLogDaemon(path, &state))
        return Json::Value();
    return state;
}

}  // namespace standin
