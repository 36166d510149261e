/*
 * Finds the names nearest to a mistyped one by edit distance on lowercased text. CloseNames sets a
 * bound from the length of the wanted name, Distance gives up early on names beyond it, and the
 * rest are sorted by distance and cut to the count.
 */
#include "host/settings_view/close_names.h"

#include <algorithm>
#include <cctype>

namespace qiro::host {

namespace {

std::string Folded(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// Levenshtein distance, giving up (answering `bound` + 1) once it must exceed `bound`.
size_t Distance(const std::string& a, const std::string& b, size_t bound) {
    const size_t longer = std::max(a.size(), b.size()), shorter = std::min(a.size(), b.size());
    // One edit changes the length by one at most, so the distance is at least the difference in
    // length.
    if (longer - shorter > bound) return bound + 1;
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // One row serves the whole table: `diagonal` keeps the value above and one column to the
        // left before it is overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        size_t least = row[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
            least = std::min(least, row[j]);
        }
        // The least value of a row never falls in later rows, so the result cannot come back
        // within `bound`.
        if (least > bound) return bound + 1;
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> CloseNames(const std::string& wanted, const std::vector<std::string>& names,
                                    size_t count) {
    const std::string folded = Folded(wanted);
    // Whole division: "alice" allows 5 / 3 = 1 edit, "administrators" 14 / 3 = 4.
    const size_t bound = std::max<size_t>(1, folded.size() / 3);
    std::vector<std::pair<size_t, size_t>> found;  // distance, index in `names`
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t distance = Distance(folded, Folded(names[i]), bound);
        if (distance <= bound) found.emplace_back(distance, i);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> close;
    for (size_t i = 0; i < found.size() && close.size() < count; ++i) close.push_back(names[found[i].second]);
    return close;
}

}  // namespace qiro::host
