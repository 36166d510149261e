// The service manager's state under the root, kServicesPath: service name -> running.
#pragma once

#include <json/value.h>

#include <string>

namespace qiro::standin {

// 1 running; 0 not running, unknown, or when the state cannot be read (error record set): the
// platform reads every result but 0 as running, so a failure must not look like one.
int ServiceRunning(const std::string& name);

// The state at the host path `path`; a missing file holds no service. False, with the error
// record set (errno saying why), when it cannot be read or is not an object.
bool LoadServices(const std::string& path, Json::Value* services);

// Replaces the state under the store's lock of `root`. False, error record set, on failure.
bool SaveServices(const std::string& root, const std::string& path, const Json::Value& services);

}  // namespace qiro::standin
