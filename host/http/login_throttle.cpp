/*
 * Counts failed logins in the login_failures table, with one row for each user name and each
 * client address. Locked reads both rows, RecordFailure raises both counts, and RecordSuccess
 * deletes the user's row.
 */
#include "host/http/login_throttle.h"

namespace qirohost {

namespace {

// The prefixes keep a user name that looks like an address from sharing that address's row.
std::string UserSubject(const std::string& user) { return "user:" + user; }
std::string AddressSubject(const std::string& address) { return "address:" + address; }

}  // namespace

bool LoginThrottle::Locked(const std::string& user, const std::string& address) {
    const int64_t now = NowMilliseconds();
    return SubjectLocked(UserSubject(user), now) || SubjectLocked(AddressSubject(address), now);
}

void LoginThrottle::RecordFailure(const std::string& user, const std::string& address) {
    const int64_t now = NowMilliseconds();
    // One transaction, so that two workers counting at once lose neither failure.
    sqlite3_exec(db_.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    CountFailure(UserSubject(user), now);
    CountFailure(AddressSubject(address), now);
    sqlite3_exec(db_.Handle(), "COMMIT", nullptr, nullptr, nullptr);
}

void LoginThrottle::RecordSuccess(const std::string& user) {
    Statement remove(db_, "DELETE FROM login_failures WHERE subject = ?");
    remove.Bind(1, UserSubject(user)).Step();
}

bool LoginThrottle::SubjectLocked(const std::string& subject, int64_t now) {
    Statement select(db_, "SELECT locked_until FROM login_failures WHERE subject = ?");
    select.Bind(1, subject);
    const int stepped = select.Step();
    // A store that cannot be read locks: throttling must not fail open.
    if (stepped != SQLITE_ROW) return stepped != SQLITE_DONE;
    // A row below the limit holds 0 here, so it does not lock.
    return select.Integer(0) > now;
}

void LoginThrottle::CountFailure(const std::string& subject, int64_t now) {
    Statement select(db_,
                     "SELECT window_start, failures FROM login_failures WHERE subject = ?");
    select.Bind(1, subject);
    int64_t windowStart = now;
    int64_t failures = 1;
    // The window starts at its first failure and does not slide. Failures at 0, 10, 20, 30 and 40
    // seconds make five, so the last one locks until second 100. If the second failure comes at 61
    // seconds, it opens a new window with a count of 1.
    if (select.Step() == SQLITE_ROW && now - select.Integer(0) <= kWindowSeconds * 1000) {
        windowStart = select.Integer(0);
        failures = select.Integer(1) + 1;
    }
    const int64_t lockedUntil = failures >= kMaxFailures ? now + kLockSeconds * 1000 : 0;
    Statement upsert(db_,
                     "INSERT OR REPLACE INTO login_failures (subject, window_start, failures, locked_until) "
                     "VALUES (?, ?, ?, ?)");
    upsert.Bind(1, subject).Bind(2, windowStart).Bind(3, failures).Bind(4, lockedUntil);
    upsert.Step();
}

}  // namespace qirohost
