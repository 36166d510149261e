// PATCH /api/settings: a change of some settings that keeps every other. The host reads the
// record, overlays the edit and runs the "set"s under its lock (host/history/recorded_set.h).
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

namespace qiro::host {

// Body: {KEY: VALUE, ...} for keys of the record, a privilege list as {"add": [...],
// "remove": [...]} of names or ids (or an array that replaces it), "link_limit" as
// {USER: N or null} (or an array that replaces it). Every unknown key and wrong value is
// named in the refusal (400, 9009) before anything runs. Answers the new record and its ETag.
HttpAnswer PatchSettings(const HttpRequest& request, ServerContext& context);

}  // namespace qiro::host
