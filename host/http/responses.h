// Answers in the host's envelope, and the headers every answer carries.
#pragma once

#include "host/http/http_exchange.h"

#include <json/value.h>

namespace qiro::host {

// The document as compact JSON, in valid UTF-8 (each byte outside it replaced).
HttpAnswer JsonAnswer(int status, const Json::Value& document);

// The answer of a successful request whose data has the compact JSON text `dataText` (as
// JsonText writes it): the bytes that JsonAnswer(200, AnswerDocument(...)) gives, without
// writing a large record a second time.
HttpAnswer SuccessAnswer(const std::string& dataText);

// {"success": false, "error": {"code": hostCode}} with the code's status from the table of
// host codes.
HttpAnswer HostRefusal(int hostCode);

// The same with "message": what the host could not read (never a secret of the request).
HttpAnswer HostRefusal(int hostCode, const std::string& message);

// No caching, no sniffing, no referrer, and content from the host's own origin only, never
// inside a frame.
const std::vector<std::pair<std::string, std::string>>& SecurityHeaders();

// Added to every answer under TLS: browsers then never try plain HTTP for a year.
constexpr const char* kStrictTransportSecurity = "max-age=31536000";

}  // namespace qiro::host
