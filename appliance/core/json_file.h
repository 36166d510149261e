// JSON documents as the stand-in's stores and logs keep them: one compact document per file
// (or per line of a log), keys sorted, text bytes kept exactly as given.
#pragma once

#include "appliance/core/durable_file.h"

#include <json/value.h>

#include <string>

namespace standin {

enum class JsonRead { kRead, kMissing, kUnreadable, kCorrupt };

// Parses `text` as one JSON document; false when it is not one or names a key twice (the
// stores never write one, so such a file was not written by them).
bool ParseJsonText(const std::string& text, Json::Value* out);

// One line, sorted keys, bytes of strings written as they are (a schedule plan or an event
// text may hold any bytes, and an escaping writer would replace invalid UTF-8).
std::string CompactJson(const Json::Value& value);

// Reads and parses the file; records nothing, so that each store reports a failure its way.
JsonRead ReadJsonFile(const std::string& path, Json::Value* out);

// Replaces the file atomically; the caller holds the store's exclusive lock.
bool WriteJsonFileAtomically(const std::string& path, const Json::Value& value);

// Records the error that matches a failed read (kErrIo, kErrCorrupt) and returns false.
bool RecordReadFailure(JsonRead result, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE());

// The same as the users and services databases record it, with errno saying why (their
// callers may report it): the read's own errno (EIO when it left none), EINVAL when corrupt.
bool RecordReadFailureWithErrno(JsonRead result, const char* file = __builtin_FILE(),
                                int line = __builtin_LINE());

// True when `value` is a JSON integer (not a real, a boolean or a text) from `low` to `high`;
// `out` (optional) takes it.
bool JsonIntegerIn(const Json::Value& value, long long low, long long high,
                   long long* out = nullptr);


}  // namespace standin
