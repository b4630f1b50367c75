// SPDX-License-Identifier: MIT
#include "fokusari/core/history_recovery.hpp"

#include "fokusari/core/time_text.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fokusari::core {
namespace {

    namespace fs = std::filesystem;

    fs::path with_suffix(const fs::path& file, const std::string& suffix)
    {
        auto path = file;
        path += suffix;
        return path;
    }

    // The journal files belong to the main file they sit beside.
    constexpr std::array<const char*, 2> companions = { "-wal", "-shm" };

    // Damage SQLite reports while reading, or rows that fail its integrity check.
    sqlite::Result<bool> looks_healthy(sqlite::Database& db)
    {
        auto check = db.prepare("PRAGMA integrity_check(1)");
        if (!check)
            return std::unexpected(check.error());
        auto step = check->step();
        if (!step)
            return std::unexpected(step.error());
        return *step == sqlite::Statement::Step::Row && check->column_text(0) == "ok";
    }

    // The tables this program makes, in the order their rows are copied. Names come from
    // here, never from the file.
    constexpr std::array<const char*, 4> known_tables
        = { "tasks", "periods", "notices", "period_span" };

    // What the copy got out of the damaged file.
    struct Salvage {
        bool complete = true; // every row of every table was read and copied
        std::int64_t periods = 0; // periods in the copy
    };

    // Beyond this many unreadable stretches in one table, the rest of it is given up.
    constexpr int max_damaged_stretches = 1024;

    // Copies every row of `table` that `damaged` can read into `copy` (same schema), in
    // rowid order, by table scans only: the damaged file's indexes are never read, the
    // copy's are built afresh. The rows are read by one connection and written by
    // another, so damage met while reading never touches the copy. Past a row that
    // cannot be read the scan goes on at the next; past a page that cannot be read, at
    // the first rowid from which a scan works, found by doubling and then halving the step.
    sqlite::Result<void> salvage_table(sqlite::Database& damaged, sqlite::Database& copy,
        const std::string& table, Salvage& salvage)
    {
        auto from = " FROM main." + table + " NOT INDEXED WHERE rowid > ?1 ORDER BY rowid";
        auto cursor = damaged.prepare("SELECT *" + from);
        auto probe = damaged.prepare("SELECT rowid" + from + " LIMIT 1");
        if (!cursor)
            return std::unexpected(cursor.error());
        if (!probe)
            return std::unexpected(probe.error());
        const int columns = cursor->column_count();
        std::string values = "?1";
        for (int i = 2; i <= columns; ++i)
            values += ", ?" + std::to_string(i);
        // IGNORE: a row the copy's CHECKs refuse is left behind, counted below.
        auto insert
            = copy.prepare("INSERT OR IGNORE INTO main." + table + " VALUES (" + values + ")",
                sqlite::Database::Use::Reused);
        auto count = copy.prepare("SELECT count(*) FROM main." + table);
        if (!insert)
            return std::unexpected(insert.error());
        if (!count)
            return std::unexpected(count.error());

        // The first rowid past `rowid` when a scan from there works; nothing at the end.
        enum class Probe { Works, Damaged };
        auto scan_past
            = [&](std::int64_t rowid, std::optional<std::int64_t>& first) -> sqlite::Result<Probe> {
            first.reset();
            if (auto bound = probe->bind_all(rowid); !bound)
                return std::unexpected(bound.error());
            auto step = probe->step();
            if (!step)
                return step.error().is_damage() ? sqlite::Result<Probe>(Probe::Damaged)
                                                : std::unexpected(step.error());
            if (*step == sqlite::Statement::Step::Row)
                first = probe->column_int(0);
            probe->reset();
            return Probe::Works;
        };

        std::int64_t seen = 0;
        std::int64_t after = INT64_MIN;
        for (int stretches = 0;; ++stretches) {
            if (auto bound = cursor->bind_all(after); !bound)
                return bound;
            bool damaged_here = false;
            for (;;) {
                auto step = cursor->step();
                if (!step) {
                    if (!step.error().is_damage())
                        return std::unexpected(step.error());
                    damaged_here = true;
                    break;
                }
                if (*step == sqlite::Statement::Step::Done)
                    break;
                ++seen;
                after = cursor->column_int(0); // the table's INTEGER PRIMARY KEY: its rowid
                insert->reset();
                for (int i = 0; i < columns; ++i) {
                    if (auto bound = insert->bind_column(i + 1, *cursor, i); !bound)
                        return bound;
                }
                if (auto done = insert->step(); !done)
                    return std::unexpected(done.error());
            }
            cursor->reset();
            if (!damaged_here)
                break;
            salvage.complete = false;
            if (stretches >= max_damaged_stretches)
                break;
            // Damage before any row: the search starts where the program's rowids do
            // (doubling from the lowest rowid there is would step over them all).
            if (after < 0)
                after = 0;
            std::optional<std::int64_t> first;
            auto from_here = scan_past(after, first);
            if (!from_here)
                return std::unexpected(from_here.error());
            if (*from_here == Probe::Works) {
                // The next row's place is readable, the row itself is not: step over it.
                if (!first)
                    break;
                after = *first;
                continue;
            }
            // A page that cannot be read: the step doubles until a scan past
            // `after + step` works, then halves back towards the damage.
            auto headroom
                = static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(after);
            auto past = [&](std::uint64_t step) {
                return static_cast<std::int64_t>(static_cast<std::uint64_t>(after) + step);
            };
            std::uint64_t failed = 0;
            std::uint64_t works = 1;
            for (;;) {
                if (works >= headroom)
                    break;
                auto tried = scan_past(past(works), first);
                if (!tried)
                    return std::unexpected(tried.error());
                if (*tried == Probe::Works)
                    break;
                failed = works;
                works = works > headroom / 2 ? headroom : works * 2;
            }
            if (works >= headroom)
                break; // nothing can be read past the damage
            while (works - failed > 1) {
                auto middle = failed + (works - failed) / 2;
                auto tried = scan_past(past(middle), first);
                if (!tried)
                    return std::unexpected(tried.error());
                (*tried == Probe::Works ? works : failed) = middle;
            }
            after = past(works);
        }

        if (auto step = count->step(); !step)
            return std::unexpected(step.error());
        auto rows = count->column_int(0);
        if (rows < seen)
            salvage.complete = false; // rows the copy's CHECKs refused
        if (table == "periods")
            salvage.periods = rows;
        return {};
    }

    sqlite::Result<bool> has_table(sqlite::Database& db, const char* table)
    {
        auto exists = db.prepare(
            "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
        if (!exists)
            return std::unexpected(exists.error());
        if (auto bound = exists->bind_all(table); !bound)
            return std::unexpected(bound.error());
        if (auto step = exists->step(); !step)
            return std::unexpected(step.error());
        return exists->column_int(0) > 0;
    }

    // The rows of every table that can be read, copied into `copy` (whose schema is made).
    sqlite::Result<Salvage> copy_tables(sqlite::Database& damaged, const fs::path& copy_file)
    {
        auto copy = sqlite::Database::open(copy_file, sqlite::Database::Mode::ReadWriteCreate);
        if (!copy)
            return std::unexpected(copy.error());
        auto transaction = sqlite::Transaction::begin(*copy);
        if (!transaction)
            return std::unexpected(transaction.error());
        // One snapshot of the damaged file for every table.
        if (auto begun = damaged.execute("BEGIN"); !begun)
            return std::unexpected(begun.error());
        Salvage salvage;
        auto copied = [&]() -> sqlite::Result<void> {
            for (const char* table : known_tables) {
                auto exists = has_table(damaged, table);
                if (!exists)
                    return std::unexpected(exists.error());
                if (!*exists)
                    continue;
                if (auto done = salvage_table(damaged, *copy, table, salvage); !done)
                    return done;
            }
            // The longest period is derived from the rows: right for what was kept.
            auto span = has_table(*copy, "period_span");
            if (!span)
                return std::unexpected(span.error());
            if (*span)
                return copy->execute("INSERT OR REPLACE INTO period_span"
                                     " SELECT 1, coalesce(max(ended_at - started_at), 0)"
                                     " FROM periods");
            return {};
        }();
        (void)damaged.execute("ROLLBACK");
        if (!copied)
            return std::unexpected(copied.error());
        if (auto committed = transaction->commit(); !committed)
            return std::unexpected(committed.error());
        return salvage;
    }

    void remove_with_companions(const fs::path& file)
    {
        std::error_code ignored;
        fs::remove(file, ignored);
        fs::remove(with_suffix(file, "-journal"), ignored);
        for (const char* companion : companions)
            fs::remove(with_suffix(file, companion), ignored);
    }

    std::expected<fs::path, std::string> move_aside(
        const fs::path& file, std::chrono::system_clock::time_point now)
    {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
        auto stamp = format_time(seconds.count(), "%Y%m%d-%H%M%S", TimeZone::Utc);
        auto aside = with_suffix(file, ".damaged-" + stamp);
        std::error_code error;
        for (int n = 2; fs::exists(aside, error); ++n)
            aside = with_suffix(file, ".damaged-" + stamp + "-" + std::to_string(n));
        fs::rename(file, aside, error);
        if (error)
            return std::unexpected(
                "the history file is damaged and could not be moved aside: " + error.message());
        // The journal belongs to the damaged file: keep it with it, never replay it into a new one.
        for (const char* companion : companions) {
            auto from = with_suffix(file, companion);
            if (fs::exists(from, error))
                fs::rename(from, with_suffix(aside, companion), error);
        }
        return aside;
    }

    // The rows that can be read, copied into a new file that then takes the damaged
    // one's place. Nothing when nothing could be copied (the schema or the header is
    // unreadable): the caller sets the file aside whole.
    std::expected<std::optional<RecoveryOutcome>, std::string> try_repair(const fs::path& file,
        std::chrono::system_clock::time_point now,
        const std::function<sqlite::Result<void>(sqlite::Database&, std::int64_t)>& prepare_schema)
    {
        const std::optional<RecoveryOutcome> cannot;
        // Other connections may still write to the damaged file through handles they
        // hold; this one keeps its write lock until the copy has taken its place.
        auto holder = sqlite::Database::open(file, sqlite::Database::Mode::ReadWriteCreate);
        if (!holder)
            return cannot;
        holder->keep_journal_on_close();
        if (auto locked = holder->execute("BEGIN IMMEDIATE"); !locked) {
            if (locked.error().is_damage())
                return cannot;
            return std::unexpected(
                "the history file is damaged and busy: " + locked.error().message);
        }
        // Never writes; read-write only so that it can read the file's WAL.
        auto reader = sqlite::Database::open(file, sqlite::Database::Mode::ReadWriteCreate);
        if (!reader)
            return cannot;
        reader->keep_journal_on_close();
        auto version = reader->query_int("PRAGMA user_version");
        if (!version)
            return cannot;

        auto copy = with_suffix(file, ".repairing");
        remove_with_companions(copy); // what an interrupted repair left
        {
            auto fresh = sqlite::Database::open(copy, sqlite::Database::Mode::ReadWriteCreate);
            if (!fresh || !prepare_schema(*fresh, *version)) {
                remove_with_companions(copy);
                return cannot;
            }
        }
        auto salvage = copy_tables(*reader, copy);
        if (!salvage) {
            remove_with_companions(copy);
            return cannot;
        }
        {
            auto repaired = sqlite::Database::open(copy, sqlite::Database::Mode::ReadOnly);
            auto healthy = repaired ? looks_healthy(*repaired) : sqlite::Result<bool>(false);
            if (!healthy || !*healthy) {
                remove_with_companions(copy);
                return cannot;
            }
        }
        RecoveryOutcome outcome { RecoveryAction::Repaired, {}, salvage->periods };
        if (salvage->complete) {
            // Every row is in the copy, the journal's committed ones included: the damaged
            // file and its journal go.
            for (const char* companion : companions) {
                std::error_code ignored;
                fs::remove(with_suffix(file, companion), ignored);
            }
        } else {
            // Rows were lost: the damaged file (and its journal) is kept for the user.
            auto aside = move_aside(file, now);
            if (!aside) {
                remove_with_companions(copy);
                return std::unexpected(aside.error());
            }
            outcome = { RecoveryAction::Salvaged, std::move(*aside), salvage->periods };
        }
        std::error_code error;
        fs::rename(copy, file, error);
        if (error) {
            remove_with_companions(copy);
            if (outcome.action == RecoveryAction::Salvaged) {
                // Set aside whole after all: a new file begins at the name.
                outcome.action = RecoveryAction::MovedAside;
                outcome.periods_kept = 0;
                return outcome;
            }
            return std::unexpected("the history file is damaged and its repaired copy could not "
                                   "replace it: "
                + error.message());
        }
        return outcome;
    }

} // namespace

HistoryLock::HistoryLock(int fd)
    : m_fd(fd)
{
}

HistoryLock::HistoryLock(HistoryLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

HistoryLock::~HistoryLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

std::expected<HistoryLock, std::string> HistoryLock::take(const fs::path& file, Kind kind)
{
    auto path = with_suffix(file, ".lock");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return std::unexpected("cannot open " + path.string() + ": " + std::strerror(errno));
    HistoryLock lock(fd);
    int operation = kind == Kind::Exclusive ? LOCK_EX : LOCK_SH;
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            return std::unexpected("cannot lock " + path.string() + ": " + std::strerror(errno));
    }
    return lock;
}

std::expected<RecoveryOutcome, std::string> recover_history_file(const fs::path& file,
    std::chrono::system_clock::time_point now,
    const std::function<sqlite::Result<void>(sqlite::Database&, std::int64_t)>& prepare_schema)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return RecoveryOutcome {};
    {
        auto db = sqlite::Database::open(file, sqlite::Database::Mode::ReadWriteCreate);
        if (!db)
            return std::unexpected("the history file cannot be opened: " + db.error().message);
        db->keep_journal_on_close();
        auto healthy = looks_healthy(*db);
        if (!healthy && !healthy.error().is_damage())
            return std::unexpected("the history file cannot be read: " + healthy.error().message);
        if (healthy && *healthy)
            return RecoveryOutcome {};
    }
    auto repaired = try_repair(file, now, prepare_schema);
    if (!repaired)
        return std::unexpected(repaired.error());
    if (*repaired)
        return std::move(**repaired);
    auto aside = move_aside(file, now);
    if (!aside)
        return std::unexpected(aside.error());
    return RecoveryOutcome { RecoveryAction::MovedAside, std::move(*aside) };
}

} // namespace fokusari::core
