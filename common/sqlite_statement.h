// SQLite through one shape everywhere: a connection that prepares each statement once and
// keeps it, and a use of a statement that is reset, its bindings cleared, when it goes.
// Results are SQLite's own result codes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace qiro::common {

class Connection {
public:
    // Takes `db` (open, or null) and closes it when it goes.
    explicit Connection(sqlite3* db) : db_(db) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    // The statement of `sql`, prepared on first use and kept while the connection lives;
    // null, with `rc` set, when it cannot be prepared.
    sqlite3_stmt* Prepared(const char* sql, int* rc);
    // Runs `sql` (prepared once) to its end: SQLITE_DONE, or an error code.
    int Run(const char* sql);
    // Lets go of the connection without closing it or finalizing its statements: a process
    // forked from the one that opened it must not use or close it.
    void Abandon();
    // `watcher` is told the result of each failed prepare and step, for a store that must
    // notice a spoiled file whichever statement meets it.
    void WatchFailures(std::function<void(int)> watcher) { watcher_ = std::move(watcher); }
    void NoteFailure(int rc) const {
        if (watcher_) watcher_(rc);
    }

private:
    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*> statements_;
    std::function<void(int)> watcher_;
};

// One use of a prepared statement. A failed prepare or bind is kept and returned by Step(),
// so that a caller may chain binds and check once.
class Statement {
public:
    Statement(Connection& connection, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return statement_ != nullptr && rc_ == SQLITE_OK; }
    Statement& Bind(int index, const std::string& text);
    Statement& BindBlob(int index, const std::string& bytes);
    Statement& Bind(int index, int64_t value);
    // SQLITE_ROW, SQLITE_DONE, or an error code (the first failed prepare or bind's).
    int Step();
    // Ready for another round of binds and steps; SQLITE_OK or an error code.
    int Reset();
    std::string Text(int column) const;
    std::string Blob(int column) const;
    int64_t Integer(int column) const;

private:
    Statement& Kept(int rc);
    Connection& connection_;
    int rc_ = SQLITE_OK;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace qiro::common
