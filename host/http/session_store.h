// Server-side sessions: a random session id (the cookie) and a random token (the
// X-QIRO-Token header) per login, both 256 bits, of which only hashes are stored.
#pragma once

#include "host/http/sessions_db.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qiro::host {

struct SessionLimits {
    int64_t idleSeconds = 900;
    int64_t maxSeconds = 43200;
};

struct Session {
    std::string user;
    std::string tokenHash;
    std::string passwordMark;  // the user's password mark at login
};

struct NewSession {
    std::string id;     // for the cookie
    std::string token;  // for the header
};

class SessionStore {
public:
    SessionStore(SessionsDb& db, SessionLimits limits) : db_(db), limits_(limits) {}

    // A new session; the sessions that have expired are removed meanwhile.
    Result<NewSession> Create(const std::string& user, const std::string& passwordMark);
    // The live session of `id`, or none. An expired one is removed and reads as none; a live
    // one has its idle time restarted (when that cannot be written, the session is still found).
    Result<std::optional<Session>> Find(const std::string& id);
    // Whether `token` is the token of `session`, in constant time.
    static bool TokenMatches(const Session& session, const std::string& token);
    // Ending needs no free space: on a full disk the store's reserve is given up for it.
    Status End(const std::string& id);
    Status EndAllOf(const std::string& user);
    // Before each request: the store reopened when its file was replaced or removed.
    void Refresh();
    // Whether the store can be used now (a login that cannot be counted is not run).
    bool Usable() { return db_.Usable(); }

private:
    void RemoveExpired(int64_t now);
    SessionsDb& db_;
    SessionLimits limits_;
    int64_t lastTouchFailureLog_ = -60 * 1000;
    int64_t lastRefreshFailureLog_ = -60 * 1000;
};

// Ends every session of `user` under `root` (after a password change); ok when none is left.
// Opens the store itself.
Status EndSessionsOf(const std::string& root, const std::string& user);

}  // namespace qiro::host
