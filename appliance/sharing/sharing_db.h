// The sharing-link store's SQLite database: one connection per process, opened on first use
// for the root in use, and the statements and transactions that every call is made of.
#pragma once

#include "appliance/sharing/sharing_values.h"
#include "common/sqlite_statement.h"

#include <memory>
#include <string>

namespace qiro::standin {

constexpr int kProfileCount = 4;  // the four privilege profiles, 0 to 3

// The rows of every table, as one read transaction found them.
struct SharingRows {
    FlagMap profiles[kProfileCount];
    LimitMap limits;
};

// Holds the process's connection for `root` while one call uses it; calls from several
// threads take turns, each waiting at most LockWaitMilliseconds(). Db() is null when the
// database cannot be opened (error record set). Only `create` (init) creates the file and its
// tables; any other session finds a missing store a failed read, never an empty one. The
// connection keeps its statements prepared, and the rows last read while the file stays the
// same (one stat per session tells).
class SharingDbSession {
public:
    SharingDbSession(const std::string& root, bool create);
    ~SharingDbSession();
    SharingDbSession(const SharingDbSession&) = delete;
    SharingDbSession& operator=(const SharingDbSession&) = delete;

    qiro::common::Connection* Db() const { return db_; }
    // The rows kept for this version of the file, or null.
    const SharingRows* KeptRows() const;
    // Keeps `rows`, read in this session, for later sessions that find the file unchanged;
    // only when Keepable(): a file changed too recently could change again unseen.
    void Keep(std::unique_ptr<const SharingRows> rows);
    // Whether the file is settled enough for Keep to keep rows read from it.
    bool Keepable() const;
    // Drops the kept rows: this session is about to write.
    void Forget();

private:
    qiro::common::Connection* db_ = nullptr;
    bool locked_ = false;
};

// BEGIN IMMEDIATE (or a deferred BEGIN for reads) ... COMMIT; rolled back when it goes
// uncommitted. A writer that finds the database locked waits (the connection's busy timeout,
// the stand-in's lock limit) instead of failing at once.
class Transaction {
public:
    enum Kind { kRead, kWrite };
    Transaction(qiro::common::Connection& db, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Begun() const { return begun_; }
    bool Commit();

private:
    qiro::common::Connection& db_;
    bool begun_ = false;
    bool committed_ = false;
};

// Runs a statement that returns no rows. False with the error record set on failure.
bool RunStatement(qiro::common::Connection& db, const char* sql);

// Records the error that matches an SQLite result code and returns false.
bool RecordSqliteFailure(int rc, const char* file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace qiro::standin
