// SPDX-License-Identifier: MIT
#include "fokusari/core/panel_view.hpp"

#include "fokusari/core/host_text.hpp"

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
    PanelView view { icon_for(state.mode), "", tr(state.running ? N_("Pause") : N_("Start")),
        !state.running };
    if (reported)
        view.label = panel_minutes_label(minutes_left(remaining_seconds));
    return view;
}

std::string panel_minutes_label(std::uint32_t minutes)
{
    return tr("{minutes} min", { { "minutes", std::to_string(minutes) } });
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
