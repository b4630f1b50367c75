// SPDX-License-Identifier: MIT
#include "platform/panel_indicator.hpp"

#include "fokusari/core/host_text.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <gmodule.h>
#include <iostream>

namespace fokusari::platform {
namespace {

    // libayatana-appindicator3's entry points, as its header declares them (it is not
    // needed to build: the library is opened at run time).
    constexpr int category_application_status = 0;
    constexpr int status_active = 1;
    using NewFn = GObject* (*)(const gchar* id, const gchar* icon_name, int category);
    using SetStatusFn = void (*)(GObject*, int status);
    using SetMenuFn = void (*)(GObject*, GtkMenu* menu);
    using SetLabelFn = void (*)(GObject*, const gchar* label, const gchar* guide);
    using SetIconFullFn = void (*)(GObject*, const gchar* icon_name, const gchar* description);
    using SetTitleFn = void (*)(GObject*, const gchar* title);
    using SetThemePathFn = void (*)(GObject*, const gchar* path);

    // One round mark per mode, in the page's colours; written beside the program's
    // other run-time files for the panel to load by name.
    constexpr std::array<const char*, 3> icon_colours { "#ba4949", "#38858a", "#397097" };

    // Writes one SVG per entry of `icon_colours`, pairing colour and name by index, so the order
    // must match core::panel_icon_names. For the identifier "app" the folder is "app-panel" in the
    // user's run-time directory. Files from an earlier run are overwritten.
    std::filesystem::path write_icons(const std::string& identifier)
    {
        std::filesystem::path folder
            = std::filesystem::path(g_get_user_runtime_dir()) / (identifier + "-panel");
        // With the error code a failure does not throw; the path is returned either way.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        for (std::size_t i = 0; i < icon_colours.size(); ++i) {
            std::ofstream out(folder / (std::string(core::panel_icon_names[i]) + ".svg"),
                std::ios::binary | std::ios::trunc);
            out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"22\" height=\"22\" "
                   "viewBox=\"0 0 22 22\"><circle cx=\"11\" cy=\"11\" r=\"9\" fill=\""
                << icon_colours[i] << "\" stroke=\"#ffffff\" stroke-width=\"1.5\"/></svg>\n";
        }
        return folder;
    }

} // namespace

// The library's functions, looked up by name. load() fills every pointer before an indicator
// exists, so the other methods call them without a null check.
struct PanelIndicator::Library {
    GModule* module = nullptr; // kept loaded: the types it registered stay in use
    NewFn create = nullptr;
    SetStatusFn set_status = nullptr;
    SetMenuFn set_menu = nullptr;
    SetLabelFn set_label = nullptr;
    SetIconFullFn set_icon = nullptr;
    SetTitleFn set_title = nullptr;
    SetThemePathFn set_theme_path = nullptr;

    // Sets `target` only when the symbol is found. The cast is unchecked: the type of the field
    // passed in must match the library's own declaration, or the call through it is undefined.
    template <typename Fn> bool find(const char* name, Fn& target)
    {
        gpointer symbol = nullptr;
        // A symbol can be found and still have the address null, so both are tested.
        if (!g_module_symbol(module, name, &symbol) || !symbol)
            return false;
        target = reinterpret_cast<Fn>(symbol);
        return true;
    }
};

// Returns null when there is no bus connection, no module support, no library or an entry point
// missing; the caller then runs without a panel item. Otherwise the indicator is returned ready,
// though its item appears only once a panel is seen on the bus.
std::unique_ptr<PanelIndicator> PanelIndicator::load(GDBusConnection* connection,
    const std::string& identifier, const std::string& title, Actions actions)
{
    if (!connection || !g_module_supported())
        return nullptr;
    auto library = std::make_unique<Library>();
    library->module = g_module_open("libayatana-appindicator3.so.1",
        static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    if (!library->module)
        return nullptr;
    // Done before the lookups, so the library stays loaded even when one of them fails.
    g_module_make_resident(library->module);
    auto& l = *library;
    if (!l.find("app_indicator_new", l.create) || !l.find("app_indicator_set_status", l.set_status)
        || !l.find("app_indicator_set_menu", l.set_menu)
        || !l.find("app_indicator_set_label", l.set_label)
        || !l.find("app_indicator_set_icon_full", l.set_icon)
        || !l.find("app_indicator_set_title", l.set_title)
        || !l.find("app_indicator_set_icon_theme_path", l.set_theme_path)) {
        std::cerr << "Fokusari: the panel library lacks an entry point; no panel item\n";
        return nullptr;
    }
    std::unique_ptr<PanelIndicator> indicator(
        new PanelIndicator(std::move(library), std::move(actions)));
    // Runs after construction because it hands `this` to signal handlers, which need the object at
    // its final address.
    indicator->build(connection, identifier, title);
    return indicator;
}

PanelIndicator::PanelIndicator(std::unique_ptr<Library> library, Actions actions)
    : m_library(std::move(library))
    , m_actions(std::move(actions))
{
}

PanelIndicator::~PanelIndicator()
{
    // The watch ends first: a panel that appears later could otherwise call create_item() on an
    // object being destroyed.
    if (m_watch != 0)
        g_bus_unwatch_name(m_watch);
    drop_item();
    // The library may hold the menu a little longer: its entries no longer reach here.
    if (m_menu) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(m_menu.get()));
        for (GList* item = items; item; item = item->next)
            g_signal_handlers_disconnect_by_data(item->data, this);
        // Frees the list alone; the entries belong to the menu.
        g_list_free(items);
    }
    if (m_minute_source != 0)
        g_source_remove(m_minute_source);
}

void PanelIndicator::build(
    GDBusConnection* connection, const std::string& identifier, const std::string& title)
{
    m_identifier = identifier;
    m_title = title;
    m_icon_folder = write_icons(identifier).string();
    // A new widget has a floating reference. Sinking it makes the reference ours, so the menu
    // outlives each dropped item and is attached again to the next one.
    m_menu = adopt(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
    auto add = [this](const char* label, void (*on_activate)(GtkMenuItem*, gpointer)) {
        GtkWidget* item = gtk_menu_item_new_with_label(label);
        g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu.get()), item);
        return item;
    };
    // m_toggle and m_skip are kept because apply() later changes the label of one and the
    // sensitivity of the other; the menu owns both.
    m_toggle = add(core::tr("Start").c_str(), [](GtkMenuItem*, gpointer self) {
        auto* indicator = static_cast<PanelIndicator*>(self);
        if (indicator->m_actions.control)
            indicator->m_actions.control({ core::ControlAction::Toggle, 0 });
    });
    m_skip = add(core::tr("Skip").c_str(), [](GtkMenuItem*, gpointer self) {
        auto* indicator = static_cast<PanelIndicator*>(self);
        if (indicator->m_actions.control)
            indicator->m_actions.control({ core::ControlAction::Skip, 0 });
    });
    // The 5 is the number of minutes and must agree with the label; the other commands carry 0.
    add(core::tr("+5 min").c_str(), [](GtkMenuItem*, gpointer self) {
        auto* indicator = static_cast<PanelIndicator*>(self);
        if (indicator->m_actions.control)
            indicator->m_actions.control({ core::ControlAction::Extend, 5 });
    });
    add(core::tr("Show window").c_str(), [](GtkMenuItem*, gpointer self) {
        auto* indicator = static_cast<PanelIndicator*>(self);
        if (indicator->m_actions.control)
            indicator->m_actions.control({ core::ControlAction::Show, 0 });
    });
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu.get()), gtk_separator_menu_item_new());
    add(core::tr("Quit").c_str(), [](GtkMenuItem*, gpointer self) {
        auto* indicator = static_cast<PanelIndicator*>(self);
        if (indicator->m_actions.quit)
            indicator->m_actions.quit();
    });
    gtk_widget_show_all(m_menu.get());
    // Only while a panel takes status items: elsewhere the library would put up a tray
    // icon of its own, which nothing shows (and which Wayland does not have).
    m_watch = g_bus_watch_name_on_connection(
        connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
            // Also called when the name already has an owner as the watch starts, so a panel that
            // was there first is not missed.
            static_cast<PanelIndicator*>(self)->create_item();
        },
        [](GDBusConnection*, const gchar*, gpointer self) {
            // The panel went away or restarted; when the name comes back, a fresh item is made.
            static_cast<PanelIndicator*>(self)->drop_item();
        },
        this, nullptr);
}

void PanelIndicator::create_item()
{
    // A second notice must not put up a second item.
    if (m_indicator)
        return;
    m_indicator = adopt(m_library->create(
        m_identifier.c_str(), core::panel_icon_names[0], category_application_status));
    m_library->set_theme_path(m_indicator.get(), m_icon_folder.c_str());
    g_signal_connect(m_indicator.get(), "connection-changed",
        G_CALLBACK(+[](GObject*, gboolean connected, gpointer self) {
            static_cast<PanelIndicator*>(self)->m_connected = connected;
        }),
        this);
    m_library->set_title(m_indicator.get(), m_title.c_str());
    m_library->set_menu(m_indicator.get(), GTK_MENU(m_menu.get()));
    m_library->set_status(m_indicator.get(), status_active);
    // A new item has had nothing sent to it, so the memory is cleared and refresh() sends every
    // part of the view.
    m_shown.reset();
    refresh();
}

void PanelIndicator::drop_item()
{
    m_connected = false;
    if (!m_indicator)
        return;
    // The library may keep the object alive after our reference is gone, so the handler is removed
    // first.
    g_signal_handlers_disconnect_by_data(m_indicator.get(), this);
    m_indicator.reset();
    m_shown.reset();
    // With the item gone this just cancels the pending timer.
    refresh();
}

// Sends only what differs from the last view. When just the minutes move on, the one call made is
// set_label; with m_shown empty all four parts are sent.
void PanelIndicator::apply(const core::PanelView& view)
{
    if (!m_indicator || m_shown == view)
        return;
    if (!m_shown || m_shown->icon_name != view.icon_name)
        m_library->set_icon(m_indicator.get(), view.icon_name.c_str(), view.icon_name.c_str());
    if (!m_shown || m_shown->label != view.label)
        // The guide reserves the width of the widest label, so the panel does not jump.
        m_library->set_label(
            m_indicator.get(), view.label.c_str(), core::panel_minutes_label(999).c_str());
    if (!m_shown || m_shown->toggle_label != view.toggle_label)
        gtk_menu_item_set_label(GTK_MENU_ITEM(m_toggle), view.toggle_label.c_str());
    if (!m_shown || m_shown->skip_enabled != view.skip_enabled)
        gtk_widget_set_sensitive(m_skip, view.skip_enabled);
    m_shown = view;
}

// Reads the timer, shows it and plans the next wake-up. create_item() starts this chain and
// on_minute() continues it.
void PanelIndicator::refresh()
{
    // No item, no wake-ups: the program costs what it did without the library.
    if (!m_indicator) {
        wake_in(std::nullopt);
        return;
    }
    const core::TimerStatus* status = m_actions.status ? m_actions.status() : nullptr;
    if (!status) {
        // Without a status a default timer state with 0 seconds is shown, and no timer is set, as
        // nothing is counting.
        apply(core::panel_view(core::TimerState {}, 0, false));
        wake_in(std::nullopt);
        return;
    }
    // Read once, so that the label and the wake-up are worked out from the same count.
    auto remaining = status->remaining_seconds();
    apply(core::panel_view(status->state(), remaining, status->reported()));
    wake_in(core::seconds_until_label_changes(status->state().running, remaining));
}

// Replaces the pending timer, so at most one exists; an empty value just cancels. For 40 seconds
// the delay is 40 * 1000 + 100 = 40100 ms.
void PanelIndicator::wake_in(std::optional<std::uint32_t> seconds)
{
    if (m_minute_source != 0) {
        g_source_remove(m_minute_source);
        m_minute_source = 0;
    }
    // A little after the turn, so the count read then is past it.
    if (seconds)
        m_minute_source = g_timeout_add(*seconds * 1000 + 100, on_minute, this);
}

gboolean PanelIndicator::on_minute(gpointer self)
{
    auto* indicator = static_cast<PanelIndicator*>(self);
    // Cleared before refresh(), because wake_in() would otherwise remove the source that is
    // running now. The return value ends this source, and any new one has its own id.
    indicator->m_minute_source = 0;
    indicator->refresh();
    return G_SOURCE_REMOVE;
}

} // namespace fokusari::platform
