// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/timer_control.hpp"
#include "platform/glib_ptr.hpp"

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>

namespace fokusari::platform {

// "Start or pause" and "Skip" as global shortcuts, through the desktop portal's
// org.freedesktop.portal.GlobalShortcuts where the desktop offers it: one session,
// the two shortcuts bound in it (the desktop asks the user for the keys), and each
// activation sent as a command. Where the portal or the interface is missing, nothing
// happens and nothing is reported: the keys can still be bound to `gapplication`.
class GlobalShortcuts {
public:
    using Control = std::function<void(const core::ControlCommand&)>;

    GlobalShortcuts(GDBusConnection* connection, Control control);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace fokusari::platform
