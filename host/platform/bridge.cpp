// SPDX-License-Identifier: MIT
#include "platform/bridge.hpp"

#include "fokusari/core/app_origin.hpp"
#include "platform/bridge_scripts.hpp"

#include <iostream>

namespace fokusari::platform {

Bridge::Bridge(const std::string& origin, core::MessageBox& message_box, core::Notifier& notifier,
    core::HistoryService& history, core::SoundsService& sounds, core::SyncRunner& sync)
    : m_alive(std::make_shared<Bridge*>(this))
    , m_router(message_box, notifier,
          core::HistoryRoute { history,
              // An export answers after its dialog, so history answers are delivered, not returned.
              [this](const core::BridgeReply& reply) { run_in_page(core::reply_script(reply)); } },
          core::SoundsRoute { sounds,
              // A choice answers after the file chooser.
              [this](const core::BridgeReply& reply) { run_in_page(core::reply_script(reply)); } },
          core::SyncRoute { sync,
              [alive = std::weak_ptr<Bridge*>(m_alive)](const core::BridgeReply& reply) {
                  if (auto bridge = alive.lock())
                      (*bridge)->run_in_page(core::reply_script(reply));
              } })
    , m_manager(adopt(webkit_user_content_manager_new()))
    , m_origin(origin)
    , m_allow_pattern(origin + "/*")
{
    const gchar* const allow_list[] = { m_allow_pattern.c_str(), nullptr };
    // Top frame only: answers are run in the top document, where the one-shot functions live.
    UserScriptPtr page_half(
        webkit_user_script_new(bridge_page_world_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    UserScriptPtr host_half(webkit_user_script_new_for_world(bridge_host_world_script,
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        bridge_world_name, allow_list, nullptr));
    // The host half goes first so that it listens before the page half sends its first request.
    webkit_user_content_manager_add_script(m_manager.get(), host_half.get());
    webkit_user_content_manager_add_script(m_manager.get(), page_half.get());

    std::string signal = std::string("script-message-received::") + bridge_handler_name;
    m_handler_id = g_signal_connect(m_manager.get(), signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_in_world(
        m_manager.get(), bridge_handler_name, bridge_world_name);
}

Bridge::~Bridge()
{
    g_signal_handler_disconnect(m_manager.get(), m_handler_id);
    if (m_view)
        g_object_remove_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
}

void Bridge::add_page_script(std::string_view source)
{
    const gchar* const allow_list[] = { m_allow_pattern.c_str(), nullptr };
    std::string text(source);
    UserScriptPtr script(webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    webkit_user_content_manager_add_script(m_manager.get(), script.get());
}

void Bridge::attach(WebKitWebView* view)
{
    m_view = view;
    g_object_add_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
}

void Bridge::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
        std::cerr << "Fokusari: bridge message dropped: not text\n";
        return;
    }
    GCharPtr text(jsc_value_to_string(value));
    static_cast<Bridge*>(self)->handle(text.get());
}

void Bridge::handle(const std::string& text)
{
    // WebKit injects the bridge only into the app's own documents; should that rule ever
    // slip (a navigation it misjudges, an engine fault), a page of any other address is
    // still not heard.
    const char* sender = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
    if (!sender || !core::is_app_origin_uri(sender, m_origin)) {
        std::cerr << "Fokusari: bridge message dropped: the page is not the app's\n";
        return;
    }
    auto reply = m_router.route(text);
    if (!reply)
        std::cerr << "Fokusari: bridge message dropped: " << reply.error() << '\n';
    else if (*reply)
        run_in_page(core::reply_script(**reply));
}

void Bridge::run_control(const core::ControlCommand& command)
{
    run_in_page(core::control_script(command));
}

void Bridge::run_in_page(const std::string& script)
{
    if (!m_view)
        return;
    // The page world (no world name): that is where the one-shot functions live.
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace fokusari::platform
