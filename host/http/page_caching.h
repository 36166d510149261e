// How a page file is sent: gzip when the client takes it and the build made a compressed copy,
// with a validator (ETag) so that a browser revalidates with a 304 instead of fetching again.
#pragma once

#include <string>

namespace qiro::host {

// Whether an Accept-Encoding header accepts gzip (by name or "*", with a q above 0).
bool AcceptsGzip(const std::string& acceptEncoding);

// A strong validator of `content`, quoted as the ETag header carries it.
std::string ContentEntityTag(const std::string& content);

// Whether an If-None-Match header names `tag` (or is "*").
bool MatchesEntityTag(const std::string& ifNoneMatch, const std::string& tag);

}  // namespace qiro::host
