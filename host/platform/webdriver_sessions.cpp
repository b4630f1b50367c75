// SPDX-License-Identifier: MIT
#include "platform/webdriver_sessions.hpp"

namespace fokusari::platform {

// The context is kept as a plain pointer without a reference, and the destructor uses it again, so
// it must outlive this object.
WebDriverSessions::WebDriverSessions(
    WebKitWebContext* context, std::string name, core::SemanticVersion version, WebKitWebView* view)
    : m_context(context)
    , m_name(std::move(name))
    , m_version(std::move(version))
    , m_view(view)
{
    // GObject sets m_view to null when the view is destroyed. It stores the address of the member
    // itself, so this object must stay where it is in memory.
    g_object_add_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
    g_signal_connect(m_context, "automation-started", G_CALLBACK(on_started), this);
}

// Undoes both registrations: a later signal would otherwise call into a dead object, and the
// view's end would write null into freed memory. When m_view is already null, its weak pointer has
// been used up and there is nothing to remove.
WebDriverSessions::~WebDriverSessions()
{
    g_signal_handlers_disconnect_by_data(m_context, this);
    if (m_view)
        g_object_remove_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
}

// The name and version must be set inside this signal handler: WebKit matches them against the
// capabilities the client asked for, and ignores them once the session is fully created.
void WebDriverSessions::on_started(
    WebKitWebContext*, WebKitAutomationSession* session, gpointer self)
{
    auto* sessions = static_cast<WebDriverSessions*>(self);
    ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), sessions->m_name.c_str());
    const auto& version = sessions->m_version;
    webkit_application_info_set_version(info.get(), version.major, version.minor, version.patch);
    webkit_automation_session_set_application_info(session, info.get());
    // Session signals die with the session; `sessions` outlives every session of the run.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), sessions);
}

// Every request for a view gets the same one, or null once it has been destroyed. WebKit expects
// it to have been built as controlled by automation, which is ControlledBy::WebDriver in
// WebView::create.
WebKitWebView* WebDriverSessions::on_create_web_view(WebKitAutomationSession*, gpointer self)
{
    return static_cast<WebDriverSessions*>(self)->m_view;
}

} // namespace fokusari::platform
