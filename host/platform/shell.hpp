// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <string>

#include "fokusari/core/asset_bundle.hpp"
#include "fokusari/core/host_config.hpp"

namespace fokusari::platform {

enum class Automation { Refused, Allowed };

// Creates the configured window with its web view and runs the event loop until the
// window is closed or the process is asked to stop (SIGTERM, SIGINT). Returns the
// reason when the desktop shell cannot start.
std::expected<void, std::string> run_shell(
    const core::HostConfig& config, const core::AssetBundle& bundle, Automation automation);

} // namespace fokusari::platform
