// SPDX-License-Identifier: MIT
#include "fokusari/core/history_store.hpp"

#include <array>
#include <ctime>
#include <system_error>
#include <type_traits>

namespace fokusari::core {

const char* mode_name(PeriodMode mode)
{
    switch (mode) {
    case PeriodMode::Pomodoro:
        return "Pomodoro";
    case PeriodMode::ShortBreak:
        return "Short Break";
    case PeriodMode::LongBreak:
        return "Long Break";
    }
    return "";
}
namespace {

    // Each entry takes the schema from the version before it to its own number
    // (entry 0 makes version 1). Never edit a released entry: add one.
    constexpr std::array<const char*, history_schema_version> migrations = {
        // 1: periods, and the tasks they were credited to (names repeat a lot, so once each).
        "CREATE TABLE tasks ("
        "  id INTEGER PRIMARY KEY,"
        "  task_id TEXT NOT NULL,"
        "  name TEXT NOT NULL,"
        "  UNIQUE (task_id, name));"
        "CREATE TABLE periods ("
        "  id INTEGER PRIMARY KEY,"
        "  period_key BLOB NOT NULL UNIQUE,"
        "  mode INTEGER NOT NULL CHECK (mode BETWEEN 0 AND 2),"
        "  started_at INTEGER NOT NULL,"
        "  ended_at INTEGER NOT NULL CHECK (ended_at >= started_at),"
        "  utc_offset_minutes INTEGER NOT NULL,"
        "  planned_seconds INTEGER NOT NULL,"
        "  counted_seconds INTEGER NOT NULL,"
        "  outcome INTEGER NOT NULL CHECK (outcome IN (0, 1)),"
        "  task INTEGER REFERENCES tasks (id));"
        "CREATE INDEX periods_by_end ON periods (ended_at);",
        // 2: messages for the user that must outlive a restart until shown.
        "CREATE TABLE notices ("
        "  id INTEGER PRIMARY KEY,"
        "  text TEXT NOT NULL);",
    };

    constexpr const char* select_columns
        = "SELECT p.period_key, p.mode, p.started_at, p.ended_at, p.utc_offset_minutes,"
          " p.planned_seconds, p.counted_seconds, p.outcome, t.task_id, t.name"
          " FROM periods p LEFT JOIN tasks t ON t.id = p.task";

    PeriodRecord read_row(const sqlite::Statement& row)
    {
        PeriodRecord period;
        period.key = row.column_blob(0);
        period.mode = static_cast<PeriodMode>(row.column_int(1));
        period.started_at_ms = row.column_int(2);
        period.ended_at_ms = row.column_int(3);
        period.utc_offset_minutes = static_cast<int>(row.column_int(4));
        period.planned_seconds = static_cast<int>(row.column_int(5));
        period.counted_seconds = static_cast<int>(row.column_int(6));
        period.outcome = static_cast<PeriodOutcome>(row.column_int(7));
        period.task_id = row.column_text(8);
        period.task_name = row.column_text(9);
        return period;
    }

    template <typename T> sqlite::Result<T> fail(sqlite::Error error)
    {
        return std::unexpected(std::move(error));
    }

    sqlite::Result<void> visit_rows(
        sqlite::Statement& statement, const std::function<void(const PeriodRecord&)>& visit)
    {
        for (;;) {
            auto step = statement.step();
            if (!step)
                return fail<void>(step.error());
            if (*step == sqlite::Statement::Step::Done)
                return {};
            visit(read_row(statement));
        }
    }

    std::string dated_suffix(std::chrono::system_clock::time_point when)
    {
        std::time_t seconds = std::chrono::system_clock::to_time_t(when);
        std::tm utc {};
        gmtime_r(&seconds, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
        return text;
    }

} // namespace

HistoryStore::HistoryStore(std::filesystem::path file, Clock clock)
    : m_file(std::move(file))
    , m_clock(std::move(clock))
{
}

sqlite::Result<void> HistoryStore::open_and_migrate()
{
    auto db = sqlite::Database::open(m_file, sqlite::Database::Mode::ReadWriteCreate);
    if (!db)
        return fail<void>(db.error());
    // The first statement that reads the file: a file that is no database fails here.
    auto journal = db->execute("PRAGMA journal_mode=WAL");
    if (!journal)
        return fail<void>(journal.error());
    // WAL with NORMAL sync keeps every committed period through a crash of the program;
    // only a power cut can lose the last few, and the file stays consistent.
    if (auto sync = db->execute("PRAGMA synchronous=NORMAL"); !sync)
        return fail<void>(sync.error());
    auto version = db->query_int("PRAGMA user_version");
    if (!version)
        return fail<void>(version.error());
    if (*version > history_schema_version)
        return fail<void>({ 0,
            "the history file was written by a newer Fokusari (schema version "
                + std::to_string(*version) + ")" });
    if (*version < history_schema_version) {
        auto transaction = sqlite::Transaction::begin(*db);
        if (!transaction)
            return fail<void>(transaction.error());
        for (auto step = *version; step < history_schema_version; ++step) {
            if (auto done = db->execute(migrations[static_cast<std::size_t>(step)]); !done)
                return fail<void>(done.error());
        }
        // PRAGMA takes no bound values; the number is the program's own constant.
        auto set_version = "PRAGMA user_version=" + std::to_string(history_schema_version);
        if (auto done = db->execute(set_version.c_str()); !done)
            return fail<void>(done.error());
        if (auto done = transaction->commit(); !done)
            return fail<void>(done.error());
    }
    m_db.emplace(std::move(*db));
    return {};
}

std::expected<void, std::string> HistoryStore::move_damaged_aside(const sqlite::Error& cause)
{
    m_db.reset();
    auto aside = m_file;
    aside += ".damaged-" + dated_suffix(m_clock());
    std::error_code error;
    for (int n = 2; std::filesystem::exists(aside, error); ++n) {
        aside = m_file;
        aside += ".damaged-" + dated_suffix(m_clock()) + "-" + std::to_string(n);
    }
    std::filesystem::rename(m_file, aside, error);
    if (error)
        return std::unexpected("the history file is damaged (" + cause.message
            + ") and could not be moved aside: " + error.message());
    // The journal belongs to the damaged file: keep it with it, never replay it into a new one.
    for (const char* companion : { "-wal", "-shm" }) {
        auto from = m_file;
        from += companion;
        auto to = aside;
        to += companion;
        if (std::filesystem::exists(from, error))
            std::filesystem::rename(from, to, error);
    }
    if (auto opened = open_and_migrate(); !opened)
        return std::unexpected(
            "a new history file could not be started: " + opened.error().message);
    auto notice = m_db->prepare("INSERT INTO notices (text) VALUES (?1)");
    if (notice) {
        (void)notice->bind(1,
            "The history file was damaged. It was kept as " + aside.filename().string()
                + " and a new history was started.");
        (void)notice->step();
    }
    return {};
}

std::expected<void, std::string> HistoryStore::ensure_open()
{
    if (m_db)
        return {};
    // Tried again on every use: a folder that was read-only or full may have recovered.
    auto opened = open_and_migrate();
    if (opened)
        return {};
    if (opened.error().is_damage())
        return move_damaged_aside(opened.error());
    return std::unexpected("the history file cannot be opened: " + opened.error().message);
}

template <typename T>
std::expected<T, std::string> HistoryStore::with_database(
    const std::function<Attempt<T>(sqlite::Database&)>& work)
{
    for (int attempt = 0;; ++attempt) {
        if (auto ready = ensure_open(); !ready)
            return std::unexpected(ready.error());
        auto result = work(*m_db);
        if (result) {
            if constexpr (std::is_void_v<T>)
                return {};
            else
                return std::move(*result);
        }
        if (!result.error().is_damage() || attempt > 0) {
            // Drop the connection on damage so the next use starts over.
            if (result.error().is_damage())
                m_db.reset();
            return std::unexpected(result.error().message);
        }
        if (auto moved = move_damaged_aside(result.error()); !moved)
            return std::unexpected(moved.error());
    }
}

std::expected<void, std::string> HistoryStore::append(const PeriodRecord& period)
{
    return with_database<void>([&](sqlite::Database& db) -> Attempt<void> {
        auto transaction = sqlite::Transaction::begin(db);
        if (!transaction)
            return fail<void>(transaction.error());
        std::optional<std::int64_t> task;
        if (!period.task_id.empty()) {
            auto add = db.prepare("INSERT OR IGNORE INTO tasks (task_id, name) VALUES (?1, ?2)");
            if (!add)
                return fail<void>(add.error());
            if (auto bound = add->bind(1, period.task_id); !bound)
                return bound;
            if (auto bound = add->bind(2, period.task_name); !bound)
                return bound;
            if (auto step = add->step(); !step)
                return fail<void>(step.error());
            auto find = db.prepare("SELECT id FROM tasks WHERE task_id = ?1 AND name = ?2");
            if (!find)
                return fail<void>(find.error());
            (void)find->bind(1, period.task_id);
            (void)find->bind(2, period.task_name);
            auto step = find->step();
            if (!step)
                return fail<void>(step.error());
            if (*step == sqlite::Statement::Step::Row)
                task = find->column_int(0);
        }
        auto insert
            = db.prepare("INSERT OR IGNORE INTO periods (period_key, mode, started_at, ended_at,"
                         " utc_offset_minutes, planned_seconds, counted_seconds, outcome, task)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        if (!insert)
            return fail<void>(insert.error());
        (void)insert->bind_blob(1, period.key);
        (void)insert->bind(2, static_cast<std::int64_t>(period.mode));
        (void)insert->bind(3, period.started_at_ms);
        (void)insert->bind(4, period.ended_at_ms);
        (void)insert->bind(5, static_cast<std::int64_t>(period.utc_offset_minutes));
        (void)insert->bind(6, static_cast<std::int64_t>(period.planned_seconds));
        (void)insert->bind(7, static_cast<std::int64_t>(period.counted_seconds));
        (void)insert->bind(8, static_cast<std::int64_t>(period.outcome));
        if (task)
            (void)insert->bind(9, *task);
        if (auto step = insert->step(); !step)
            return fail<void>(step.error());
        return transaction->commit();
    });
}

std::expected<std::vector<PeriodRecord>, std::string> HistoryStore::periods_between(
    std::int64_t from_ms, std::int64_t to_ms)
{
    return with_database<std::vector<PeriodRecord>>(
        [&](sqlite::Database& db) -> Attempt<std::vector<PeriodRecord>> {
            auto query = db.prepare(std::string(select_columns)
                + " WHERE p.ended_at > ?1 AND p.started_at < ?2 ORDER BY p.ended_at");
            if (!query)
                return fail<std::vector<PeriodRecord>>(query.error());
            (void)query->bind(1, from_ms);
            (void)query->bind(2, to_ms);
            std::vector<PeriodRecord> periods;
            auto done
                = visit_rows(*query, [&](const PeriodRecord& row) { periods.push_back(row); });
            if (!done)
                return fail<std::vector<PeriodRecord>>(done.error());
            return periods;
        });
}

std::expected<std::vector<std::int64_t>, std::string> HistoryStore::finished_focus_ends(
    std::int64_t from_ms, std::int64_t to_ms)
{
    return with_database<std::vector<std::int64_t>>(
        [&](sqlite::Database& db) -> Attempt<std::vector<std::int64_t>> {
            auto query = db.prepare("SELECT ended_at FROM periods WHERE ended_at >= ?1"
                                    " AND ended_at < ?2 AND mode = 0 AND outcome = 0"
                                    " ORDER BY ended_at");
            if (!query)
                return fail<std::vector<std::int64_t>>(query.error());
            (void)query->bind(1, from_ms);
            (void)query->bind(2, to_ms);
            std::vector<std::int64_t> ends;
            for (;;) {
                auto step = query->step();
                if (!step)
                    return fail<std::vector<std::int64_t>>(step.error());
                if (*step == sqlite::Statement::Step::Done)
                    return ends;
                ends.push_back(query->column_int(0));
            }
        });
}

std::expected<void, std::string> HistoryStore::for_each_period(
    const std::function<void(const PeriodRecord&)>& visit)
{
    return with_database<void>([&](sqlite::Database& db) -> Attempt<void> {
        auto query = db.prepare(std::string(select_columns) + " ORDER BY p.ended_at");
        if (!query)
            return fail<void>(query.error());
        return visit_rows(*query, visit);
    });
}

std::expected<std::optional<std::string>, std::string> HistoryStore::take_notice()
{
    return with_database<std::optional<std::string>>(
        [&](sqlite::Database& db) -> Attempt<std::optional<std::string>> {
            auto query = db.prepare("SELECT id, text FROM notices ORDER BY id LIMIT 1");
            if (!query)
                return fail<std::optional<std::string>>(query.error());
            auto step = query->step();
            if (!step)
                return fail<std::optional<std::string>>(step.error());
            if (*step == sqlite::Statement::Step::Done)
                return std::optional<std::string>();
            auto id = query->column_int(0);
            std::optional<std::string> text = query->column_text(1);
            auto remove = db.prepare("DELETE FROM notices WHERE id = ?1");
            if (!remove)
                return fail<std::optional<std::string>>(remove.error());
            (void)remove->bind(1, id);
            // Shown even when it cannot be removed (read-only now): better twice than never.
            (void)remove->step();
            return text;
        });
}

} // namespace fokusari::core
