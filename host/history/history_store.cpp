#include "host/history/history_store.h"

#include "appliance/standin.h"
#include "host/host_errors.h"
#include "host/utc_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qirohost {

namespace {

constexpr int kBusyTimeoutMs = 10000;

// WAL so that a reader never waits for a writer; FULL so that an acknowledged "set" keeps its
// entry through a crash.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS history ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, user TEXT NOT NULL,"
    "  address TEXT NOT NULL, channel TEXT NOT NULL, params TEXT NOT NULL, code INTEGER NOT NULL,"
    "  before TEXT NOT NULL, after TEXT NOT NULL, changed TEXT NOT NULL);";

constexpr const char* kColumns = "id, time, user, address, channel, params, code, before, after, changed";

// The store keeps the bytes of a record as they were (a stored text may not be UTF-8).
std::string Stored(const Json::Value& value) {
    return standin::JsonText(value, standin::JsonLayout::kLine, standin::JsonBytes::kAsStored);
}

Json::Value Loaded(const std::string& text) {
    Json::Value value;
    return standin::ParseStoredJsonText(text, &value) ? value : Json::Value();
}

HistoryEntry EntryOfRow(const qirosql::Statement& row) {
    HistoryEntry entry;
    entry.id = row.Integer(0);
    entry.time = row.Text(1);
    entry.user = row.Text(2);
    entry.address = row.Text(3);
    entry.channel = row.Text(4);
    entry.params = Loaded(row.Text(5));
    entry.code = static_cast<int>(row.Integer(6));
    entry.before = Loaded(row.Text(7));
    entry.after = Loaded(row.Text(8));
    entry.changed = Loaded(row.Text(9));
    if (!entry.changed.isArray()) entry.changed = Json::Value(Json::arrayValue);
    return entry;
}

// SQLite gives its journal files the mode of the database file: make that owner-only first.
bool CreateOwnerOnly(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

Result<std::unique_ptr<HistoryStore>> HistoryStore::Open(const std::string& root) {
    std::string path;
    if (!standin::PathUnder(root, standin::kHistoryDbPath, &path)) return Failure("no appliance root", kHostHistoryUnusable);
    if (!standin::MakeDirectories(standin::ParentFolder(path)) || !CreateOwnerOnly(path))
        return Failure("cannot create " + path, kHostHistoryUnusable);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = "cannot open " + path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return Failure(message, kHostHistoryUnusable);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    std::unique_ptr<HistoryStore> store(new HistoryStore(db, path));
    const Status laidOut = store->Exec(kSchema);
    if (!laidOut.Ok()) return Failure("cannot lay out " + path + ": " + laidOut.Message(), kHostHistoryUnusable);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return Failure("cannot find " + path, kHostHistoryUnusable);
    store->device_ = info.st_dev;
    store->inode_ = info.st_ino;
    return store;
}

bool HistoryStore::StillAtItsPath() const {
    struct stat info;
    return ::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

Status HistoryStore::Failed() const { return Failure(sqlite3_errmsg(connection_.Handle()), kHostHistoryUnusable); }

Status HistoryStore::Exec(const char* sql) {
    if (sqlite3_exec(connection_.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK) return Success();
    return Failed();
}

Result<int64_t> HistoryStore::Append(HistoryEntry entry, int keep) {
    if (entry.time.empty()) entry.time = UtcNowText();
    const Status begun = Exec("BEGIN IMMEDIATE");
    if (!begun.Ok()) return begun;
    qirosql::Statement insert(connection_,
                              "INSERT INTO history (time, user, address, channel, params, code, before, after, changed)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    bool stored = insert.Ok() &&
                  insert.Bind(1, entry.time).Bind(2, entry.user).Bind(3, entry.address)
                          .Bind(4, entry.channel).Bind(5, Stored(entry.params))
                          .Bind(6, static_cast<int64_t>(entry.code)).Bind(7, Stored(entry.before))
                          .Bind(8, Stored(entry.after)).Bind(9, Stored(entry.changed))
                          .Step() == SQLITE_DONE;
    const int64_t id = stored ? sqlite3_last_insert_rowid(connection_.Handle()) : 0;
    if (stored) {
        // The oldest go in the same transaction, so the store never holds more than `keep`.
        qirosql::Statement trim(connection_, "DELETE FROM history WHERE id <= ?1");
        stored = trim.Ok() && trim.Bind(1, id - (keep > 0 ? keep : 1)).Step() == SQLITE_DONE;
    }
    Status committed = stored ? Exec("COMMIT") : Failed();
    if (committed.Ok()) return id;
    Exec("ROLLBACK");
    return committed;
}

Result<std::vector<HistoryEntry>> HistoryStore::List(int64_t beforeId, int count) {
    const std::string sql =
        std::string("SELECT ") + kColumns + " FROM history WHERE ?1 = 0 OR id < ?1 ORDER BY id DESC LIMIT ?2";
    qirosql::Statement query(connection_, sql.c_str());
    if (!query.Ok()) return Failed();
    query.Bind(1, beforeId).Bind(2, static_cast<int64_t>(count));
    std::vector<HistoryEntry> entries;
    int step;
    while ((step = query.Step()) == SQLITE_ROW) entries.push_back(EntryOfRow(query));
    if (step == SQLITE_DONE) return entries;
    return Failed();
}

Result<std::optional<HistoryEntry>> HistoryStore::Find(int64_t id) {
    const std::string sql = std::string("SELECT ") + kColumns + " FROM history WHERE id = ?1";
    qirosql::Statement query(connection_, sql.c_str());
    const int step = query.Ok() ? query.Bind(1, id).Step() : SQLITE_ERROR;
    if (step == SQLITE_ROW) return std::optional<HistoryEntry>(EntryOfRow(query));
    if (step == SQLITE_DONE) return std::optional<HistoryEntry>();
    return Failed();
}

}  // namespace qirohost
