// SPDX-License-Identifier: MIT
#include "fokusari/core/timer_control.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // Checks timer commands and timer reports and turns them into typed values. A named action
    // with its parameter becomes a ControlCommand, which control_script writes as a JavaScript
    // call for the page. A JSON report becomes a TimerState, which TimerStatus keeps with its time
    // of arrival so that the seconds left can be worked out between reports. Both decoders stop at
    // the first fault and return its text instead of a value. A notification button gives a
    // command only while the timer state suits it.
    std::optional<std::uint32_t> as_u32(const json& object, const char* key)
    {
        auto it = object.find(key);
        // is_number_integer holds for signed and unsigned values but not for floats, so 5.0 is
        // refused although it is whole.
        if (it == object.end() || !it->is_number_integer())
            return std::nullopt;
        // The library stores parsed non-negative integers as unsigned, so they are read at 64 bits
        // first: 4294967296 is refused here instead of wrapping to 0.
        if (it->is_number_unsigned()) {
            auto value = it->get<std::uint64_t>();
            if (value > std::numeric_limits<std::uint32_t>::max())
                return std::nullopt;
            return static_cast<std::uint32_t>(value);
        }
        // JSON built in code from a signed int can hold a positive number too, so this branch
        // checks both ends of the range.
        auto value = it->get<std::int64_t>();
        if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }

    // Cut at a character boundary, so the bus (which takes only valid UTF-8) gets a whole text.
    std::string cut_utf8(std::string text, std::size_t limit)
    {
        if (text.size() <= limit)
            return text;
        std::size_t end = limit;
        // text[end] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the
        // cut would split a character, so it moves back to the lead byte. With limit 4, "abcé" has
        // 5 bytes and é starts at index 3: end goes from 4 to 3 and "abc" is left.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        return text;
    }

} // namespace

// The names serve both directions: decode_control_action matches input against them and
// control_script sends them to the page, so a changed spelling changes both.
std::string_view control_action_name(ControlAction action)
{
    switch (action) {
    case ControlAction::Toggle:
        return "toggle";
    case ControlAction::Skip:
        return "skip";
    case ControlAction::Extend:
        return "extend";
    case ControlAction::Show:
        return "show";
    case ControlAction::SkipBreak:
        return "skip-break";
    }
    return "";
}

// SkipBreak is left out of the loop on purpose of matching, so the name "skip-break" ends in "no
// such action"; in this file that command comes only from notification_button_command.
std::expected<ControlCommand, std::string> decode_control_action(
    std::string_view name, const std::optional<ActionParameter>& parameter)
{
    for (auto action : { ControlAction::Toggle, ControlAction::Skip, ControlAction::Show }) {
        if (name != control_action_name(action))
            continue;
        if (parameter)
            return std::unexpected(
                std::string("the action ") + std::string(name) + " takes no parameter");
        return ControlCommand { action, 0 };
    }
    if (name == control_action_name(ControlAction::Extend)) {
        if (!parameter || parameter->signature != "i" || !parameter->integer)
            return std::unexpected(
                "the action extend takes the minutes as a 32-bit integer (for example: extend 5)");
        auto minutes = *parameter->integer;
        // The range is checked on the integer as received, before the cast, so a value outside it
        // cannot be narrowed into a valid one.
        if (minutes < min_extend_minutes || minutes > max_extend_minutes)
            return std::unexpected("the action extend takes 1 to 60 minutes");
        return ControlCommand { ControlAction::Extend, static_cast<std::int32_t>(minutes) };
    }
    return std::unexpected("no such action");
}

// The && makes the script do nothing while the page has not defined fokusariControl. Only Extend
// sends its minutes, other actions send 0: { Extend, 5 } ends in deliver("extend",5); and {
// Toggle, 5 } in deliver("toggle",0);
std::string control_script(const ControlCommand& command)
{
    // Both parts are ours: a fixed name and a number checked by the decoder.
    std::string script = "window.fokusariControl&&window.fokusariControl.deliver(\"";
    script += control_action_name(command.action);
    script += "\",";
    script += std::to_string(command.action == ControlAction::Extend ? command.minutes : 0);
    script += ");";
    return script;
}

std::expected<TimerState, std::string> decode_timer_state(const json& state)
{
    if (!state.is_object())
        return std::unexpected("missing field `state`");
    TimerState decoded;
    auto mode = state.find("mode");
    if (mode == state.end() || !mode->is_string()
        || (*mode != "Pomodoro" && *mode != "Short Break" && *mode != "Long Break"))
        return std::unexpected("invalid `mode`");
    decoded.mode = mode->get<std::string>();
    auto running = state.find("running");
    if (running == state.end() || !running->is_boolean())
        return std::unexpected("invalid `running`");
    decoded.running = running->get<bool>();
    auto remaining = as_u32(state, "remainingSeconds");
    if (!remaining)
        return std::unexpected("invalid `remainingSeconds`");
    decoded.remaining_seconds = *remaining;
    auto count = as_u32(state, "pomodoroCount");
    if (!count)
        return std::unexpected("invalid `pomodoroCount`");
    decoded.pomodoro_count = *count;
    auto task = state.find("task");
    if (task == state.end() || !task->is_string())
        return std::unexpected("invalid `task`");
    // A task that is too long is shortened rather than refused, so it does not cost the rest of
    // the report.
    decoded.current_task = cut_utf8(task->get<std::string>(), max_reported_task_bytes);
    // Optional: a page that does not say keeps the window's plain close.
    auto keep = state.find("keepInPanel");
    if (keep != state.end()) {
        if (!keep->is_boolean())
            return std::unexpected("invalid `keepInPanel`");
        decoded.keep_in_panel = keep->get<bool>();
    }
    return decoded;
}

TimerStatus::TimerStatus(Clock clock)
    : m_clock(std::move(clock))
{
}

// The comparison must come before m_state is overwritten, or no difference would be found. A
// report that differs only in its remaining seconds sets none of these flags, but still restarts
// the countdown from the current clock reading.
TimerStatus::Changes TimerStatus::update(const TimerState& state)
{
    Changes changes { .mode = state.mode != m_state.mode,
        .running = state.running != m_state.running,
        .pomodoro_count = state.pomodoro_count != m_state.pomodoro_count,
        .current_task = state.current_task != m_state.current_task };
    m_state = state;
    m_reported_at = m_clock();
    m_reported = true;
    return changes;
}

std::uint32_t TimerStatus::remaining_seconds() const
{
    if (!m_state.running)
        return m_state.remaining_seconds;
    // The cast drops fractions: 1500 seconds reported 90.9 seconds ago give 1410. A clock that has
    // not moved on a full second, or reads earlier than the report, leaves the reported value.
    auto gone = std::chrono::duration_cast<std::chrono::seconds>(m_clock() - m_reported_at).count();
    if (gone <= 0)
        return m_state.remaining_seconds;
    // The subtraction is signed so that an overdue timer stops at 0: 5 left and 8 gone give -3,
    // which as unsigned would be a huge number.
    return static_cast<std::uint32_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(m_state.remaining_seconds) - gone));
}

std::optional<ControlCommand> notification_button_command(
    NotificationButton button, const TimerState& state)
{
    // Toggle does not say which state is wanted, so the two start buttons ask for it only while
    // the timer is stopped and in the matching mode. SkipBreak also works during a running break.
    // A button that no longer fits gives no command.
    bool on_break = state.mode == "Short Break" || state.mode == "Long Break";
    switch (button) {
    case NotificationButton::StartBreak:
        if (on_break && !state.running)
            return ControlCommand { ControlAction::Toggle, 0 };
        break;
    case NotificationButton::StartFocus:
        if (state.mode == "Pomodoro" && !state.running)
            return ControlCommand { ControlAction::Toggle, 0 };
        break;
    case NotificationButton::SkipBreak:
        if (on_break)
            return ControlCommand { ControlAction::SkipBreak, 0 };
        break;
    case NotificationButton::ExtendBreak:
        if (on_break && !state.running)
            return ControlCommand { ControlAction::Extend, extend_button_minutes };
        break;
    }
    return std::nullopt;
}

} // namespace fokusari::core
