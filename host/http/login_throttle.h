// Failed logins, counted in the sessions file so that every worker sees them, in two classes.
// A login that carries a valid known-client cookie for its user (known_clients.h) is counted
// against that client alone: nobody else's failures make it wait. Every other login is counted
// per (user, address) pair, per address and per user. A count over its threshold makes that
// subject wait, longer each round, instead of locking anyone out: an attacker's failures
// delay the attacker's own address, never the same user elsewhere. The per-user ceiling is far
// higher, spares the addresses the user has logged in from before, and only slows: each try
// past it waits a little longer, at most a minute.
#pragma once

#include "host/http/sessions_db.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qiro::host {

// How one kind of subject is throttled: `failures` in a row start a wait of `firstWaitMs`,
// doubled each further round up to `longestWaitMs`; a subject quiet for `forgetMs` after its
// last failure or wait is forgotten (and its row removed).
// With `eachFailurePast`, once the first round has started every further failure starts the
// next one (a delay that grows try by try) instead of counting up to the threshold again.
struct ThrottleRule {
    int failures;
    int64_t firstWaitMs;
    int64_t longestWaitMs;
    int64_t forgetMs;
    bool eachFailurePast = false;
};

struct ThrottleRules {
    ThrottleRule pair{5, 30 * 1000, 15 * 60 * 1000, 15 * 60 * 1000};
    ThrottleRule address{20, 30 * 1000, 15 * 60 * 1000, 15 * 60 * 1000};
    ThrottleRule user{100, 2 * 1000, 60 * 1000, 60 * 60 * 1000, true};
    ThrottleRule client{5, 30 * 1000, 15 * 60 * 1000, 15 * 60 * 1000};  // one known client
    int64_t knownAddressMs = 30LL * 24 * 60 * 60 * 1000;  // an address the user logged in from
};

enum class LoginAdmission {
    kAdmitted,     // check the password; the attempt is already counted as a failure
    kWait,         // refuse (429), whatever the password
    kStoreFailed,  // the attempt cannot be counted: refuse (500), whatever the password
};

struct Admission {
    LoginAdmission outcome = LoginAdmission::kStoreFailed;
    int64_t waitMs = 0;  // kWait: how long until the longest of the waits that refused it ends
};

// One row of the throttle, as `qiro-webapi throttle show` prints it.
struct ThrottleRowView {
    std::string kind;     // "pair", "address", "user" or "client"
    std::string user;     // empty for an address
    std::string address;  // empty for a user or a client
    int64_t failures = 0;
    int64_t waitUntil = 0;  // milliseconds since the epoch; 0 or past: no wait
};

// The wait that round `round` (1 for the first) of `rule` imposes.
int64_t WaitOfRound(const ThrottleRule& rule, int64_t round);

class LoginThrottle {
public:
    explicit LoginThrottle(SessionsDb& db, ThrottleRules rules = ThrottleRules()) : db_(db), rules_(rules) {}

    // In one transaction, so that concurrent attempts in every worker are counted one by one:
    // removes finished rows, then, for a known client (`knownClient` its verified id), refuses
    // when that client waits and else counts the attempt against it alone; for any other,
    // refuses when the pair, the address or (from an address the user never logged in from)
    // the user waits, else counts the attempt against all three. Counted before the password
    // is checked, so that no more attempts than the threshold reach the check.
    Admission Admit(const std::string& user, const std::string& address, const std::string& knownClient,
                    int64_t now);
    // The password was right: the client or the pair starts afresh, the address and the user
    // take this attempt back, and the address is known for the user from now on. False when
    // the store cannot be written (the attempt then stays counted).
    bool Succeeded(const std::string& user, const std::string& address, const std::string& knownClient,
                   int64_t now);

    // The rows not yet forgotten, known addresses left out.
    Result<std::vector<ThrottleRowView>> Rows(int64_t now);
    // Removes the rows of `user` (every row but the known addresses, when `user` is empty):
    // the number removed.
    Result<int> Clear(const std::string& user);

private:
    SessionsDb& db_;
    ThrottleRules rules_;
};

}  // namespace qiro::host
