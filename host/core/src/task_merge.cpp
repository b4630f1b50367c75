// SPDX-License-Identifier: MIT
#include "fokusari/core/task_merge.hpp"

#include <algorithm>

namespace fokusari::core {

namespace {

    bool same_content(const SyncTask& a, const SyncTask& b)
    {
        return a.name == b.name && a.estimate == b.estimate && a.completed == b.completed
            && a.credited == b.credited;
    }

    template <typename T>
    T pick(const T& base, const T& local, const T& remote, bool local_is_later)
    {
        if (local == base)
            return remote;
        if (remote == base || local == remote)
            return local;
        return local_is_later ? local : remote;
    }

    SyncTask merge_fields(
        const SyncTask& base, const SyncTask& local, const SyncTask& remote, bool local_is_later)
    {
        SyncTask merged = remote;
        merged.name = pick(base.name, local.name, remote.name, local_is_later);
        merged.estimate = pick(base.estimate, local.estimate, remote.estimate, local_is_later);
        merged.completed = pick(base.completed, local.completed, remote.completed, local_is_later);
        merged.order = pick(base.order, local.order, remote.order, local_is_later);
        // Each credit is a finished pomodoro: those made on both sides all count.
        merged.credited = std::clamp<std::int64_t>(
            base.credited + (local.credited - base.credited) + (remote.credited - base.credited), 0,
            max_sync_credited);
        return merged;
    }

} // namespace

MergeResult merge_task(
    const std::optional<SyncTask>& base, const MergeSide& local, const MergeSide& remote)
{
    const auto& mine = local.task;
    const auto& theirs = remote.task;
    if (!mine || !theirs) {
        const auto& present = mine ? mine : theirs;
        if (!present)
            return {};
        // One side deleted it: the deletion stands unless the other side changed it since.
        if (base && same_content(*base, *present))
            return {};
        return { present, std::nullopt };
    }
    if (!base) {
        if (same_content(*mine, *theirs))
            return { theirs, std::nullopt };
        return { theirs, mine };
    }
    // Equal times go to the server's version, the one every machine sees.
    return { merge_fields(*base, *mine, *theirs, local.changed_at_s > remote.changed_at_s),
        std::nullopt };
}

} // namespace fokusari::core
