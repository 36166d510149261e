#include "appliance/sharing/sharing_db.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/file_cache.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"
#include "common/file_identity.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <memory>
#include <vector>

namespace qiro::standin {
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

struct Connection {
    std::timed_mutex mutex;
    std::unique_ptr<qiro::common::Connection> db;
    std::string path;
    pid_t pid = 0;
    qiro::common::FileIdentity file;  // as the last session found it
    unsigned long checkedIn = 0;  // the request whose session last found it so
    std::unique_ptr<const SharingRows> rows;  // read from that version of the file, or null
    // Connections opened by a parent process: SQLite must not use them after a fork, and
    // closing them could disturb the parent's locks, so they are only kept.
    std::vector<sqlite3*> inherited;
};

// This process's id, asked of the system once and again after each fork.
std::atomic<pid_t> gPid{0};

void ForgetPid() { gPid.store(0, std::memory_order_relaxed); }

pid_t ThisProcess() {
    static const bool watched = pthread_atfork(nullptr, nullptr, ForgetPid) == 0;
    pid_t pid = gPid.load(std::memory_order_relaxed);
    if (pid == 0 || !watched) {
        pid = ::getpid();
        gPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// Never destroyed: a call at exit must still find it.
Connection& TheConnection() {
    static Connection* connection = new Connection;
    return *connection;
}

// Whether the connection is to the file at `path` as it is now; `now` is its identity.
bool IsCurrent(const Connection& c, const std::string& path, const qiro::common::FileIdentity& now) {
    return c.db && c.pid == ThisProcess() && c.path == path && now.device == c.file.device &&
           now.inode == c.file.inode;
}

void Drop(Connection& c) {
    c.rows.reset();
    c.checkedIn = 0;
    if (!c.db) return;
    if (c.pid != ThisProcess()) {
        c.inherited.push_back(c.db->Handle());
        c.db->Abandon();
    }
    c.db.reset();
}

sqlite3* Open(const std::string& path, bool create) {
    if (create && !MakeDirectories(ParentFolder(path))) {
        RecordIoFailure();
        return nullptr;
    }
    qiro::common::FileIdentity ignored;
    if (!create && !qiro::common::IdentityOfFile(path, &ignored)) {
        RecordError(kErrIo, ENOENT);
        return nullptr;
    }
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        RecordSqliteFailure(rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    // A request waits behind another process's transaction rather than failing, up to the
    // stand-in's lock limit.
    sqlite3_busy_timeout(db, LockWaitMilliseconds());
    return db;
}

qiro::common::Connection* Acquire(Connection& c, const std::string& root, bool create) {
    std::string path;
    if (!PathUnder(root, kSharingDbPath, &path)) {
        RecordError(root.empty() ? kErrNoRoot : kErrBadArgument);
        return nullptr;
    }
    // Checked once per request, as the kept files are; this process's own writes drop the
    // kept rows themselves.
    const unsigned long request = TrustedRequest();
    if (request != 0 && c.checkedIn == request && c.db && c.pid == ThisProcess() && c.path == path)
        return c.db.get();
    qiro::common::FileIdentity now;
    const bool exists = qiro::common::IdentityOfFile(path, &now);
    if (exists && IsCurrent(c, path, now)) {
        if (!qiro::common::SameFile(now, c.file)) c.rows.reset();
        c.file = now;
        c.checkedIn = request;
        return c.db.get();
    }
    Drop(c);
    sqlite3* db = Open(path, create);
    if (!db) return nullptr;
    c.db = std::make_unique<qiro::common::Connection>(db);
    c.path = path;
    c.pid = ThisProcess();
    qiro::common::IdentityOfFile(path, &c.file);
    c.checkedIn = request;
    return c.db.get();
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
    if (db_ && create &&
        (!RunStatement(*db_, kCreatePrivilegeTable) || !RunStatement(*db_, kCreateLimitTable)))
        db_ = nullptr;
}

SharingDbSession::~SharingDbSession() {
    if (locked_) TheConnection().mutex.unlock();
}

const SharingRows* SharingDbSession::KeptRows() const {
    return db_ ? TheConnection().rows.get() : nullptr;
}

bool SharingDbSession::Keepable() const { return db_ && qiro::common::Settled(TheConnection().file); }

void SharingDbSession::Keep(std::unique_ptr<const SharingRows> rows) {
    if (db_) TheConnection().rows = std::move(rows);
}

void SharingDbSession::Forget() {
    if (db_) TheConnection().rows.reset();
}

Transaction::Transaction(qiro::common::Connection& db, Kind kind) : db_(db) {
    begun_ = RunStatement(db_, kind == kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (begun_ && !committed_) db_.Run("ROLLBACK");
}

bool Transaction::Commit() {
    committed_ = RunStatement(db_, "COMMIT");
    return committed_;
}

bool RunStatement(qiro::common::Connection& db, const char* sql) {
    const int rc = db.Run(sql);
    return rc == SQLITE_DONE || RecordSqliteFailure(rc);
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

}  // namespace qiro::standin
