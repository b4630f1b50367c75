// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/panel_view.hpp"
#include "fokusari/core/timer_control.hpp"
#include "platform/glib_ptr.hpp"

#include <functional>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>

namespace fokusari::platform {

// The program's item in the desktop's panel (a StatusNotifierItem, through
// libayatana-appindicator3): the mode's icon, the minutes left, and a menu with
// Start/Pause, Skip, +5 min, Show window and Quit. The library is looked up when the
// program starts; a machine without it gets no item and runs as before.
class PanelIndicator {
public:
    struct Actions {
        std::function<void(const core::ControlCommand&)> control; // to the window focused last
        std::function<void()> quit;
        // The state of the window focused last; null when there is none.
        std::function<const core::TimerStatus*()> status;
    };

    // Null when the library is not installed or does not have what is used here. The
    // item exists while a panel (org.kde.StatusNotifierWatcher) is on the bus.
    static std::unique_ptr<PanelIndicator> load(GDBusConnection* connection,
        const std::string& identifier, const std::string& title, Actions actions);
    ~PanelIndicator();
    PanelIndicator(const PanelIndicator&) = delete;
    PanelIndicator& operator=(const PanelIndicator&) = delete;

    // After a window's report, a change of focus or a closed window: redraws what changed
    // and wakes next when the label's minute turns.
    void refresh();
    // Whether a panel took the item: only then is a hidden window still within reach.
    bool in_panel() const { return m_connected; }

private:
    struct Library;
    PanelIndicator(std::unique_ptr<Library> library, Actions actions);
    void build(
        GDBusConnection* connection, const std::string& identifier, const std::string& title);
    void create_item();
    void drop_item();
    void apply(const core::PanelView& view);
    void wake_in(std::optional<std::uint32_t> seconds);
    static gboolean on_minute(gpointer self);

    std::unique_ptr<Library> m_library;
    Actions m_actions;
    GObjectPtr<GObject> m_indicator;
    GObjectPtr<GtkWidget> m_menu;
    GtkWidget* m_toggle = nullptr; // owned by the menu
    GtkWidget* m_skip = nullptr; // owned by the menu
    std::optional<core::PanelView> m_shown;
    guint m_minute_source = 0;
    bool m_connected = false;
    guint m_watch = 0;
    std::string m_identifier;
    std::string m_title;
    std::string m_icon_folder;
};

} // namespace fokusari::platform
