// SPDX-License-Identifier: MIT
#include "fokusari/core/sqlite.hpp"

#include <sqlite3.h>
#include <utility>

namespace fokusari::core::sqlite {

// Compares primary result codes, which is why both error() functions mask theirs with 0xff.
bool Error::is_damage() const { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

void Statement::Finalize::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Statement::Statement(sqlite3* db, sqlite3_stmt* statement)
    : m_db(db)
    , m_statement(statement)
{
}

// Reads the connection's latest error, so it must run before another call on that connection. The
// mask keeps the primary code: 517 becomes 5, SQLITE_BUSY.
Error Statement::error() const { return { sqlite3_errcode(m_db) & 0xff, sqlite3_errmsg(m_db) }; }

// Parameters count from 1, while columns count from 0. A statement that has been stepped needs
// reset() before it can be bound again.
Result<void> Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_statement.get(), index, value) != SQLITE_OK)
        return std::unexpected(error());
    return {};
}

Result<void> Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT: SQLite copies, so the view may end before the step.
    if (sqlite3_bind_text64(
            m_statement.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
        != SQLITE_OK)
        return std::unexpected(error());
    return {};
}

// As with text, a null data pointer binds SQL NULL rather than an empty value.
Result<void> Statement::bind(int index, Blob blob)
{
    if (sqlite3_bind_blob64(
            m_statement.get(), index, blob.bytes.data(), blob.bytes.size(), SQLITE_TRANSIENT)
        != SQLITE_OK)
        return std::unexpected(error());
    return {};
}

Result<void> Statement::bind(int index, std::nullopt_t)
{
    if (sqlite3_bind_null(m_statement.get(), index) != SQLITE_OK)
        return std::unexpected(error());
    return {};
}

int Statement::column_count() const { return sqlite3_column_count(m_statement.get()); }

// Copies the value with its SQLite type, so no conversion takes place. The other statement must be
// standing on a row.
Result<void> Statement::bind_column(int index, const Statement& row, int column)
{
    int code = sqlite3_bind_value(
        m_statement.get(), index, sqlite3_column_value(row.m_statement.get(), column));
    if (code != SQLITE_OK)
        return std::unexpected(error());
    return {};
}

// Columns may be read only after Row, and only until the next step or reset.
Result<Statement::Step> Statement::step()
{
    int code = sqlite3_step(m_statement.get());
    if (code == SQLITE_ROW)
        return Step::Row;
    if (code == SQLITE_DONE)
        return Step::Done;
    // Taken before the reset, which is itself a call on the connection and could change the error.
    auto failure = error();
    // A failed step leaves the statement needing a reset before it can be used again.
    sqlite3_reset(m_statement.get());
    return std::unexpected(failure);
}

// sqlite3_reset alone keeps the old bindings; clearing them makes a parameter that is not bound
// again NULL instead of a leftover value.
void Statement::reset()
{
    sqlite3_reset(m_statement.get());
    sqlite3_clear_bindings(m_statement.get());
}

// SQLite converts here: NULL reads as 0 and the text "12" as 12. column_integer tells such cases
// apart.
std::int64_t Statement::column_int(int index) const
{
    return sqlite3_column_int64(m_statement.get(), index);
}

// The type is asked before any read, since SQLite leaves it undefined once a value has been
// converted.
std::optional<std::int64_t> Statement::column_integer(int index) const
{
    if (sqlite3_column_type(m_statement.get(), index) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_int64(m_statement.get(), index);
}

bool Statement::column_is_null(int index) const
{
    return sqlite3_column_type(m_statement.get(), index) == SQLITE_NULL;
}

bool Statement::column_is_blob(int index) const
{
    return sqlite3_column_type(m_statement.get(), index) == SQLITE_BLOB;
}

std::string Statement::column_text(int index) const
{
    // The text is fetched first because that may convert it to UTF-8; the size then counts the
    // converted bytes. Using the size keeps embedded zero bytes.
    auto* text = sqlite3_column_text(m_statement.get(), index);
    int size = sqlite3_column_bytes(m_statement.get(), index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}

// SQLite returns a null pointer for an empty blob too, so NULL and empty both give an empty
// string; column_is_null separates them.
std::string Statement::column_blob(int index) const
{
    auto* bytes = sqlite3_column_blob(m_statement.get(), index);
    int size = sqlite3_column_bytes(m_statement.get(), index);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                 : std::string();
}

// The v2 close waits for unfinalized statements, so a Statement may be destroyed after its
// Database.
void Database::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Database::Database(sqlite3* db)
    : m_db(db)
{
}

// Without a connection there is no message to ask for, so the text comes from the code alone.
Error Database::error(int code) const
{
    return { code & 0xff, m_db ? sqlite3_errmsg(m_db.get()) : sqlite3_errstr(code) };
}

Result<Database> Database::open(const std::filesystem::path& file, Mode mode)
{
    sqlite3* raw = nullptr;
    int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                       : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // NOMUTEX turns off the connection's own locking: two threads must not use it at the same
    // time.
    int code = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // Takes ownership before the code is checked, because a failed open usually still returns a
    // handle that has to be closed.
    Database db(raw);
    if (code != SQLITE_OK)
        return std::unexpected(db.error(code));
    sqlite3_extended_result_codes(raw, 0);
    // Another connection (a second process of the program, a bench, a backup tool) may
    // hold the write lock briefly.
    sqlite3_busy_timeout(raw, 1000);
    return db;
}

// Runs every statement in sql, drops any rows and stops at the first error. Outside a transaction,
// the statements before the error stay in effect.
Result<void> Database::execute(const char* sql)
{
    int code = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        return std::unexpected(error(code));
    return {};
}

// Compiles only the first statement in sql; the rest is ignored.
Result<Statement> Database::prepare(std::string_view sql, Use use)
{
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v3(m_db.get(), sql.data(), static_cast<int>(sql.size()),
        use == Use::Reused ? SQLITE_PREPARE_PERSISTENT : 0, &raw, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::unexpected(error(code));
    }
    return Statement(m_db.get(), raw);
}

// Returns the first column of the first row. No row is an error, but a NULL reads as 0.
Result<std::int64_t> Database::query_int(const char* sql)
{
    auto statement = prepare(sql);
    if (!statement)
        return std::unexpected(statement.error());
    auto step = statement->step();
    if (!step)
        return std::unexpected(step.error());
    if (*step != Statement::Step::Row)
        return std::unexpected(Error { SQLITE_ERROR, "no row" });
    return statement->column_int(0);
}

int Database::changes() const { return sqlite3_changes(m_db.get()); }

bool Database::in_transaction() const { return sqlite3_get_autocommit(m_db.get()) == 0; }

// SQLite normally deletes the WAL file when the last connection closes; this setting leaves it in
// place.
void Database::keep_journal_on_close()
{
    int keep = 1;
    sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
}

// Starts nothing by itself; begin() does. The Database must stay at its address while the
// transaction is open.
Transaction::Transaction(Database& db)
    : m_db(&db)
{
}

// Emptying the source keeps its destructor from rolling back a transaction that now belongs to the
// new object.
Transaction::Transaction(Transaction&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
{
}

Result<Transaction> Transaction::begin(Database& db)
{
    // IMMEDIATE takes the write lock now, so a busy database fails here, not halfway.
    auto started = db.execute("BEGIN IMMEDIATE");
    if (!started)
        return std::unexpected(started.error());
    return Transaction(db);
}

// A failed commit keeps m_db, so the destructor still rolls back. After a success m_db is null, so
// commit must not be called again.
Result<void> Transaction::commit()
{
    auto done = m_db->execute("COMMIT");
    if (!done)
        return done;
    m_db = nullptr;
    return {};
}

Transaction::~Transaction()
{
    // A destructor cannot report a failure, and SQLite may already have rolled back after an
    // error.
    if (m_db)
        (void)m_db->execute("ROLLBACK");
}

} // namespace fokusari::core::sqlite
