// SPDX-License-Identifier: MIT
#include "fokusari/core/panel_view.hpp"

namespace fokusari::core {
namespace {

    // Rounded up: a period with 20 seconds left is not shown as over.
    std::uint32_t minutes_left(std::uint32_t remaining_seconds)
    {
        return remaining_seconds / 60 + (remaining_seconds % 60 != 0 ? 1 : 0);
    }

    const char* icon_for(const std::string& mode)
    {
        if (mode == "Short Break")
            return panel_icon_names[1];
        if (mode == "Long Break")
            return panel_icon_names[2];
        return panel_icon_names[0];
    }

} // namespace

PanelView panel_view(const TimerState& state, std::uint32_t remaining_seconds, bool reported)
{
    PanelView view { icon_for(state.mode), "", state.running ? "Pause" : "Start" };
    if (reported)
        view.label = std::to_string(minutes_left(remaining_seconds)) + " min";
    return view;
}

std::optional<std::uint32_t> seconds_until_label_changes(
    bool running, std::uint32_t remaining_seconds)
{
    if (!running || remaining_seconds == 0)
        return std::nullopt;
    // The label shows m = ceil(r / 60); it turns to m - 1 when r reaches 60 (m - 1).
    std::uint32_t shown = minutes_left(remaining_seconds);
    return remaining_seconds - 60 * (shown - 1);
}

} // namespace fokusari::core
