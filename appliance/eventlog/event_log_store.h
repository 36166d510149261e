// The event log, kEventsPath: one compact JSON object a line, oldest first,
// {"id": n, "level": n, "kind": n, "texts": [...], "time": "2024-05-01T12:00:00Z"}.
// Readers take it with ReadJsonLines. Every failure sets the error record and returns false.
#pragma once

#include <json/value.h>

#include <string>

namespace qiro::standin {

// Appends `event` durably under the log's lock of `root`. A torn last line (a crash in an
// earlier append) is closed off first, so that it does not swallow this event.
bool AppendEvent(const std::string& root, const std::string& path, const Json::Value& event);

// Replaces the log with an empty one.
bool ClearEvents(const std::string& root, const std::string& path);

// The current time as ISO-8601 UTC.
std::string UtcTimestamp();

}  // namespace qiro::standin
