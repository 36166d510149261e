// Small JSON documents kept as one file each under the root (users, services).
#pragma once

#include <json/value.h>

#include <string>

namespace standin {

enum class JsonFileRead { kRead, kMissing, kFailed };

// Reads and parses the file at `hostPath`; kFailed (error record set: kErrIo or kErrCorrupt)
// when it cannot be read or is not JSON.
JsonFileRead ReadJsonDocument(const std::string& hostPath, Json::Value* document);

// Replaces the file atomically with the compact document; the caller holds the store's lock.
bool WriteJsonDocument(const std::string& hostPath, const Json::Value& document);

}  // namespace standin
