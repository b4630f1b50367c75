// SPDX-License-Identifier: MIT
#include "platform/app_window.hpp"

#include "fokusari/core/host_text.hpp"
#include "platform/language_file.hpp"
#include "platform/web_context.hpp"

namespace fokusari::platform {
namespace {

    // Builds one window by wiring dialogs, services, bridge and web view together, then loads its
    // page. Commands enter through control(), which raises the window itself or passes them to the
    // page over the bridge. The page's state reports are kept in m_timer_status, and press()
    // weighs a notification button against them before calling control(). The helper here chooses
    // between PickedFile and the GTK file chooser.
    std::unique_ptr<core::OpenDialog> open_dialog(
        const AppWindow::Shared& shared, GtkWindow* window)
    {
        if (shared.pick_own_sound_from_file)
            return std::make_unique<PickedFile>(shared.data_folder / "automation-pick-own-sound");
        return std::make_unique<GtkOpenDialog>(window, core::tr("Choose a sound"));
    }

} // namespace

AppWindow::AppWindow(
    const Shared& shared, const core::WindowSettings& settings, std::function<void()> on_closed)
    : m_origin(shared.config.app_origin)
    , m_window(settings, shared.icon, std::move(on_closed))
    , m_message_box(m_window.get(), shared.config.product_name)
    , m_save_dialog(m_window.get(), core::tr("Export history"))
    , m_history(shared.history, m_save_dialog)
    , m_open_dialog(open_dialog(shared, m_window.get()))
    , m_sounds(*m_open_dialog, shared.data_folder / "sounds")
    , m_notifier(shared.notifier, [this](core::NotificationButton button) { press(button); })
    , m_bridge(m_origin, m_message_box, m_notifier, m_history, m_sounds, shared.sync)
{
    // Scripts and hooks reach the content manager before the view loads anything, so the first
    // document already gets them.
    if (!shared.page_hook.empty())
        m_bridge.add_page_script(shared.page_hook);
    if (shared.content_hook)
        shared.content_hook(m_bridge.content_manager());
    m_view = WebView::create(
        shared.context, m_bridge.content_manager(), m_origin, shared.controlled_by);
    // Comes before the load below, because the bridge drops messages while it has no view whose
    // address it can check.
    m_bridge.attach(m_view);
    if (settings.background) {
        // Until the page paints, the view shows this instead of white.
        GdkRGBA colour = to_gdk_rgba(*settings.background);
        webkit_web_view_set_background_color(m_view, &colour);
    }
    // Kept for the next start: the engine's languages are set only when it starts.
    m_bridge.on_language_choice([identifier = shared.config.identifier](const std::string& choice) {
        if (auto folder = prepare_data_folder(identifier))
            store_language_choice(*folder, choice);
    });
    m_bridge.on_timer_state([this](const core::TimerState& state) {
        // Updated first, so that a listener calling timer_status() reads this report and not the
        // previous one.
        m_timer_status.update(state);
        if (m_timer_state_changed)
            m_timer_state_changed();
    });
    // A view asked to close (by WebDriver ending its session) ends the window like a close.
    g_signal_connect_swapped(m_view, "close", G_CALLBACK(gtk_widget_destroy), m_window.get());
    m_window.set_content(GTK_WIDGET(m_view));

    // "index.html" becomes the origin plus "/"; any other page keeps its name after the slash.
    std::string page = m_origin + "/" + (settings.page == "index.html" ? "" : settings.page);
    webkit_web_view_load_uri(m_view, page.c_str());
}

void AppWindow::control(const core::ControlCommand& command)
{
    if (command.action == core::ControlAction::Show)
        present();
    else
        m_bridge.run_control(command);
}

void AppWindow::press(core::NotificationButton button)
{
    // A late press, such as StartBreak on a break already running, yields no command and does
    // nothing.
    if (auto command = core::notification_button_command(button, m_timer_status.state()))
        control(*command);
}

} // namespace fokusari::platform
