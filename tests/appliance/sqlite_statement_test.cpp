// The SQLite statement wrapper: each statement prepared once per connection, a clean slate
// for each use, and SQLite's result codes for every failure.
#include "common/sqlite_statement.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Runs SQL through Connection and Statement on an in-memory database and checks values and result
// codes. Each test takes its own database with an empty table t, so neither rows nor prepared
// statements pass between tests. A Statement is bound, stepped and then read, with parameters
// counted from 1 and columns from 0. Run does a whole text in one call and ends in SQLITE_DONE or
// an error code.
std::unique_ptr<qiro::common::Connection> InMemory() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    auto connection = std::make_unique<qiro::common::Connection>(db);
    EXPECT_EQ(connection->Run("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT, b BLOB)"), SQLITE_DONE);
    return connection;
}

TEST(SqliteStatement, IsPreparedOncePerConnectionAndStartsEachUseClean) {
    auto db = InMemory();
    int rc = SQLITE_ERROR;
    sqlite3_stmt* first = db->Prepared("SELECT ?1", &rc);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rc, SQLITE_OK);
    // The same pointer for the same text shows that the statement was not prepared a second time.
    EXPECT_EQ(db->Prepared("SELECT ?1", &rc), first);
    {
        qiro::common::Statement select(*db, "SELECT ?1");
        select.Bind(1, int64_t{5});
        ASSERT_EQ(select.Step(), SQLITE_ROW);
        EXPECT_EQ(select.Integer(0), 5);
    }  // left mid-result: the next use starts over, its bindings cleared
    // This shares one sqlite3_stmt with the Statement above, so a position or a 5 left over from
    // it would show here.
    qiro::common::Statement again(*db, "SELECT ?1");
    ASSERT_EQ(again.Step(), SQLITE_ROW);
    // Prepared hands out the statement that is now on its row, and must not reset it: after a
    // reset the next Step would give the row again, not SQLITE_DONE.
    EXPECT_EQ(sqlite3_column_type(db->Prepared("SELECT ?1", &rc), 0), SQLITE_NULL);
    EXPECT_EQ(again.Step(), SQLITE_DONE);
}

TEST(SqliteStatement, TypedValuesGoInAndComeOutWhole) {
    auto db = InMemory();
    // The length is given because a string built from the bare literal would end at the zero byte.
    const std::string text("a\0b", 3);
    const std::string bytes("\x00\xff\x01", 3);
    {
        qiro::common::Statement insert(*db, "INSERT INTO t (k, v, b) VALUES (?1, ?2, ?3)");
        // The key is -(2^53 + 1), which a double cannot hold, so a detour through floating point
        // would change it.
        insert.Bind(1, int64_t{-9007199254740993}).Bind(2, text).BindBlob(3, bytes);
        EXPECT_EQ(insert.Step(), SQLITE_DONE);
        // SQLite refuses new bindings on a stepped statement until it is reset.
        EXPECT_EQ(insert.Reset(), SQLITE_OK);
        insert.Bind(1, int64_t{1}).Bind(2, std::string()).BindBlob(3, std::string());
        EXPECT_EQ(insert.Step(), SQLITE_DONE);
    }
    qiro::common::Statement select(*db, "SELECT k, v, b FROM t ORDER BY k");
    ASSERT_EQ(select.Step(), SQLITE_ROW);
    EXPECT_EQ(select.Integer(0), int64_t{-9007199254740993});
    EXPECT_EQ(select.Text(1), text);
    EXPECT_EQ(select.Blob(2), bytes);
    ASSERT_EQ(select.Step(), SQLITE_ROW);
    EXPECT_EQ(select.Text(1), "");
    EXPECT_EQ(select.Blob(2), "");
    EXPECT_EQ(select.Step(), SQLITE_DONE);
}

TEST(SqliteStatement, AFailedPrepareBindOrStepIsItsResultCode) {
    auto db = InMemory();
    struct Case {
        const char* name;
        const char* sql;
        int bindIndex;  // 0: no bind
        int expected;
        int run;  // Run() of the same text, which binds nothing
    };
    const Case cases[] = {
        {"no such table", "SELECT * FROM absent", 0, SQLITE_ERROR, SQLITE_ERROR},
        {"not SQL", "SELEKT 1", 0, SQLITE_ERROR, SQLITE_ERROR},
        {"nothing to run", "  -- a comment", 0, SQLITE_MISUSE, SQLITE_MISUSE},
        {"a bind past the parameters", "SELECT ?1", 2, SQLITE_RANGE, SQLITE_DONE},
        {"a constraint broken", "INSERT INTO t (k) VALUES (1), (1)", 0, SQLITE_CONSTRAINT,
         SQLITE_CONSTRAINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qiro::common::Statement statement(*db, c.sql);
        if (c.bindIndex) {
            // Index 2 does not exist in "SELECT ?1", so the first bind fails with SQLITE_RANGE.
            // The second is valid and must not hide that.
            statement.Bind(c.bindIndex, int64_t{1}).Bind(1, int64_t{2});  // the first failure counts
        }
        // The low byte is the primary code: an extended constraint code such as 1555 gives 1555 &
        // 0xff = 19, SQLITE_CONSTRAINT.
        EXPECT_EQ(statement.Step() & 0xff, c.expected);
        // In the constraint case the failed INSERT leaves no row behind, and Run fails again on
        // its own two equal keys.
        EXPECT_EQ(db->Run(c.sql) & 0xff, c.run);
    }
    qiro::common::Connection closed(nullptr);
    EXPECT_EQ(closed.Run("SELECT 1"), SQLITE_MISUSE);
}

}  // namespace

// A store that must notice a spoiled file hears of every failed prepare and step, whichever
// statement met it, and of nothing else.
TEST(SqliteStatement, TheConnectionsWatcherHearsEachFailedPrepareAndStep) {
    auto db = InMemory();
    std::vector<int> heard;
    db->WatchFailures([&](int rc) { heard.push_back(rc); });
    EXPECT_EQ(db->Run("INSERT INTO t (k) VALUES (1)"), SQLITE_DONE);
    {
        qiro::common::Statement select(*db, "SELECT k FROM t");
        EXPECT_EQ(select.Step(), SQLITE_ROW);
        EXPECT_EQ(select.Step(), SQLITE_DONE);
    }
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(db->Run("INSERT INTO t (k) VALUES (1)"), SQLITE_CONSTRAINT);
    qiro::common::Statement missing(*db, "SELECT * FROM no_such_table");
    EXPECT_EQ(missing.Step(), SQLITE_ERROR);
    // The missing table is heard once, from the prepare, although Step returned the same error
    // afterwards.
    EXPECT_EQ(heard, (std::vector<int>{SQLITE_CONSTRAINT, SQLITE_ERROR}));
}
