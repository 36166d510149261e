/*
 * Reads and writes the two tables of the store through a database handle that the caller holds for
 * the length of the call. Reads gather checked rows in a local map and hand it over only when the
 * SELECT has ended properly. Writes run inside one WriteTransaction, whose destructor rolls back
 * on every early return, so a change is stored whole or not at all. Replacing means deleting all
 * rows and inserting the new ones before the commit.
 */
#include "appliance/sharing/sharing_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/sharing/sharing_db.h"

#include <cstdint>

namespace standin {
namespace {

constexpr const char* kSelectPrivileges =
    "SELECT id, flag FROM privilege WHERE profile = ?1 ORDER BY id";
// A new (profile, id) pair is inserted; for an existing one only the flag changes.
constexpr const char* kUpsertPrivilege =
    "INSERT INTO privilege (profile, id, flag) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (profile, id) DO UPDATE SET flag = excluded.flag";
constexpr const char* kDeletePrivileges = "DELETE FROM privilege";
constexpr const char* kSelectLimits = "SELECT uid, max_links FROM link_limit ORDER BY uid";
constexpr const char* kInsertLimit = "INSERT INTO link_limit (uid, max_links) VALUES (?1, ?2)";
constexpr const char* kDeleteLimits = "DELETE FROM link_limit";

bool InRange(long long value, long long low, long long high) {
    return value >= low && value <= high;
}

// Streams the rows of a two-column SELECT into an ordered map: rows arrive in key order, so
// each insertion goes at the end.
template <typename Map>
bool ReadPairs(Statement& select, long long valueLow, long long valueHigh, Map* out) {
    Map rows;
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        long long key = select.Column(0);
        long long value = select.Column(1);
        // SQLite integers have 64 bits, so values are checked before the casts below narrow them.
        // A privilege flag of 2 is reported as corrupt instead of being read as true.
        if (!InRange(key, 0, UINT32_MAX) || !InRange(value, valueLow, valueHigh)) {
            RecordError(kErrCorrupt);
            return false;
        }
        rows.emplace_hint(rows.end(), static_cast<unsigned int>(key),
                          static_cast<typename Map::mapped_type>(value));
    }
    // The loop also ends on an error; only SQLITE_DONE proves that all rows were seen.
    if (rc != SQLITE_DONE) return RecordSqliteFailure(rc);
    out->swap(rows);
    return true;
}

// Opens no transaction of its own: the caller must have begun one, or the rows before a failure
// would stay stored.
bool UpsertPrivileges(sqlite3* db, int profile, const FlagMap& flags) {
    Statement insert(db, kUpsertPrivilege);
    if (!insert.Prepared()) return false;
    for (const auto& entry : flags) {
        if (!insert.Bind(1, profile) || !insert.Bind(2, entry.first) ||
            !insert.Bind(3, entry.second ? 1 : 0))
            return false;
        int rc = insert.Step();
        if (rc != SQLITE_DONE) return RecordSqliteFailure(rc);
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the next
        // entry depends on this.
        if (!insert.Reset()) return false;
    }
    return true;
}

}  // namespace

bool ReadPrivileges(sqlite3* db, int profile, FlagMap* flags) {
    Statement select(db, kSelectPrivileges);
    return select.Prepared() && select.Bind(1, profile) && ReadPairs(select, 0, 1, flags);
}

bool StorePrivileges(sqlite3* db, int profile, const FlagMap& changes) {
    WriteTransaction transaction(db);
    return transaction.Begun() && UpsertPrivileges(db, profile, changes) &&
           transaction.Commit();
}

// The delete covers all profiles, so one whose map is empty ends up without rows.
bool ReplaceAllPrivileges(sqlite3* db, const FlagMap* profiles) {
    WriteTransaction transaction(db);
    if (!transaction.Begun() || !RunStatement(db, kDeletePrivileges)) return false;
    for (int profile = 0; profile < kProfileCount; ++profile)
        if (!UpsertPrivileges(db, profile, profiles[profile])) return false;
    return transaction.Commit();
}

bool ReadLimits(sqlite3* db, LimitMap* limits) {
    Statement select(db, kSelectLimits);
    return select.Prepared() && ReadPairs(select, INT32_MIN, INT32_MAX, limits);
}

bool ReplaceLimits(sqlite3* db, const LimitMap& limits) {
    WriteTransaction transaction(db);
    if (!transaction.Begun() || !RunStatement(db, kDeleteLimits)) return false;
    {
        // The block finalizes the statement before COMMIT. A plain INSERT is enough, since the
        // table has just been emptied and map keys are unique.
        Statement insert(db, kInsertLimit);
        if (!insert.Prepared()) return false;
        for (const auto& entry : limits) {
            if (!insert.Bind(1, entry.first) || !insert.Bind(2, entry.second)) return false;
            int rc = insert.Step();
            if (rc != SQLITE_DONE) return RecordSqliteFailure(rc);
            if (!insert.Reset()) return false;
        }
    }
    return transaction.Commit();
}

}  // namespace standin
