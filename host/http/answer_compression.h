// JSON answers over 1 KiB sent gzip-compressed to a client that takes gzip: the document and
// large records travel in a fraction of their size.
#pragma once

#include "host/http/http_exchange.h"

#include <cstddef>
#include <string>

namespace qiro::host {

// Bodies at or below this size are sent as they are: compressing them saves next to nothing.
constexpr size_t kCompressAboveBytes = 1024;

// `answer` with its body gzip-compressed (Content-Encoding: gzip) when it is JSON over
// kCompressAboveBytes, the request's Accept-Encoding takes gzip and the answer has no coding
// of its own; Vary: Accept-Encoding on every JSON answer that could be compressed. An answer
// that sets a cookie (a login, with its token) is never compressed.
void CompressForClient(const HttpRequest& request, HttpAnswer* answer);

// `data` as one gzip member; false when zlib fails (the answer is then sent as it is).
bool Gzip(const std::string& data, std::string* out);

}  // namespace qiro::host
