// One worker process: libmicrohttpd with one internal thread, fed the connections that the
// supervisor hands this worker over its channel, so that the module sees one request at a
// time in this process.
#pragma once

#include "host/http/metrics.h"
#include "host/http/serve_options.h"
#include "host/http/trusted_proxies.h"
#include "host/http/slow_clients.h"
#include "host/module_loader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qiro::host {

// Shared with the supervisor (one per worker, in memory mapped before the fork).
struct WorkerSlot {
    std::atomic<uint32_t> busySince{0};  // MonotonicTenths() when the module was entered; 0 idle
    // Open connections: counted up by the supervisor as it hands one over, down by the worker
    // as it closes one; new ones go to the worker holding the fewest.
    std::atomic<int> connections{0};
    AddressCounts addresses;             // this worker's open connections per client address
};

// Tenths of a second on the monotonic clock, never 0.
uint32_t MonotonicTenths();

struct WorkerSetup {
    const ServeOptions* options = nullptr;
    int channel = -1;            // the worker's end of its channel to the supervisor
    bool unixListener = false;   // the server listens on a unix socket
    const std::vector<std::unique_ptr<LoadedModule>>* modules = nullptr;
    std::string certificatePem;  // empty without TLS
    std::string keyPem;
    WorkerSlot* slot = nullptr;
    const WorkerSlot* slots = nullptr;  // every worker's, this one's among them
    int slotCount = 0;
    int supervisorPid = 0;  // the worker's parent, which it must not outlive
    const TrustedProxies* trusted = nullptr;  // whose forwarding headers are believed
    MetricsTable* metrics = nullptr;  // shared by every worker; null without --metrics
};

// A worker's exit status when it cannot start (the supervisor counts these), and when its
// supervisor was already gone as it started.
constexpr int kWorkerCannotStart = 3;
constexpr int kWorkerOrphaned = 4;

// Serves until SIGTERM, SIGINT or its request quota; says on its channel (when not -1) that it
// is ready once it answers, or that it cannot start. The worker's exit status. A worker whose
// parent is no longer `supervisorPid` once its parent-death signal is set ends at once.
int RunWorker(const WorkerSetup& setup);

}  // namespace qiro::host
