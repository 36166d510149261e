// Values that this process keeps by file path (what it read of a file, what it made durable):
// shared between threads under one mutex, and started afresh once they hold kMost paths, the
// roots of finished tests.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace qiro::common {

template <typename Value>
struct PathTable {
    static constexpr size_t kMost = 64;

    std::mutex mutex;
    std::unordered_map<std::string, Value> entries;

    // Keeps `value` for `path`; the caller holds `mutex`.
    void Put(const std::string& path, Value value) {
        if (entries.size() >= kMost) entries.clear();
        entries[path] = std::move(value);
    }
};

}  // namespace qiro::common
