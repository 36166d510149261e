/*
 * Counts requests, worker ends and host events in a table shared between processes, and prints
 * that table as text. A slot number links the two sides: EndpointSlot and MetricsEndpointSlot give
 * it out, CountRequest adds under it, and the render functions turn it back into labels through
 * EndpointLabels, so these mappings have to change together. The table has to be mapped before the
 * fork for workers to share it, and each process then names it through CountHostEventsIn. The
 * atomics are relaxed because each counter stands alone, so an answer rendered under load may hold
 * a request in one series and not yet in another.
 */
#include "host/http/metrics.h"

#include "host/host_codes.h"
#include "host/http/endpoints.h"
#include "host/http_errors.h"

#include <sys/mman.h>

#include <cstdio>
#include <new>

namespace qiro::host {

namespace {

MetricsTable* eventTable = nullptr;  // this process's, for CountHostEvent

void CountEventInTable(HostEvent event) {
    // Without a table the event is dropped. The enum's value is the array index, so it has to stay
    // below kHostEventKinds.
    if (eventTable) eventTable->hostEvents[static_cast<int>(event)].fetch_add(1, std::memory_order_relaxed);
}

int RowCount() { return static_cast<int>(Endpoints().size()); }

// The slots: one per endpoint row that fits, then /metrics, then everything else.
int OtherSlot() { return kMetricEndpointSlots - 1; }

// The reverse of EndpointSlot. With 64 slots, rows 0 to 61 have their own, 62 is /metrics and 63
// is the rest; a slot below 62 that has no row is labelled "other" as well.
void EndpointLabels(int slot, std::string* method, std::string* path) {
    if (slot < RowCount() && slot < kMetricEndpointSlots - 2) {
        *method = Endpoints()[static_cast<size_t>(slot)].method;
        *path = Endpoints()[static_cast<size_t>(slot)].path;
    } else if (slot == MetricsEndpointSlot()) {
        *method = "GET";
        *path = "/metrics";
    } else {
        *method = "other";
        *path = "other";
    }
}

// The login row's slot, whose answers are the logins by outcome.
int LoginSlot() {
    for (int row = 0; row < RowCount(); ++row) {
        const Endpoint& endpoint = Endpoints()[static_cast<size_t>(row)];
        if (IsLoginRow(endpoint)) return EndpointSlot(row);
    }
    return -1;
}

// The host's own login statuses are tested before the general >= 500, and whatever is left counts
// as malformed. The names have to match those in RenderLogins, which compares them as text and
// would silently leave out an unknown one.
const char* LoginOutcome(int status) {
    if (status == 200) return "accepted";
    if (status == HttpStatusOf(kHttpLoginRefused)) return "refused";
    if (status == HttpStatusOf(kHttpTooManyLogins)) return "throttled";
    if (status >= 500) return "failed";
    return "malformed";
}

// Six significant digits without trailing zeros, so the bounds print as 0.0025 and 10.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The text format takes one HELP and one TYPE line per metric name, ahead of its samples, so this
// is called once per name and not once per slot.
void Header(std::string* out, const char* name, const char* type, const char* help) {
    *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

std::string Labels(int slot) {
    std::string method, path;
    EndpointLabels(slot, &method, &path);
    // Rows' paths and methods hold no quote, backslash or line break: nothing to escape.
    return "method=\"" + method + "\",endpoint=\"" + path + "\"";
}

void RenderRequests(const MetricsTable& table, std::string* out) {
    Header(out, "qiro_http_requests_total", "counter", "Requests answered, by endpoint and status.");
    for (int slot = 0; slot < kMetricEndpointSlots; ++slot)
        for (int status = 0; status < kMetricStatusSlots; ++status) {
            const uint64_t count = table.requests[slot][status].load(std::memory_order_relaxed);
            // Leaves out unused pairs, which would otherwise make 64 * 500 = 32000 lines in each
            // answer.
            if (count == 0) continue;
            *out += "qiro_http_requests_total{" + Labels(slot) + ",status=\"" + std::to_string(status + 100) +
                    "\"} " + std::to_string(count) + "\n";
        }
}

void RenderLatency(const MetricsTable& table, std::string* out) {
    Header(out, "qiro_http_request_duration_seconds", "histogram", "Time from a request's head to its answer being ready to send.");
    for (int slot = 0; slot < kMetricEndpointSlots; ++slot) {
        // The buckets are read once into this copy, so that the cumulative counts, "+Inf" and
        // _count agree even while workers go on adding.
        uint64_t buckets[kLatencyBuckets];
        uint64_t total = 0;
        for (int i = 0; i < kLatencyBuckets; ++i) total += buckets[i] = table.latency[slot][i].load(std::memory_order_relaxed);
        if (total == 0) continue;
        const std::string labels = Labels(slot);
        uint64_t below = 0;
        for (int i = 0; i < kLatencyBuckets; ++i) {
            // The table holds each bucket alone but Prometheus wants running sums: 3, 2 and 1 are
            // printed as 3, 5 and 6.
            below += buckets[i];
            // There are 14 buckets for 13 bounds; the last one has no entry in kLatencyBounds and
            // is printed as "+Inf".
            const std::string bound = i + 1 < kLatencyBuckets ? Number(kLatencyBounds[i]) : "+Inf";
            *out += "qiro_http_request_duration_seconds_bucket{" + labels + ",le=\"" + bound + "\"} " +
                    std::to_string(below) + "\n";
        }
        const double seconds = static_cast<double>(table.latencyMicroseconds[slot].load(std::memory_order_relaxed)) / 1e6;
        *out += "qiro_http_request_duration_seconds_sum{" + labels + "} " + Number(seconds) + "\n";
        *out += "qiro_http_request_duration_seconds_count{" + labels + "} " + std::to_string(total) + "\n";
    }
}

void RenderLogins(const MetricsTable& table, std::string* out) {
    // The order matters: the throttle counter at the end of this function reads index 2,
    // "throttled".
    const char* outcomes[] = {"accepted", "refused", "throttled", "failed", "malformed"};
    constexpr int kOutcomes = sizeof outcomes / sizeof outcomes[0];
    uint64_t byOutcome[kOutcomes] = {};
    const int slot = LoginSlot();
    // With no login row the slot is -1 and the loop does not run, so the outcomes are still
    // printed, as zeros.
    for (int status = 0; slot >= 0 && status < kMetricStatusSlots; ++status) {
        const std::string outcome = LoginOutcome(status + 100);
        for (int i = 0; i < kOutcomes; ++i)
            if (outcome == outcomes[i]) byOutcome[i] += table.requests[slot][status].load(std::memory_order_relaxed);
    }
    Header(out, "qiro_logins_total", "counter", "Login attempts, by outcome.");
    for (int i = 0; i < kOutcomes; ++i)
        *out += std::string("qiro_logins_total{outcome=\"") + outcomes[i] + "\"} " + std::to_string(byOutcome[i]) + "\n";
    Header(out, "qiro_login_throttle_waits_total", "counter", "Login attempts refused with 429 to wait.");
    *out += "qiro_login_throttle_waits_total " + std::to_string(byOutcome[2]) + "\n";
}

void RenderWorkersAndStores(const MetricsTable& table, std::string* out) {
    const auto ends = [&](WorkerEnd end) {
        return std::to_string(table.workerEnds[static_cast<int>(end)].load(std::memory_order_relaxed));
    };
    Header(out, "qiro_worker_restarts_total", "counter",
           "Workers replaced: after their request quota, or after they ended otherwise (killed, crashed).");
    *out += "qiro_worker_restarts_total{reason=\"quota\"} " + ends(WorkerEnd::kQuota) + "\n";
    *out += "qiro_worker_restarts_total{reason=\"ended\"} " + ends(WorkerEnd::kEnded) + "\n";
    Header(out, "qiro_worker_timeouts_total", "counter", "Workers ended for a request over the time limit.");
    *out += "qiro_worker_timeouts_total " + ends(WorkerEnd::kOverdue) + "\n";
    const auto event = [&](HostEvent kind) {
        return std::to_string(table.hostEvents[static_cast<int>(kind)].load(std::memory_order_relaxed));
    };
    Header(out, "qiro_history_write_failures_total", "counter", "Settings changes whose history entry could not be written.");
    *out += "qiro_history_write_failures_total " + event(HostEvent::kHistoryWriteFailed) + "\n";
    Header(out, "qiro_store_faults_total", "counter", "Faults met in the sessions store, by kind.");
    *out += "qiro_store_faults_total{store=\"sessions\",fault=\"spoiled\"} " + event(HostEvent::kSessionStoreSpoiled) + "\n";
    *out += "qiro_store_faults_total{store=\"sessions\",fault=\"unusable\"} " + event(HostEvent::kSessionStoreUnusable) + "\n";
    *out += "qiro_store_faults_total{store=\"sessions\",fault=\"use_not_recorded\"} " +
            event(HostEvent::kSessionUseNotRecorded) + "\n";
    *out += "qiro_store_faults_total{store=\"sessions\",fault=\"disk_full\"} " + event(HostEvent::kDiskFullReserveFreed) + "\n";
}

}  // namespace

MetricsTable* MapMetricsTable() {
    // MAP_SHARED makes processes forked later write to these same pages; a private mapping would
    // give each its own copy at its first write.
    void* shared = ::mmap(nullptr, sizeof(MetricsTable), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return nullptr;
    // Anonymous memory comes zeroed, which is every counter's start.
    return new (shared) MetricsTable;
}

int EndpointSlot(int row) {
    // The last two slots are kept for /metrics and the rest, so row 62 and those after it share
    // slot 63 with requests that matched nothing (-1).
    if (row < 0 || row >= kMetricEndpointSlots - 2) return OtherSlot();
    return row;
}

int MetricsEndpointSlot() { return kMetricEndpointSlots - 2; }

void CountRequest(MetricsTable& table, int slot, int status, double seconds) {
    if (status < 100 || status >= 100 + kMetricStatusSlots) return;  // never answered
    if (slot < 0 || slot >= kMetricEndpointSlots) slot = OtherSlot();
    table.requests[slot][status - 100].fetch_add(1, std::memory_order_relaxed);
    // A bound belongs to its own bucket, as "le" demands: 0.001 s goes to bucket 0, 0.003 s to
    // bucket 2 (up to 0.005) and 12 s to bucket 13, past the last bound.
    int bucket = 0;
    while (bucket + 1 < kLatencyBuckets && seconds > kLatencyBounds[bucket]) ++bucket;
    table.latency[slot][bucket].fetch_add(1, std::memory_order_relaxed);
    // A duration that is not above zero adds nothing, since converting a negative double to an
    // unsigned integer is undefined.
    const double micros = seconds > 0 ? seconds * 1e6 : 0;
    table.latencyMicroseconds[slot].fetch_add(static_cast<uint64_t>(micros), std::memory_order_relaxed);
}

void CountWorkerEnd(MetricsTable& table, WorkerEnd end) {
    table.workerEnds[static_cast<int>(end)].fetch_add(1, std::memory_order_relaxed);
}

void CountHostEventsIn(MetricsTable* table) {
    // Set before the sink, so that the first event to arrive finds the table. A null table takes
    // the sink away again.
    eventTable = table;
    SetHostEventSink(table ? CountEventInTable : nullptr);
}

std::string RenderMetrics(const MetricsTable& table) {
    std::string out;
    RenderRequests(table, &out);
    RenderLatency(table, &out);
    RenderLogins(table, &out);
    RenderWorkersAndStores(table, &out);
    return out;
}

}  // namespace qiro::host
