/*
 * Appends to the event log or empties it, each under the same exclusive lock, so that an append
 * and a clear take turns and neither lands in the middle of the other.
 */
#include "appliance/eventlog/event_log_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/store_files.h"

#include <ctime>

namespace qiro::standin {

bool AppendEvent(const std::string& root, const std::string& path, const Json::Value& event) {
    StoreLock lock(LockFileFor(root, kEventsLock), true);
    if (!lock.Held()) return false;
    return AppendLineDurably(path, JsonLine(event)) || RecordIoFailure();
}

bool ClearEvents(const std::string& root, const std::string& path) {
    StoreLock lock(LockFileFor(root, kEventsLock), true);
    if (!lock.Held()) return false;
    return WriteFileAtomically(path, "") || RecordIoFailure();
}

std::string UtcTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    // A time with a four-digit year takes 20 characters and the terminator, 21 bytes in all.
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace qiro::standin
