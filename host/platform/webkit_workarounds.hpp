// SPDX-License-Identifier: MIT
#pragma once

// Every setting the program makes only because of how WebKitGTK behaves, in one place.
// Each is fenced in webkit_workarounds.cpp with why it is there and when it can go.
// They were measured on WebKitGTK 2.50 (docs/reliability.md, docs/performance.md);
// changing one changes the program's memory, CPU or timing.

#include "platform/glib_ptr.hpp"

#include <webkit2/webkit2.h>

namespace fokusari::platform::webkit_workarounds {

// Options the web processes read from the environment they inherit. Call first thing,
// before GTK or anything else starts a thread: setting the environment is not
// thread-safe. Values set by whoever started the program are kept.
void set_process_environment();

// The web context over `manager`, in place of webkit_web_context_new_with_website_data_manager
// (what it changes can only be given while the context is made).
GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* manager);

// Call on the settings of every page view, before the view is made.
void set_view_settings(WebKitSettings* settings);

} // namespace fokusari::platform::webkit_workarounds
