#include "appliance/sharing/sharing_store.h"

#include "appliance/boundary/error_record.h"
#include "appliance/sharing/sharing_db.h"

#include <cstdint>
#include <memory>

namespace qiro::standin {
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
bool ReadPairs(qiro::common::Statement& select, long long valueLow, long long valueHigh, Map* out) {
    Map rows;
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        long long key = select.Integer(0);
        long long value = select.Integer(1);
        if (!InRange(key, 0, UINT32_MAX) || !InRange(value, valueLow, valueHigh)) {
            RecordError(kErrCorrupt);
            return false;
        }
        rows.emplace_hint(rows.end(), static_cast<unsigned int>(key),
                          static_cast<typename Map::mapped_type>(value));
    }
    if (rc != SQLITE_DONE) return RecordSqliteFailure(rc);
    out->swap(rows);
    return true;
}

bool SelectPrivileges(qiro::common::Connection& db, int profile, FlagMap* flags) {
    qiro::common::Statement select(db, kSelectPrivileges);
    select.Bind(1, static_cast<int64_t>(profile));
    return ReadPairs(select, 0, 1, flags);
}

bool SelectLimits(qiro::common::Connection& db, LimitMap* limits) {
    qiro::common::Statement select(db, kSelectLimits);
    return ReadPairs(select, INT32_MIN, INT32_MAX, limits);
}

// Every table in one read transaction, kept for the sessions that find the file unchanged
// (the caller checked that the file is settled enough to keep them).
const SharingRows* AllRows(SharingDbSession& session) {
    if (const SharingRows* kept = session.KeptRows()) return kept;
    auto rows = std::make_unique<SharingRows>();
    {
        Transaction read(*session.Db(), Transaction::kRead);
        if (!read.Begun()) return nullptr;
        for (int profile = 0; profile < kProfileCount; ++profile)
            if (!SelectPrivileges(*session.Db(), profile, &rows->profiles[profile])) return nullptr;
        if (!SelectLimits(*session.Db(), &rows->limits) || !read.Commit()) return nullptr;
    }
    session.Keep(std::move(rows));
    return session.KeptRows();
}

bool Stepped(qiro::common::Statement& statement) {
    const int rc = statement.Step();
    if (rc != SQLITE_DONE) return RecordSqliteFailure(rc);
    const int reset = statement.Reset();
    return reset == SQLITE_OK || RecordSqliteFailure(reset);
}

bool UpsertPrivileges(qiro::common::Connection& db, int profile, const FlagMap& flags) {
    qiro::common::Statement insert(db, kUpsertPrivilege);
    for (const auto& entry : flags) {
        insert.Bind(1, static_cast<int64_t>(profile))
            .Bind(2, static_cast<int64_t>(entry.first))
            .Bind(3, static_cast<int64_t>(entry.second ? 1 : 0));
        if (!Stepped(insert)) return false;
    }
    return true;
}

// The rows of a two-column SELECT, for a comparison only: false when they cannot be read or
// one is spoiled, which leaves the write to replace them or to fail itself.
template <typename Map>
bool RowsAsStored(qiro::common::Statement& select, long long valueLow, long long valueHigh, Map* out) {
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        const long long key = select.Integer(0);
        const long long value = select.Integer(1);
        if (!InRange(key, 0, UINT32_MAX) || !InRange(value, valueLow, valueHigh)) return false;
        (*out)[static_cast<unsigned int>(key)] = static_cast<typename Map::mapped_type>(value);
    }
    return rc == SQLITE_DONE;
}

// Looked at inside the write transaction, so that no other writer can change the rows
// between the look and the write it saves.
bool FlagsStored(qiro::common::Connection& db, int profile, const FlagMap& flags, bool wholeProfile) {
    qiro::common::Statement select(db, kSelectPrivileges);
    select.Bind(1, static_cast<int64_t>(profile));
    FlagMap stored;
    if (!RowsAsStored(select, 0, 1, &stored)) return false;
    if (wholeProfile) return stored == flags;
    for (const auto& entry : flags) {
        const auto found = stored.find(entry.first);
        if (found == stored.end() || found->second != entry.second) return false;
    }
    return true;
}

bool LimitsStored(qiro::common::Connection& db, const LimitMap& limits) {
    qiro::common::Statement select(db, kSelectLimits);
    LimitMap stored;
    return RowsAsStored(select, INT32_MIN, INT32_MAX, &stored) && stored == limits;
}

}  // namespace

// A file changed moments ago is read table by table, as a call asks: its rows are not kept, so
// reading them all would be work thrown away.
bool ReadPrivileges(SharingDbSession& session, int profile, FlagMap* flags) {
    if (!session.Keepable()) return SelectPrivileges(*session.Db(), profile, flags);
    const SharingRows* rows = AllRows(session);
    if (!rows) return false;
    *flags = rows->profiles[profile];
    return true;
}

// Rows that a "set" gives back unchanged are not written: a transaction that writes nothing
// commits without flushing the file.
bool StorePrivileges(SharingDbSession& session, int profile, const FlagMap& changes) {
    session.Forget();
    Transaction transaction(*session.Db(), Transaction::kWrite);
    if (!transaction.Begun()) return false;
    const bool stored = FlagsStored(*session.Db(), profile, changes, false);
    return (stored || UpsertPrivileges(*session.Db(), profile, changes)) && transaction.Commit();
}

bool ReplaceAllPrivileges(SharingDbSession& session, const FlagMap* profiles) {
    session.Forget();
    qiro::common::Connection& db = *session.Db();
    Transaction transaction(db, Transaction::kWrite);
    if (!transaction.Begun()) return false;
    bool stored = true;
    for (int profile = 0; profile < kProfileCount && stored; ++profile)
        stored = FlagsStored(db, profile, profiles[profile], true);
    if (stored) return transaction.Commit();
    if (!RunStatement(db, kDeletePrivileges)) return false;
    for (int profile = 0; profile < kProfileCount; ++profile)
        if (!UpsertPrivileges(db, profile, profiles[profile])) return false;
    return transaction.Commit();
}

bool ReadLimits(SharingDbSession& session, LimitMap* limits) {
    if (!session.Keepable()) return SelectLimits(*session.Db(), limits);
    const SharingRows* rows = AllRows(session);
    if (!rows) return false;
    *limits = rows->limits;
    return true;
}

bool ReplaceLimits(SharingDbSession& session, const LimitMap& limits) {
    session.Forget();
    qiro::common::Connection& db = *session.Db();
    Transaction transaction(db, Transaction::kWrite);
    if (!transaction.Begun()) return false;
    if (LimitsStored(db, limits)) return transaction.Commit();
    if (!RunStatement(db, kDeleteLimits)) return false;
    {
        qiro::common::Statement insert(db, kInsertLimit);
        for (const auto& entry : limits) {
            insert.Bind(1, static_cast<int64_t>(entry.first)).Bind(2, static_cast<int64_t>(entry.second));
            if (!Stepped(insert)) return false;
        }
    }
    return transaction.Commit();
}

}  // namespace qiro::standin
