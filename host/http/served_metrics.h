// Where the metrics meet the requests: which request `GET /metrics` answers, its answer, and
// the count of every request served.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/metrics.h"

#include <string>
#include <utility>
#include <vector>

namespace qiro::host {

// GET or HEAD of /metrics with the metrics on, not forwarded: a request carrying
// X-Forwarded-For or Forwarded came through a proxy, and the metrics are not for its clients.
bool IsMetricsRequest(const HttpRequest& request, const std::vector<std::pair<std::string, std::string>>& headers,
                      const MetricsTable* table);

HttpAnswer MetricsAnswer(const MetricsTable& table);

// Counts one answered request under its endpoint row (or /metrics, answered or refused) and status.
void CountServed(MetricsTable& table, const HttpRequest& request, int status, double seconds);

}  // namespace qiro::host
