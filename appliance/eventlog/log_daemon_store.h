// The stand-in's log daemon, kQirologdPath: {"running": bool, "restarts": n,
// "runkey_updates": n}. Every failure sets the error record and returns false.
#pragma once

#include <json/value.h>

#include <string>

namespace qiro::standin {

// The daemon's state with its defaults filled in (running, counters 0); false when `given`
// (null or an object) has another key or a value of the wrong form.
bool LogDaemonStateFrom(const Json::Value& given, Json::Value* state);

bool LoadLogDaemon(const std::string& path, Json::Value* state);
bool SaveLogDaemon(const std::string& root, const std::string& path, const Json::Value& state);

// Under the daemon's lock: a restart (running again, "restarts" + 1) or a run-key update
// ("runkey_updates" + 1).
enum class LogDaemonAction { kRestart, kUpdateRunKey };
bool ApplyLogDaemonAction(const std::string& root, const std::string& path,
                          LogDaemonAction action);

}  // namespace qiro::standin
