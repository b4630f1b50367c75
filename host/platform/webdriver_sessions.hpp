// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/host_config.hpp"
#include "platform/glib_ptr.hpp"

#include <string>

namespace fokusari::platform {

// Lets WebDriver drive the one view (automation build only): reports the program's
// name and version to each session and hands it the existing view.
class WebDriverSessions {
public:
    WebDriverSessions(WebKitWebContext* context, std::string name, core::SemanticVersion version,
        WebKitWebView* view);
    ~WebDriverSessions();
    WebDriverSessions(const WebDriverSessions&) = delete;
    WebDriverSessions& operator=(const WebDriverSessions&) = delete;

private:
    static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

    WebKitWebContext* m_context;
    std::string m_name;
    core::SemanticVersion m_version;
    WebKitWebView* m_view; // weak
};

} // namespace fokusari::platform
