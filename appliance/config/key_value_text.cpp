#include "appliance/config/key_value_text.h"

namespace qiro::standin {

namespace {

// One line of a file, without its line break.
struct Line {
    // Offsets into the text, end exclusive: end is the position of the line break or the size of
    // the text.
    std::string::size_type begin;
    std::string::size_type end;
};

// Splits a line `key="value"` into its parts; false for any other line.
bool ParseLine(const std::string& text, Line line, std::string* key, std::string* value) {
    // The search may run on into a later line, hence the test against line.end. An equals sign at
    // the very start would mean an empty key.
    const std::string::size_type equals = text.find('=', line.begin);
    if (equals == std::string::npos || equals >= line.end || equals == line.begin) return false;
    const std::string::size_type open = equals + 1;
    const std::string::size_type close = line.end - 1;
    // For k="" open is 2 and close is 3, an empty value. For k=" both are 2, and the test refuses
    // one quote serving as both ends. A blank or carriage return after the closing quote also
    // makes the line mean nothing.
    if (open >= close || text[open] != '"' || text[close] != '"') return false;
    key->assign(text, line.begin, equals - line.begin);
    value->assign(text, open + 1, close - open - 1);
    return true;
}

template <typename Visit>
void ForEachLine(const std::string& text, Visit&& visit) {
    std::string::size_type begin = 0;
    // A final line break starts no further line, while an empty line in between is visited with
    // begin equal to end.
    while (begin < text.size()) {
        std::string::size_type end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        visit(Line{begin, end});
        begin = end + 1;
    }
}

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, do not count as control
// characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

bool FindKeyValue(const std::string& text, const std::string& key, std::string* value) {
    bool found = false;
    std::string lineKey, lineValue;
    ForEachLine(text, [&](Line line) {
        // Cheap check first: most lines are for other keys.
        if (line.end - line.begin <= key.size() || text.compare(line.begin, key.size(), key) != 0 ||
            text[line.begin + key.size()] != '=')
            return;
        // The full key is compared again because a sought key may itself hold "=": for a=b the
        // line a=b="x" passes the check above, but its key is a.
        if (ParseLine(text, line, &lineKey, &lineValue) && lineKey == key) {
            *value = lineValue;
            found = true;
        }
    });
    return found;
}

std::unordered_map<std::string, std::string> AllKeyValues(const std::string& text) {
    std::unordered_map<std::string, std::string> values;
    std::string key, value;
    ForEachLine(text, [&](Line line) {
        if (ParseLine(text, line, &key, &value)) values[key] = value;
    });
    return values;
}

std::string WithKeyValue(const std::string& text, const std::string& key, const std::string& value) {
    const std::string newLine = key + "=\"" + value + "\"";
    bool found = false;
    Line last{0, 0};
    std::string lineKey, lineValue;
    ForEachLine(text, [&](Line line) {
        if (ParseLine(text, line, &lineKey, &lineValue) && lineKey == key) {
            last = line;
            found = true;
        }
    });
    // The text from last.end on still starts with the old line's break, so none is added here.
    if (found) return text.substr(0, last.begin) + newLine + text.substr(last.end);
    std::string result = text;
    // Without this break the new line would join an unfinished last line, and neither would parse
    // as meant.
    if (!result.empty() && result.back() != '\n') result += '\n';
    return result + newLine + "\n";
}

bool IsStorableKey(const std::string& key) {
    if (key.empty()) return false;
    for (unsigned char c : key)
        if (IsControl(c) || c == '"' || c == '\\' || c == '=' || c == ' ') return false;
    return true;
}

// An empty value passes, unlike an empty key, and so do blanks and "=", since ParseLine splits at
// the first "=".
bool IsStorableValue(const std::string& value) {
    for (unsigned char c : value)
        if (IsControl(c) || c == '"' || c == '\\') return false;
    return true;
}

}  // namespace qiro::standin
