// The sharing-link store's SQLite database: one connection per process, opened on first use
// for the root in use, and the statements and transactions that every call is made of.
#pragma once

#include <sqlite3.h>

#include <string>

namespace standin {

// Holds the process's connection for `root` while one call uses it; calls from several
// threads take turns, each waiting at most LockWaitMilliseconds(). Db() is null when the
// database cannot be opened (error record set). Only `create` (init) creates the file and its
// tables; any other session finds a missing store a failed read, never an empty one.
class SharingDbSession {
public:
    SharingDbSession(const std::string& root, bool create);
    ~SharingDbSession();
    SharingDbSession(const SharingDbSession&) = delete;
    SharingDbSession& operator=(const SharingDbSession&) = delete;

    sqlite3* Db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

// One prepared statement, finalized when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return stmt_ != nullptr; }
    bool Bind(int index, long long value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    bool Reset();
    long long Column(int index) const { return sqlite3_column_int64(stmt_, index); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when it goes uncommitted. A writer that finds the
// database locked waits (the connection's busy timeout, the stand-in's lock limit) instead
// of failing at once.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool Begun() const { return begun_; }
    bool Commit();

private:
    sqlite3* db_;
    bool begun_ = false;
    bool committed_ = false;
};

// Runs a statement that returns no rows. False with the error record set on failure.
bool RunStatement(sqlite3* db, const char* sql);

// Records the error that matches an SQLite result code and returns false.
bool RecordSqliteFailure(int rc, const char* file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace standin
