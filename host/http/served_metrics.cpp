/*
 * Picks out the requests that the metrics answer, renders that answer, and counts requests by
 * slot, status and duration. The metrics path is tested by name here, apart from the endpoint
 * table.
 */
#include "host/http/served_metrics.h"

#include "host/http/forwarded_header.h"
#include "host/http/header_text.h"
#include "host/http/router.h"

#include <algorithm>

namespace qiro::host {

namespace {

bool IsForwardingHeader(const std::string& name) {
    // Header names ignore case, so the name is lowered before it is compared.
    const std::string lower = LowerHeaderText(name);
    return lower == kXForwardedForHeader || lower == kForwardedHeader;
}

}  // namespace

bool IsMetricsRequest(const HttpRequest& request, const std::vector<std::pair<std::string, std::string>>& headers,
                      const MetricsTable* table) {
    if (!table || request.path != "/metrics" || (request.method != "GET" && request.method != "HEAD")) return false;
    return std::none_of(headers.begin(), headers.end(), [](const auto& h) { return IsForwardingHeader(h.first); });
}

HttpAnswer MetricsAnswer(const MetricsTable& table) {
    HttpAnswer answer;
    answer.contentType = kMetricsContentType;
    answer.body = RenderMetrics(table);
    return answer;
}

void CountServed(MetricsTable& table, const HttpRequest& request, int status, double seconds) {
    // A path or method that fits no row arrives at EndpointSlot as -1, so such requests all share
    // one slot.
    const int slot = request.path == "/metrics" ? MetricsEndpointSlot() : EndpointSlot(EndpointRowOf(request.method, request.path));
    CountRequest(table, slot, status, seconds);
}

}  // namespace qiro::host
