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
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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

// Bytes bound as a BLOB rather than as text.
struct Blob {
    std::string_view bytes;
};

class Statement {
public:
    enum class Step { Row, Done };

    Result<void> bind(int index, std::int64_t value);
    Result<void> bind(int index, std::string_view text);
    Result<void> bind(int index, Blob blob);
    Result<void> bind(int index, std::nullopt_t);
    template <typename T> Result<void> bind(int index, const std::optional<T>& value)
    {
        return value ? bind(index, *value) : bind(index, std::nullopt);
    }

    // Rewinds the statement and binds `values` to ?1, ?2, ... in order; the first
    // bind that fails is the result.
    template <typename... Values> Result<void> bind_all(const Values&... values)
    {
        reset();
        Result<void> bound;
        int index = 0;
        (void)((bound = bind(++index, as_bindable(values)), bound.has_value()) && ...);
        return bound;
    }

    // Binds ?index to a column of the row another statement stands on, value and type
    // as they are (a copy; the other statement may move on).
    Result<void> bind_column(int index, const Statement& row, int column);

    Result<Step> step();
    // Ready for the next use: bindings cleared, cursor rewound.
    void reset();

    int column_count() const;
    std::int64_t column_int(int index) const;
    // The column's value when it is stored as an integer; nothing for text, a real, NULL.
    std::optional<std::int64_t> column_integer(int index) const;
    bool column_is_null(int index) const;
    bool column_is_blob(int index) const;
    std::string column_text(int index) const;
    std::string column_blob(int index) const;

private:
    // Every integer type as 64 bits, every text as a view; the rest as it is.
    template <typename T> static auto as_bindable(const T& value)
    {
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return static_cast<std::int64_t>(value);
        else if constexpr (std::is_convertible_v<const T&, std::string_view>)
            return std::string_view(value);
        else
            return value;
    }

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
    // `Reused` tells SQLite the statement is kept and run many times.
    enum class Use { Once, Reused };
    Result<Statement> prepare(std::string_view sql, Use use = Use::Once);
    Result<std::int64_t> query_int(const char* sql);
    // Changes made by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // A transaction begun by BEGIN is still open (some failures end it on their own).
    bool in_transaction() const;
    // Closing leaves the -wal and -shm files where they are. For a connection whose file
    // was renamed or replaced under it: those names may belong to another file now.
    void keep_journal_on_close();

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
