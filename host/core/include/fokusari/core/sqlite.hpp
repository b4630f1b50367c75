// SPDX-License-Identifier: MIT
#pragma once

// A thin RAII layer over SQLite: a connection and prepared statements. Values are
// only ever bound to statements, never spliced into SQL text. Failures come back as
// values carrying SQLite's primary result code, so callers can tell a damaged file
// from a full disk or a read-only folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace fokusari::core::sqlite {

struct Error {
    int code = 0; // primary result code (SQLITE_CORRUPT, SQLITE_FULL, ...)
    std::string message;

    // The file is not a usable database: what is in it cannot be trusted or read.
    bool is_damage() const;
};

template <typename T> using Result = std::expected<T, Error>;

class Statement {
public:
    enum class Step { Row, Done };

    Result<void> bind(int index, std::int64_t value);
    Result<void> bind(int index, std::string_view text);
    Result<void> bind_blob(int index, std::string_view bytes);
    Result<Step> step();
    // Ready for the next use: bindings cleared, cursor rewound.
    void reset();

    std::int64_t column_int(int index) const;
    std::string column_text(int index) const;
    std::string column_blob(int index) const;

private:
    friend class Database;
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    Statement(sqlite3* db, sqlite3_stmt* statement);
    Error error() const;

    sqlite3* m_db; // weak: statements never outlive their database
    std::unique_ptr<sqlite3_stmt, Finalize> m_statement;
};

class Database {
public:
    enum class Mode { ReadWriteCreate, ReadOnly };

    static Result<Database> open(const std::filesystem::path& file, Mode mode);

    // Runs SQL text that is part of the program (schema, pragmas); never user data.
    Result<void> execute(const char* sql);
    Result<Statement> prepare(std::string_view sql);
    Result<std::int64_t> query_int(const char* sql);
    // Changes made by the last INSERT, UPDATE or DELETE.
    int changes() const;

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    explicit Database(sqlite3* db);
    Error error(int code) const;

    std::unique_ptr<sqlite3, Close> m_db;
};

// Commits on `commit()`, otherwise rolls back when it goes out of scope.
class Transaction {
public:
    static Result<Transaction> begin(Database& db);
    Result<void> commit();
    ~Transaction();
    Transaction(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction& operator=(Transaction&&) = delete;

private:
    explicit Transaction(Database& db);
    Database* m_db; // null once committed or moved from
};

} // namespace fokusari::core::sqlite
