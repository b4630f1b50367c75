// SPDX-License-Identifier: MIT
#pragma once

// One task on a CalDAV server: an iCalendar object holding one VTODO. The task's fields
// live in the VTODO's own properties (UID, SUMMARY, STATUS and COMPLETED) and in three
// of ours; everything else other apps wrote there (descriptions, due dates, alarms,
// recurrence, properties we do not know) is kept: a change edits the parsed object
// and writes it out again, it never rebuilds it.

#include "fokusari/core/sync_task.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct icalcomponent_impl;

namespace fokusari::core {

inline constexpr std::string_view estimate_property = "X-FOKUSARI-ESTIMATE";
inline constexpr std::string_view credited_property = "X-FOKUSARI-POMODOROS";
// The list position other task apps (Apple's, Nextcloud Tasks, Thunderbird) use too.
inline constexpr std::string_view order_property = "X-APPLE-SORT-ORDER";
// One task's object is a few hundred bytes; the bound leaves room for long descriptions
// and attachments while keeping a hostile answer from filling memory.
inline constexpr std::size_t max_task_resource_bytes = 1024 * 1024;

class TaskResource {
public:
    // Reads one object resource: a VCALENDAR with exactly one VTODO that is not an
    // override of a recurrence (RECURRENCE-ID), whose UID is a task id. Values out of
    // bounds are brought within them (an estimate to 1..20, a name cut to its byte
    // bound, text that is not UTF-8 repaired); the resource itself is kept as it was.
    static std::expected<TaskResource, std::string> decode(std::string_view text);

    // A new resource for a task made here, stamped with `now_s` (seconds since 1970);
    // LAST-MODIFIED is `modified_s` when given (when the task was changed, see update).
    static TaskResource create(
        const SyncTask& task, std::int64_t now_s, std::optional<std::int64_t> modified_s = {});

    TaskResource(TaskResource&&) noexcept = default;
    TaskResource& operator=(TaskResource&&) noexcept = default;
    ~TaskResource();

    const SyncTask& task() const { return m_task; }
    // LAST-MODIFIED in seconds since 1970, when the resource has one.
    std::optional<std::int64_t> last_modified() const;

    // Writes each field of `task` that differs from what the resource holds, and the
    // modification stamps; every other property and component stays as it was.
    // The id is the resource's own and is not changed; the name is written as
    // sync_task_name makes it. LAST-MODIFIED is `modified_s` when given: the time of
    // the edit being written rather than of the write, which the merge compares.
    void update(
        const SyncTask& task, std::int64_t now_s, std::optional<std::int64_t> modified_s = {});

    std::string encode() const;

private:
    struct Free {
        void operator()(icalcomponent_impl* component) const;
    };
    using Component = std::unique_ptr<icalcomponent_impl, Free>;

    TaskResource(Component calendar, icalcomponent_impl* todo, SyncTask task);

    Component m_calendar;
    icalcomponent_impl* m_todo; // inside m_calendar
    SyncTask m_task;
};

} // namespace fokusari::core
