#include "host/http/answer_compression.h"

#include "host/http/page_caching.h"

#include <zlib.h>

#include <algorithm>

namespace qiro::host {

namespace {

bool HasHeader(const HttpAnswer& answer, const char* name) {
    return std::any_of(answer.headers.begin(), answer.headers.end(),
                       [&](const std::pair<std::string, std::string>& header) { return header.first == name; });
}

}  // namespace

bool Gzip(const std::string& data, std::string* out) {
    z_stream stream{};
    // 15 window bits + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::string compressed(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&compressed[0]);
    stream.avail_out = static_cast<uInt>(compressed.size());
    const int result = deflate(&stream, Z_FINISH);
    const size_t written = compressed.size() - stream.avail_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return false;
    compressed.resize(written);
    out->swap(compressed);
    return true;
}

void CompressForClient(const HttpRequest& request, HttpAnswer* answer) {
    if (answer->contentType.rfind("application/json", 0) != 0 || HasHeader(*answer, "Content-Encoding")) return;
    // An answer that sets the session cookie holds the login's token: compressed beside what
    // a request reflects, its length could give the token away (BREACH).
    if (HasHeader(*answer, "Set-Cookie")) return;
    answer->headers.emplace_back("Vary", "Accept-Encoding");
    if (answer->body.size() <= kCompressAboveBytes || !AcceptsGzip(request.acceptEncoding)) return;
    std::string compressed;
    if (!Gzip(answer->body, &compressed)) return;
    answer->body.swap(compressed);
    answer->headers.emplace_back("Content-Encoding", "gzip");
}

}  // namespace qiro::host
