// SPDX-License-Identifier: MIT
#include "fokusari/core/history_period.hpp"

#include <array>
#include <utility>

namespace fokusari::core {
namespace {

    // The one table of names: index = the number the file stores.
    constexpr std::array<std::string_view, 3> mode_names
        = { "Pomodoro", "Short Break", "Long Break" };
    // The length of each array is also the range check: numbered and name_of take N from it, so a
    // name appended here makes its number valid, and reordering the names changes what stored
    // numbers mean.
    constexpr std::array<std::string_view, 2> outcome_names = { "finished", "skipped" };

    // The array is passed for its length alone. With three names, 2 is accepted while 3 and -1
    // give nothing.
    template <typename Enum, std::size_t N>
    std::optional<Enum> numbered(const std::array<std::string_view, N>&, std::int64_t number)
    {
        // cmp_greater_equal compares the signed number with the unsigned N by value, and the check
        // comes before the cast, so no out-of-range number becomes an Enum.
        if (number < 0 || std::cmp_greater_equal(number, N))
            return std::nullopt;
        return static_cast<Enum>(number);
    }

    // Exact, case-sensitive match: "Short Break" gives 1, "short break" gives nothing.
    template <typename Enum, std::size_t N>
    std::optional<Enum> named(const std::array<std::string_view, N>& names, std::string_view name)
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i] == name)
                return static_cast<Enum>(i);
        }
        return std::nullopt;
    }

    template <typename Enum, std::size_t N>
    std::string_view name_of(const std::array<std::string_view, N>& names, Enum value)
    {
        // A negative value wraps to a huge index here, so the one comparison with N turns away
        // both ends. The empty result is what period_problem takes as an unknown value.
        auto index = static_cast<std::size_t>(value);
        return index < N ? names[index] : std::string_view();
    }

} // namespace

std::string_view mode_name(PeriodMode mode) { return name_of(mode_names, mode); }
std::string_view outcome_name(PeriodOutcome outcome) { return name_of(outcome_names, outcome); }

std::optional<PeriodMode> mode_named(std::string_view name)
{
    return named<PeriodMode>(mode_names, name);
}

std::optional<PeriodOutcome> outcome_named(std::string_view name)
{
    return named<PeriodOutcome>(outcome_names, name);
}

std::optional<PeriodMode> mode_numbered(std::int64_t number)
{
    return numbered<PeriodMode>(mode_names, number);
}

std::optional<PeriodOutcome> outcome_numbered(std::int64_t number)
{
    return numbered<PeriodOutcome>(outcome_names, number);
}

// Returns the first rule the period breaks, or nothing when it keeps them all. The limits
// themselves are accepted.
std::optional<std::string> period_problem(const PeriodRecord& period)
{
    if (period.key.size() != period_key_bytes)
        return "key is not 16 bytes";
    if (mode_name(period.mode).empty())
        return "unknown mode";
    if (outcome_name(period.outcome).empty())
        return "unknown outcome";
    if (period.started_at_ms < 0 || period.started_at_ms > max_instant_ms || period.ended_at_ms < 0
        || period.ended_at_ms > max_instant_ms)
        return "instant out of range";
    // Equal instants pass, so a period of zero length is valid.
    if (period.ended_at_ms < period.started_at_ms)
        return "ends before it starts";
    if (period.utc_offset_minutes < -max_utc_offset_minutes
        || period.utc_offset_minutes > max_utc_offset_minutes)
        return "UTC offset out of range";
    if (period.planned_seconds < min_planned_seconds
        || period.planned_seconds > max_planned_seconds)
        return "planned seconds out of range";
    if (period.counted_seconds < 0 || period.counted_seconds > max_counted_seconds)
        return "counted seconds out of range";
    if (period.task_id.size() > max_task_id_bytes)
        return "task id too long";
    if (period.task_name.size() > max_task_name_bytes)
        return "task name too long";
    // The reverse is allowed: a task id may come with an empty name.
    if (period.task_id.empty() && !period.task_name.empty())
        return "task name without a task";
    return std::nullopt;
}

} // namespace fokusari::core
