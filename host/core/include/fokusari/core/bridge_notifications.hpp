// SPDX-License-Identifier: MIT
#pragma once

// The host's notification module as the page sees it: permission answers, showing
// a notification through a port, and the script that delivers each answer.

#include "fokusari/core/bridge_json.hpp"
#include "fokusari/core/bridge_message.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fokusari::core {

// What a desktop notification shows; plain text, escaped by whoever knows the server.
// Runs with the button a person pressed on a notification of one window.
using ButtonPressed = std::function<void(NotificationButton)>;

struct DesktopNotification {
    std::string summary;
    std::string body;
    std::vector<NotificationButton> buttons; // shown only where the server shows buttons
    // Where a press of a button goes; gone with its window, and then nothing happens.
    std::weak_ptr<const ButtonPressed> pressed;
};

// Hands a notification to the desktop. Must not block and must not report back:
// a notification that cannot be shown is the desktop's business, not the page's.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void show(const DesktopNotification& notification) = 0;
};

// One window's way to the shared notifier: marks each notification as this window's, so
// that a pressed button comes back to it and not to another window.
class WindowNotifier final : public Notifier {
public:
    WindowNotifier(Notifier& shared, ButtonPressed pressed)
        : m_shared(shared)
        , m_pressed(std::make_shared<const ButtonPressed>(std::move(pressed)))
    {
    }

    void show(const DesktopNotification& notification) override
    {
        DesktopNotification marked = notification;
        marked.pressed = m_pressed;
        m_shared.show(marked);
    }

private:
    Notifier& m_shared;
    std::shared_ptr<const ButtonPressed> m_pressed;
};

// The page's `Notification` module: decides the answer to each call. Permission is
// granted without asking the user, like the desktop does for installed programs; it
// keeps no state.
class NotificationModule {
public:
    explicit NotificationModule(Notifier& notifier)
        : m_notifier(notifier)
    {
    }

    BridgeReply answer(const ModuleCall& call);

private:
    Notifier& m_notifier;
};

// Escapes text for the notification server's markup so it shows literally.
std::string escape_notification_markup(std::string_view text);

} // namespace fokusari::core
