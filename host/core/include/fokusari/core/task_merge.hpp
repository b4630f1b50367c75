// SPDX-License-Identifier: MIT
#pragma once

// The three-way merge of one task: what both sides last agreed on (the base), this
// machine's version and the server's. No edit is lost: fields changed on one side only
// are taken from it, a field changed on both keeps the later change, credits made on
// both sides add up, an edit beats a deletion, and two versions with nothing to compare
// them with are both kept.

#include "fokusari/core/sync_task.hpp"

#include <cstdint>
#include <optional>

namespace fokusari::core {

struct MergeSide {
    std::optional<SyncTask> task; // nothing: deleted, or never there
    std::int64_t changed_at_s = 0; // when this side last changed the task
};

struct MergeResult {
    std::optional<SyncTask> task; // under its id; nothing: the task is gone on both sides
    // This machine's version when it could not be merged with the server's: it stays,
    // as a task of its own under a new id the caller draws.
    std::optional<SyncTask> kept_apart;

    bool operator==(const MergeResult&) const = default;
};

MergeResult merge_task(
    const std::optional<SyncTask>& base, const MergeSide& local, const MergeSide& remote);

} // namespace fokusari::core
