// SPDX-License-Identifier: MIT
#pragma once

// The buttons a period-end notification may carry where the desktop shows buttons. The
// page names them by key; the host alone decides their labels, and a key it does not know
// is no button at all.

#include <cstddef>
#include <optional>
#include <string_view>

namespace fokusari::core {

enum class NotificationButton {
    StartBreak, // the break that follows waits paused: start it
    StartFocus, // the focus period that follows waits paused: start it
    SkipBreak, // the break started by itself: end it, the focus period waits paused
    ExtendBreak, // the break that follows waits paused: make it five minutes longer
};

// A notification carries at most this many buttons; more keys from the page are dropped.
inline constexpr std::size_t max_notification_buttons = 3;
// What the extend button adds, in minutes (its label says so).
inline constexpr int extend_button_minutes = 5;

std::optional<NotificationButton> notification_button_from_key(std::string_view key);
std::string_view notification_button_key(NotificationButton button);
// In English: the notifier shows it through tr().
std::string_view notification_button_label(NotificationButton button);

} // namespace fokusari::core
