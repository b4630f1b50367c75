// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/bridge_notifications.hpp"

#include <memory>
#include <string>

namespace fokusari::platform {

// Shows notifications through org.freedesktop.Notifications on the session bus.
// Every call is asynchronous: the window never waits for the bus, and a missing or
// failing notification server only costs a line on standard error.
class DbusNotifier final : public core::Notifier {
public:
    DbusNotifier(std::string app_name, std::string desktop_entry);
    ~DbusNotifier() override;

    void show(const core::DesktopNotification& notification) override;

    struct State;

private:
    // Shared with calls in flight, which may finish after this object is gone.
    std::shared_ptr<State> m_state;
};

} // namespace fokusari::platform
