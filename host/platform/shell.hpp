// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/asset_bundle.hpp"
#include "fokusari/core/host_config.hpp"

#include <expected>
#include <string>
#include <string_view>

// WebKit's own type, declared here so that this header stays free of WebKit.
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace fokusari::platform {

// What the automation build opens to the end-to-end tests; the product passes the
// default (nothing).
struct TestAccess {
    bool webdriver_allowed = false; // WebDriver may drive the window
    std::string_view page_hook; // test-only script run at the start of every page
    // An own sound is "chosen" from the path written in the data folder's
    // automation-pick-own-sound, not from GTK's file chooser.
    bool pick_own_sound_from_file = false;
    // Bench builds only: adds their own message handlers to each window's page.
    void (*content_hook)(WebKitUserContentManager*) = nullptr;
};

// Creates the configured window with its web view and runs the event loop until the
// last window is closed or the process is asked to stop (SIGTERM, SIGINT). A second
// start of the product opens its window in the running program. Returns the reason
// when the desktop shell cannot start.
std::expected<void, std::string> run_shell(
    const core::HostConfig& config, const core::AssetBundle& bundle, const TestAccess& test_access);

} // namespace fokusari::platform
