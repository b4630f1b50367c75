// SPDX-License-Identifier: MIT
#include "fokusari/core/history_recovery.hpp"

#include "fokusari/core/time_text.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>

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

    sqlite::Result<void> copy_tables(sqlite::Database& damaged, const fs::path& copy)
    {
        auto attach = damaged.prepare("ATTACH DATABASE ?1 AS repaired");
        if (!attach)
            return std::unexpected(attach.error());
        if (auto bound = attach->bind_all(copy.string()); !bound)
            return bound;
        if (auto step = attach->step(); !step)
            return std::unexpected(step.error());
        auto copied = [&]() -> sqlite::Result<void> {
            if (auto begun = damaged.execute("BEGIN"); !begun)
                return begun;
            for (const char* table : known_tables) {
                auto exists = damaged.prepare(
                    "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
                if (!exists)
                    return std::unexpected(exists.error());
                if (auto bound = exists->bind_all(table); !bound)
                    return bound;
                if (auto step = exists->step(); !step)
                    return std::unexpected(step.error());
                if (exists->column_int(0) == 0)
                    continue;
                // A table scan: the damaged indexes are never read, the copy's are rebuilt.
                // (The WHERE keeps SQLite from copying the indexes' pages as they are.)
                auto sql = std::string("INSERT OR REPLACE INTO repaired.") + table
                    + " SELECT * FROM main." + table + " NOT INDEXED WHERE rowid IS NOT NULL";
                if (auto done = damaged.execute(sql.c_str()); !done)
                    return done;
            }
            return damaged.execute("COMMIT");
        }();
        if (!copied)
            (void)damaged.execute("ROLLBACK");
        (void)damaged.execute("DETACH DATABASE repaired");
        return copied;
    }

    void remove_with_companions(const fs::path& file)
    {
        std::error_code ignored;
        fs::remove(file, ignored);
        fs::remove(with_suffix(file, "-journal"), ignored);
        for (const char* companion : companions)
            fs::remove(with_suffix(file, companion), ignored);
    }

    // Every table read in full into a new file that then takes the damaged one's place.
    std::expected<bool, std::string> try_repair(const fs::path& file,
        const std::function<sqlite::Result<void>(sqlite::Database&, std::int64_t)>& prepare_schema)
    {
        // Other connections may still write to the damaged file through handles they
        // hold; this one keeps its write lock until the copy has taken its place.
        auto holder = sqlite::Database::open(file, sqlite::Database::Mode::ReadWriteCreate);
        if (!holder)
            return false;
        holder->keep_journal_on_close();
        if (auto locked = holder->execute("BEGIN IMMEDIATE"); !locked) {
            if (locked.error().is_damage())
                return false;
            return std::unexpected(
                "the history file is damaged and busy: " + locked.error().message);
        }
        // Read-write only because the copy is attached to it; it writes to the copy alone.
        auto reader = sqlite::Database::open(file, sqlite::Database::Mode::ReadWriteCreate);
        if (!reader)
            return false;
        reader->keep_journal_on_close();
        auto version = reader->query_int("PRAGMA user_version");
        if (!version)
            return false;

        auto copy = with_suffix(file, ".repairing");
        remove_with_companions(copy); // what an interrupted repair left
        {
            auto fresh = sqlite::Database::open(copy, sqlite::Database::Mode::ReadWriteCreate);
            if (!fresh || !prepare_schema(*fresh, *version)) {
                remove_with_companions(copy);
                return false;
            }
        }
        if (!copy_tables(*reader, copy)) {
            remove_with_companions(copy);
            return false;
        }
        {
            auto repaired = sqlite::Database::open(copy, sqlite::Database::Mode::ReadOnly);
            auto healthy = repaired ? looks_healthy(*repaired) : sqlite::Result<bool>(false);
            if (!healthy || !*healthy) {
                remove_with_companions(copy);
                return false;
            }
        }
        // Every row is in the copy, the journal's committed ones included: the damaged
        // file and its journal go, the copy takes the name.
        for (const char* companion : companions) {
            std::error_code ignored;
            fs::remove(with_suffix(file, companion), ignored);
        }
        std::error_code error;
        fs::rename(copy, file, error);
        if (error) {
            remove_with_companions(copy);
            return std::unexpected("the history file is damaged and its repaired copy could not "
                                   "replace it: "
                + error.message());
        }
        return true;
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
    auto repaired = try_repair(file, prepare_schema);
    if (!repaired)
        return std::unexpected(repaired.error());
    if (*repaired)
        return RecoveryOutcome { RecoveryAction::Repaired, {} };
    auto aside = move_aside(file, now);
    if (!aside)
        return std::unexpected(aside.error());
    return RecoveryOutcome { RecoveryAction::MovedAside, std::move(*aside) };
}

} // namespace fokusari::core
