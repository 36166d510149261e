// The text form of the appliance's key="value" configuration files: one `key="value"` per
// line; any other line is kept as it is and means nothing.
#pragma once

#include <string>
#include <unordered_map>

namespace qiro::standin {

// The value of `key` in `text` (the last line for the key wins). False when no line sets it.
bool FindKeyValue(const std::string& text, const std::string& key, std::string* value);

// Every key of `text` with its value (last line wins).
std::unordered_map<std::string, std::string> AllKeyValues(const std::string& text);

// `text` with the key's line replaced by key="value" (the last one, as it is the one that
// counts) or, when no line sets the key, with such a line appended. Every other line is
// kept byte for byte.
std::string WithKeyValue(const std::string& text, const std::string& key, const std::string& value);

// Keys and values that cannot change any line but their own: no line break, double quote,
// backslash or other control character; a key also holds no "=" or blank and is not empty.
bool IsStorableKey(const std::string& key);
bool IsStorableValue(const std::string& value);

}  // namespace qiro::standin
