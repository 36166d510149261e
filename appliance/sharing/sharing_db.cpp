/*
 * Keeps one SQLite connection per process and lends it to one session at a time. A session takes
 * the mutex with a time limit, then gets the cached connection or a newly opened one; its
 * destructor releases the mutex but leaves the connection open for the next session. Statements
 * and transactions work on the pointer that the session lends, so they must end before the session
 * does. SQLite result codes become error records here, and the helpers that record them return
 * false.
 */
#include "appliance/sharing/sharing_db.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/durable_file.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

namespace standin {
namespace {

// With WITHOUT ROWID the rows are stored in primary key order, so one profile's rows lie together,
// already sorted by id.
constexpr const char* kCreatePrivilegeTable =
    "CREATE TABLE IF NOT EXISTS privilege ("
    " profile INTEGER NOT NULL, id INTEGER NOT NULL, flag INTEGER NOT NULL,"
    " PRIMARY KEY (profile, id)) WITHOUT ROWID";
constexpr const char* kCreateLimitTable =
    "CREATE TABLE IF NOT EXISTS link_limit ("
    " uid INTEGER PRIMARY KEY, max_links INTEGER NOT NULL)";

// Names the file itself rather than its path, so a database replaced at the same path can be told
// from the one that was opened.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

bool IdentityOf(const std::string& path, FileIdentity* out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    out->device = st.st_dev;
    out->inode = st.st_ino;
    return true;
}

struct Connection {
    std::timed_mutex mutex;
    sqlite3* db = nullptr;
    std::string path;
    pid_t pid = 0;
    FileIdentity file;
    // Connections opened by a parent process: SQLite must not use them after a fork, and
    // closing them could disturb the parent's locks, so they are only kept.
    std::vector<sqlite3*> inherited;
};

// Never destroyed: a call at exit must still find it.
Connection& TheConnection() {
    static Connection* connection = new Connection;
    return *connection;
}

// Reuse needs the same process, the same path and the same file behind that path. If the store was
// deleted and laid out again, the old handle would still write to the unlinked file, which nobody
// opening the path would see.
bool IsCurrent(const Connection& c, const std::string& path) {
    FileIdentity now;
    return c.db && c.pid == getpid() && c.path == path && IdentityOf(path, &now) &&
           now.device == c.file.device && now.inode == c.file.inode;
}

// Clearing `db` is enough to retire the cached entry: IsCurrent tests it first, so the old path,
// pid and identity are not consulted until Acquire fills them in again.
void Drop(Connection& c) {
    if (!c.db) return;
    if (c.pid == getpid())
        sqlite3_close_v2(c.db);
    else
        c.inherited.push_back(c.db);
    c.db = nullptr;
}

sqlite3* Open(const std::string& path, bool create) {
    if (create && !MakeDirectories(ParentFolder(path))) {
        // EIO stands in when the failed call left errno at 0.
        RecordError(kErrIo, errno ? errno : EIO);
        return nullptr;
    }
    // Looking first gives a missing store its own ENOENT; SQLite's failure to open would be
    // recorded as a plain EIO.
    FileIdentity ignored;
    if (!create && !IdentityOf(path, &ignored)) {
        RecordError(kErrIo, ENOENT);
        return nullptr;
    }
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        RecordSqliteFailure(rc);
        // SQLite usually hands back a handle even when opening fails, and it must be closed;
        // closing a null one does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    // A request waits behind another process's transaction rather than failing, up to the
    // stand-in's lock limit.
    sqlite3_busy_timeout(db, LockWaitMilliseconds());
    return db;
}

sqlite3* Acquire(Connection& c, const std::string& root, bool create) {
    std::string path;
    if (!PathUnder(root, kSharingDbPath, &path)) {
        RecordError(root.empty() ? kErrNoRoot : kErrBadArgument);
        return nullptr;
    }
    if (IsCurrent(c, path)) return c.db;
    // The old handle goes before the new one is opened, so if Open fails the cache is left empty
    // and the next session tries again.
    Drop(c);
    sqlite3* db = Open(path, create);
    if (!db) return nullptr;
    c.db = db;
    c.path = path;
    c.pid = getpid();
    // Taken after opening, because with `create` the file may not have existed before.
    IdentityOf(path, &c.file);
    return db;
}

}  // namespace

SharingDbSession::SharingDbSession(const std::string& root, bool create) {
    Connection& c = TheConnection();
    if (!c.mutex.try_lock_for(std::chrono::milliseconds(LockWaitMilliseconds()))) {
        RecordError(kErrLockTimeout, EWOULDBLOCK);
        return;
    }
    locked_ = true;
    db_ = Acquire(c, root, create);
    // The tables are created only if absent, so init can run on an existing store. If that fails
    // this session has no database, but the connection stays cached and the destructor still
    // unlocks.
    if (db_ && create &&
        (!RunStatement(db_, kCreatePrivilegeTable) || !RunStatement(db_, kCreateLimitTable)))
        db_ = nullptr;
}

SharingDbSession::~SharingDbSession() {
    if (locked_) TheConnection().mutex.unlock();
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        RecordSqliteFailure(rc);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

bool Statement::Bind(int index, long long value) {
    int rc = sqlite3_bind_int64(stmt_, index, value);
    return rc == SQLITE_OK || RecordSqliteFailure(rc);
}

int Statement::Step() { return sqlite3_step(stmt_); }

// The bound values survive a reset; a caller that reuses the statement binds again what has
// changed.
bool Statement::Reset() {
    int rc = sqlite3_reset(stmt_);
    return rc == SQLITE_OK || RecordSqliteFailure(rc);
}

WriteTransaction::WriteTransaction(sqlite3* db) : db_(db) {
    begun_ = RunStatement(db_, "BEGIN IMMEDIATE");
}

// Also covers a failed COMMIT, since `committed_` is then still false. The connection outlives the
// transaction, and one left open would make the next BEGIN fail.
WriteTransaction::~WriteTransaction() {
    if (begun_ && !committed_) {
        Statement rollback(db_, "ROLLBACK");
        if (rollback.Prepared()) rollback.Step();
    }
}

bool WriteTransaction::Commit() {
    committed_ = RunStatement(db_, "COMMIT");
    return committed_;
}

// Steps once only, so a row counts as success and any further rows are not fetched.
bool RunStatement(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    if (!statement.Prepared()) return false;
    int rc = statement.Step();
    return rc == SQLITE_DONE || rc == SQLITE_ROW || RecordSqliteFailure(rc);
}

bool RecordSqliteFailure(int rc, const char* file, int line) {
    // The low byte is the primary code, which folds extended codes into their family: 517
    // (SQLITE_BUSY_SNAPSHOT) & 0xff is 5, SQLITE_BUSY.
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: RecordError(kErrLockTimeout, 0, file, line); break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_ERROR:  // a missing table: the store was not laid out
        case SQLITE_SCHEMA: RecordError(kErrCorrupt, 0, file, line); break;
        case SQLITE_NOMEM: RecordError(kErrNoMemory, ENOMEM, file, line); break;
        default: RecordError(kErrIo, EIO, file, line); break;
    }
    return false;
}

}  // namespace standin
