// A recorded "set" (host/history/recorded_set.h) as HTTP carries it: the history's context of
// the request, the tag of If-Match, and the answer with the record's tag as its ETag.
#pragma once

#include "host/history/recorded_set.h"
#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

#include <string>

namespace qiro::host {

// Who, from where and by which channel ("page" when the page says so, "api" otherwise).
SetContext SetContextOf(const HttpRequest& request, const ServerContext& context);

// The tag that If-Match names (quotes and a weak "W/" taken off; "*" as it is). False when the
// request has no If-Match.
bool IfMatchTag(const HttpRequest& request, std::string* tag);

// `tag` as an ETag header value.
std::string EntityTag(const std::string& tag);

// 200 with the module's answer (and the host's report after a failed "set"), 412 when the
// record changed since the client's tag, the host code's status otherwise; ETag: the record's
// tag after the change.
HttpAnswer RecordedSetAnswer(const RecordedSet& outcome, const std::string& user);

}  // namespace qiro::host
