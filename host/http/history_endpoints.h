// The settings history over HTTP, for administrators: pages of entries, newest first, and one
// entry whole.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qiro::host {

// GET /api/history[?before=ID][&count=N]: at most N (1 to 200, default 50) entries older than
// ID, newest first, each with its per-key changes; "next" is the ID of a further page, or null.
HttpAnswer ListHistory(const HttpRequest& request, ServerContext& context);

// GET /api/history/ID: the entry with its parameters and both records.
HttpAnswer ShowHistoryEntry(const HttpRequest& request, ServerContext& context);

// POST /api/history/ID/restore: makes the settings what they were after entry ID (the lists
// too, in per-user mode first where a list changes while its kind is in another), under the
// host's lock and If-Match like any change; recorded as a change of its own. Answers the new
// record and its ETag.
HttpAnswer RestoreHistoryEntry(const HttpRequest& request, ServerContext& context);

// POST /api/history/ID/restore-before: the same, to the record just before entry ID (as the
// entry holds it), which undoes that change; recorded as a restore of the record before it.
HttpAnswer RestoreBeforeHistoryEntry(const HttpRequest& request, ServerContext& context);

}  // namespace qiro::host
