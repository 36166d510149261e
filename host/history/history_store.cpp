/*
 * Keeps the history of settings changes in one SQLite file. A change either appends a finished
 * entry or begins a pending one that is later completed or removed, and OldestPending finds those
 * left over. Each insert also trims old entries, by count and by size, within its own transaction.
 * Open lays out or upgrades the tables and remembers the file's identity, so that a holder can
 * tell when the path leads to another file. The free functions at the end work on the file itself:
 * they detect a spoiled store, move it away and list those moved earlier.
 */
#include "host/history/history_store.h"

#include "common/durable_file.h"
#include "common/json_text.h"
#include "host/seams/appliance_files.h"
#include "host/host_errors.h"
#include "host/utc_time.h"

#include "host/log_line.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qiro::host {

namespace {

// How long a statement waits for another connection's lock, in milliseconds, before it fails as
// busy.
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

// A change's intent, added to a store made before changes wrote one; an entry of such a store
// is a completed one.
constexpr const char* kIntentColumns =
    "ALTER TABLE history ADD COLUMN state TEXT NOT NULL DEFAULT 'completed';"
    "ALTER TABLE history ADD COLUMN intended TEXT NOT NULL DEFAULT 'null';"
    "ALTER TABLE history ADD COLUMN note TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE history ADD COLUMN restore_of INTEGER NOT NULL DEFAULT 0;";

// Which record of its entry a restore brought back, added to a store made before a restore
// could bring back the record before an entry; every restore of such a store brought back the
// record after.
constexpr const char* kRestoredColumn = "ALTER TABLE history ADD COLUMN restored TEXT NOT NULL DEFAULT 'after';";

// Every change first looks for a pending entry: through this index it reads the few pending
// rows, not every entry with its records.
constexpr const char* kPendingIndex =
    "CREATE INDEX IF NOT EXISTS history_pending ON history (id) WHERE state = 'pending';";

// EntryOfRow reads these by position, 0 to 14: a column added or moved here must be added or moved
// there too.
constexpr const char* kColumns =
    "id, time, user, address, channel, params, code, before, after, changed, state, intended, note, restore_of,"
    " restored";

// The store keeps the bytes of a record as they were (a stored text may not be UTF-8).
std::string Stored(const Json::Value& value) {
    return qiro::common::JsonText(value, qiro::common::JsonLayout::kLine, qiro::common::JsonBytes::kAsStored);
}

// Text that does not parse becomes null instead of failing the read, so one damaged record does
// not hide the rest of its entry.
Json::Value Loaded(const std::string& text) {
    Json::Value value;
    return qiro::common::ParseStoredJsonText(text, &value) ? value : Json::Value();
}

HistoryEntry EntryOfRow(const qiro::common::Statement& row) {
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
    // Readers walk this as a list of keys, so whatever else was stored becomes an empty list.
    if (!entry.changed.isArray()) entry.changed = Json::Value(Json::arrayValue);
    entry.state = row.Text(10);
    entry.intended = Loaded(row.Text(11));
    entry.note = row.Text(12);
    entry.restoreOf = row.Integer(13);
    // Any other text counts as the record after.
    entry.restoredBefore = row.Text(14) == kRestoredBefore;
    return entry;
}

// SQLite gives its journal files the mode of the database file: make that owner-only first.
bool CreateOwnerOnly(const std::string& path) {
    // The mode applies only when the file is made here; a file that exists opens as it is and
    // keeps its mode and content.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

// The order matters: the file must exist with its mode before SQLite opens it, and the state
// column must exist before the index that filters on it.
Result<std::unique_ptr<HistoryStore>> HistoryStore::Open(const std::string& root) {
    std::string path;
    if (!seams::HostStorePath(root, seams::HostStore::kHistory, &path)) return Failure("no appliance root", kHostHistoryUnusable);
    // Said with the system's reason: a file its user may not open is not a missing one.
    if (!qiro::common::MakeDirectories(qiro::common::ParentFolder(path)) || !CreateOwnerOnly(path))
        return Failure("cannot open or create " + path + ": " + std::strerror(errno), kHostHistoryUnusable);
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, a file that vanished since the step above is an error and is not
    // made anew with another mode. SQLITE_OPEN_NOMUTEX leaves out the connection's own lock, so
    // two threads must not use one store at the same time.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = "cannot open " + path + ": " + sqlite3_errmsg(db);
        // SQLite usually gives a handle even when opening fails, and it must be closed. The
        // message is copied first because its text belongs to the handle.
        sqlite3_close(db);
        return Failure(message, kHostHistoryUnusable);
    }
    // Set before the layout, which may itself have to wait for another process.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    std::unique_ptr<HistoryStore> store(new HistoryStore(db, path));
    Status laidOut = store->Exec(kSchema);
    if (laidOut.Ok()) laidOut = store->AddColumns("state", kIntentColumns);
    if (laidOut.Ok()) laidOut = store->AddColumns("restored", kRestoredColumn);
    if (laidOut.Ok()) laidOut = store->Exec(kPendingIndex);
    if (!laidOut.Ok()) return Failure("cannot lay out " + path + ": " + laidOut.Message(), kHostHistoryUnusable);
    // Remembered for StillAtItsPath. It is read after the layout, from the path and not from the
    // open connection.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return Failure("cannot find " + path, kHostHistoryUnusable);
    store->device_ = info.st_dev;
    store->inode_ = info.st_ino;
    return store;
}

// An open connection follows its file through a rename, so after SetAsideHistory a store opened
// earlier would go on writing to the file set aside. Device and inode are compared together
// because an inode number is unique only within one file system.
bool HistoryStore::StillAtItsPath() const {
    struct stat info;
    return ::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

// The text is that of the connection's latest failed call, so this must run before another
// statement, such as a rollback, replaces it.
Status HistoryStore::Failed() const { return Failure(sqlite3_errmsg(connection_.Handle()), kHostHistoryUnusable); }

Status HistoryStore::Exec(const char* sql) {
    if (sqlite3_exec(connection_.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK) return Success();
    return Failed();
}

// `probed` is one column of the group that `columns` adds. It can stand for the whole group
// because the transaction adds all of them or none.
Status HistoryStore::AddColumns(const std::string& probed, const char* columns) {
    const std::string probe = "SELECT " + probed + " FROM history LIMIT 0";
    // A query that names a missing column fails when it is prepared, so nothing has to be run to
    // learn whether the column is there.
    if (qiro::common::Statement(connection_, probe.c_str()).Ok()) return Success();
    // IMMEDIATE takes the write lock at once, so the second probe sees what any earlier writer
    // committed.
    const Status begun = Exec("BEGIN IMMEDIATE");
    if (!begun.Ok()) return begun;
    // Another process may have added them while this one waited for the write lock.
    const Status added = qiro::common::Statement(connection_, probe.c_str()).Ok() ? Success() : Exec(columns);
    const Status committed = added.Ok() ? Exec("COMMIT") : added;
    // A failed COMMIT can leave the transaction open, and the next BEGIN on this connection would
    // then fail.
    if (!committed.Ok()) Exec("ROLLBACK");
    return committed;
}

// The state is set here whatever the caller put in the entry.
Result<int64_t> HistoryStore::Append(HistoryEntry entry, int keep) {
    entry.state = kEntryCompleted;
    return Insert(entry, keep);
}

// Writes the intent before the change runs. The returned id is what Complete or Remove needs
// afterwards; until then trimming leaves the entry alone.
Result<int64_t> HistoryStore::Begin(HistoryEntry entry, int keep) {
    entry.state = kEntryPending;
    return Insert(entry, keep);
}

// Insertion and both kinds of trimming commit together or not at all, so a failed insert costs no
// old entry.
Result<int64_t> HistoryStore::Insert(const HistoryEntry& given, int keep) {
    HistoryEntry entry = given;
    if (entry.time.empty()) entry.time = UtcNowText();
    const Status begun = Exec("BEGIN IMMEDIATE");
    if (!begun.Ok()) return begun;
    qiro::common::Statement insert(connection_,
                              "INSERT INTO history (time, user, address, channel, params, code, before, after, changed,"
                              " state, intended, note, restore_of, restored)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    // The numbers follow the column list above: a new column needs its place in both and in the
    // VALUES.
    bool stored = insert.Ok() &&
                  insert.Bind(1, entry.time).Bind(2, entry.user).Bind(3, entry.address)
                          .Bind(4, entry.channel).Bind(5, Stored(entry.params))
                          .Bind(6, static_cast<int64_t>(entry.code)).Bind(7, Stored(entry.before))
                          .Bind(8, Stored(entry.after)).Bind(9, Stored(entry.changed))
                          .Bind(10, entry.state).Bind(11, Stored(entry.intended)).Bind(12, entry.note)
                          .Bind(13, entry.restoreOf)
                          .Bind(14, std::string(entry.restoredBefore ? kRestoredBefore : kRestoredAfter))
                          .Step() == SQLITE_DONE;
    // Read right after the insert, before anything else can insert on this connection.
    // AUTOINCREMENT does not hand out an id again after its row is deleted.
    const int64_t id = stored ? sqlite3_last_insert_rowid(connection_.Handle()) : 0;
    if (stored) {
        // The oldest go in the same transaction, so the store never holds more than `keep`
        // completed entries; a pending one stays until recovery completes it.
        qiro::common::Statement trim(connection_, "DELETE FROM history WHERE id <= ?1 AND state <> 'pending'");
        // With id 120 and keep 50, entries up to 70 go and 71 to 120 stay. Gaps in the ids leave
        // fewer than `keep`. A `keep` of zero or less counts as 1, which spares the new entry.
        stored = trim.Ok() && trim.Bind(1, id - (keep > 0 ? keep : 1)).Step() == SQLITE_DONE;
    }
    if (stored) stored = KeepUnderMaximumBytes(id);
    // Failed() is called here, ahead of the ROLLBACK, while the connection still holds the error
    // of the step that failed.
    Status committed = stored ? Exec("COMMIT") : Failed();
    if (committed.Ok()) return id;
    Exec("ROLLBACK");
    return committed;
}

// Gives the first column of the first row, or -1 on failure; the sizes and counts asked for here
// are not negative, so the two cannot be confused.
int64_t HistoryStore::Pragma(const char* sql) {
    qiro::common::Statement query(connection_, sql);
    return query.Ok() && query.Step() == SQLITE_ROW ? query.Integer(0) : -1;
}

bool HistoryStore::KeepUnderMaximumBytes(int64_t newest) {
    // Bounded: each round removes up to 16 of the oldest completed entries, never the new one.
    for (int round = 0; round < 64; ++round) {
        // Deleted rows leave their pages on the free list and the file keeps its size, so free
        // pages are subtracted; otherwise deleting would bring the total no lower. 1000 pages with
        // 200 free at 4096 bytes count as 800 * 4096 = 3,276,800 bytes.
        const int64_t pages = Pragma("PRAGMA page_count"), free = Pragma("PRAGMA freelist_count");
        const int64_t pageSize = Pragma("PRAGMA page_size");
        if (pages < 0 || free < 0 || pageSize < 0) return false;
        if ((pages - free) * pageSize <= kMaxHistoryBytes) return true;
        qiro::common::Statement trim(connection_,
                                "DELETE FROM history WHERE id IN (SELECT id FROM history WHERE id < ?1 AND"
                                " state <> 'pending' ORDER BY id LIMIT 16)");
        if (!trim.Ok() || trim.Bind(1, newest).Step() != SQLITE_DONE) return false;
        // Nothing was left to delete: the rest is the new entry and any pending ones. The insert
        // still goes through, even above the limit.
        if (sqlite3_changes(connection_.Handle()) == 0) return true;  // the new entry alone
    }
    // After 64 rounds, at most 1024 entries, the insert is accepted as it stands and later inserts
    // go on trimming.
    return true;
}

// Writes only what is known once the change has run; user, time, params and the record before stay
// as Begin stored them. The state condition keeps a finished entry from being completed twice.
Status HistoryStore::Complete(const HistoryEntry& entry) {
    qiro::common::Statement update(connection_,
                              "UPDATE history SET code = ?2, after = ?3, changed = ?4, state = ?5, note = ?6"
                              " WHERE id = ?1 AND state = 'pending'");
    const bool stored = update.Ok() &&
                        update.Bind(1, entry.id).Bind(2, static_cast<int64_t>(entry.code)).Bind(3, Stored(entry.after))
                                .Bind(4, Stored(entry.changed)).Bind(5, entry.state).Bind(6, entry.note)
                                .Step() == SQLITE_DONE;
    if (!stored) return Failed();
    // An UPDATE that matches no row also ends in SQLITE_DONE, so only the count of changed rows
    // shows that the entry was missing or already completed.
    if (sqlite3_changes(connection_.Handle()) != 1)
        return Failure("the history holds no pending entry " + std::to_string(entry.id), kHostHistoryUnusable);
    return Success();
}

// Removes the entry whatever its state, and succeeds also when there is none with that id.
Status HistoryStore::Remove(int64_t id) {
    qiro::common::Statement remove(connection_, "DELETE FROM history WHERE id = ?1");
    if (remove.Ok() && remove.Bind(1, id).Step() == SQLITE_DONE) return Success();
    return Failed();
}

// An empty optional means that nothing is pending; a failure means that the store could not be
// read. Callers must keep the two apart.
Result<std::optional<HistoryEntry>> HistoryStore::OldestPending() {
    const std::string sql = std::string("SELECT ") + kColumns + " FROM history WHERE state = 'pending' ORDER BY id LIMIT 1";
    qiro::common::Statement query(connection_, sql.c_str());
    const int step = query.Ok() ? query.Step() : SQLITE_ERROR;
    if (step == SQLITE_ROW) return std::optional<HistoryEntry>(EntryOfRow(query));
    if (step == SQLITE_DONE) return std::optional<HistoryEntry>();
    return Failed();
}

// Newest first. `beforeId` 0 starts at the newest entry, and the last id of one page asks for the
// next: with ids 1 to 5 and a count of 2, List(0, 2) gives 5 and 4, then List(4, 2) gives 3 and 2.
// SQLite takes a negative LIMIT as no limit.
Result<std::vector<HistoryEntry>> HistoryStore::List(int64_t beforeId, int count) {
    const std::string sql =
        std::string("SELECT ") + kColumns + " FROM history WHERE ?1 = 0 OR id < ?1 ORDER BY id DESC LIMIT ?2";
    qiro::common::Statement query(connection_, sql.c_str());
    if (!query.Ok()) return Failed();
    query.Bind(1, beforeId).Bind(2, static_cast<int64_t>(count));
    std::vector<HistoryEntry> entries;
    int step;
    while ((step = query.Step()) == SQLITE_ROW) entries.push_back(EntryOfRow(query));
    // An error partway drops the rows already read, so a short list is not mistaken for the end of
    // the history.
    if (step == SQLITE_DONE) return entries;
    return Failed();
}

// An id that was trimmed or never given out yields an empty optional, not a failure.
Result<std::optional<HistoryEntry>> HistoryStore::Find(int64_t id) {
    const std::string sql = std::string("SELECT ") + kColumns + " FROM history WHERE id = ?1";
    qiro::common::Statement query(connection_, sql.c_str());
    const int step = query.Ok() ? query.Bind(1, id).Step() : SQLITE_ERROR;
    if (step == SQLITE_ROW) return std::optional<HistoryEntry>(EntryOfRow(query));
    if (step == SQLITE_DONE) return std::optional<HistoryEntry>();
    return Failed();
}

// Empty when the root gives no path; the functions below test for that before they touch a file.
std::string HistoryPathUnder(const std::string& root) {
    std::string path;
    return seams::HostStorePath(root, seams::HostStore::kHistory, &path) ? path : std::string();
}

// A missing or empty file is not spoiled here, since a new store can be laid out in it. `why` is
// written only when the result is true.
bool HistorySpoiled(const std::string& root, std::string* why) {
    const std::string path = HistoryPathUnder(root);
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || info.st_size == 0) return false;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        rc = sqlite3_exec(db, "PRAGMA quick_check; SELECT count(*) FROM history;", nullptr, nullptr, nullptr);
    }
    // The low byte is the primary code: the extended code 267 gives 267 & 0xff = 11,
    // SQLITE_CORRUPT. Other failures, such as a busy store, a file that cannot be opened or a
    // missing table, do not count as spoiled.
    const int primary = rc & 0xff;
    const bool spoiled = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
    // Taken before the close, which frees the text.
    if (spoiled) *why = sqlite3_errmsg(db);
    sqlite3_close(db);
    return spoiled;
}

// Reads just the first 16 bytes, so it costs little but does not notice damage further in. Unlike
// HistorySpoiled, it counts an empty file as spoiled.
bool HistoryHeaderSpoiled(const std::string& root, std::string* why) {
    const std::string path = HistoryPathUnder(root);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // missing: the change makes it; unreadable: the change's write says so
    char header[16] = {};
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    static const char kHeader[16] = "SQLite format 3";  // and its terminating zero
    if (got == 0) *why = "the file is empty";
    else if (got != static_cast<ssize_t>(sizeof header) || std::memcmp(header, kHeader, sizeof header) != 0)
        *why = "the file is not a database: its header is overwritten";
    else return false;
    return true;
}

// Moves the file aside under a stamped name and returns that name; the data is kept, and the old
// path is free for a new store.
Result<std::string> SetAsideHistory(const std::string& root, const std::string& why) {
    const std::string path = HistoryPathUnder(root);
    if (path.empty()) return Failure("no appliance root", kHostHistoryUnusable);
    const std::string stamp = UtcNowText();
    std::string compact;
    for (char c : stamp)
        if (c != '-' && c != ':') compact += c;
    const std::string aside = path + ".spoiled-" + compact;
    // The database moves first: if that fails, its journals have not been touched.
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return Failure("the settings history " + path + " is spoiled (" + why + ") and cannot be set aside",
                       kHostHistoryUnusable);
    // SQLite finds these files by the database's name, so a log left behind would lie beside the
    // new database, and its changes would be missing from the old one. They may not exist, so the
    // results are ignored.
    for (const char* suffix : {"-wal", "-shm"}) ::rename((path + suffix).c_str(), (aside + suffix).c_str());
    WriteLogLine("qiro-webapi: the settings history " + path + " is spoiled (" + why + "); set aside as " + aside +
                 ", and a new one is made at the next change");
    return aside;
}

std::vector<std::string> SetAsideHistories(const std::string& root) {
    const std::string path = HistoryPathUnder(root);
    std::vector<std::string> found;
    if (path.empty()) return found;
    const std::string folder = qiro::common::ParentFolder(path);
    // readdir gives bare names, so the folder and its slash are cut off: for "/a/h.db" the prefix
    // is "h.db.spoiled-".
    const std::string prefix = path.substr(folder.size() + 1) + ".spoiled-";
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as one with nothing set aside.
    if (!dir) return found;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        // SetAsideHistory moves journals under the same prefix; they are left out so that each
        // store is listed once. The length test keeps the compare position from wrapping below
        // zero.
        const bool journal = name.size() > 4 && (name.compare(name.size() - 4, 4, "-wal") == 0 ||
                                                 name.compare(name.size() - 4, 4, "-shm") == 0);
        if (name.compare(0, prefix.size(), prefix) == 0 && !journal) found.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());  // the stamps sort by time
    return found;
}

}  // namespace qiro::host
