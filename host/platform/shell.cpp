// SPDX-License-Identifier: MIT
#include "platform/shell.hpp"

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "fokusari/core/asset_service.hpp"
#include "platform/automation.hpp"
#include "platform/bridge.hpp"
#include "platform/dbus_notifier.hpp"
#include "platform/main_window.hpp"
#include "platform/message_box.hpp"
#include "platform/web_context.hpp"
#include "platform/web_view.hpp"

namespace fokusari::platform {
namespace {

// The window icon from the bundle; a bundle without it gives a window without one.
GObjectPtr<GdkPixbuf> bundle_icon(const core::AssetService& assets, const core::HostConfig& config)
{
    if (config.window_icon_key.empty())
        return nullptr;
    auto answer = assets.answer(config.app_origin + config.window_icon_key);
    // A missing key falls back to the page document, which is no picture.
    if (!answer || answer->content_type != "image/png")
        return nullptr;
    return load_icon(answer->body);
}

gboolean on_stop_signal(gpointer window)
{
    static_cast<MainWindow*>(window)->close();
    return G_SOURCE_CONTINUE;
}

} // namespace

std::expected<void, std::string> run_shell(
    const core::HostConfig& config, const core::AssetBundle& bundle, Automation automation)
{
    // No arguments are handed over: the program reads none.
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected("cannot open display");
    if (config.windows.empty())
        return std::unexpected("no window configured");
    const core::WindowSettings& settings = config.windows.front();

    core::AssetService assets(bundle, config.app_origin, [](std::string_view line) { std::cerr << line << '\n'; });
    auto context = WebContext::create(config, assets,
        automation == Automation::Allowed ? WebContext::Automation::Allowed : WebContext::Automation::Refused);
    if (!context)
        return std::unexpected(context.error());

    MainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
    auto icon = bundle_icon(assets, config);
    MainWindow window(settings, icon.get(), [&loop] { g_main_loop_quit(loop.get()); });

    DbusNotifier notifier(config.product_name, config.identifier);
    MessageBox message_box(window.get(), config.product_name);
    Bridge bridge(config.app_origin, message_box, notifier);

    const AppOrigin origin { config.app_scheme, config.app_host };
    WebKitWebView* view = WebView::create(context->get(), bridge.content_manager(), origin,
        automation == Automation::Allowed ? WebView::Automation::Controlled : WebView::Automation::No);
    bridge.attach(view);
    // A view asked to close (by WebDriver ending its session) ends the program like a close.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window.get());
    window.set_content(GTK_WIDGET(view));

    std::optional<AutomationHost> automation_host;
    if (automation == Automation::Allowed)
        automation_host.emplace(context->get(), config.product_name, config.version, view);

    std::string page = config.app_origin + "/" + (settings.page == "index.html" ? "" : settings.page);
    webkit_web_view_load_uri(view, page.c_str());
    window.present();

    // Stop requests end through the same path as a close, so no storage write is lost.
    SourceId terminate(g_unix_signal_add(SIGTERM, on_stop_signal, &window));
    SourceId interrupt(g_unix_signal_add(SIGINT, on_stop_signal, &window));

    g_main_loop_run(loop.get());
    return {};
}

} // namespace fokusari::platform
