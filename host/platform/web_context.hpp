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
    enum class WebDriverAccess { Refused, Allowed };

    // `assets` must outlive the context.
    static std::expected<WebContext, std::string> create(const core::HostConfig& config,
        const core::AssetService& assets, WebDriverAccess webdriver);

    WebKitWebContext* get() const { return m_context.get(); }

private:
    explicit WebContext(GObjectPtr<WebKitWebContext> context)
        : m_context(std::move(context))
    {
    }

    GObjectPtr<WebKitWebContext> m_context;
};

// <XDG data dir>/<identifier>, created with its parents.
std::expected<std::string, std::string> prepare_data_folder(const std::string& identifier);

} // namespace fokusari::platform
