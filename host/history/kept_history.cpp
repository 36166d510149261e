#include "host/history/kept_history.h"

namespace qirohost {

Status KeptHistory::Ready() {
    if (store_ && store_->StillAtItsPath()) return Success();
    store_.reset();
    Result<std::unique_ptr<HistoryStore>> opened = HistoryStore::Open(root_);
    if (!opened.Ok()) return opened.GetStatus();
    store_ = std::move(opened.Value());
    return Success();
}

template <typename Outcome>
Outcome KeptHistory::Kept(Outcome outcome) {
    if (!outcome.Ok()) store_.reset();
    return outcome;
}

Result<int64_t> KeptHistory::Append(HistoryEntry entry, int keep) {
    std::lock_guard<std::mutex> held(lock_);
    const Status ready = Ready();
    if (!ready.Ok()) return ready;
    return Kept(store_->Append(std::move(entry), keep));
}

Result<std::vector<HistoryEntry>> KeptHistory::List(int64_t beforeId, int count) {
    std::lock_guard<std::mutex> held(lock_);
    const Status ready = Ready();
    if (!ready.Ok()) return ready;
    return Kept(store_->List(beforeId, count));
}

Result<std::optional<HistoryEntry>> KeptHistory::Find(int64_t id) {
    std::lock_guard<std::mutex> held(lock_);
    const Status ready = Ready();
    if (!ready.Ok()) return ready;
    return Kept(store_->Find(id));
}

}  // namespace qirohost
