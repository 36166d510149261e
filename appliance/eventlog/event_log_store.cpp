#include "appliance/eventlog/event_log_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"


#include <cerrno>
#include <ctime>

namespace standin {
namespace {

constexpr const char* kStoreName = "events";

bool FailIo() {
    RecordError(kErrIo, errno ? errno : EIO);
    return false;
}

}  // namespace

bool AppendEvent(const std::string& root, const std::string& path, const Json::Value& event) {
    StoreLock lock(LockFileFor(root, kStoreName), true);
    if (!lock.Held()) return FailIo();
    return AppendLineDurably(path, CompactJson(event)) || FailIo();
}

bool ReadEvents(const std::string& path, Json::Value* events) {
    std::string content;
    ReadResult read = ReadWholeFile(path, &content);
    if (read == ReadResult::kMissing) return RecordReadFailure(JsonRead::kMissing);
    if (read == ReadResult::kFailed) return RecordReadFailure(JsonRead::kUnreadable);
    Json::Value all(Json::arrayValue);
    std::string::size_type start = 0;
    std::string::size_type end;
    while ((end = content.find('\n', start)) != std::string::npos) {
        Json::Value event;
        if (ParseJsonText(content.substr(start, end - start), &event) && event.isObject())
            all.append(event);
        start = end + 1;
    }
    events->swap(all);
    return true;
}

bool ClearEvents(const std::string& root, const std::string& path) {
    StoreLock lock(LockFileFor(root, kStoreName), true);
    if (!lock.Held() || !WriteFileAtomically(path, "")) return FailIo();
    return true;
}

std::string UtcTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace standin
