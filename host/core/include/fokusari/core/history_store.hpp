// SPDX-License-Identifier: MIT
#pragma once

// The period history: an append-only SQLite file in the data folder. One row per
// period that ran. The store opens its file on first use, brings its schema up to
// date, and never lets a damaged, unreadable or unwritable file stop the caller:
// a damaged file is moved aside under a dated name and a new one started (with a
// notice kept for the user), and any other failure comes back as a reason.

#include "fokusari/core/sqlite.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fokusari::core {

enum class PeriodMode : std::uint8_t { Pomodoro = 0, ShortBreak = 1, LongBreak = 2 };
enum class PeriodOutcome : std::uint8_t { Finished = 0, Skipped = 1 };

// The mode's name as the page shows it ("Short Break"), for the report and the CSV.
const char* mode_name(PeriodMode mode);

struct PeriodRecord {
    std::string key; // 16 bytes the page drew for the period; a second write of it is ignored
    PeriodMode mode = PeriodMode::Pomodoro;
    std::int64_t started_at_ms = 0; // wall clock, milliseconds since 1970 UTC
    std::int64_t ended_at_ms = 0;
    int utc_offset_minutes = 0; // local time minus UTC at the start
    int planned_seconds = 0;
    int counted_seconds = 0;
    PeriodOutcome outcome = PeriodOutcome::Finished;
    std::string task_id; // empty: no task was selected
    std::string task_name;

    bool operator==(const PeriodRecord&) const = default;
};

// The schema version this program writes; older files are migrated on open.
inline constexpr int history_schema_version = 2;

class HistoryStore {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit HistoryStore(std::filesystem::path file, Clock clock = std::chrono::system_clock::now);

    // Adds one period; a period whose key is already stored is left as it is.
    std::expected<void, std::string> append(const PeriodRecord& period);

    // Periods that overlap [from, to), oldest end first.
    std::expected<std::vector<PeriodRecord>, std::string> periods_between(
        std::int64_t from_ms, std::int64_t to_ms);

    // End instants of the finished focus periods that end in [from, to), oldest first.
    std::expected<std::vector<std::int64_t>, std::string> finished_focus_ends(
        std::int64_t from_ms, std::int64_t to_ms);

    // Every period, oldest end first, handed one by one (the export).
    std::expected<void, std::string> for_each_period(
        const std::function<void(const PeriodRecord&)>& visit);

    // What the user must be told once (a damaged file moved aside); removed when taken.
    std::expected<std::optional<std::string>, std::string> take_notice();

    const std::filesystem::path& file() const { return m_file; }

private:
    template <typename T> using Attempt = sqlite::Result<T>;

    std::expected<void, std::string> ensure_open();
    Attempt<void> open_and_migrate();
    std::expected<void, std::string> move_damaged_aside(const sqlite::Error& cause);
    // Runs `work` on the open database; a damaged file is replaced and `work` tried again once.
    template <typename T>
    std::expected<T, std::string> with_database(
        const std::function<Attempt<T>(sqlite::Database&)>& work);

    std::filesystem::path m_file;
    Clock m_clock;
    std::optional<sqlite::Database> m_db;
};

} // namespace fokusari::core
