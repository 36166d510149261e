/*
 * Trims and lower-cases header text byte by byte.
 */
#include "host/http/header_text.h"

#include <algorithm>
#include <cctype>

namespace qiro::host {

std::string TrimmedHeaderText(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string LowerHeaderText(std::string text) {
    // The unsigned parameter matters: std::tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace qiro::host
