/*
 * Passes each reported event to one process-wide callback, or drops it when none is set.
 */
#include "host/event_counts.h"

#include <atomic>

namespace qiro::host {

namespace {
std::atomic<HostEventSink> sink{nullptr};
}  // namespace

void SetHostEventSink(HostEventSink given) { sink.store(given); }

void CountHostEvent(HostEvent event) {
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // changes it.
    const HostEventSink to = sink.load();
    if (to) to(event);
}

}  // namespace qiro::host
