// SPDX-License-Identifier: MIT
#pragma once

// A task as the task list sync sees it: the page's five fields and the place in the
// list. Everything read from a server is brought within these bounds before it becomes
// one, so the page is never handed a value it could not have made itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fokusari::core {

inline constexpr int min_sync_estimate = 1;
inline constexpr int max_sync_estimate = 20;
// Far beyond a lifetime of pomodoros, small enough that sums of a few never overflow.
inline constexpr std::int64_t max_sync_credited = 1'000'000;

struct SyncTask {
    std::string id; // the VTODO's UID
    std::string name;
    int estimate = min_sync_estimate;
    bool completed = false;
    std::int64_t credited = 0;
    std::int64_t order = 0; // smaller first

    bool operator==(const SyncTask&) const = default;
};

// Whether `id` can stand for a task: 1 to max_task_id_bytes bytes of UTF-8 with no
// control character. Ids of other apps' tasks are kept as they are when they pass.
bool is_sync_task_id(std::string_view id);

// A name as it can cross the sync: UTF-8 (ill-formed bytes repaired), no control
// character but tab and line feed (iCalendar text cannot carry the others), at most
// max_task_name_bytes, cut between characters.
std::string sync_task_name(std::string_view name);

// What is wrong with the task's values, or nothing when every one is in bounds.
std::optional<std::string> sync_task_problem(const SyncTask& task);

} // namespace fokusari::core
