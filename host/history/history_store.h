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

namespace qirohost {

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
};

constexpr int kDefaultHistoryLimit = 1000;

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
    // Up to `count` entries older than `beforeId` (0: from the newest), newest first.
    Result<std::vector<HistoryEntry>> List(int64_t beforeId, int count);
    // The entry of `id`; none when the store holds no such entry.
    Result<std::optional<HistoryEntry>> Find(int64_t id);
    // Whether the file at the store's path is still the one this store has open.
    bool StillAtItsPath() const;

private:
    HistoryStore(sqlite3* db, std::string path) : connection_(db), path_(std::move(path)) {}
    Status Exec(const char* sql);
    Status Failed() const;  // of the statement that just failed
    common::Connection connection_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace qirohost
