#include "host/http/sessions_db.h"

#include "appliance/standin.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace qirohost {

namespace {

constexpr int kBusyTimeoutMs = 10000;

// WAL lets readers go on while a worker writes; FULL flushes each commit, so a login or a
// logout survives a crash.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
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

// SQLite gives the journal files the mode of the database file: make that owner-only first.
bool CreateOwnerOnly(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

std::unique_ptr<SessionsDb> SessionsDb::Open(const std::string& root, std::string* error) {
    std::string path;
    if (!standin::PathUnder(root, standin::kSessionsDbPath, &path)) {
        *error = "no appliance root";
        return nullptr;
    }
    if (!standin::MakeDirectories(standin::ParentFolder(path)) || !CreateOwnerOnly(path)) {
        *error = "cannot create " + path;
        return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = "cannot open " + path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = "cannot lay out " + path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<SessionsDb>(new SessionsDb(db));
}

SessionsDb::~SessionsDb() {
    for (auto& statement : statements_) sqlite3_finalize(statement.second);
    sqlite3_close(db_);
}

sqlite3_stmt* SessionsDb::Prepared(const char* sql) {
    sqlite3_stmt*& statement = statements_[sql];
    if (!statement && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        statement = nullptr;
    return statement;
}

Statement::Statement(SessionsDb& db, const char* sql) : statement_(db.Prepared(sql)) {}

Statement::~Statement() {
    if (!statement_) return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Statement& Statement::Bind(int index, const std::string& text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int index, const std::string& bytes) {
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

int Statement::Step() { return statement_ ? sqlite3_step(statement_) : SQLITE_ERROR; }

std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
}

std::string Statement::Blob(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    return bytes ? std::string(static_cast<const char*>(bytes),
                               static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

int64_t Statement::Integer(int column) const { return sqlite3_column_int64(statement_, column); }

int64_t NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace qirohost
