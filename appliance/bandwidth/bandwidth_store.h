// The bandwidth store, kBandwidthPath: {"<type>": <record>, ...} (see bandwidth_record.h).
// Every failure sets the error record and returns false.
#pragma once

#include "platform/bandwidth.h"

#include <json/value.h>

#include <string>

namespace qiro::standin {

// The whole document at the host path `path`: an object of records.
bool LoadBandwidthDocument(const std::string& path, Json::Value* document);

// The record of `type`: kErrNotFound when the store has none, kErrCorrupt when it is bad.
bool FindBandwidthRecord(const std::string& path, int type, BandwidthGlobalConf* record);

// Replaces the record of the type that `record` names (bytes 0-3) under the store's lock of
// `root`: kErrNotFound for a type the store does not have, kErrBadArgument for a plan that
// is not NUL-terminated within its 256 bytes.
bool StoreBandwidthRecord(const std::string& root, const std::string& path,
                          const BandwidthGlobalConf& record);

// Replaces the whole document under the store's lock of `root`.
bool SaveBandwidthDocument(const std::string& root, const std::string& path,
                           const Json::Value& document);

}  // namespace qiro::standin
