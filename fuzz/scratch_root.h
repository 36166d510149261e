// What the fuzz targets share: a scratch appliance root on a memory file system, reused from
// one input to the next, and the settings module opened once.
#pragma once

#include "host/module_loader.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace qiro::fuzz {

// A folder of this process under /dev/shm (or TMPDIR), made on first use and removed at exit.
const std::string& ScratchFolder();

// Empties `path` (a folder under the scratch folder) and everything below it.
void RemoveTree(const std::string& path);

// The settings module, opened from the build's modules folder on first use.
const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& SettingsModule();

// A small appliance: the feature on, mounting supported, "admin" in "administrators" (uid
// 1024) and "alice" (uid 1025) outside it, services running; no passwords (hashing one is slow).
const Json::Value& BaseState();

// One line of JSON, for the messages of a failed check.
std::string Compact(const Json::Value& value);

// Stops the module's log lines from reaching the machine's system log.
void SilenceSystemLog();

}  // namespace qiro::fuzz
