// SPDX-License-Identifier: MIT
#pragma once

// The file in the data folder that keeps, between syncs and across restarts, what this
// machine and the server last agreed on. Losing it loses no task: a sync without it
// merges with nothing to compare against, which keeps both versions of a task that
// differs. So a damaged file is set aside (kept beside it for a person to look at)
// and the sync goes on as a first one.

#include "fokusari/core/task_sync.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace fokusari::core {

inline constexpr std::size_t max_sync_state_bytes = 64 * 1024 * 1024;

struct LoadedSyncState {
    std::optional<SyncState> state; // nothing: no file, or a damaged one set aside
    std::optional<std::string> problem; // what was wrong with a damaged file
};

LoadedSyncState load_sync_state(const std::filesystem::path& file);

// Written whole or not at all.
std::expected<void, std::string> save_sync_state(
    const std::filesystem::path& file, const SyncState& state);

} // namespace fokusari::core
