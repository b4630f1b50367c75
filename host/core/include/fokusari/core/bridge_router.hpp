// SPDX-License-Identifier: MIT
#pragma once

// What the host does with each message of the page's bridge, apart from how messages
// arrive and how answers are run in the page (the platform's bridge does that).

#include "fokusari/core/bridge_message.hpp"
#include "fokusari/core/bridge_notifications.hpp"
#include "fokusari/core/history_service.hpp"
#include "fokusari/core/sync_service.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fokusari::core {

// Shows the page's alert text to the user. Returns at once and reports nothing back:
// the page's alert gets no answer.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void show(std::string_view text) = 0;
};

// Where calls of the History module go. An export answers only after its save dialog,
// so history answers are handed to `deliver` (at once or later), never returned.
struct HistoryRoute {
    HistoryService& service;
    std::function<void(const BridgeReply&)> deliver;
};

// Where calls of the Sounds module go; a choice answers only after the file chooser.
struct SoundsRoute {
    SoundsService& service;
    std::function<void(const BridgeReply&)> deliver;
};

// Carries out calls of the Sync module away from the caller's thread. `reply` runs
// once, later, on the thread the router runs on.
class SyncRunner {
public:
    virtual ~SyncRunner() = default;
    virtual void answer(SyncRequest request, std::function<void(SyncAnswer)> reply) = 0;
};

// Where calls of the Sync module go; their answers are delivered later, like history's.
struct SyncRoute {
    SyncRunner& runner;
    std::function<void(const BridgeReply&)> deliver;
};

// The argument of the page's error function for the Sync module: {"reason":text}.
nlohmann::json sync_error_json(const std::string& reason);

// An alert goes to the message box and is not answered; a call of the Notification
// module is answered through the page's callback, or refused through its error
// function when its content does not decode; a message that names no function to
// answer (not JSON, unknown kind, bad ids, too large) is dropped.
class BridgeRouter {
public:
    BridgeRouter(MessageBox& message_box, Notifier& notifier,
        std::optional<HistoryRoute> history = std::nullopt,
        std::optional<SoundsRoute> sounds = std::nullopt,
        std::optional<SyncRoute> sync = std::nullopt)
        : m_message_box(message_box)
        , m_notifications(notifier)
        , m_history(std::move(history))
        , m_sounds(std::move(sounds))
        , m_sync(std::move(sync))
    {
    }

    // The reply to run in the page, nullopt when there is none, or why the message
    // was dropped (for the host's log).
    std::expected<std::optional<BridgeReply>, std::string> route(std::string_view text);

    // Where the page's timer state reports go; dropped until set.
    void on_timer_state(std::function<void(const TimerState&)> receiver)
    {
        m_timer_state = std::move(receiver);
    }

    // Where the page's language choice goes; dropped until set.
    void on_language_choice(std::function<void(const std::string&)> receiver)
    {
        m_language_choice = std::move(receiver);
    }

private:
    void route_history(const HistoryModuleCall& call);
    void route_sounds(const SoundsModuleCall& call);
    void route_sync(const SyncModuleCall& call);

    MessageBox& m_message_box;
    NotificationModule m_notifications;
    std::optional<HistoryRoute> m_history;
    std::optional<SoundsRoute> m_sounds;
    std::optional<SyncRoute> m_sync;
    std::function<void(const TimerState&)> m_timer_state;
    std::function<void(const std::string&)> m_language_choice;
};

} // namespace fokusari::core
