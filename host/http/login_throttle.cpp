/*
 * Keeps login throttling as rows of the login_throttle table, one per subject, where a subject is
 * a text key whose prefix names its kind. Admit charges an attempt as a failure before the
 * password is checked, and Succeeded undoes that charge afterwards, so it has to be given the same
 * user, address and client. Both do their work inside one write transaction that rolls back unless
 * it is committed. A row counts only while its expires time lies ahead. Rows and Clear find their
 * rows through the same key prefixes, so a change to a key's form has to reach them too.
 */
#include "host/http/login_throttle.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace qiro::host {

namespace {

// A subject's row as the store holds it; absent rows and forgotten ones read as fresh.
struct ThrottleRow {
    // Failures since the last round began; CountFailure sets it back to 0 when it starts a round.
    int64_t failures = 0;
    // Rounds started so far, from which the length of the next wait is worked out.
    int64_t rounds = 0;
    int64_t waitUntil = 0;
};

// One IPv6 client holds a whole /64: its addresses count as one. An IPv4 client seen through
// a dual-stack socket (::ffff:a.b.c.d) is its own IPv4 address.
std::string AddressGroup(const std::string& address) {
    in6_addr bytes;
    // Text without a colon is taken for IPv4 and kept as it is, and so is text that inet_pton
    // cannot parse, which then counts as a subject of its own.
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &bytes) != 1) return address;
    if (IN6_IS_ADDR_V4MAPPED(&bytes)) return address;
    // Clears the lower 8 of the 16 bytes, so that 2001:db8:1:2:3:4:5:6 and its neighbours all
    // become 2001:db8:1:2::/64.
    std::memset(bytes.s6_addr + 8, 0, 8);
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &bytes, text, sizeof text);
    return std::string(text) + "/64";
}

// The newline parts the user from the address, as ViewOf and Clear expect. The address goes in
// whole here, while AddressSubject groups it first.
std::string PairSubject(const std::string& user, const std::string& address) {
    return "pair:" + user + "\n" + address;
}
std::string AddressSubject(const std::string& address) { return "address:" + AddressGroup(address); }
std::string UserSubject(const std::string& user) { return "user:" + user; }
std::string KnownSubject(const std::string& user, const std::string& address) {
    return "known:" + user + "\n" + address;
}
std::string ClientSubject(const std::string& user, const std::string& client) {
    return "client:" + user + "\n" + client;
}

bool Exec(SessionsDb& db, const char* sql) { return sqlite3_exec(db.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// One write transaction; rolled back unless committed.
class WriteTransaction {
public:
    // IMMEDIATE takes SQLite's write lock at the start. With a plain BEGIN two workers could both
    // read a count of 4 before either wrote 5.
    explicit WriteTransaction(SessionsDb& db) : db_(db), open_(Exec(db, "BEGIN IMMEDIATE")) {}
    ~WriteTransaction() {
        if (open_) Exec(db_, "ROLLBACK");
    }
    bool Open() const { return open_; }
    bool Commit() {
        // A failed COMMIT leaves open_ true, so the destructor still rolls the transaction back.
        if (!open_ || !Exec(db_, "COMMIT")) return false;
        open_ = false;
        return true;
    }

private:
    SessionsDb& db_;
    bool open_;
};

bool RemoveFinished(SessionsDb& db, int64_t now) {
    Statement remove(db, "DELETE FROM login_throttle WHERE expires <= ?");
    if (remove.Bind(1, now).Step() != SQLITE_DONE) return false;
    if (sqlite3_changes(db.Handle()) > 0) db.ReturnFreePages();
    return true;
}

// False means that the store failed. A missing row and one whose expiry has come both give true
// with a zeroed row, and `present` tells them from a live row that holds zeros, as known addresses
// do.
bool ReadRow(SessionsDb& db, const std::string& subject, int64_t now, ThrottleRow* row, bool* present = nullptr) {
    Statement select(db, "SELECT failures, rounds, wait_until, expires FROM login_throttle WHERE subject = ?");
    const int stepped = select.Bind(1, subject).Step();
    *row = ThrottleRow();
    if (present) *present = false;
    if (stepped == SQLITE_DONE) return true;
    if (stepped != SQLITE_ROW) return false;
    if (select.Integer(3) <= now) return true;
    if (present) *present = true;
    row->failures = select.Integer(0);
    row->rounds = select.Integer(1);
    row->waitUntil = select.Integer(2);
    return true;
}

bool WriteRow(SessionsDb& db, const std::string& subject, const ThrottleRow& row, int64_t expires) {
    Statement upsert(db,
                     "INSERT OR REPLACE INTO login_throttle (subject, failures, rounds, wait_until, expires) "
                     "VALUES (?, ?, ?, ?, ?)");
    upsert.Bind(1, subject).Bind(2, row.failures).Bind(3, row.rounds).Bind(4, row.waitUntil).Bind(5, expires);
    return upsert.Step() == SQLITE_DONE;
}

// One more failure of `subject`; the one that reaches the threshold starts the next round's wait.
bool CountFailure(SessionsDb& db, const std::string& subject, ThrottleRow row, const ThrottleRule& rule, int64_t now) {
    // With the pair rule, a stored count of 4 becomes 5 and starts a 30 s wait, with the count
    // back at 0. With the user rule the 100th failure starts a 2 s wait, and from then on a single
    // failure starts the next round.
    if (++row.failures >= rule.failures || (rule.eachFailurePast && row.rounds > 0)) {
        row.failures = 0;
        ++row.rounds;
        row.waitUntil = now + WaitOfRound(rule, row.rounds);
    }
    // The time to forget runs from the end of the wait, or from now when there is none, so a row
    // cannot expire while its wait lasts.
    return WriteRow(db, subject, row, std::max(now, row.waitUntil) + rule.forgetMs);
}

bool TakeBack(SessionsDb& db, const std::string& subject) {
    // The condition keeps the count from going below 0, as when the attempt itself reached the
    // threshold and reset it. A missing row is no error, since the update then changes nothing and
    // still ends in SQLITE_DONE.
    Statement update(db, "UPDATE login_throttle SET failures = failures - 1 WHERE subject = ? AND failures > 0");
    return update.Bind(1, subject).Step() == SQLITE_DONE;
}

bool Forget(SessionsDb& db, const std::string& subject) {
    Statement remove(db, "DELETE FROM login_throttle WHERE subject = ?");
    return remove.Bind(1, subject).Step() == SQLITE_DONE;
}

}  // namespace

int64_t WaitOfRound(const ThrottleRule& rule, int64_t round) {
    int64_t wait = rule.firstWaitMs;
    // Stops doubling once the cap is reached, so a large round number cannot overflow. The user
    // rule gives 2, 4, 8, 16 and 32 s, and then 64 s cut to 60 s.
    for (int64_t i = 1; i < round && wait < rule.longestWaitMs; ++i) wait *= 2;
    return std::min(wait, rule.longestWaitMs);
}

namespace {

int64_t Remaining(const ThrottleRow& row, int64_t now) { return row.waitUntil > now ? row.waitUntil - now : 0; }

// A row's subject split into its kind, user and address.
ThrottleRowView ViewOf(const std::string& subject) {
    ThrottleRowView view;
    const size_t colon = subject.find(':');
    view.kind = subject.substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : subject.substr(colon + 1);
    const size_t newline = rest.find('\n');
    if (view.kind == "address") {
        view.address = rest;
        return view;
    }
    view.user = rest.substr(0, newline);
    if (view.kind == "pair" && newline != std::string::npos) view.address = rest.substr(newline + 1);
    return view;
}

}  // namespace

Admission LoginThrottle::Admit(const std::string& user, const std::string& address, const std::string& knownClient,
                               int64_t now) {
    WriteTransaction transaction(db_);
    // An empty Admission carries kStoreFailed, so each early return of {} refuses the login, and
    // the destructor undoes what was written.
    if (!transaction.Open() || !RemoveFinished(db_, now)) return {};
    if (!knownClient.empty()) {
        const std::string clientSubject = ClientSubject(user, knownClient);
        ThrottleRow client;
        if (!ReadRow(db_, clientSubject, now, &client)) return {};
        if (Remaining(client, now) > 0) {
            // Keeps the removal of finished rows. The refused attempt itself is not counted, so
            // trying again during a wait does not lengthen it.
            transaction.Commit();
            return {LoginAdmission::kWait, Remaining(client, now)};
        }
        if (!CountFailure(db_, clientSubject, client, rules_.client, now) || !transaction.Commit()) return {};
        return {LoginAdmission::kAdmitted, 0};
    }
    const std::string pairSubject = PairSubject(user, address);
    const std::string addressSubject = AddressSubject(address);
    const std::string userSubject = UserSubject(user);
    ThrottleRow pair, from, of, known;
    bool isKnown = false;
    if (!ReadRow(db_, pairSubject, now, &pair) || !ReadRow(db_, addressSubject, now, &from) ||
        !ReadRow(db_, userSubject, now, &of) || !ReadRow(db_, KnownSubject(user, address), now, &known, &isKnown))
        return {};
    // The longest wait decides. A known address is spared the user's wait, but still obeys those
    // of the pair and the address.
    const int64_t wait = std::max({Remaining(pair, now), Remaining(from, now), isKnown ? 0 : Remaining(of, now)});
    if (wait > 0) {
        transaction.Commit();  // the removal of finished rows; the answer is the same without it
        return {LoginAdmission::kWait, wait};
    }
    if (!CountFailure(db_, pairSubject, pair, rules_.pair, now) ||
        !CountFailure(db_, addressSubject, from, rules_.address, now) ||
        !CountFailure(db_, userSubject, of, rules_.user, now) || !transaction.Commit())
        return {};
    return {LoginAdmission::kAdmitted, 0};
}

bool LoginThrottle::Succeeded(const std::string& user, const std::string& address, const std::string& knownClient,
                              int64_t now) {
    WriteTransaction transaction(db_);
    if (!transaction.Open()) return false;
    // Mirrors what Admit counted: one client row, or the three rows of pair, address and user. The
    // && chain stops at the first failed write, and the transaction then rolls back.
    const bool counted = knownClient.empty()
                             ? Forget(db_, PairSubject(user, address)) && TakeBack(db_, AddressSubject(address)) &&
                                   TakeBack(db_, UserSubject(user))
                             : Forget(db_, ClientSubject(user, knownClient));
    return counted && WriteRow(db_, KnownSubject(user, address), ThrottleRow(), now + rules_.knownAddressMs) &&
           transaction.Commit();
}

Result<std::vector<ThrottleRowView>> LoginThrottle::Rows(int64_t now) {
    Statement select(db_,
                     "SELECT subject, failures, wait_until FROM login_throttle WHERE expires > ? "
                     "AND substr(subject, 1, 6) <> 'known:' ORDER BY subject");
    select.Bind(1, now);
    std::vector<ThrottleRowView> rows;
    int stepped = select.Step();
    for (; stepped == SQLITE_ROW; stepped = select.Step()) {
        ThrottleRowView view = ViewOf(select.Text(0));
        view.failures = select.Integer(1);
        view.waitUntil = select.Integer(2);
        rows.push_back(view);
    }
    if (stepped != SQLITE_DONE) return Failure("the session store cannot be read");
    return rows;
}

Result<int> LoginThrottle::Clear(const std::string& user) {
    // Prefixes are compared with substr and not LIKE, so that % or _ in a user name stays an
    // ordinary character. The newline that ends ?2 and ?3 keeps "ann" from matching "anna".
    const char* sql = user.empty()
                          ? "DELETE FROM login_throttle WHERE substr(subject, 1, 6) <> 'known:'"
                          : "DELETE FROM login_throttle WHERE subject = ?1 OR substr(subject, 1, length(?2)) = ?2 "
                            "OR substr(subject, 1, length(?3)) = ?3";
    Statement remove(db_, sql);
    if (!user.empty()) remove.Bind(1, UserSubject(user)).Bind(2, "pair:" + user + "\n").Bind(3, "client:" + user + "\n");
    if (remove.Step() != SQLITE_DONE) return Failure("the session store cannot be written");
    // Read before ReturnFreePages, so that no statement run there can change the number.
    const int removed = sqlite3_changes(db_.Handle());
    db_.ReturnFreePages();
    return removed;
}

}  // namespace qiro::host
