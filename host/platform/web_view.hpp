// SPDX-License-Identifier: MIT
#pragma once

#include "platform/glib_ptr.hpp"

#include <string>

namespace fokusari::platform {

struct AppOrigin {
    std::string scheme;
    std::string host;
};

// The page's web view: timers that keep running while the window is hidden, clips
// that may play without a click, navigation kept inside the app origin, no new
// windows, and no file drops (the window takes those). The returned view is
// floating, ready to be added to the window.
class WebView {
public:
    enum class Automation { No, Controlled };

    // `origin` must outlive the view.
    static WebKitWebView* create(WebKitWebContext* context, WebKitUserContentManager* content,
        const AppOrigin& origin, Automation automation);
};

// True for URIs under scheme://host exactly (no user, no port, no other host).
bool is_app_origin_uri(const char* uri, const AppOrigin& origin);

} // namespace fokusari::platform
