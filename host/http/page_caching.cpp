#include "host/http/page_caching.h"

#include "host/http/header_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qiro::host {

namespace {

std::vector<std::string> ListItems(const std::string& header) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= header.size()) {
        const size_t comma = header.find(',', start);
        const size_t end = comma == std::string::npos ? header.size() : comma;
        const std::string item = TrimmedHeaderText(header.substr(start, end - start));
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

bool IsCaseless(const std::string& text, const char* word) {
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != word[i]) return false;
    }
    return i == text.size();
}

// The q of a coding's parameters ("q=0.5"); 1 without one.
double Quality(const std::string& parameters) {
    size_t at = 0;
    while ((at = parameters.find(';', at)) != std::string::npos) {
        const std::string parameter = TrimmedHeaderText(parameters.substr(at + 1, parameters.find(';', at + 1) - at - 1));
        if (parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=')
            return std::strtod(parameter.c_str() + 2, nullptr);
        ++at;
    }
    return 1.0;
}

}  // namespace

bool AcceptsGzip(const std::string& acceptEncoding) {
    for (const std::string& item : ListItems(acceptEncoding)) {
        const size_t semicolon = item.find(';');
        const std::string coding = TrimmedHeaderText(item.substr(0, semicolon));
        if (!IsCaseless(coding, "gzip") && !IsCaseless(coding, "x-gzip") && coding != "*") continue;
        return semicolon == std::string::npos || Quality(item.substr(semicolon)) > 0.0;
    }
    return false;
}

std::string ContentEntityTag(const std::string& content) {
    // FNV-1a over the bytes, with the length: enough to tell two versions of a file apart.
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : content) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char text[48];
    std::snprintf(text, sizeof text, "\"%016llx-%llx\"", static_cast<unsigned long long>(hash),
                  static_cast<unsigned long long>(content.size()));
    return text;
}

bool MatchesEntityTag(const std::string& ifNoneMatch, const std::string& tag) {
    for (std::string item : ListItems(ifNoneMatch)) {
        if (item == "*") return true;
        if (item.compare(0, 2, "W/") == 0) item = item.substr(2);  // a weak comparison, as for GET
        if (item == tag) return true;
    }
    return false;
}

}  // namespace qiro::host
