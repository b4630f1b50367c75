// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/bridge_notifications.hpp"
#include "fokusari/core/history_service.hpp"
#include "fokusari/core/history_store.hpp"
#include "fokusari/core/host_config.hpp"
#include "fokusari/core/sounds_service.hpp"
#include "platform/bridge.hpp"
#include "platform/external_control.hpp"
#include "platform/gtk_message_box.hpp"
#include "platform/gtk_open_dialog.hpp"
#include "platform/gtk_save_dialog.hpp"
#include "platform/top_level_window.hpp"
#include "platform/web_view.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string_view>

namespace fokusari::platform {

// One window of the program: the top-level window, its web view on the app origin,
// and the page's host services (message box and save dialog over this window, notifications,
// the period history).
class AppWindow final : public ControlTarget {
public:
    struct Shared {
        const core::HostConfig& config;
        WebKitWebContext* context; // one for all windows: one network process, one storage
        core::Notifier& notifier;
        core::HistoryStore& history; // one for all windows: every period is written once
        core::SyncRunner& sync; // one for all windows: one agreed state with the server
        const WindowIcon& icon;
        WebView::ControlledBy controlled_by;
        std::string_view page_hook; // test-only script for every page; empty in the product
        std::filesystem::path data_folder; // own sounds are kept in its "sounds"
        bool pick_own_sound_from_file; // test-only: see TestAccess
        void (*content_hook)(WebKitUserContentManager*); // bench-only: see TestAccess
    };

    // `on_closed` runs once, when the window has gone by any path.
    AppWindow(const Shared& shared, const core::WindowSettings& settings,
        std::function<void()> on_closed);
    ~AppWindow() override = default;
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    GtkWindow* window() const { return m_window.get(); }
    WebKitWebView* view() const { return m_view; }
    void present() { m_window.present(); }
    void close() { m_window.close(); }

    // Commands from outside the window; "show" raises it, the rest go to the page.
    void control(const core::ControlCommand& command) override;
    // A button pressed on one of this window's notifications: acts only while it still fits.
    void press(core::NotificationButton button);
    const core::TimerStatus& timer_status() const override { return m_timer_status; }
    // Runs after each state report of the page.
    void on_timer_state(std::function<void()> changed)
    {
        m_timer_state_changed = std::move(changed);
    }

private:
    std::string m_origin; // the view holds on to it
    TopLevelWindow m_window;
    GtkMessageBox m_message_box;
    GtkSaveDialog m_save_dialog;
    core::HistoryService m_history;
    std::unique_ptr<core::OpenDialog> m_open_dialog;
    core::SoundsService m_sounds;
    core::WindowNotifier m_notifier; // before the bridge, which shows through it
    Bridge m_bridge;
    core::TimerStatus m_timer_status;
    std::function<void()> m_timer_state_changed;
    WebKitWebView* m_view = nullptr; // owned by the window
};

} // namespace fokusari::platform
