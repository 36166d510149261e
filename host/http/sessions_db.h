// The SQLite file under the appliance's root (kSessionsDbPath) that every worker shares: the
// sessions and the failed-login counts. Owner-only; one connection per process, opened after
// the fork.
//
// The file is the server's own and holds nothing that must outlive a fault: one that SQLite
// finds spoiled is set aside (renamed with a time stamp, its journal files with it, logged
// once) and a new one made, which ends every session. Every process checks before each use
// that the file at the path is still the one it has open, and reopens when it was replaced,
// removed or set aside, so that all workers see one store.
#pragma once

#include "host/result.h"
#include "common/sqlite_statement.h"

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qiro::host {

class SessionsDb {
public:
    // Opens (creating the file and its tables when missing, setting a spoiled one aside).
    static Result<std::unique_ptr<SessionsDb>> Open(const std::string& root);
    ~SessionsDb();
    SessionsDb(const SessionsDb&) = delete;
    SessionsDb& operator=(const SessionsDb&) = delete;

    // Reopens when the file at the path is not the one open (or this one was found spoiled).
    // A failure when no usable store could be opened; every statement then fails until a
    // later call succeeds.
    Status Refresh();
    // Refresh, then one read: whether the store answers at all.
    bool Usable();

    sqlite3* Handle() const { return db_; }
    // The open connection, or one that fails every statement while none is open. Each failed
    // prepare or step is noted: a spoiled file is set aside at the next Refresh.
    qiro::common::Connection& Connection();
    // After a write failed for want of space: frees the space kept in reserve so that a
    // session can still be ended; false when there was none left to free.
    bool ReleaseReserve();
    // Makes the reserve again when it is missing (and there is space for it).
    void KeepReserve();
    // After rows were removed: gives the pages they freed back to the file system, so that
    // the file shrinks as well as grows.
    void ReturnFreePages();

private:
    explicit SessionsDb(std::string path, std::string lockPath) : path_(std::move(path)), lockPath_(std::move(lockPath)) {}
    Status OpenFile();
    void Close();
    void NoteResult(int result);

    std::string path_;
    std::string lockPath_;
    sqlite3* db_ = nullptr;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool spoiled_ = false;
    std::unique_ptr<qiro::common::Connection> connection_;  // owns db_ once it is laid out
};

// One use of a prepared statement of the store's connection: reset and its bindings cleared
// when it goes, ready for the next use.
class Statement : public qiro::common::Statement {
public:
    Statement(SessionsDb& db, const char* sql) : qiro::common::Statement(db.Connection(), sql) {}
};

// Milliseconds since the epoch: session times outlive a process, so they are wall-clock.
int64_t NowMilliseconds();

}  // namespace qiro::host
