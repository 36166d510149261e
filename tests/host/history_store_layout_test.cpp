// A history file made by an earlier build is opened by a later one: it gains the later columns
// in place, and its entries keep what they said.
#include "appliance/core/layout.h"
#include "host/history/history_store.h"
#include "tests/gtest_helpers/temp_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace qiro::test {
namespace {

// The layout before a restore could bring back the record before an entry, with a change and
// a restore of it.
constexpr const char* kEarlierStore =
    "CREATE TABLE history ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, user TEXT NOT NULL,"
    "  address TEXT NOT NULL, channel TEXT NOT NULL, params TEXT NOT NULL, code INTEGER NOT NULL,"
    "  before TEXT NOT NULL, after TEXT NOT NULL, changed TEXT NOT NULL,"
    "  state TEXT NOT NULL DEFAULT 'completed', intended TEXT NOT NULL DEFAULT 'null',"
    "  note TEXT NOT NULL DEFAULT '', restore_of INTEGER NOT NULL DEFAULT 0);"
    "INSERT INTO history (time, user, address, channel, params, code, before, after, changed)"
    "  VALUES ('2026-12-24T16:31:42.123Z', 'admin', 'local', 'api', '{}', 0, '{\"a\":1}', '{\"a\":2}', '[\"a\"]');"
    "INSERT INTO history (time, user, address, channel, params, code, before, after, changed, restore_of)"
    "  VALUES ('2026-12-24T16:32:42.123Z', 'admin', 'local', 'api', '{}', 0, '{\"a\":1}', '{\"a\":2}', '[\"a\"]', 1);";

// Writes a file in the earlier layout with plain SQLite, opens it through HistoryStore, then
// checks an old restore and a new one side by side.
TEST(HistoryStoreLayout, AnEarlierFileGainsTheRestoredColumnAndItsRestoresBroughtBackTheRecordAfter) {
    TempFolder root("history-layout");
    // The folder's operator/ adds a slash of its own, so the first character of the path is
    // dropped.
    const std::string path = root / std::string(qiro::standin::kHistoryDbPath).substr(1);
    // sqlite3_open creates a missing file but not the folders above it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, kEarlierStore, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    // Closed before the store opens the same file, so that no second connection is there while the
    // layout changes.
    sqlite3_close(db);

    // Declared after `root`, so the store is destroyed before its folder is removed.
    qiro::host::Result<std::unique_ptr<qiro::host::HistoryStore>> store = qiro::host::HistoryStore::Open(root.Path());
    ASSERT_TRUE(store.Ok()) << store.Message();
    // The ids count from 1 in a new table, so 2 is the second insert, the restore of entry 1.
    const qiro::host::Result<std::optional<qiro::host::HistoryEntry>> earlier = store.Value()->Find(2);
    // Two layers to check before reading: the lookup succeeded, and it found an entry.
    ASSERT_TRUE(earlier.Ok() && earlier.Value()) << earlier.Message();
    EXPECT_EQ(1, earlier.Value()->restoreOf);
    // The old row never stored this value, so it must read as false.
    EXPECT_FALSE(earlier.Value()->restoredBefore);

    // Also a restore of entry 1, but of the record before it: only `restoredBefore` tells it from
    // the old row, so the flag must survive being written and read back.
    qiro::host::HistoryEntry undo;
    undo.user = "admin";
    undo.channel = "api";
    undo.restoreOf = 1;
    undo.restoredBefore = true;
    const qiro::host::Result<int64_t> added = store.Value()->Append(undo, 100);
    ASSERT_TRUE(added.Ok()) << added.Message();
    // Looks the entry up by the id that Append returned, which shows that the id names the new
    // row.
    const qiro::host::Result<std::optional<qiro::host::HistoryEntry>> found = store.Value()->Find(added.Value());
    ASSERT_TRUE(found.Ok() && found.Value()) << found.Message();
    EXPECT_TRUE(found.Value()->restoredBefore);
    EXPECT_EQ(1, found.Value()->restoreOf);
}

}  // namespace
}  // namespace qiro::test
