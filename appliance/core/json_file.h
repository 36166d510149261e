// JSON documents as the stand-in's stores and logs keep them: one compact document per file
// (or per line of a log), keys sorted, text bytes kept exactly as given.
#pragma once

#include "appliance/core/store_files.h"
#include "common/json_text.h"

#include <json/value.h>

#include <string>

namespace qiro::standin {

enum class JsonRead { kRead, kMissing, kUnreadable, kCorrupt };

// Reads and parses the file (ParseStoredJsonText: a text that is no document, or one nested too
// deep, is kCorrupt); records nothing, so that each store reports a failure its way.
JsonRead ReadJsonFile(const std::string& path, Json::Value* out);

// A store that is one JSON object, where a missing file is an empty object. False, with the
// error record set as RecordReadFailureWithErrno sets it, when it cannot be read or is no
// object.
bool LoadObjectFile(const std::string& path, Json::Value* document,
                    const char* file = __builtin_FILE(), int line = __builtin_LINE());

// The object of each whole line of a JSON-lines log, oldest first. A line without its line
// break is a torn append and never happened; a line that holds no object is skipped.
JsonRead ReadJsonLines(const std::string& path, Json::Value* objects);

// The line that a JSON-lines log appends (texts' bytes kept as given).
std::string JsonLine(const Json::Value& value);

// Replaces the file atomically with one line of JSON, the bytes of texts kept as given (a
// schedule plan may hold any bytes); the caller holds the store's exclusive lock.
bool WriteJsonFileAtomically(const std::string& path, const Json::Value& value);

// Records the error that matches a failed read (kErrIo, kErrCorrupt) and returns false.
bool RecordReadFailure(JsonRead result, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE());

// The same as the users and services databases record it, with errno saying why (their
// callers may report it): the read's own errno (EIO when it left none), EINVAL when corrupt.
bool RecordReadFailureWithErrno(JsonRead result, const char* file = __builtin_FILE(),
                                int line = __builtin_LINE());


}  // namespace qiro::standin
