// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/bridge_router.hpp"
#include "fokusari/core/history_service.hpp"
#include "platform/glib_ptr.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace fokusari::platform {

// The host end of the page bridge. It owns the content manager that injects both
// script halves into app-origin documents, receives their messages in the bridge's
// own script world, hands them to the core's router, and runs the router's answers in
// the page as script it builds itself.
class Bridge {
public:
    // origin: "scheme://host" of the app; scripts go only into documents under it.
    Bridge(const std::string& origin, core::MessageBox& message_box, core::Notifier& notifier,
        core::HistoryService& history, core::SoundsService& sounds, core::SyncRunner& sync);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Given to the web view at construction.
    WebKitUserContentManager* content_manager() const { return m_manager.get(); }

    // One more script for the page's own world at document start, after the bridge's
    // (the automation build's test hook).
    void add_page_script(std::string_view source);

    // Hands a command from outside the window to the page.
    void run_control(const core::ControlCommand& command);

    // Where the page's timer state reports go.
    void on_language_choice(std::function<void(const std::string&)> receiver)
    {
        m_router.on_language_choice(std::move(receiver));
    }
    void on_timer_state(std::function<void(const core::TimerState&)> receiver)
    {
        m_router.on_timer_state(std::move(receiver));
    }

    // The view whose page receives the answers.
    void attach(WebKitWebView* view);

private:
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
    void handle(const std::string& text);
    void run_in_page(const std::string& script);

    // Sync answers arrive after a request on another thread; one for a bridge that has
    // gone meanwhile finds this expired and is dropped.
    std::shared_ptr<Bridge*> m_alive;
    core::BridgeRouter m_router;
    GObjectPtr<WebKitUserContentManager> m_manager;
    std::string m_origin;
    std::string m_allow_pattern;
    gulong m_handler_id = 0;
    WebKitWebView* m_view = nullptr; // weak
};

} // namespace fokusari::platform
