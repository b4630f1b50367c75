// SPDX-License-Identifier: MIT
#pragma once

// What the panel item shows of the timer: the mode's icon, the minutes left as its
// label, and the start/pause entry of its menu. The label moves once a minute, so
// the panel is redrawn then and on every change of state, never in between.

#include "fokusari/core/timer_control.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace fokusari::core {

struct PanelView {
    std::string icon_name; // one of panel_icon_names
    std::string label; // "25 min"; "" before the page reported
    std::string toggle_label; // "Start" or "Pause", in the program's language
    // Skip is refused while the timer runs, so its entry is greyed out then rather than
    // taking a click that does nothing.
    bool skip_enabled = true;
    bool operator==(const PanelView&) const = default;
};

// The icons the item may name, one per mode, in the order Pomodoro, Short Break, Long Break.
inline constexpr const char* panel_icon_names[]
    = { "fokusari-pomodoro", "fokusari-short-break", "fokusari-long-break" };

// `reported`: whether any window's page has told its state yet.
PanelView panel_view(const TimerState& state, std::uint32_t remaining_seconds, bool reported);

// The label for `minutes` left ("25 min"), in the program's language.
std::string panel_minutes_label(std::uint32_t minutes);

// Seconds until the label's minute changes while the timer runs (the label rounds up, so
// "1 min" stays until the end); none when it is paused or has run out.
std::optional<std::uint32_t> seconds_until_label_changes(
    bool running, std::uint32_t remaining_seconds);

} // namespace fokusari::core
