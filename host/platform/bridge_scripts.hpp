// SPDX-License-Identifier: MIT
#pragma once

namespace fokusari::platform {

// Both halves of the bridge, generated from bridge/*.js.
extern const char* const bridge_page_world_script;
extern const char* const bridge_host_world_script;

// Names the scripts rely on; they must match bridge/host_world.js.
inline constexpr const char* bridge_world_name = "fokusari-bridge";
inline constexpr const char* bridge_handler_name = "fokusariBridge";

} // namespace fokusari::platform
