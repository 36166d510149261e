// JSON text as the product reads and writes it: one reader that never throws, and one writer.
#pragma once

#include "common/json_reader.h"

#include <json/value.h>

#include <string>

namespace qiro::common {

// Parses `text` as exactly one strict JSON text (RFC 8259: valid UTF-8, no byte order mark, no
// raw control character or lone surrogate in a string, no '+', leading zero, trailing comma,
// comment or key named twice, nesting bounded). False, never an exception, when it is not one;
// `error` (optional) then says "line L, column C: what was wrong".
bool ParseJsonText(const std::string& text, Json::Value* out, std::string* error = nullptr);

enum class JsonLayout {
    kLine,      // one line, no blanks: stores, logs, the journal
    kIndented,  // two blanks a level: what a person reads (answers, dump)
};

enum class JsonBytes {
    kValidUtf8,  // every byte that is not part of valid UTF-8 becomes U+FFFD
    kAsStored,   // the bytes of texts as they are (a store keeps what it was given)
};

// A text that a store of ours wrote with JsonBytes::kAsStored: read as strictly as by
// ParseJsonText, except that a string's bytes outside UTF-8 are kept as they are.
bool ParseStoredJsonText(const std::string& text, Json::Value* out, std::string* error = nullptr);

// The same text read as ParseStoredJsonText reads it, told to `events` without building a
// document (json_reader.h).
bool ReadStoredJsonEvents(const std::string& text, JsonEvents* events, std::string* error = nullptr);

// `value` as JSON text, keys sorted. Non-ASCII text is written as UTF-8, not escaped.
std::string JsonText(const Json::Value& value, JsonLayout layout = JsonLayout::kLine,
                     JsonBytes bytes = JsonBytes::kValidUtf8);

// `text` with each byte that does not belong to a well-formed UTF-8 sequence (overlong forms,
// surrogates and code points beyond U+10FFFF included) replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

// True when `value` is a JSON integer (not a real, a boolean or a text) from `low` to `high`;
// `out` (optional) takes it.
bool JsonIntegerIn(const Json::Value& value, long long low, long long high,
                   long long* out = nullptr);

}  // namespace qiro::common
