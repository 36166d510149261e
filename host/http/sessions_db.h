// The SQLite file under the appliance's root (kSessionsDbPath) that every worker shares: the
// sessions and the failed-login counts. Owner-only; one connection per process, opened after
// the fork.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qirohost {

class SessionsDb {
public:
    // Opens (creating the file and its tables when missing). Null, with `error`, on failure.
    static std::unique_ptr<SessionsDb> Open(const std::string& root, std::string* error);
    ~SessionsDb();
    SessionsDb(const SessionsDb&) = delete;
    SessionsDb& operator=(const SessionsDb&) = delete;

    sqlite3* Handle() const { return db_; }
    // The statement of `sql`, prepared once per connection (null when it cannot be).
    sqlite3_stmt* Prepared(const char* sql);

private:
    explicit SessionsDb(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// One use of a prepared statement of the connection: reset and its bindings cleared when it
// goes, ready for the next use.
class Statement {
public:
    Statement(SessionsDb& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return statement_ != nullptr; }
    Statement& Bind(int index, const std::string& text);
    Statement& BindBlob(int index, const std::string& bytes);
    Statement& Bind(int index, int64_t value);
    int Step();  // SQLITE_ROW, SQLITE_DONE or an error
    std::string Text(int column) const;
    std::string Blob(int column) const;
    int64_t Integer(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Milliseconds since the epoch: session times outlive a process, so they are wall-clock.
int64_t NowMilliseconds();

}  // namespace qirohost
