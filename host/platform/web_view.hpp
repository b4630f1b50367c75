// SPDX-License-Identifier: MIT
#pragma once

#include "platform/glib_ptr.hpp"

#include <string>

namespace fokusari::platform {

// The page's web view: timers that keep running while the window is hidden, clips
// that may play without a click, navigation kept inside the app origin, no new
// windows, and no file drops (the window takes those). The returned view is
// floating, ready to be added to the window.
class WebView {
public:
    enum class ControlledBy { User, WebDriver };

    // `app_origin` ("scheme://host") must outlive the view.
    static WebKitWebView* create(WebKitWebContext* context, WebKitUserContentManager* content,
        const std::string& app_origin, ControlledBy controlled_by);
};

} // namespace fokusari::platform
