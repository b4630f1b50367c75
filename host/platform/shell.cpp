// SPDX-License-Identifier: MIT
#include "platform/shell.hpp"

#include "fokusari/core/asset_service.hpp"
#include "fokusari/core/history_store.hpp"
#include "platform/app_window.hpp"
#include "platform/dbus_notifier.hpp"
#include "platform/external_control.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/panel_indicator.hpp"
#include "platform/sync_worker.hpp"
#include "platform/web_context.hpp"
#include "platform/webdriver_sessions.hpp"
#include "platform/webkit_workarounds.hpp"

#include <csignal>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <iostream>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace fokusari::platform {
namespace {

    // The icon theme's entry when the program's icons are installed, else the bundle's
    // picture; a bundle without it gives a window without an icon.
    WindowIcon window_icon(const core::AssetService& assets, const core::HostConfig& config)
    {
        // Loaded once to see that the theme's entry is usable, not merely listed.
        GtkIconTheme* theme = gtk_icon_theme_get_default();
        if (theme
            && GObjectPtr<GdkPixbuf>(gtk_icon_theme_load_icon(
                theme, config.identifier.c_str(), 48, GtkIconLookupFlags {}, nullptr)))
            return { config.identifier, nullptr };
        if (config.window_icon_key.empty())
            return {};
        auto answer = assets.answer(config.app_origin + config.window_icon_key);
        // A missing key falls back to the page document, which is no picture.
        if (!answer || answer->content_type != "image/png")
            return {};
        return { {}, load_icon(answer->body) };
    }

    // Beside the page's storage in the data folder; the store creates nothing until used.
    std::filesystem::path history_file(const core::HostConfig& config)
    {
        return std::filesystem::path(g_get_user_data_dir()) / config.identifier / "history.sqlite3";
    }

    std::filesystem::path data_folder(const core::HostConfig& config)
    {
        return std::filesystem::path(g_get_user_data_dir()) / config.identifier;
    }

    // The running program: one web context for all its windows, so that every page
    // shares one network process and so one local storage. A second start of the
    // product reaches this process over the session bus and opens another window here:
    // two processes on one data folder would each hold the storage database, and a
    // write made by one while the other is writing is dropped.
    class Application {
    public:
        Application(const core::HostConfig& config, const core::AssetBundle& bundle,
            const TestAccess& test_access)
            : m_config(config)
            , m_test_access(test_access)
            , m_assets(bundle, config.app_origin,
                  [](std::string_view line) { std::cerr << line << '\n'; })
            , m_notifier(config.product_name, config.identifier)
            , m_history(history_file(config))
            , m_sync(data_folder(config))
        {
            // Under WebDriver each process is its own instance: every WebDriver session
            // starts a program of its own and must get its window there.
            auto flags = test_access.webdriver_allowed ? G_APPLICATION_NON_UNIQUE
                                                       : G_APPLICATION_DEFAULT_FLAGS;
            m_app = adopt(gtk_application_new(config.identifier.c_str(), flags));
            g_signal_connect(m_app.get(), "activate", G_CALLBACK(on_activate), this);
        }

        ~Application()
        {
            if (m_forget_source != 0)
                g_source_remove(m_forget_source);
            g_signal_handlers_disconnect_by_data(m_app.get(), this);
        }

        Application(const Application&) = delete;
        Application& operator=(const Application&) = delete;

        std::expected<void, std::string> run()
        {
            if (m_config.windows.empty())
                return std::unexpected("no window configured");

            // Registering first turns a failure into the fatal error instead of GLib's own
            // message. Without a session bus GLib goes on as a single, non-unique instance.
            GError* raw_error = nullptr;
            if (!g_application_register(G_APPLICATION(m_app.get()), nullptr, &raw_error)) {
                GErrorPtr error(raw_error);
                return std::unexpected(
                    std::string("cannot register the application: ") + error->message);
            }
            // A second start only hands its activation to the running program, which opens
            // the window; it needs no web context of its own.
            if (!g_application_get_is_remote(G_APPLICATION(m_app.get()))) {
                auto context = WebContext::create(m_config, m_assets,
                    m_test_access.webdriver_allowed ? WebContext::WebDriverAccess::Allowed
                                                    : WebContext::WebDriverAccess::Refused);
                if (!context)
                    return std::unexpected(context.error());
                m_context.emplace(std::move(*context));
                m_icon = window_icon(m_assets, m_config);
                // Also the icon of the program's other windows (the message box).
                if (!m_icon.theme_name.empty())
                    gtk_window_set_default_icon_name(m_icon.theme_name.c_str());
                else if (m_icon.picture)
                    gtk_window_set_default_icon(m_icon.picture.get());
            }

            if (!g_application_get_is_remote(G_APPLICATION(m_app.get())))
                m_control.emplace(
                    G_APPLICATION(m_app.get()), [this] { return control_target(); },
                    m_test_access.webdriver_allowed);
            if (!g_application_get_is_remote(G_APPLICATION(m_app.get())))
                m_shortcuts.emplace(g_application_get_dbus_connection(G_APPLICATION(m_app.get())),
                    [this](const core::ControlCommand& command) {
                        if (auto* target = control_target())
                            target->control(command);
                    });
            if (!g_application_get_is_remote(G_APPLICATION(m_app.get())))
                m_panel = PanelIndicator::load(
                    g_application_get_dbus_connection(G_APPLICATION(m_app.get())),
                    m_config.identifier, m_config.product_name,
                    { .control =
                            [this](const core::ControlCommand& command) {
                                if (auto* target = control_target())
                                    target->control(command);
                            },
                        .quit = [this] { close_all(); },
                        .status = [this]() -> const core::TimerStatus* {
                            auto* target = control_target();
                            return target ? &target->timer_status() : nullptr;
                        } });

            // Stop requests end through the same path as a close, so no storage write is lost.
            SourceId terminate(g_unix_signal_add(SIGTERM, on_stop_signal, this));
            SourceId interrupt(g_unix_signal_add(SIGINT, on_stop_signal, this));
            // No arguments are handed over: the program reads none.
            int status = g_application_run(G_APPLICATION(m_app.get()), 0, nullptr);
            m_webdriver_sessions.reset();
            m_panel.reset();
            m_shortcuts.reset();
            m_control.reset();
            m_windows.clear();
            if (status != 0)
                return std::unexpected(
                    "the event loop ended with status " + std::to_string(status));
            return {};
        }

    private:
        static void on_activate(GtkApplication*, gpointer self)
        {
            static_cast<Application*>(self)->open_window();
        }

        static gboolean on_stop_signal(gpointer self)
        {
            static_cast<Application*>(self)->close_all();
            return G_SOURCE_CONTINUE;
        }

        void open_window()
        {
            const AppWindow::Shared shared { m_config, m_context->get(), m_notifier, m_history,
                m_sync, m_icon,
                m_test_access.webdriver_allowed ? WebView::ControlledBy::WebDriver
                                                : WebView::ControlledBy::User,
                m_test_access.page_hook,
                std::filesystem::path(g_get_user_data_dir()) / m_config.identifier,
                m_test_access.pick_own_sound_from_file, m_test_access.content_hook };
            auto& window = m_windows.emplace_back();
            auto position = std::prev(m_windows.end());
            window
                = std::make_unique<AppWindow>(shared, m_config.windows.front(), [this, position] {
                      // Dropped once the destroy signal is over, not from inside it.
                      m_closed.splice(m_closed.end(), m_windows, position);
                      if (m_panel)
                          m_panel->refresh();
                      if (m_forget_source == 0)
                          m_forget_source = g_idle_add(forget_closed, this);
                  });
            gtk_application_add_window(m_app.get(), window->window());
            window->on_timer_state([this] {
                if (m_control)
                    m_control->state_changed();
                if (m_panel)
                    m_panel->refresh();
            });
            g_signal_connect_after(
                window->window(), "focus-in-event", G_CALLBACK(on_focus_changed), this);
            g_signal_connect(window->window(), "delete-event", G_CALLBACK(on_delete), this);
            if (m_test_access.webdriver_allowed && !m_webdriver_sessions)
                m_webdriver_sessions.emplace(
                    m_context->get(), m_config.product_name, m_config.version, window->view());
            window->present();
        }

        // The window focused last: GTK keeps the application's windows in that order.
        ControlTarget* control_target()
        {
            GList* windows = gtk_application_get_windows(m_app.get());
            for (GList* item = windows; item; item = item->next)
                for (const auto& window : m_windows)
                    if (window->window() == item->data)
                        return window.get();
            return nullptr;
        }

        static gboolean on_focus_changed(GtkWindow*, GdkEvent*, gpointer self)
        {
            auto* application = static_cast<Application*>(self);
            if (application->m_control)
                application->m_control->state_changed();
            if (application->m_panel)
                application->m_panel->refresh();
            return FALSE;
        }

        // With "keep running in the panel" on, and a panel showing the item to bring it
        // back, a close hides the window; otherwise it closes, as always.
        static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self)
        {
            auto* application = static_cast<Application*>(self);
            if (!application->m_panel || !application->m_panel->in_panel())
                return FALSE;
            for (const auto& window : application->m_windows)
                if (GTK_WIDGET(window->window()) == widget
                    && window->timer_status().state().keep_in_panel) {
                    gtk_widget_hide(widget);
                    return TRUE;
                }
            return FALSE;
        }

        static gboolean forget_closed(gpointer self)
        {
            auto* application = static_cast<Application*>(self);
            application->m_forget_source = 0;
            application->m_closed.clear();
            return G_SOURCE_REMOVE;
        }

        void close_all()
        {
            if (m_windows.empty()) {
                g_application_quit(G_APPLICATION(m_app.get()));
                return;
            }
            // Closing the last window ends the application's run normally.
            // A copy: each close moves its window out of the list.
            std::vector<AppWindow*> open;
            for (const auto& window : m_windows)
                open.push_back(window.get());
            for (auto* window : open)
                window->close();
        }

        const core::HostConfig& m_config;
        TestAccess m_test_access;
        core::AssetService m_assets;
        DbusNotifier m_notifier;
        core::HistoryStore m_history; // opened on first use
        SyncWorker m_sync;
        std::optional<WebContext> m_context;
        WindowIcon m_icon;
        GObjectPtr<GtkApplication> m_app;
        std::list<std::unique_ptr<AppWindow>> m_windows;
        std::list<std::unique_ptr<AppWindow>> m_closed;
        guint m_forget_source = 0;
        std::optional<WebDriverSessions> m_webdriver_sessions;
        std::optional<ExternalControl> m_control; // before the windows it reaches go
        std::unique_ptr<PanelIndicator> m_panel; // likewise; null without the library
        std::optional<GlobalShortcuts> m_shortcuts; // likewise
    };

} // namespace

std::expected<void, std::string> run_shell(
    const core::HostConfig& config, const core::AssetBundle& bundle, const TestAccess& test_access)
{
    // The window manager's class and the notification's desktop entry name the same
    // program, so the desktop matches the windows to the installed entry.
    g_set_prgname(config.identifier.c_str());
    webkit_workarounds::set_process_environment();
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected("cannot open display");
    // After initialisation, which would otherwise set the class from the capitalised name.
    gdk_set_program_class(config.identifier.c_str());

    Application application(config, bundle, test_access);
    return application.run();
}

} // namespace fokusari::platform
