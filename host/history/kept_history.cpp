/*
 * Runs each history call on one connection held between calls: Use takes the lock, has Ready
 * supply an open store, then runs the lambda it was given. When the store cannot be opened, that
 * failure is returned and the lambda never runs.
 */
#include "host/history/kept_history.h"

namespace qiro::host {

Status KeptHistory::Ready() {
    if (store_ && store_->StillAtItsPath()) return Success();
    // Closed before the reopening, so a failed Open leaves store_ null and the next call tries
    // again.
    store_.reset();
    Result<std::unique_ptr<HistoryStore>> opened = HistoryStore::Open(root_);
    if (!opened.Ok()) return opened.GetStatus();
    store_ = std::move(opened.Value());
    return Success();
}

// lock_ is not recursive: a `call` that used another of these methods would deadlock.
template <typename Call>
auto KeptHistory::Use(Call call) -> decltype(call(std::declval<HistoryStore&>())) {
    std::lock_guard<std::mutex> held(lock_);
    const Status ready = Ready();
    if (!ready.Ok()) return ready;
    auto outcome = call(*store_);
    // Any failure counts, even Complete finding no pending entry of that id; the next call
    // reopens.
    if (!outcome.Ok()) store_.reset();
    return outcome;
}

Result<int64_t> KeptHistory::Append(HistoryEntry entry, int keep) {
    return Use([&](HistoryStore& store) { return store.Append(std::move(entry), keep); });
}

Result<std::vector<HistoryEntry>> KeptHistory::List(int64_t beforeId, int count) {
    return Use([&](HistoryStore& store) { return store.List(beforeId, count); });
}

Result<std::optional<HistoryEntry>> KeptHistory::Find(int64_t id) {
    return Use([&](HistoryStore& store) { return store.Find(id); });
}

Result<int64_t> KeptHistory::Begin(HistoryEntry entry, int keep) {
    return Use([&](HistoryStore& store) { return store.Begin(std::move(entry), keep); });
}

Status KeptHistory::Complete(const HistoryEntry& entry) {
    return Use([&](HistoryStore& store) { return store.Complete(entry); });
}

Status KeptHistory::Remove(int64_t id) {
    return Use([&](HistoryStore& store) { return store.Remove(id); });
}

Result<std::optional<HistoryEntry>> KeptHistory::OldestPending() {
    return Use([&](HistoryStore& store) { return store.OldestPending(); });
}

}  // namespace qiro::host
