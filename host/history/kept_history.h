// The settings history kept open by a process that records many "set"s, a worker of `serve`:
// a connection opened for each entry checkpointed the log into the database when it closed,
// four flushes more than the entry's own transaction. The store is opened again when the file
// at its path is no longer the one it holds (removed or replaced) and after a failure, so an
// entry never goes into a file that nobody reads. One caller at a time uses the connection.
#pragma once

#include "host/history/history_store.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace qiro::host {

class KeptHistory {
public:
    explicit KeptHistory(std::string root) : root_(std::move(root)) {}
    KeptHistory(const KeptHistory&) = delete;
    KeptHistory& operator=(const KeptHistory&) = delete;

    // As HistoryStore's, on the kept store.
    Result<int64_t> Append(HistoryEntry entry, int keep);
    Result<std::vector<HistoryEntry>> List(int64_t beforeId, int count);
    Result<std::optional<HistoryEntry>> Find(int64_t id);
    Result<int64_t> Begin(HistoryEntry entry, int keep);
    Status Complete(const HistoryEntry& entry);
    Status Remove(int64_t id);
    Result<std::optional<HistoryEntry>> OldestPending();
    const std::string& Root() const { return root_; }

private:
    Status Ready();  // the store open and still the file at its path
    // `call` on the ready store, one caller at a time; a failure of it drops the store.
    template <typename Call>
    auto Use(Call call) -> decltype(call(std::declval<HistoryStore&>()));

    std::string root_;
    std::mutex lock_;
    std::unique_ptr<HistoryStore> store_;
};

}  // namespace qiro::host
