#include "host/http/sessions_db.h"

#include "common/durable_file.h"
#include "common/file_lock.h"
#include "common/json_text.h"
#include "host/event_counts.h"
#include "host/seams/appliance_files.h"
#include "host/log_line.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qiro::host {

namespace {

constexpr int kBusyTimeoutMs = 10000;
// Space kept beside the store, freed when a write that ends a session finds the disk full.
constexpr off_t kReserveBytes = 256 * 1024;

// WAL lets readers go on while a worker writes; FULL flushes each commit, so a login or a
// logout survives a crash. The log is folded back into the file every 64 pages and cut back
// to 256 KiB afterwards, so that it stays small. Incremental auto-vacuum (UseIncrementalVacuum,
// once the file is laid out) lets the pages that removed rows free go back to the file system.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "PRAGMA wal_autocheckpoint=64;"
    "PRAGMA journal_size_limit=262144;"
    "CREATE TABLE IF NOT EXISTS sessions ("
    "  id_hash BLOB PRIMARY KEY, token_hash BLOB NOT NULL, user TEXT NOT NULL,"
    "  password_mark TEXT NOT NULL, created INTEGER NOT NULL, seen INTEGER NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions(user);"
    "DROP TABLE IF EXISTS login_failures;"
    "CREATE TABLE IF NOT EXISTS login_throttle ("
    "  subject TEXT PRIMARY KEY, failures INTEGER NOT NULL, rounds INTEGER NOT NULL,"
    "  wait_until INTEGER NOT NULL, expires INTEGER NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS login_throttle_by_expiry ON login_throttle(expires);";

// A file without auto-vacuum (a new one, or one made before the store used it) takes it on
// with one VACUUM. Set after the file is read rather than first thing on opening, so that a
// spoiled file is found by the statements before it.
int UseIncrementalVacuum(sqlite3* db) {
    sqlite3_stmt* mode = nullptr;
    int current = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA auto_vacuum", -1, &mode, nullptr) == SQLITE_OK && sqlite3_step(mode) == SQLITE_ROW)
        current = sqlite3_column_int(mode, 0);
    sqlite3_finalize(mode);
    if (current == 2) return SQLITE_OK;
    return sqlite3_exec(db, "PRAGMA auto_vacuum=INCREMENTAL; VACUUM;", nullptr, nullptr, nullptr);
}

bool Spoils(int result) {
    const int primary = result & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string ErrnoText() { return std::strerror(errno); }

// Makes the file owner-only when this call creates it (SQLite gives the journal files the mode
// of the database file). A log or index left by a file that was removed belongs to no file
// now: they go, before any connection can take them for the new file's.
Status CreateOwnerOnly(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return Success();
        return Failure("cannot create " + path + ": " + ErrnoText());
    }
    ::close(fd);
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    return Success();
}

bool SameFile(const std::string& path, dev_t device, ino_t inode) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

std::string UtcStamp() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts;
    gmtime_r(&now.tv_sec, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03ldZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, now.tv_nsec / 1000000);
    return text;
}

// Renames the store and its journal files out of the way, for a new store to be made.
Status SetAside(const std::string& path, const std::string& why) {
    const std::string aside = path + ".spoiled-" + UtcStamp();
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return Failure("the session store " + path + " is spoiled (" + why + ") and cannot be set aside: " + ErrnoText());
    for (const char* suffix : {"-wal", "-shm"}) ::rename((path + suffix).c_str(), (aside + suffix).c_str());
    CountHostEvent(HostEvent::kSessionStoreSpoiled);
    WriteLogLine("qiro-webapi: the session store " + path + " is spoiled (" + why + "); set aside as " + aside +
                 ", and a new one made: every session has ended");
    return Success();
}

void MakeReserve(const std::string& path) {
    const std::string reserve = path + ".reserve";
    struct stat info;
    if (::stat(reserve.c_str(), &info) == 0 && info.st_size >= kReserveBytes) return;
    const int fd = ::open(reserve.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool kept = ::posix_fallocate(fd, 0, kReserveBytes) == 0;
    ::close(fd);
    if (!kept) ::unlink(reserve.c_str());  // half a reserve only takes space
}

// Held while a process opens, lays out or sets aside the store: one at a time, so that no two
// set the same file aside or take each other's new file for a spoiled one.
class OpenLock {
public:
    explicit OpenLock(const std::string& path) {
        if (qiro::common::MakeDirectories(qiro::common::ParentFolder(path)))
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            taken_ = Failure("cannot create " + path + ": " + ErrnoText());
            return;
        }
        if (!qiro::common::TakeFileLock(fd_, LOCK_EX, seams::LockWaitMilliseconds())) {
            taken_ = Failure("cannot lock " + path);
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OpenLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Ok when the lock is held.
    const Status& Taken() const { return taken_; }

private:
    int fd_ = -1;
    Status taken_;
};

}  // namespace

Result<std::unique_ptr<SessionsDb>> SessionsDb::Open(const std::string& root) {
    std::string path;
    if (!seams::HostStorePath(root, seams::HostStore::kSessions, &path)) return Failure("no appliance root");
    std::unique_ptr<SessionsDb> db(new SessionsDb(path, seams::LockFile(root, "sessions")));
    const Status opened = db->OpenFile();
    if (!opened.Ok()) return opened;
    return db;
}

SessionsDb::~SessionsDb() { Close(); }

void SessionsDb::Close() {
    if (connection_)
        connection_.reset();  // finalizes its statements and closes db_
    else
        sqlite3_close(db_);
    db_ = nullptr;
}

Status SessionsDb::OpenFile() {
    if (!qiro::common::MakeDirectories(qiro::common::ParentFolder(path_)))
        return Failure("cannot create " + qiro::common::ParentFolder(path_) + ": " + ErrnoText());
    OpenLock lock(lockPath_);
    if (!lock.Taken().Ok()) return lock.Taken();
    // Still the file this process found spoiled: no other process has set it aside yet.
    if (spoiled_ && SameFile(path_, device_, inode_)) {
        const Status setAside = SetAside(path_, "found while in use");
        if (!setAside.Ok()) return setAside;
    }
    spoiled_ = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Status created = CreateOwnerOnly(path_);
        if (!created.Ok()) return created;
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const Status failed = Failure("cannot open " + path_ + ": " + sqlite3_errmsg(db_));
            Close();
            return failed;
        }
        // Closing never removes the log or index by name: after a set-aside or a removal the
        // name may already belong to another process's new file.
        int persist = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        int laidOut = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
        if (laidOut == SQLITE_OK) laidOut = UseIncrementalVacuum(db_);
        if (laidOut == SQLITE_OK) {
            connection_ = std::make_unique<qiro::common::Connection>(db_);
            connection_->WatchFailures([this](int result) { NoteResult(result); });
            break;
        }
        const std::string why = sqlite3_errmsg(db_);
        Close();
        if (attempt > 0 || !Spoils(laidOut)) return Failure("cannot lay out " + path_ + ": " + why);
        const Status setAside = SetAside(path_, why);
        if (!setAside.Ok()) return setAside;
    }
    struct stat info;
    if (::stat(path_.c_str(), &info) != 0) {
        const Status failed = Failure("cannot find " + path_ + ": " + ErrnoText());
        Close();
        return failed;
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
    MakeReserve(path_);
    return Success();
}

Status SessionsDb::Refresh() {
    if (db_ && !spoiled_ && SameFile(path_, device_, inode_)) return Success();
    Close();
    return OpenFile();
}

bool SessionsDb::Usable() {
    if (!Refresh().Ok()) return false;
    Statement probe(*this, "SELECT 1 FROM sessions LIMIT 1");
    const int stepped = probe.Step();
    return stepped == SQLITE_ROW || stepped == SQLITE_DONE;
}

void SessionsDb::NoteResult(int result) {
    if (Spoils(result)) spoiled_ = true;
}

void SessionsDb::ReturnFreePages() {
    if (db_) sqlite3_exec(db_, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
}

void SessionsDb::KeepReserve() { MakeReserve(path_); }

bool SessionsDb::ReleaseReserve() { return ::unlink((path_ + ".reserve").c_str()) == 0; }

qiro::common::Connection& SessionsDb::Connection() {
    static qiro::common::Connection closed(nullptr);
    return connection_ ? *connection_ : closed;
}

int64_t NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // 12 s and 345678901 ns give 12000 + 345 = 12345.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace qiro::host
