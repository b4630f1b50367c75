// SPDX-License-Identifier: MIT
#include "platform/top_level_window.hpp"

#include <cmath>
#include <cstdio>

namespace fokusari::platform {

// Builds a GTK top-level window from its settings and reports its end once through `on_closed`.
// The constructor sets everything up while the window is hidden; set_content() then puts the page
// in and present() shows it. Whether close() or the user ends the window, the "destroy" signal
// leads to on_destroy, which sets m_destroyed. close() and the destructor read that flag, so the
// widget is not destroyed twice.
TopLevelWindow::TopLevelWindow(
    const core::WindowSettings& settings, const WindowIcon& icon, std::function<void()> on_closed)
    : m_window(GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL))))
    , m_on_closed(std::move(on_closed))
{
    GtkWindow* window = m_window.get();
    gtk_window_set_title(window, settings.title.c_str());
    gtk_widget_set_name(GTK_WIDGET(window), settings.label.c_str());
    // GTK sizes are logical pixels already: the monitor's scale factor applies on top.
    gtk_window_set_default_size(window, static_cast<int>(std::lround(settings.client_size.width)),
        static_cast<int>(std::lround(settings.client_size.height)));
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_keep_above(window, settings.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
    gtk_window_set_accept_focus(window, TRUE);
    // Decides whether the window takes the focus when it appears; it can be focused later either
    // way.
    gtk_window_set_focus_on_map(window, settings.focus);
    if (settings.centered)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (settings.position)
        gtk_window_move(
            window, static_cast<int>(settings.position->x), static_cast<int>(settings.position->y));
    if (settings.maximized)
        gtk_window_maximize(window);
    if (settings.fullscreen)
        gtk_window_fullscreen(window);
    // A theme icon wins over a picture; with neither, the icon is left at GTK's default.
    if (!icon.theme_name.empty())
        gtk_window_set_icon_name(window, icon.theme_name.c_str());
    else if (icon.picture)
        gtk_window_set_icon(window, icon.picture.get());

    if (settings.background)
        paint_background(*settings.background);

    if (settings.file_drop_enabled) {
        // The window takes dropped files and does nothing with them.
        static const GtkTargetEntry uri_list[] = { { const_cast<gchar*>("text/uri-list"), 0, 0 } };
        gtk_drag_dest_set(GTK_WIDGET(window), GTK_DEST_DEFAULT_ALL, uri_list, 1,
            static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    }
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
}

TopLevelWindow::~TopLevelWindow()
{
    // Disconnected first, so destroying the widget below does not call m_on_closed while this
    // object is going away. The reference taken in the constructor keeps the pointer usable even
    // if the window was destroyed before.
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
    if (!m_destroyed)
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

void TopLevelWindow::paint_background(const core::Rgb& colour)
{
    // On this window's own style context only: its dialogs keep the desktop's theme.
    char css[64];
    // Two hex digits per channel: 30, 30, 46 gives #1e1e2e. The text then takes 37 characters and
    // its end mark, well within the buffer.
    std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", colour.red,
        colour.green, colour.blue);
    auto provider = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(m_window.get())),
        GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // And the X window's own background, which the server fills in at once when the window
    // is mapped, before GTK draws anything: else that first frame shows what lay beneath.
    m_background = to_gdk_rgba(colour);
    // The GdkWindow does not exist before "realize", so the colour waits in m_background until
    // on_realize can set it. This has to be connected before present().
    g_signal_connect(m_window.get(), "realize", G_CALLBACK(on_realize), this);
}

void TopLevelWindow::on_realize(GtkWidget* widget, gpointer self)
{
    // GTK marks this call as deprecated; the warning is silenced around it alone.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(
        gtk_widget_get_window(widget), &static_cast<TopLevelWindow*>(self)->m_background);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

GdkRGBA to_gdk_rgba(const core::Rgb& colour)
{
    // GDK takes channels from 0 to 1: 255 becomes 1.0 and 51 becomes 0.2. The last value makes the
    // colour opaque.
    return GdkRGBA { colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0 };
}

void TopLevelWindow::set_content(GtkWidget* content)
{
    // A GtkWindow holds a single child, so a second widget cannot be added beside the first.
    gtk_container_add(GTK_CONTAINER(m_window.get()), content);
}

void TopLevelWindow::present()
{
    // Shows the content along with the window, so the caller need not show it first.
    gtk_widget_show_all(GTK_WIDGET(m_window.get()));
    gtk_window_present(m_window.get());
}

void TopLevelWindow::close()
{
    // Does nothing if the window is already gone, for instance because the user closed it.
    if (!m_destroyed)
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

void TopLevelWindow::on_destroy(GtkWidget*, gpointer self)
{
    auto* window = static_cast<TopLevelWindow*>(self);
    // GTK can emit "destroy" more than once for a widget, but the owner is to be told once.
    if (window->m_destroyed)
        return;
    // Set before the callback, so a close() made from inside it does nothing.
    window->m_destroyed = true;
    window->m_on_closed();
}

GObjectPtr<GdkPixbuf> load_icon(const std::string& png)
{
    auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader)
        return nullptr;
    bool written = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    // Closed even after a failed write, because a loader must be closed before it is freed.
    // Closing also reports a picture that was cut short.
    bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !pixbuf)
        return nullptr;
    // The loader owns the pixbuf it hands out, so a reference of our own keeps the picture alive
    // when the loader goes at the end of this function.
    return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf)));
}

} // namespace fokusari::platform
