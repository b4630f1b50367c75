// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/asset_service.hpp"
#include "fokusari/core/host_config.hpp"
#include "platform/glib_ptr.hpp"

#include <expected>
#include <string>

namespace fokusari::platform {

// The web context every view of the program shares: its data folder (the page's
// local storage lives there), the web process sandbox, and the custom scheme that
// serves the asset bundle as the app origin.
class WebContext {
public:
    enum class Automation { Refused, Allowed };

    // `assets` must outlive the context.
    static std::expected<WebContext, std::string> create(
        const core::HostConfig& config, const core::AssetService& assets, Automation automation);

    WebKitWebContext* get() const { return m_context.get(); }

private:
    explicit WebContext(GObjectPtr<WebKitWebContext> context)
        : m_context(std::move(context))
    {
    }

    GObjectPtr<WebKitWebContext> m_context;
};

// Sets the script engine's options in the environment the web processes inherit. Call
// before any other thread runs: setting the environment is not thread-safe.
void bound_script_garbage();

// <XDG data dir>/<identifier>, created with its parents.
std::expected<std::string, std::string> prepare_data_folder(const std::string& identifier);

} // namespace fokusari::platform
