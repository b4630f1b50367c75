// SPDX-License-Identifier: MIT
#pragma once

// The button a period-end notification may carry where the desktop shows buttons. The
// page names it by key; the host alone decides its label, and a key it does not know is
// no button at all.

#include <optional>
#include <string_view>

namespace fokusari::core {

enum class NotificationButton {
    StartBreak, // the break that follows waits paused: start it
    StartFocus, // the focus period that follows waits paused: start it
};

std::optional<NotificationButton> notification_button_from_key(std::string_view key);
std::string_view notification_button_key(NotificationButton button);
std::string_view notification_button_label(NotificationButton button);

} // namespace fokusari::core
