// Faults that the host's stores meet, counted for the server's metrics. The stores report
// them here; the server sets where they go (nowhere for the command line's runs).
#pragma once

namespace qiro::host {

enum class HostEvent {
    kHistoryWriteFailed,     // a settings change ran but its history entry was not written
    kSessionStoreSpoiled,    // the sessions file was found spoiled and set aside
    kSessionStoreUnusable,   // the sessions file could not be opened or read
    kSessionUseNotRecorded,  // a session's last use could not be written
    kDiskFullReserveFreed,   // the sessions file's reserve was freed to end a session
};
constexpr int kHostEventKinds = 5;

using HostEventSink = void (*)(HostEvent event);

// Where CountHostEvent sends from now on in this process; null: nowhere.
void SetHostEventSink(HostEventSink sink);
void CountHostEvent(HostEvent event);

}  // namespace qiro::host
