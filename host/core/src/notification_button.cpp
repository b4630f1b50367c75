// SPDX-License-Identifier: MIT
#include "fokusari/core/notification_button.hpp"

#include "fokusari/core/host_text.hpp"

namespace fokusari::core {

// Maps notification buttons to fixed text keys and back, and gives each its English label. The two
// key functions must stay inverse to each other: a button added to one needs the same key in the
// other. Labels carry N_, by gettext convention a mark for extraction that does not translate, so
// showing one translated takes a call to tr.
std::optional<NotificationButton> notification_button_from_key(std::string_view key)
{
    if (key == "start-break")
        return NotificationButton::StartBreak;
    if (key == "start-focus")
        return NotificationButton::StartFocus;
    if (key == "skip-break")
        return NotificationButton::SkipBreak;
    if (key == "extend-break")
        return NotificationButton::ExtendBreak;
    return std::nullopt;
}

std::string_view notification_button_key(NotificationButton button)
{
    switch (button) {
    case NotificationButton::StartBreak:
        return "start-break";
    case NotificationButton::StartFocus:
        return "start-focus";
    case NotificationButton::SkipBreak:
        return "skip-break";
    case NotificationButton::ExtendBreak:
        return "extend-break";
    }
    // Reached only by a value that no case names. Leaving out a default lets compilers warn about
    // an enumerator without a case.
    return {};
}

std::string_view notification_button_label(NotificationButton button)
{
    switch (button) {
    case NotificationButton::StartBreak:
        return N_("Start break");
    case NotificationButton::StartFocus:
        return N_("Start focus");
    case NotificationButton::SkipBreak:
        return N_("Skip break");
    case NotificationButton::ExtendBreak:
        return N_("+5 min");
    }
    return {};
}

} // namespace fokusari::core
