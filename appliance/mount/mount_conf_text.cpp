/*
 * Turns the configuration text into a list of lines plus two privilege bytes, and back again.
 * Parsing notes the index of each privilege line, and formatting uses those indexes to replace
 * just these lines, so the others keep their place and content.
 */
#include "appliance/mount/mount_conf_text.h"

#include <cstring>

namespace qiro::standin {
namespace {

constexpr const char* kVdPrefix = "everyone.vd=";
constexpr const char* kRfPrefix = "everyone.rf=";

// A line shorter than the prefix compares unequal, because compare stops at the end of the line.
bool StartsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// "0" to "255", digits only.
bool ParseByte(const std::string& text, unsigned char* out) {
    // Three digits at most keep the sum at 999 or below, so it cannot overflow before the range
    // check. Leading zeros pass: "007" gives 7.
    if (text.empty() || text.size() > 3) return false;
    unsigned int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned int>(c - '0');
    }
    if (value > 255) return false;
    *out = static_cast<unsigned char>(value);
    return true;
}

bool TakePrivilegeLine(const std::string& line, const char* prefix, int index, int* lineIndex,
                       unsigned char* value) {
    // An index already set means the same setting came earlier, which makes the text corrupt even
    // if both values agree.
    if (*lineIndex >= 0) return false;
    *lineIndex = index;
    return ParseByte(line.substr(std::strlen(prefix)), value);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // A final line break adds no empty line, but inner empty lines are kept: "a\n\nb\n" gives "a",
    // "" and "b".
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Replaces the line at `index`, or appends one when the file had none.
void SetLine(std::vector<std::string>& lines, int index, const std::string& line) {
    if (index >= 0)
        lines[index] = line;
    else
        lines.push_back(line);
}

}  // namespace

bool ParseMountConfText(const std::string& text, MountConfText* out) {
    if (text.find('\0') != std::string::npos) return false;
    // Filled locally, so `out` stays untouched when a line is refused.
    MountConfText conf;
    conf.lines = SplitLines(text);
    for (int i = 0; i < static_cast<int>(conf.lines.size()); ++i) {
        const std::string& line = conf.lines[i];
        bool ok = true;
        if (StartsWith(line, kVdPrefix))
            ok = TakePrivilegeLine(line, kVdPrefix, i, &conf.vdLine, &conf.vdEveryone);
        else if (StartsWith(line, kRfPrefix))
            ok = TakePrivilegeLine(line, kRfPrefix, i, &conf.rfLine, &conf.rfEveryone);
        if (!ok) return false;
    }
    *out = conf;
    return true;
}

std::string FormatMountConfText(const MountConfText& conf) {
    std::vector<std::string> lines = conf.lines;
    std::string vd = kVdPrefix + std::to_string(conf.vdEveryone);
    std::string rf = kRfPrefix + std::to_string(conf.rfEveryone);
    SetLine(lines, conf.vdLine, vd);
    SetLine(lines, conf.rfLine, rf);
    std::string text;
    // Each line gets a break, so a last line read without one gains it here.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace qiro::standin
