/*
 * Builds the JSON form of a history entry, pairing each changed key with its value in the records
 * before and after the change.
 */
#include "host/history/history_json.h"

namespace qiro::host {

namespace {

Json::Value MemberOrNull(const Json::Value& record, const std::string& key) {
    // A record may be null, for instance when its stored text did not parse; then each of its keys
    // reads as null.
    return record.isObject() && record.isMember(key) ? record[key] : Json::Value();
}

}  // namespace

Json::Value HistoryEntryJson(const HistoryEntry& entry, bool whole) {
    Json::Value out(Json::objectValue);
    out["id"] = Json::Int64(entry.id);
    out["time"] = entry.time;
    out["user"] = entry.user;
    out["address"] = entry.address;
    out["channel"] = entry.channel;
    out["code"] = entry.code;
    out["state"] = entry.state;
    if (!entry.note.empty()) out["note"] = entry.note;
    // Zero means the entry is no restore, and both members are left out.
    if (entry.restoreOf > 0) {
        out["restore_of"] = Json::Int64(entry.restoreOf);
        out["restored"] = entry.restoredBefore ? kRestoredBefore : kRestoredAfter;
    }
    Json::Value changes(Json::objectValue);
    for (const Json::Value& key : entry.changed) {
        const std::string name = key.asString();
        // A key that the change added has a null "before", and one it removed a null "after".
        changes[name]["before"] = MemberOrNull(entry.before, name);
        changes[name]["after"] = MemberOrNull(entry.after, name);
    }
    out["changes"] = changes;
    if (whole) {
        out["params"] = entry.params;
        out["before"] = entry.before;
        out["after"] = entry.after;
    }
    return out;
}

}  // namespace qiro::host
