// The server's metrics, for `GET /metrics` (Prometheus text format, with `--metrics`): one
// table of counters in memory that the supervisor maps before it forks, so that every worker
// adds to the same counters and a killed worker's counts stay. Each counter is one atomic
// add, so a worker killed at any point leaves no count half made.
#pragma once

#include "host/event_counts.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace qiro::host {

// Endpoint rows beyond this many, and requests that match none, share the last slot.
constexpr int kMetricEndpointSlots = 64;
constexpr int kMetricStatusSlots = 500;  // statuses 100 to 599
// Upper bounds of the latency histogram's buckets, in seconds; one more bucket past the last.
constexpr double kLatencyBounds[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
constexpr int kLatencyBuckets = sizeof kLatencyBounds / sizeof kLatencyBounds[0] + 1;

enum class WorkerEnd {
    kQuota,    // exited after its request quota
    kEnded,    // ended otherwise while serving (a signal, a crash, an exit status)
    kOverdue,  // killed by the supervisor for a request over the time limit (also kEnded once reaped)
};
constexpr int kWorkerEndKinds = 3;

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the counters are shared between processes");

struct MetricsTable {
    std::atomic<uint64_t> requests[kMetricEndpointSlots][kMetricStatusSlots];
    std::atomic<uint64_t> latency[kMetricEndpointSlots][kLatencyBuckets];  // each bucket alone
    std::atomic<uint64_t> latencyMicroseconds[kMetricEndpointSlots];
    std::atomic<uint64_t> workerEnds[kWorkerEndKinds];
    std::atomic<uint64_t> hostEvents[kHostEventKinds];
};

// A zeroed table in shared anonymous memory, or null when it cannot be mapped.
MetricsTable* MapMetricsTable();

// The slot of the endpoint row at `row` of Endpoints() (-1: none matched).
int EndpointSlot(int row);
// The slot of `GET /metrics` itself, which is no row of the table.
int MetricsEndpointSlot();

void CountRequest(MetricsTable& table, int slot, int status, double seconds);
void CountWorkerEnd(MetricsTable& table, WorkerEnd end);
// Sends this process's CountHostEvent calls to `table` (a worker's, before it serves).
void CountHostEventsIn(MetricsTable* table);

// The table in the Prometheus text exposition format (version 0.0.4).
std::string RenderMetrics(const MetricsTable& table);
constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace qiro::host
