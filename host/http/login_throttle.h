// Failed logins, counted per user name and per client address in the sessions file, so that
// every worker sees them: after kMaxFailures within kWindowSeconds, every login for that user
// or from that address is refused for kLockSeconds, with the right password too.
#pragma once

#include "host/http/sessions_db.h"

#include <string>

namespace qirohost {

class LoginThrottle {
public:
    static constexpr int kMaxFailures = 5;
    static constexpr int kWindowSeconds = 60;
    static constexpr int kLockSeconds = 60;

    explicit LoginThrottle(SessionsDb& db) : db_(db) {}

    // Whether logins of `user` from `address` are refused now.
    bool Locked(const std::string& user, const std::string& address);
    void RecordFailure(const std::string& user, const std::string& address);
    // A good login clears the user's count (the address keeps its own).
    void RecordSuccess(const std::string& user);

private:
    bool SubjectLocked(const std::string& subject, int64_t now);
    void CountFailure(const std::string& subject, int64_t now);
    SessionsDb& db_;
};

}  // namespace qirohost
