#include "appliance/core/file_calls.h"

#include <atomic>

namespace qiro::standin {

namespace {

std::atomic<const FileCalls*> gCalls{nullptr};  // null: the system's

}  // namespace

const FileCalls& CurrentFileCalls() {
    const FileCalls* calls = gCalls.load(std::memory_order_acquire);
    return calls ? *calls : qiro::common::SystemFileCalls();
}

void UseFileCalls(const FileCalls* calls) { gCalls.store(calls, std::memory_order_release); }

}  // namespace qiro::standin
