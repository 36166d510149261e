// Whole files as this process last read them, kept with the identity of the file they came
// from (device, inode, size, modification and change times) and checked with one stat in each
// request that uses them, so that a store read many times in a request is opened, parsed and
// checked once, while a write by any process is seen by the next request. Within a request,
// a file this process writes is read anew, and after a writer's lock is taken in it every
// read checks its file again: a read made to change a store sees every other writer's change.
#pragma once

#include "common/durable_file.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace qiro::standin {

using qiro::common::ReadResult;

// The bytes of the file at `path`; the same object for as long as the file keeps its
// identity, a new one once it changed. A file changed so recently that a later change could
// keep its times (within the file system's clock step) is read anew each time, and so is a
// file that only its owner may read (it holds secrets, such as password hashes, which are
// not kept in memory). `kept`, when given, says whether the bytes are kept.
ReadResult ReadWholeFileShared(const std::string& path, std::shared_ptr<const std::string>* content,
                               bool* kept = nullptr);

// Drops what this process keeps of `path` (it is about to replace or append to it).
void ForgetFile(const std::string& path);

// Says that the request that runs now has taken a writer's lock: its later reads check their
// files again.
void NoteWritersLock();

// The request whose earlier checks of a file a store may trust now, or 0: between requests,
// and in a request after it took a writer's lock, each read checks its file.
unsigned long TrustedRequest();

// How many times the bytes of a file were read from the disk, not from what was kept: the
// bench reports it per request.
unsigned long long WholeFileReads();

// A value computed from a file's bytes (a parsed store), kept beside them: computed again
// only when ReadWholeFileShared gives other bytes. Thread-safe.
template <typename Value>
class ParsedFiles {
public:
    using Parse = bool (*)(const std::string& text, Value* out);

    // The value of the file at `path`: kRead with `out` set, kMissing, or kFailed when it
    // cannot be read; `parsed` says whether `parse` accepted the bytes (kept either way, so
    // that a spoiled store is refused without being parsed again).
    ReadResult Get(const std::string& path, Parse parse, std::shared_ptr<const Value>* out,
                   bool* parsed) {
        std::shared_ptr<const std::string> text;
        bool kept = false;
        const ReadResult read = ReadWholeFileShared(path, &text, &kept);
        if (read != ReadResult::kRead) return read;
        std::lock_guard<std::mutex> hold(mutex_);
        if (!kept) {  // nor is its value kept
            entries_.erase(path);
            auto value = std::make_shared<Value>();
            *parsed = parse(*text, value.get());
            *out = value;
            return read;
        }
        Entry& entry = entries_[path];
        if (entry.source != text) {
            auto value = std::make_shared<Value>();
            entry.parsed = parse(*text, value.get());
            entry.value = value;
            entry.source = text;
        }
        *out = entry.value;
        *parsed = entry.parsed;
        if (entries_.size() > kMostFiles) entries_.clear();  // roots of finished tests
        return read;
    }

private:
    static constexpr size_t kMostFiles = 64;
    struct Entry {
        std::shared_ptr<const std::string> source;
        std::shared_ptr<const Value> value;
        bool parsed = false;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace qiro::standin
