// SPDX-License-Identifier: MIT
#pragma once

// Control of the timer from outside its window: the actions other programs call on the
// session bus, and the timer state the page reports so that they can read it. Both
// arrive from outside (any program on the bus, the page's bridge) and are decoded and
// bounded here before anything acts on them.

#include "fokusari/core/notification_button.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace fokusari::core {

// An extension adds whole minutes, at most an hour at a time.
inline constexpr std::int32_t min_extend_minutes = 1;
inline constexpr std::int32_t max_extend_minutes = 60;
// A task name longer than this is cut for readers on the bus.
inline constexpr std::size_t max_reported_task_bytes = 1024;

enum class ControlAction {
    Toggle, // start or pause, as the play button
    Skip, // to the next period, as the skip button; refused while running
    Extend, // add minutes to the current period
    Show, // raise the window
    // Not on the bus: a notification's "Skip break", which ends a break even while it
    // runs (a break that started by itself was not the person's choice to begin).
    SkipBreak,
};

struct ControlCommand {
    ControlAction action = ControlAction::Toggle;
    std::int32_t minutes = 0; // Extend only
};

// The parameter of an action call as it came over the bus: its type signature
// ("i", "s", ...) and, for a 32-bit integer, its value.
struct ActionParameter {
    std::string signature;
    std::optional<std::int64_t> integer;
};

// Only the known actions with exactly their parameter: none for toggle, skip and show,
// an int32 of 1..60 for extend. The reason names what is wrong.
std::expected<ControlCommand, std::string> decode_control_action(
    std::string_view name, const std::optional<ActionParameter>& parameter);

// The names of the actions, as exported.
std::string_view control_action_name(ControlAction action);

// The script that hands a command to the page; built only from the validated command.
std::string control_script(const ControlCommand& command);

// What the page reports whenever the timer starts, pauses, changes period, count or
// task, or is extended.
struct TimerState {
    std::string mode = "Pomodoro"; // "Pomodoro", "Short Break" or "Long Break"
    bool running = false;
    std::uint32_t remaining_seconds = 0; // when reported
    std::uint32_t pomodoro_count = 1;
    std::string current_task; // empty when none
    // Closing the window hides it while the panel shows the program; not read on the bus.
    bool keep_in_panel = false;

    bool operator==(const TimerState&) const = default;
};

// What a pressed notification button does to the timer as it is now: start the period
// the button named when it waits paused, skip or lengthen the break it named while that
// break is still there (and, to lengthen it, still paused); nothing once the user moved on.
std::optional<ControlCommand> notification_button_command(
    NotificationButton button, const TimerState& state);

// The "state" member of the page's report; every field checked for type and range.
std::expected<TimerState, std::string> decode_timer_state(const nlohmann::json& state);

// The last reported state of one window, read at any time without asking the page:
// while running, the time left counts down from the moment of the report.
class TimerStatus {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit TimerStatus(Clock clock = std::chrono::steady_clock::now);

    // Which of the readable values changed, apart from the time left.
    struct Changes {
        bool mode = false;
        bool running = false;
        bool pomodoro_count = false;
        bool current_task = false;
        bool any() const { return mode || running || pomodoro_count || current_task; }
    };
    Changes update(const TimerState& state);

    const TimerState& state() const { return m_state; }
    bool reported() const { return m_reported; }
    std::uint32_t remaining_seconds() const;

private:
    Clock m_clock;
    TimerState m_state;
    std::chrono::steady_clock::time_point m_reported_at {};
    bool m_reported = false;
};

} // namespace fokusari::core
