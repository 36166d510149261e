// The key="value" configuration files under the root: "/etc/qiroinfo.conf", its factory
// defaults, and any other such file a caller names.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

namespace qiro::standin {

// The name of the lock file (LockFileFor's) of the configuration file at `appliancePath`: one
// lock file per configuration file, named after its path.
std::string ConfLockName(const char* appliancePath);

// The value of `key` in the file at `hostPath`: 1 found, 0 not set (a missing file sets
// nothing), negative when the file cannot be read (error record set).
int ReadConfKey(const std::string& hostPath, const std::string& key, std::string* value);

// Every key of the file; a missing file has none. False (error record set) when unreadable.
bool LoadConfFile(const std::string& hostPath, std::unordered_map<std::string, std::string>* values);

// Stores `key`="value" in the file of `appliancePath` under `root`, keeping every other line,
// atomically and under the file's exclusive lock. False (error record set) when the key or
// value is refused or the file cannot be read or written; nothing is written then.
bool StoreConfKey(const std::string& root, const char* appliancePath, const std::string& key,
                  const std::string& value);

// Replaces the whole file with exactly `values`, one line each (state layout).
bool ReplaceConfFile(const std::string& root, const char* appliancePath,
                     const std::map<std::string, std::string>& values);

}  // namespace qiro::standin
