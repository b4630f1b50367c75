// SPDX-License-Identifier: MIT
#include "fokusari/core/notification_button.hpp"

namespace fokusari::core {

std::optional<NotificationButton> notification_button_from_key(std::string_view key)
{
    if (key == "start-break")
        return NotificationButton::StartBreak;
    if (key == "start-focus")
        return NotificationButton::StartFocus;
    return std::nullopt;
}

std::string_view notification_button_key(NotificationButton button)
{
    switch (button) {
    case NotificationButton::StartBreak:
        return "start-break";
    case NotificationButton::StartFocus:
        return "start-focus";
    }
    return {};
}

std::string_view notification_button_label(NotificationButton button)
{
    switch (button) {
    case NotificationButton::StartBreak:
        return "Start break";
    case NotificationButton::StartFocus:
        return "Start focus";
    }
    return {};
}

} // namespace fokusari::core
