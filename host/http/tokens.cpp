/*
 * Turns random bytes into token text, hashes a token into raw bytes and compares such hashes, all
 * through libsodium, which making or hashing a token initialises on first use.
 */
#include "host/http/tokens.h"

#include <sodium.h>

#include <stdexcept>

namespace qiro::host {

namespace {

void RequireSodium() {
    // A static, so it runs once; 1 (already initialised) counts as ready too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

std::string NewToken() {
    RequireSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(bytes, sizeof bytes);
    return text;
}

std::string TokenHash(const std::string& token) {
    RequireSodium();
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

bool SameHash(const std::string& a, const std::string& b) {
    // sodium_memcmp takes one length for both, so unequal sizes must be ruled out first.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace qiro::host
