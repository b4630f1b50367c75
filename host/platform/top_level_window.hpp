// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/host_config.hpp"
#include "platform/glib_ptr.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <string>

namespace fokusari::platform {

// The window icon: a name from the icon theme when the desktop has the program's
// icons installed (so the shell can match it to the desktop entry), else a picture.
struct WindowIcon {
    std::string theme_name; // empty: use `picture`
    GObjectPtr<GdkPixbuf> picture; // may be null: no icon
};

// A top-level window, configured from its WindowSettings. Closing it (title bar,
// Alt+F4, the taskbar) destroys it at once without asking the page.
class TopLevelWindow {
public:
    // `on_closed` runs once, when the window has been destroyed by any path.
    TopLevelWindow(const core::WindowSettings& settings, const WindowIcon& icon,
        std::function<void()> on_closed);
    ~TopLevelWindow();
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;

    GtkWindow* get() const { return m_window.get(); }
    void set_content(GtkWidget* content);
    void present();
    // The same ending as the user's close: the web view goes away normally, so the
    // network process can flush the page's last storage writes.
    void close();

private:
    static void on_destroy(GtkWidget*, gpointer self);
    void paint_background(const core::Rgb& colour);
    static void on_realize(GtkWidget*, gpointer self);

    GObjectPtr<GtkWindow> m_window;
    std::function<void()> m_on_closed;
    bool m_destroyed = false;
    GdkRGBA m_background {};
};

GdkRGBA to_gdk_rgba(const core::Rgb& colour);

// The window icon from PNG bytes; null (no icon) when they are not a picture.
GObjectPtr<GdkPixbuf> load_icon(const std::string& png);

} // namespace fokusari::platform
