/*
 * Keeps the log daemon's state as one small JSON object and changes it by loading, modifying and
 * saving it. LogDaemonStateFrom checks both a state given from outside and the one LoadLogDaemon
 * reads back. ApplyLogDaemonAction holds the exclusive lock from the load to the write, so that
 * two actions at once are both counted; LoadLogDaemon takes no lock itself.
 */
#include "appliance/eventlog/log_daemon_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/store_files.h"

#include <cerrno>
#include <cstdint>

namespace qiro::standin {
namespace {

constexpr const char* kRunningKey = "running";
constexpr const char* kRestartsKey = "restarts";
constexpr const char* kRunKeyUpdatesKey = "runkey_updates";

bool IsCounter(const Json::Value& value) { return qiro::common::JsonIntegerIn(value, 0, INT64_MAX); }

bool Increment(Json::Value& counter) {
    // Tested before adding, because INT64_MAX + 1 overflows a signed integer. A full counter is
    // refused and keeps its value.
    if (counter.asInt64() == INT64_MAX) {
        RecordError(kErrRefusedValue);
        return false;
    }
    counter = counter.asInt64() + 1;
    return true;
}

bool WriteState(const std::string& path, const Json::Value& state) {
    return WriteJsonFileAtomically(path, state) || RecordIoFailure();
}

}  // namespace

bool LogDaemonStateFrom(const Json::Value& given, Json::Value* state) {
    Json::Value result(Json::objectValue);
    result[kRunningKey] = true;
    result[kRestartsKey] = Json::Int64(0);
    result[kRunKeyUpdatesKey] = Json::Int64(0);
    if (given.isNull()) {
        *state = result;
        return true;
    }
    if (!given.isObject()) return false;
    // Given keys replace the defaults: {"restarts": 3} gives running true, restarts 3 and
    // runkey_updates 0. One unknown key or wrong value refuses the whole object and leaves `state`
    // as it was.
    for (const std::string& key : given.getMemberNames()) {
        const Json::Value& value = given[key];
        bool ok = key == kRunningKey ? value.isBool()
                  : key == kRestartsKey || key == kRunKeyUpdatesKey ? IsCounter(value)
                  : false;
        if (!ok) return false;
        result[key] = value.isBool() ? value : Json::Value(value.asInt64());
    }
    *state = result;
    return true;
}

bool LoadLogDaemon(const std::string& path, Json::Value* state) {
    Json::Value stored;
    JsonRead read = ReadJsonFile(path, &stored);
    if (read != JsonRead::kRead) return RecordReadFailure(read);
    // LogDaemonStateFrom would fill in a missing key, so a file holding only {"running": true}
    // would pass with its counters back at 0. Requiring three members makes that file corrupt
    // instead.
    if (!stored.isObject() || stored.size() != 3 || !LogDaemonStateFrom(stored, state))
        return RecordReadFailure(JsonRead::kCorrupt);
    return true;
}

bool SaveLogDaemon(const std::string& root, const std::string& path, const Json::Value& state) {
    StoreLock lock(LockFileFor(root, kQirologdLock), true);
    if (!lock.Held()) return false;
    return WriteState(path, state);
}

bool ApplyLogDaemonAction(const std::string& root, const std::string& path,
                          LogDaemonAction action) {
    StoreLock lock(LockFileFor(root, kQirologdLock), true);
    if (!lock.Held()) return false;
    Json::Value state;
    if (!LoadLogDaemon(path, &state)) return false;
    if (action == LogDaemonAction::kRestart) {
        state[kRunningKey] = true;
        // A refused increment returns before WriteState, so the file keeps its old content.
        if (!Increment(state[kRestartsKey])) return false;
    } else if (!Increment(state[kRunKeyUpdatesKey])) {
        return false;
    }
    return WriteState(path, state);
}

}  // namespace qiro::standin
