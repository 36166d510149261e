/*
 * Runs SQL through statements that a connection prepares once, keeps under their SQL text and
 * finalizes when it goes. A Statement borrows one of them, so it must not outlive its connection,
 * and two with the same SQL must not be in use at once, as they share one cursor and one set of
 * bindings. Binds come before the first step, and columns are read only after a step that gave a
 * row.
 */
#include "common/sqlite_statement.h"

namespace qiro::common {

// Statements go first: sqlite3_close_v2 would otherwise keep the connection alive until the last
// of them is finalized. A null `db_` makes the close do nothing.
Connection::~Connection() {
    for (auto& statement : statements_) sqlite3_finalize(statement.second);
    sqlite3_close_v2(db_);
}

sqlite3_stmt* Connection::Prepared(const char* sql, int* rc) {
    *rc = SQLITE_OK;
    // The key is the text, not the pointer, so equal SQL from different places shares one
    // statement.
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    if (!db_) {
        *rc = SQLITE_MISUSE;
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    *rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (*rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        NoteFailure(*rc);
        return nullptr;
    }
    if (!statement) {  // only blanks or a comment: nothing to run
        *rc = SQLITE_MISUSE;
        return nullptr;
    }
    statements_.emplace(sql, statement);
    return statement;
}

int Connection::Run(const char* sql) {
    Statement statement(*this, sql);
    int rc;
    while ((rc = statement.Step()) == SQLITE_ROW) {
    }
    return rc;
}

// Forgetting the pointers is what leaves the destructor nothing to finalize or close. Afterwards
// Prepared finds no statement and answers SQLITE_MISUSE.
void Connection::Abandon() {
    statements_.clear();
    db_ = nullptr;
}

Statement::Statement(Connection& connection, const char* sql) : connection_(connection) {
    statement_ = connection.Prepared(sql, &rc_);
}

Statement::~Statement() {
    if (!statement_) return;
    // An unfinished statement would keep its read transaction open, and a reset alone keeps the
    // bindings, which the next use of the same SQL would then inherit.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

// The first error wins: a bind to an index the statement lacks leaves SQLITE_RANGE here, later
// binds do nothing, and Step returns that code without running anything.
Statement& Statement::Kept(int rc) {
    if (rc_ == SQLITE_OK && rc != SQLITE_OK) rc_ = rc;
    return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
    if (!Ok()) return *this;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound.
    return Kept(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT));
}

Statement& Statement::BindBlob(int index, const std::string& bytes) {
    if (!Ok()) return *this;
    return Kept(sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                                  SQLITE_TRANSIENT));
}

Statement& Statement::Bind(int index, int64_t value) {
    if (!Ok()) return *this;
    return Kept(sqlite3_bind_int64(statement_, index, static_cast<sqlite3_int64>(value)));
}

int Statement::Step() {
    if (!statement_) return rc_ != SQLITE_OK ? rc_ : SQLITE_MISUSE;
    if (rc_ != SQLITE_OK) return rc_;
    const int stepped = sqlite3_step(statement_);
    // The watcher hears every failed step, an ordinary constraint violation included, but no
    // failed bind.
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) connection_.NoteFailure(stepped);
    return stepped;
}

int Statement::Reset() {
    if (!statement_) return rc_ != SQLITE_OK ? rc_ : SQLITE_MISUSE;
    // A failed step is reported by the step itself; the reset only makes the statement ready.
    sqlite3_reset(statement_);
    // A failed bind outlasts the reset, and so do the bindings: a parameter not bound again keeps
    // its last value.
    return rc_;
}

std::string Statement::Text(int column) const {
    // The text is fetched before its length, because the fetch may convert the value and change
    // its size. NULL reads as an empty string.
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

int64_t Statement::Integer(int column) const {
    return static_cast<int64_t>(sqlite3_column_int64(statement_, column));
}

}  // namespace qiro::common
