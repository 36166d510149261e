// Failed logins, counted in the sessions file so that every worker sees them, per (user,
// address) pair, per address and per user. A count over its threshold makes that subject wait,
// longer each round, instead of locking anyone out: an attacker's failures delay the attacker's
// own address, never the same user elsewhere. The per-user ceiling is far higher and spares
// the addresses the user has logged in from before.
#pragma once

#include "host/http/sessions_db.h"

#include <cstdint>
#include <string>

namespace qirohost {

// How one kind of subject is throttled: `failures` in a row start a wait of `firstWaitMs`,
// doubled each further round up to `longestWaitMs`; a subject quiet for `forgetMs` after its
// last failure or wait is forgotten (and its row removed).
struct ThrottleRule {
    int failures;
    int64_t firstWaitMs;
    int64_t longestWaitMs;
    int64_t forgetMs;
};

struct ThrottleRules {
    ThrottleRule pair{5, 30 * 1000, 15 * 60 * 1000, 15 * 60 * 1000};
    ThrottleRule address{20, 30 * 1000, 15 * 60 * 1000, 15 * 60 * 1000};
    ThrottleRule user{100, 60 * 60 * 1000, 60 * 60 * 1000, 60 * 60 * 1000};
    int64_t knownAddressMs = 30LL * 24 * 60 * 60 * 1000;  // an address the user logged in from
};

enum class LoginAdmission {
    kAdmitted,     // check the password; the attempt is already counted as a failure
    kWait,         // refuse (429), whatever the password
    kStoreFailed,  // the attempt cannot be counted: refuse (500), whatever the password
};

// The wait that round `round` (1 for the first) of `rule` imposes.
int64_t WaitOfRound(const ThrottleRule& rule, int64_t round);

class LoginThrottle {
public:
    explicit LoginThrottle(SessionsDb& db, ThrottleRules rules = ThrottleRules()) : db_(db), rules_(rules) {}

    // In one transaction, so that concurrent attempts in every worker are counted one by one:
    // removes finished rows, then refuses when the pair, the address or (from an address the
    // user never logged in from) the user waits, else counts the attempt as a failure before
    // the password is checked, so that no more attempts than the threshold reach the check.
    LoginAdmission Admit(const std::string& user, const std::string& address, int64_t now);
    // The password was right: the pair starts afresh, the address and the user take this
    // attempt back, and the address is known for the user from now on. False when the store
    // cannot be written (the attempt then stays counted).
    bool Succeeded(const std::string& user, const std::string& address, int64_t now);

private:
    SessionsDb& db_;
    ThrottleRules rules_;
};

}  // namespace qirohost
