// SPDX-License-Identifier: MIT
#pragma once

// One period of the history as the host keeps it, the names its mode and outcome go by
// (in bridge messages, answers and the CSV), and the bounds every stored or received
// period must respect. A row read back from the file is checked against the same bounds
// as a message from the page: both come from outside the program.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fokusari::core {

// The numbers are what the file stores: never renumber.
enum class PeriodMode : std::uint8_t { Pomodoro = 0, ShortBreak = 1, LongBreak = 2 };
enum class PeriodOutcome : std::uint8_t { Finished = 0, Skipped = 1 };

// "Pomodoro", "Short Break", "Long Break": the mode's name as the page shows it.
std::string_view mode_name(PeriodMode mode);
// "finished", "skipped".
std::string_view outcome_name(PeriodOutcome outcome);
std::optional<PeriodMode> mode_named(std::string_view name);
std::optional<PeriodOutcome> outcome_named(std::string_view name);
// From the number the file stores; nothing for a number that names no mode or outcome.
std::optional<PeriodMode> mode_numbered(std::int64_t number);
std::optional<PeriodOutcome> outcome_numbered(std::int64_t number);

inline constexpr std::size_t period_key_bytes = 16;
inline constexpr std::size_t max_task_id_bytes = 256;
inline constexpr std::size_t max_task_name_bytes = 16 * 1024;
// Latest instant accepted: the last millisecond of the year 9999.
inline constexpr std::int64_t max_instant_ms = 253402300799999;
// Offsets in use today lie within -12 h and +14 h; ISO 8601 allows up to 18 h.
inline constexpr int max_utc_offset_minutes = 18 * 60;
// Period lengths are whole minutes from 1 to 90.
inline constexpr int min_planned_seconds = 60;
inline constexpr int max_planned_seconds = 90 * 60;
// Counting goes on past the plan when the length is shortened mid-period, so the
// bound is a day, not the plan.
inline constexpr int max_counted_seconds = 24 * 60 * 60;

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

// What is wrong with a period's values, or nothing when every one is in bounds.
std::optional<std::string> period_problem(const PeriodRecord& period);

} // namespace fokusari::core
