// Secrets for sessions: random tokens and the hashes that are stored in their place.
#pragma once

#include <string>

namespace qiro::host {

// 256 random bits from the system's generator, as 43 URL-safe base64 characters.
std::string NewToken();

// A 256-bit keyless hash (BLAKE2b) of `token`, as bytes.
std::string TokenHash(const std::string& token);

// Compares two hashes in constant time.
bool SameHash(const std::string& a, const std::string& b);

}  // namespace qiro::host
