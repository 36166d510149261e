// The "known client" cookie of a user (OWASP's device cookie): given with every successful
// login, signed with the appliance's own key, so that a login that carries a valid one for
// its user is throttled only by that client's own failures and no stranger, from however many
// addresses, can make that client wait.
//
// The key is 32 random bytes in its own owner-only file under the root (the host store kKnownClientKey),
// made once by the first process that needs it; it is never written to a log or an answer.
#pragma once

#include "host/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qiro::host {

constexpr const char* kKnownClientCookie = "qiro_known";
constexpr int64_t kKnownClientLifetimeMs = 365LL * 24 * 60 * 60 * 1000;

class KnownClients {
public:
    // Reads the key under `root`, making it first when there is none.
    static Result<KnownClients> Open(const std::string& root);

    // A new cookie value for `user`, issued at `now` (milliseconds since the epoch).
    std::string Issue(const std::string& user, int64_t now) const;
    // The client's id when `value` is a cookie this key signed for `user` that has not
    // outlived kKnownClientLifetimeMs; none for anything else.
    std::optional<std::string> Verify(const std::string& value, const std::string& user, int64_t now) const;

private:
    explicit KnownClients(std::string key) : key_(std::move(key)) {}
    std::string Signature(const std::string& signedPart) const;
    std::string key_;
};

}  // namespace qiro::host
