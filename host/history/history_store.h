// The settings history (kHistoryDbPath under the root): one entry for each "set" that the
// HTTP host or the `settings` command ran, newest kept, oldest removed. SQLite, owner-only,
// shared by every worker and command; not a setting, so `dump` does not show it.
#pragma once

#include <json/value.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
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
    // Opens the store, creating it when missing. Null, with `error`, when it cannot be used.
    static std::unique_ptr<HistoryStore> Open(const std::string& root, std::string* error);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Adds `entry` (its id and, when empty, its time are set here) and removes all but the
    // newest `keep` entries, in one transaction. False, with `error`, when nothing was added.
    bool Append(HistoryEntry* entry, int keep, std::string* error);
    // Up to `count` entries older than `beforeId` (0: from the newest), newest first.
    bool List(int64_t beforeId, int count, std::vector<HistoryEntry>* entries, std::string* error);
    // 1 found, 0 no such entry, -1 with `error` when the store cannot be read.
    int Find(int64_t id, HistoryEntry* entry, std::string* error);

private:
    explicit HistoryStore(sqlite3* db) : db_(db) {}
    bool Exec(const char* sql, std::string* error);
    sqlite3* db_;
};

}  // namespace qirohost
