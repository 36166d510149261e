#include "host/http/session_store.h"

#include "host/http/tokens.h"
#include "host/event_counts.h"
#include "host/log_line.h"

#include <algorithm>

namespace qiro::host {

namespace {

// A live session's last use is written at most once a second (and at least once per eighth
// of the idle time), so that a busy client does not flush the store on every request while
// the idle time stays exact to the second. Each such write is a durable commit, like every
// other: a crash can never lengthen a session, and one flush a second per busy session is
// cheap next to the requests it covers.
constexpr int64_t kMaxTouchIntervalMs = 1000;
// A last use that cannot be written (a full disk) costs the request nothing; it is logged at
// most once a minute per process.
constexpr int64_t kTouchFailureLogIntervalMs = 60 * 1000;

bool Full(int result) { return (result & 0xff) == SQLITE_FULL; }

// A statement that removes sessions. Ending a session must not depend on free space: when the
// disk is full the store's reserve is freed and the statement run once more.
Status RunRemoval(SessionsDb& db, Statement& remove) {
    int stepped = remove.Step();
    if (stepped == SQLITE_DONE) return Success();
    if (Full(stepped) && db.ReleaseReserve()) {
        CountHostEvent(HostEvent::kDiskFullReserveFreed);
        WriteLogLine("qiro-webapi: the disk is full: the session store's reserve is freed to end a session");
        stepped = remove.Step();
        if (stepped == SQLITE_DONE) return Success();
    }
    return Failure(std::string("cannot remove a session: ") + sqlite3_errstr(stepped));
}

}  // namespace

Result<NewSession> SessionStore::Create(const std::string& user, const std::string& passwordMark) {
    NewSession made{NewToken(), NewToken()};
    const int64_t now = NowMilliseconds();
    Statement insert(db_,
                     "INSERT INTO sessions (id_hash, token_hash, user, password_mark, created, seen) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
    insert.BindBlob(1, TokenHash(made.id)).BindBlob(2, TokenHash(made.token)).Bind(3, user);
    insert.Bind(4, passwordMark).Bind(5, now).Bind(6, now);
    const int stepped = insert.Step();
    if (stepped != SQLITE_DONE) return Failure(std::string("cannot store a session: ") + sqlite3_errstr(stepped));
    RemoveExpired(now);
    db_.KeepReserve();  // a login writes, so there is space again for a reserve spent before
    return made;
}

// At each login, so that sessions left to expire never pile up in the file.
void SessionStore::RemoveExpired(int64_t now) {
    Statement remove(db_, "DELETE FROM sessions WHERE seen < ? OR created < ?");
    remove.Bind(1, now - limits_.idleSeconds * 1000).Bind(2, now - limits_.maxSeconds * 1000);
    if (remove.Step() == SQLITE_DONE && sqlite3_changes(db_.Handle()) > 0) db_.ReturnFreePages();
}

Result<std::optional<Session>> SessionStore::Find(const std::string& id) {
    if (id.empty()) return std::optional<Session>();
    const std::string idHash = TokenHash(id);
    Session stored;
    int64_t created = 0;
    int64_t seen = 0;
    {
        // The read ends before any write below: a write inside it could not wait for another
        // worker's commit (SQLite refuses a stale snapshot's write at once) and would fail.
        Statement select(db_,
                         "SELECT token_hash, user, password_mark, created, seen FROM sessions WHERE id_hash = ?");
        select.BindBlob(1, idHash);
        const int stepped = select.Step();
        if (stepped == SQLITE_DONE) return std::optional<Session>();
        if (stepped != SQLITE_ROW) return Failure(std::string("cannot read a session: ") + sqlite3_errstr(stepped));
        stored.tokenHash = select.Blob(0);
        stored.user = select.Text(1);
        stored.passwordMark = select.Text(2);
        created = select.Integer(3);
        seen = select.Integer(4);
    }
    const int64_t now = NowMilliseconds();
    if (now - seen > limits_.idleSeconds * 1000 || now - created > limits_.maxSeconds * 1000) {
        // Expired whether or not the row can go now: the next login's clean-up removes it.
        Statement remove(db_, "DELETE FROM sessions WHERE id_hash = ?");
        remove.BindBlob(1, idHash);
        remove.Step();
        return std::optional<Session>();
    }
    const int64_t touchInterval = std::min(kMaxTouchIntervalMs, limits_.idleSeconds * 1000 / 8);
    if (now - seen >= touchInterval) {
        Statement touch(db_, "UPDATE sessions SET seen = ? WHERE id_hash = ?");
        touch.Bind(1, now).BindBlob(2, idHash);
        const int touched = touch.Step();
        if (touched != SQLITE_DONE) CountHostEvent(HostEvent::kSessionUseNotRecorded);
        if (touched != SQLITE_DONE && now - lastTouchFailureLog_ >= kTouchFailureLogIntervalMs) {
            lastTouchFailureLog_ = now;
            WriteLogLine(std::string("qiro-webapi: a session's last use cannot be recorded (") +
                         sqlite3_errstr(touched) + "); requests are served meanwhile");
        }
    }
    return std::optional<Session>(std::move(stored));
}

bool SessionStore::TokenMatches(const Session& session, const std::string& token) {
    return !token.empty() && SameHash(session.tokenHash, TokenHash(token));
}

Status SessionStore::End(const std::string& id) {
    Statement remove(db_, "DELETE FROM sessions WHERE id_hash = ?");
    remove.BindBlob(1, TokenHash(id));
    return RunRemoval(db_, remove);
}

Status SessionStore::EndAllOf(const std::string& user) {
    Statement remove(db_, "DELETE FROM sessions WHERE user = ?");
    remove.Bind(1, user);
    return RunRemoval(db_, remove);
}

void SessionStore::Refresh() {
    const Status refreshed = db_.Refresh();
    if (refreshed.Ok()) return;
    CountHostEvent(HostEvent::kSessionStoreUnusable);
    const int64_t now = NowMilliseconds();
    if (now - lastRefreshFailureLog_ < kTouchFailureLogIntervalMs) return;
    lastRefreshFailureLog_ = now;
    WriteLogLine("qiro-webapi: the session store cannot be used: " + refreshed.Message());
}

Status EndSessionsOf(const std::string& root, const std::string& user) {
    Result<std::unique_ptr<SessionsDb>> db = SessionsDb::Open(root);
    if (!db.Ok()) return db.GetStatus();
    SessionStore store(*db.Value(), SessionLimits{});
    if (!store.EndAllOf(user).Ok()) return Failure("cannot end the sessions of " + user);
    return Success();
}

}  // namespace qiro::host
