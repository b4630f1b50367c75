// SPDX-License-Identifier: MIT
#include "fokusari/core/history_store.hpp"

#include "fokusari/core/history_recovery.hpp"
#include "fokusari/core/host_text.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <sys/stat.h>
#include <type_traits>
#include <unordered_map>

namespace fokusari::core {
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
        // 3: the longest period (end minus start), so a read of a range can bound its
        // scan of periods_by_end at both ends.
        "CREATE TABLE period_span ("
        "  id INTEGER PRIMARY KEY CHECK (id = 1),"
        "  longest_ms INTEGER NOT NULL);"
        "INSERT INTO period_span SELECT 1, coalesce(max(ended_at - started_at), 0) FROM periods;",
    };

    constexpr const char* select_columns
        = "SELECT p.period_key, p.mode, p.started_at, p.ended_at, p.utc_offset_minutes,"
          " p.planned_seconds, p.counted_seconds, p.outcome, t.task_id, t.name"
          " FROM periods p LEFT JOIN tasks t ON t.id = p.task";
    // The same period columns with the task's row instead of its id and name, which are
    // looked up once per task (a read of thousands of periods of one task copies its
    // name once, not thousands of times).
    constexpr const char* select_rows
        = "SELECT p.period_key, p.mode, p.started_at, p.ended_at, p.utc_offset_minutes,"
          " p.planned_seconds, p.counted_seconds, p.outcome, p.task FROM periods p";

    template <typename T> sqlite::Result<T> fail(sqlite::Error error)
    {
        return std::unexpected(std::move(error));
    }

    std::optional<int> small(std::optional<std::int64_t> value)
    {
        if (!value || *value < INT_MIN || *value > INT_MAX)
            return std::nullopt;
        return static_cast<int>(*value);
    }

    // A row as the file holds it, checked like a message from the page: the file may
    // have been edited or damaged in ways SQLite does not notice. Columns 0-7 are the
    // period's own; with `with_task`, 8 and 9 are its task's id and name.
    std::optional<PeriodRecord> read_row(const sqlite::Statement& row, bool with_task = true)
    {
        if (!row.column_is_blob(0))
            return std::nullopt;
        auto mode = row.column_integer(1);
        auto started = row.column_integer(2);
        auto ended = row.column_integer(3);
        auto offset = small(row.column_integer(4));
        auto planned = small(row.column_integer(5));
        auto counted = small(row.column_integer(6));
        auto outcome = row.column_integer(7);
        if (!mode || !started || !ended || !offset || !planned || !counted || !outcome)
            return std::nullopt;
        auto known_mode = mode_numbered(*mode);
        auto known_outcome = outcome_numbered(*outcome);
        if (!known_mode || !known_outcome)
            return std::nullopt;
        PeriodRecord period;
        period.key = row.column_blob(0);
        period.mode = *known_mode;
        period.started_at_ms = *started;
        period.ended_at_ms = *ended;
        period.utc_offset_minutes = *offset;
        period.planned_seconds = *planned;
        period.counted_seconds = *counted;
        period.outcome = *known_outcome;
        if (with_task && !row.column_is_null(8)) {
            period.task_id = row.column_text(8);
            period.task_name = row.column_text(9);
        }
        if (period_problem(period))
            return std::nullopt;
        return period;
    }

    // Brings an empty or older database to `version`, all in one write transaction, so
    // two processes on a new file never both migrate it.
    sqlite::Result<void> migrate(sqlite::Database& db, std::int64_t version)
    {
        auto transaction = sqlite::Transaction::begin(db);
        if (!transaction)
            return fail<void>(transaction.error());
        // Read first, before anything is written: a newer file must stay as it is.
        auto found = db.query_int("PRAGMA user_version");
        if (!found)
            return fail<void>(found.error());
        if (*found > version || *found < 0)
            return fail<void>({ 0,
                "the history file was written by a newer Fokusari (schema version "
                    + std::to_string(*found) + ")" });
        if (*found == version)
            return {};
        for (auto step = *found; step < version; ++step) {
            if (auto done = db.execute(migrations[static_cast<std::size_t>(step)]); !done)
                return fail<void>(done.error());
        }
        // PRAGMA takes no bound values; the number is the program's own.
        auto set_version = "PRAGMA user_version=" + std::to_string(version);
        if (auto done = db.execute(set_version.c_str()); !done)
            return fail<void>(done.error());
        return transaction->commit();
    }

    // Which file a path names now, to notice when another process replaced it.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };

    std::optional<FileIdentity> identity_of(const std::filesystem::path& file)
    {
        struct stat status { };
        if (::stat(file.c_str(), &status) != 0)
            return std::nullopt;
        return FileIdentity { status.st_dev, status.st_ino };
    }

    bool on_disk(const std::filesystem::path& file) { return file != ":memory:"; }

    // A task row that is not there: the period is read without a task.
    constexpr std::size_t no_task = SIZE_MAX;

} // namespace

void PeriodsRead::add(PeriodRecord period)
{
    std::optional<std::size_t> task;
    if (!period.task_id.empty()) {
        HistoryTask named { std::move(period.task_id), std::move(period.task_name) };
        auto found = std::find(tasks.begin(), tasks.end(), named);
        task = static_cast<std::size_t>(found - tasks.begin());
        if (found == tasks.end())
            tasks.push_back(std::move(named));
    }
    period.task_id.clear();
    period.task_name.clear();
    periods.push_back(std::move(period));
    task_of.push_back(task);
}

PeriodRecord PeriodsRead::joined(std::size_t i) const
{
    auto period = periods.at(i);
    if (auto task = task_of.at(i)) {
        period.task_id = tasks.at(*task).id;
        period.task_name = tasks.at(*task).name;
    }
    return period;
}

// The open file and the statements run on every period, prepared once.
struct HistoryStore::Connection {
    sqlite::Database db; // first: destroyed after the statements
    sqlite::Statement add_task;
    sqlite::Statement add_period;
    sqlite::Statement widen_span;
    sqlite::Statement read_range;
    sqlite::Statement read_task;
    sqlite::Statement read_task_id;
    sqlite::Statement read_task_name;
    sqlite::Statement read_focus_ends;
    std::optional<FileIdentity> identity;

    static Attempt<std::unique_ptr<Connection>> prepare(sqlite::Database db)
    {
        auto reused = [&](const std::string& sql) {
            return db.prepare(sql, sqlite::Database::Use::Reused);
        };
        auto add_task = reused("INSERT INTO tasks (task_id, name) VALUES (?1, ?2)"
                               " ON CONFLICT (task_id, name) DO UPDATE SET name = excluded.name"
                               " RETURNING id");
        // Only a repeated key is ignored; a value that breaks a CHECK is an error.
        auto add_period
            = reused("INSERT INTO periods (period_key, mode, started_at, ended_at,"
                     " utc_offset_minutes, planned_seconds, counted_seconds, outcome, task)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                     " ON CONFLICT (period_key) DO NOTHING");
        auto widen_span
            = reused("UPDATE period_span SET longest_ms = max(longest_ms, ?1) WHERE id = 1");
        // A period that overlaps [from, to) ends after `from` and, being no longer than
        // the longest, before `to` + longest: both ends of the index scan are bounded.
        auto read_range = reused(std::string(select_rows)
            + " WHERE p.ended_at > ?1 AND p.ended_at < ?2 + coalesce((SELECT"
              " min(max(longest_ms, 0), 253402300799999) FROM period_span), 253402300799999)"
              " AND p.started_at < ?2 ORDER BY p.ended_at");
        auto read_task = reused("SELECT task_id, name FROM tasks WHERE id = ?1");
        // The id comes before the name in the row, so this reads none of the name's pages
        // but for an empty id, which goes only with an empty name.
        auto read_task_id = reused("SELECT task_id, CASE WHEN task_id = '' THEN name = ''"
                                   " ELSE 1 END FROM tasks WHERE id = ?1");
        auto read_task_name = reused("SELECT name FROM tasks WHERE id = ?1");
        auto read_focus_ends = reused("SELECT ended_at FROM periods WHERE ended_at >= ?1"
                                      " AND ended_at < ?2 AND mode = 0 AND outcome = 0"
                                      " ORDER BY ended_at");
        for (auto* statement : { &add_task, &add_period, &widen_span, &read_range, &read_task,
                 &read_task_id, &read_task_name, &read_focus_ends })
            if (!*statement)
                return fail<std::unique_ptr<Connection>>(statement->error());
        return std::make_unique<Connection>(std::move(db), std::move(*add_task),
            std::move(*add_period), std::move(*widen_span), std::move(*read_range),
            std::move(*read_task), std::move(*read_task_id), std::move(*read_task_name),
            std::move(*read_focus_ends), std::nullopt);
    }
};

HistoryStore::HistoryStore(std::filesystem::path file, Clock clock)
    : m_file(std::move(file))
    , m_clock(std::move(clock))
{
}

HistoryStore::~HistoryStore() = default;

sqlite::Result<void> HistoryStore::open_and_migrate()
{
    auto db = sqlite::Database::open(m_file, sqlite::Database::Mode::ReadWriteCreate);
    if (!db)
        return fail<void>(db.error());
    if (auto migrated = migrate(*db, history_schema_version); !migrated)
        return migrated;
    // WAL with NORMAL sync keeps every committed period through a crash of the program;
    // only a power cut can lose the last few, and the file stays consistent. A busy
    // file keeps its journal mode until the next opening.
    if (auto journal = db->execute("PRAGMA journal_mode=WAL");
        !journal && journal.error().is_damage())
        return journal;
    if (auto sync = db->execute("PRAGMA synchronous=NORMAL"); !sync)
        return sync;
    auto identity = on_disk(m_file) ? identity_of(m_file) : std::nullopt;
    auto connection = Connection::prepare(std::move(*db));
    if (!connection)
        return fail<void>(connection.error());
    (*connection)->identity = identity;
    m_connection = std::move(*connection);
    return {};
}

void HistoryStore::drop_connection()
{
    // The file may have been renamed or replaced by another process since it was
    // opened: its -wal and -shm names may now belong to another file, so leave them.
    if (m_connection)
        m_connection->db.keep_journal_on_close();
    m_connection.reset();
}

std::expected<void, std::string> HistoryStore::recover(const sqlite::Error& cause)
{
    drop_connection();
    auto lock = HistoryLock::take(m_file, HistoryLock::Kind::Exclusive);
    if (!lock)
        return std::unexpected("the history file is damaged (" + cause.message
            + ") and cannot be repaired: " + lock.error());
    auto outcome = recover_history_file(m_file, m_clock(), migrate);
    if (!outcome)
        return std::unexpected(outcome.error() + " (" + cause.message + ")");
    if (auto opened = open_and_migrate(); !opened)
        return std::unexpected(
            "a new history file could not be started: " + opened.error().message);
    std::string notice;
    if (outcome->action == RecoveryAction::MovedAside)
        notice = tr("The history file was damaged. It was kept as {file} and a new history was "
                    "started.",
            { { "file", outcome->aside.filename().string() } });
    else if (outcome->action == RecoveryAction::Salvaged)
        notice = tr("The history file was damaged. The periods that could still be read "
                    "({count}) were kept; the damaged file was kept as {file}.",
            { { "count", std::to_string(outcome->periods_kept) },
                { "file", outcome->aside.filename().string() } });
    if (!notice.empty()) {
        auto added = history_notices::add(m_connection->db, notice);
        if (!added)
            return std::unexpected("the damaged history file was set aside, but the notice "
                                   "for it could not be kept: "
                + added.error().message);
    }
    return {};
}

HistoryStore::Attempt<void> HistoryStore::ensure_open()
{
    if (m_connection) {
        // Another process may have repaired or set aside the file: follow the name.
        if (!m_connection->identity || identity_of(m_file) == m_connection->identity)
            return {};
        drop_connection();
    }
    // Tried again on every use: a folder that was read-only or full may have recovered.
    return open_and_migrate();
}

template <typename T>
std::expected<T, std::string> HistoryStore::with_database(
    const std::function<Attempt<T>(Connection&)>& work)
{
    for (int attempt = 0;; ++attempt) {
        std::optional<Attempt<T>> result;
        {
            // Every use holds the lock shared, so a recovery by another process (which
            // holds it alone) is never under way between the check of the file's name
            // and the write: the write waits, then follows the name to the new file.
            // Released before a recovery of this store's own.
            std::optional<HistoryLock> lock;
            if (on_disk(m_file)) {
                auto taken = HistoryLock::take(m_file, HistoryLock::Kind::Shared);
                if (!taken)
                    return std::unexpected("the history file cannot be opened: " + taken.error());
                lock.emplace(std::move(*taken));
            }
            if (auto ready = ensure_open(); !ready) {
                if (!ready.error().is_damage())
                    return std::unexpected(
                        "the history file cannot be opened: " + ready.error().message);
                result.emplace(fail<T>(ready.error()));
            } else {
                result.emplace(work(*m_connection));
            }
        }
        if (*result) {
            if constexpr (std::is_void_v<T>)
                return {};
            else
                return std::move(**result);
        }
        const auto& error = result->error();
        if (!error.is_damage() || attempt > 0) {
            // Drop the connection on damage so the next use starts over.
            if (error.is_damage())
                drop_connection();
            return std::unexpected(error.message);
        }
        if (auto recovered = recover(error); !recovered)
            return std::unexpected(recovered.error());
    }
}

sqlite::Result<void> HistoryStore::visit_rows(
    sqlite::Statement& statement, const std::function<void(const PeriodRecord&)>& visit)
{
    for (;;) {
        auto step = statement.step();
        if (!step)
            return fail<void>(step.error());
        if (*step == sqlite::Statement::Step::Done)
            return {};
        if (auto period = read_row(statement))
            visit(*period);
        else
            ++m_rows_skipped;
    }
}

std::expected<void, std::string> HistoryStore::append(const PeriodRecord& period)
{
    if (auto problem = period_problem(period))
        return std::unexpected("period refused: " + *problem);
    return with_database<void>([&](Connection& c) -> Attempt<void> {
        auto transaction = sqlite::Transaction::begin(c.db);
        if (!transaction)
            return fail<void>(transaction.error());
        std::optional<std::int64_t> task;
        if (!period.task_id.empty()) {
            if (auto bound = c.add_task.bind_all(period.task_id, period.task_name); !bound)
                return bound;
            auto step = c.add_task.step();
            if (!step)
                return fail<void>(step.error());
            if (*step != sqlite::Statement::Step::Row)
                return fail<void>({ 0, "the task's row was not returned" });
            task = c.add_task.column_int(0);
            c.add_task.reset();
        }
        if (auto bound = c.add_period.bind_all(sqlite::Blob { period.key }, period.mode,
                period.started_at_ms, period.ended_at_ms, period.utc_offset_minutes,
                period.planned_seconds, period.counted_seconds, period.outcome, task);
            !bound)
            return bound;
        if (auto step = c.add_period.step(); !step)
            return fail<void>(step.error());
        if (c.db.changes() == 1) {
            if (auto bound = c.widen_span.bind_all(period.ended_at_ms - period.started_at_ms);
                !bound)
                return bound;
            if (auto step = c.widen_span.step(); !step)
                return fail<void>(step.error());
        }
        return transaction->commit();
    });
}

std::expected<PeriodsRead, std::string> HistoryStore::periods_between(
    std::int64_t from_ms, std::int64_t to_ms, TaskNames names)
{
    bool later = names == TaskNames::Later;
    return with_database<PeriodsRead>([&](Connection& c) -> Attempt<PeriodsRead> {
        if (auto bound = c.read_range.bind_all(from_ms, to_ms); !bound)
            return fail<PeriodsRead>(bound.error());
        PeriodsRead read;
        // Each task's row as met: its index in `read.tasks`, or nothing when the row is
        // out of bounds (its periods are skipped, as a period out of bounds is).
        std::unordered_map<std::int64_t, std::optional<std::size_t>> tasks;
        auto task_of = [&](std::int64_t row) -> Attempt<std::optional<std::size_t>> {
            if (auto known = tasks.find(row); known != tasks.end())
                return known->second;
            auto& statement = later ? c.read_task_id : c.read_task;
            if (auto bound = statement.bind_all(row); !bound)
                return fail<std::optional<std::size_t>>(bound.error());
            auto step = statement.step();
            if (!step) {
                statement.reset();
                return fail<std::optional<std::size_t>>(step.error());
            }
            std::optional<std::size_t> index;
            if (*step == sqlite::Statement::Step::Row) {
                HistoryTask task { statement.column_text(0),
                    later ? std::string() : statement.column_text(1) };
                // An empty id goes only with an empty name.
                bool paired = later ? statement.column_integer(1) == 1
                                    : !task.id.empty() || task.name.empty();
                if (paired && task.id.size() <= max_task_id_bytes
                    && task.name.size() <= max_task_name_bytes) {
                    index = read.tasks.size();
                    read.tasks.push_back(std::move(task));
                    if (later)
                        read.task_rows.push_back(row);
                }
            } else {
                index = no_task; // a period naming a task that is not there has none
            }
            statement.reset();
            tasks.emplace(row, index);
            return index;
        };
        for (;;) {
            auto step = c.read_range.step();
            if (!step) {
                c.read_range.reset();
                return fail<PeriodsRead>(step.error());
            }
            if (*step == sqlite::Statement::Step::Done)
                break;
            auto period = read_row(c.read_range, false);
            std::optional<std::size_t> task;
            // A task's row that is no integer joins no task, as it never did.
            if (auto row = c.read_range.column_integer(8); period && row) {
                auto found = task_of(*row);
                if (!found) {
                    c.read_range.reset();
                    return fail<PeriodsRead>(found.error());
                }
                if (!*found)
                    period.reset();
                else if (**found != no_task)
                    task = **found;
            }
            if (!period) {
                ++m_rows_skipped;
                continue;
            }
            read.periods.push_back(std::move(*period));
            read.task_of.push_back(task);
        }
        c.read_range.reset();
        return read;
    });
}

std::expected<std::optional<std::string>, std::string> HistoryStore::task_name(std::int64_t row)
{
    return with_database<std::optional<std::string>>(
        [&](Connection& c) -> Attempt<std::optional<std::string>> {
            if (auto bound = c.read_task_name.bind_all(row); !bound)
                return fail<std::optional<std::string>>(bound.error());
            auto step = c.read_task_name.step();
            std::optional<std::string> name;
            if (step && *step == sqlite::Statement::Step::Row)
                name = c.read_task_name.column_text(0);
            c.read_task_name.reset();
            if (!step)
                return fail<std::optional<std::string>>(step.error());
            if (!name || name->size() > max_task_name_bytes) {
                ++m_rows_skipped;
                return std::optional<std::string>();
            }
            return name;
        });
}

std::expected<std::vector<std::int64_t>, std::string> HistoryStore::finished_focus_ends(
    std::int64_t from_ms, std::int64_t to_ms)
{
    return with_database<std::vector<std::int64_t>>(
        [&](Connection& c) -> Attempt<std::vector<std::int64_t>> {
            if (auto bound = c.read_focus_ends.bind_all(from_ms, to_ms); !bound)
                return fail<std::vector<std::int64_t>>(bound.error());
            std::vector<std::int64_t> ends;
            for (;;) {
                auto step = c.read_focus_ends.step();
                if (!step)
                    return fail<std::vector<std::int64_t>>(step.error());
                if (*step == sqlite::Statement::Step::Done)
                    break;
                auto end = c.read_focus_ends.column_integer(0);
                if (end && *end >= 0 && *end <= max_instant_ms)
                    ends.push_back(*end);
                else
                    ++m_rows_skipped;
            }
            c.read_focus_ends.reset();
            return ends;
        });
}

std::expected<void, std::string> HistoryStore::for_each_period(
    const std::function<void(const PeriodRecord&)>& visit)
{
    return with_database<void>([&](Connection& c) -> Attempt<void> {
        // Run once per export: not kept prepared.
        auto query = c.db.prepare(std::string(select_columns) + " ORDER BY p.ended_at");
        if (!query)
            return fail<void>(query.error());
        return visit_rows(*query, visit);
    });
}

std::expected<std::optional<HistoryNotice>, std::string> HistoryStore::peek_notice()
{
    return with_database<std::optional<HistoryNotice>>(
        [&](Connection& c) { return history_notices::oldest(c.db); });
}

std::expected<void, std::string> HistoryStore::acknowledge_notice(std::int64_t id)
{
    return with_database<void>(
        [&](Connection& c) { return history_notices::acknowledge(c.db, id); });
}

} // namespace fokusari::core
