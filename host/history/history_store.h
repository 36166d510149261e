// The settings history (kHistoryDbPath under the root): one entry for each "set" that the
// HTTP host or the `settings` command ran, newest kept, oldest removed. SQLite, owner-only,
// shared by every worker and command; not a setting, so `dump` does not show it.
#pragma once

#include "host/result.h"
#include "common/sqlite_statement.h"

#include <json/value.h>

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qiro::host {

// An entry's state, as the store holds it (its SQL says 'pending' and 'completed' too).
constexpr const char* kEntryPending = "pending";
constexpr const char* kEntryCompleted = "completed";
constexpr const char* kEntryFoundApplied = "found applied";
constexpr const char* kEntryRolledBack = "rolled back";

struct HistoryEntry {
    int64_t id = 0;       // given by Append, growing
    std::string time;     // UTC, "2026-12-24T16:31:42.123Z"
    std::string user;
    std::string address;  // the client's address, or "local"
    std::string channel;  // "page", "api" or "command line"
    Json::Value params;   // the request's parameters
    int code = 0;         // the answer's code: 0, the module's, or the host's
    Json::Value before;   // the whole record just before (null when it could not be read)
    Json::Value after;    // the whole record just after (null when it could not be read)
    Json::Value changed = Json::Value(Json::arrayValue);  // keys whose value changed
    // kEntryPending from before the change's "set"s run until it is completed; then
    // kEntryCompleted, or one of the states recovery gives an entry it found pending.
    std::string state = kEntryCompleted;
    Json::Value intended;  // the record the change was to make, in RecordForms' compared form
    std::string note;      // what recovery found and did
    int64_t restoreOf = 0;  // the entry a restore brought back; 0 for any other change
    bool restoredBefore = false;  // that restore brought back the entry's record before, not after
};

// Which record of its entry a restore brought back, as the store and the history's JSON say it.
constexpr const char* kRestoredAfter = "after";
constexpr const char* kRestoredBefore = "before";

constexpr int kDefaultHistoryLimit = 1000;
// The bytes the entries may take in the file (its pages in use): the oldest go beyond it, so
// large records cannot grow the file past it by much more than one entry.
constexpr int64_t kMaxHistoryBytes = 32LL * 1024 * 1024;

class HistoryStore {
public:
    // Opens the store, creating it when missing. Every failure of the store carries
    // kHostHistoryUnusable.
    static Result<std::unique_ptr<HistoryStore>> Open(const std::string& root);
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Adds `entry` (stamped now when its time is empty) and removes all but the newest `keep`
    // entries, in one transaction: the new entry's id, or a failure when nothing was added.
    Result<int64_t> Append(HistoryEntry entry, int keep);
    // Adds `entry` marked pending, as Append; the oldest completed entries make room, never a
    // pending one.
    Result<int64_t> Begin(HistoryEntry entry, int keep);
    // Writes the outcome of the pending entry `entry.id`: its code, record after, changed keys,
    // state and note. A failure when no pending entry has that id.
    Status Complete(const HistoryEntry& entry);
    // Removes the entry of `id` (a pending change that changed nothing).
    Status Remove(int64_t id);
    // The oldest pending entry; none when every entry is completed.
    Result<std::optional<HistoryEntry>> OldestPending();
    // Up to `count` entries older than `beforeId` (0: from the newest), newest first.
    Result<std::vector<HistoryEntry>> List(int64_t beforeId, int count);
    // The entry of `id`; none when the store holds no such entry.
    Result<std::optional<HistoryEntry>> Find(int64_t id);
    // Whether the file at the store's path is still the one this store has open.
    bool StillAtItsPath() const;
    const std::string& Path() const { return path_; }

private:
    HistoryStore(sqlite3* db, std::string path) : connection_(db), path_(std::move(path)) {}
    Status Exec(const char* sql);
    Status Failed() const;  // of the statement that just failed
    // Adds `columns` (ALTER TABLE statements) unless the table has the column `probed` already.
    Status AddColumns(const std::string& probed, const char* columns);
    Result<int64_t> Insert(const HistoryEntry& entry, int keep);
    int64_t Pragma(const char* sql);  // the first column of its row; -1 on failure
    // Removes the oldest completed entries while the store holds over kMaxHistoryBytes.
    bool KeepUnderMaximumBytes(int64_t newest);
    qiro::common::Connection connection_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// The history's path under `root`; empty when there is none.
std::string HistoryPathUnder(const std::string& root);

// Whether the history file under `root` is there but not a store SQLite can read (junk
// written over it, a page spoiled), with SQLite's words for it in `why`.
bool HistorySpoiled(const std::string& root, std::string* why);

// Whether the history file under `root` is there and visibly not a SQLite database: emptied,
// or its header overwritten. Cheap (one read of 16 bytes), for each change: a server that has
// the store open would go on writing into its log and never read the spoiled file again.
bool HistoryHeaderSpoiled(const std::string& root, std::string* why);

// Renames the spoiled history file (and its journal files) to PATH.spoiled-STAMP, so that the
// next change makes a new one, and logs it once: the new path, or a failure saying why not.
// The caller holds the host's settings lock, so no other process makes the new file meanwhile.
Result<std::string> SetAsideHistory(const std::string& root, const std::string& why);

// The set-aside history files under `root`, oldest first.
std::vector<std::string> SetAsideHistories(const std::string& root);

}  // namespace qiro::host
