// SPDX-License-Identifier: MIT
#include "fokusari/core/task_resource.hpp"

#include "fokusari/core/history_period.hpp"
#include "fokusari/core/request_path.hpp"

#include <algorithm>
#include <charconv>
#include <libical/ical.h>
#include <vector>

namespace fokusari::core {

namespace {

    // Components nest a few levels (VCALENDAR, VTODO, VALARM); far deeper is an attack on
    // the recursive walks inside the library.
    constexpr int max_nesting = 16;

    // Owns a buffer from one of libical's "_r" functions, which leave the freeing to the caller.
    // Keep it a local that is not copied: each copy would free the same buffer.
    struct IcalText {
        char* text;
        ~IcalText() { icalmemory_free_buffer(text); }
    };

    icaltimetype utc_time(std::int64_t seconds)
    {
        return icaltime_from_timet_with_zone(
            static_cast<time_t>(seconds), 0, icaltimezone_get_utc_timezone());
    }

    // Accepts a whole number with spaces around it and a leading plus, which from_chars does not
    // take itself. " +5 " gives 5, while "5x", "3.5", an empty text and a number beyond 64 bits
    // give nothing.
    std::optional<std::int64_t> integer_value(const char* text)
    {
        if (text == nullptr)
            return std::nullopt;
        std::string_view value(text);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ')
            value.remove_suffix(1);
        if (!value.empty() && value.front() == '+')
            value.remove_prefix(1);
        std::int64_t number = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size() || value.empty())
            return std::nullopt;
        return number;
    }

    // libical files every X- property under one kind, so the name has to be compared. The walk
    // uses the component's own cursor: do not call this from inside another property walk over the
    // same component.
    icalproperty* x_property(icalcomponent* component, std::string_view name)
    {
        for (auto* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p != nullptr;
             p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
            const char* x_name = icalproperty_get_x_name(p);
            if (x_name != nullptr && std::string_view(x_name) == name)
                return p;
        }
        return nullptr;
    }

    std::optional<std::int64_t> x_integer(icalcomponent* component, std::string_view name)
    {
        auto* p = x_property(component, name);
        return p == nullptr ? std::nullopt : integer_value(icalproperty_get_x(p));
    }

    // An existing property gets its new value in place, so a second update does not leave two
    // lines of the same name. A new one belongs to the component once added.
    void set_x_integer(icalcomponent* component, std::string_view name, std::int64_t value)
    {
        auto text = std::to_string(value);
        if (auto* p = x_property(component, name)) {
            icalproperty_set_x(p, text.c_str());
            return;
        }
        auto* p = icalproperty_new_x(text.c_str());
        icalproperty_set_x_name(p, std::string(name).c_str());
        icalcomponent_add_property(component, p);
    }

    // Starts again from the first property each time, because removing one disturbs a running
    // walk. Removal only detaches the property, so it must be freed here as well.
    void remove_properties(icalcomponent* component, icalproperty_kind kind)
    {
        while (auto* p = icalcomponent_get_first_property(component, kind)) {
            icalcomponent_remove_property(component, p);
            icalproperty_free(p);
        }
    }

    // Leaves exactly one property of this kind, and takes ownership of the one given. The old ones
    // go first; the other way round, the new one would be removed with them.
    void set_property(icalcomponent* component, icalproperty* property)
    {
        remove_properties(component, icalproperty_isa(property));
        icalcomponent_add_property(component, property);
    }

    // The deepest nesting below `root`, walked without recursion; and the notes the parser
    // left on lines it could not read removed, so they are not written back as properties.
    int nesting_and_drop_parser_notes(icalcomponent* root)
    {
        std::vector<std::pair<icalcomponent*, int>> pending { { root, 1 } };
        int deepest = 0;
        while (!pending.empty()) {
            auto [component, depth] = pending.back();
            pending.pop_back();
            deepest = std::max(deepest, depth);
            // The root counts as 1, so a VALARM in a VTODO in a VCALENDAR is at 3. At 17 the walk
            // stops with notes possibly still in place, which is fine because decode refuses such
            // a calendar.
            if (depth > max_nesting)
                return depth;
            remove_properties(component, ICAL_XLICERROR_PROPERTY);
            for (auto* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT);
                 child != nullptr;
                 child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
                pending.emplace_back(child, depth + 1);
        }
        return deepest;
    }

    // Either sign is enough, as clients may write just one of them. Reopening a task in update
    // therefore has to clear both.
    bool is_completed(icalcomponent* todo)
    {
        return icalcomponent_get_status(todo) == ICAL_STATUS_COMPLETED
            || icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY) != nullptr;
    }

    // Needs a component whose UID is known to be present, which decode checks first. Missing or
    // unreadable numbers get a default and estimate and credited are clamped, so an odd value from
    // another client does not make the task unreadable.
    SyncTask read_task(icalcomponent* todo)
    {
        SyncTask task;
        task.id = icalcomponent_get_uid(todo);
        const char* summary = icalcomponent_get_summary(todo);
        task.name = sync_task_name(summary == nullptr ? "" : summary);
        task.estimate = static_cast<int>(
            std::clamp<std::int64_t>(x_integer(todo, estimate_property).value_or(min_sync_estimate),
                min_sync_estimate, max_sync_estimate));
        task.credited = std::clamp<std::int64_t>(
            x_integer(todo, credited_property).value_or(0), 0, max_sync_credited);
        task.order = x_integer(todo, order_property).value_or(0);
        task.completed = is_completed(todo);
        return task;
    }

} // namespace

// Frees the whole tree, including the VTODO that m_todo points to.
void TaskResource::Free::operator()(icalcomponent_impl* component) const
{
    icalcomponent_free(component);
}

TaskResource::TaskResource(Component calendar, icalcomponent_impl* todo, SyncTask task)
    : m_calendar(std::move(calendar))
    , m_todo(todo)
    , m_task(std::move(task))
{
}

TaskResource::~TaskResource() = default;

// Turns calendar text into a task while keeping the full parsed calendar, so that encode can write
// back properties this code does not know. The checks run from cheap to costly: size and NUL
// before parsing, nesting before the tasks are searched, and the UID before read_task uses it.
std::expected<TaskResource, std::string> TaskResource::decode(std::string_view text)
{
    if (text.size() > max_task_resource_bytes)
        return std::unexpected("the task's calendar data is larger than 1 MiB");
    // The parser takes a C string and would stop at the NUL, silently dropping the rest.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected("the task's calendar data holds a NUL byte");
    // Otherwise libical may abort the process on malformed input. The setting is global to the
    // library.
    icalerror_set_errors_are_fatal(0);
    std::string terminated(text);
    Component calendar(icalparser_parse_string(terminated.c_str()));
    // The parser sets a global error for what it skipped; the notes are dealt with below.
    icalerror_clear_errno();
    // Several top-level components come back wrapped in a root of another kind, so this test
    // refuses them too.
    if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
        return std::unexpected("the calendar data is not one VCALENDAR");
    if (nesting_and_drop_parser_notes(calendar.get()) > max_nesting)
        return std::unexpected("the calendar data nests components too deeply");
    icalcomponent* master = nullptr;
    for (auto* todo = icalcomponent_get_first_component(calendar.get(), ICAL_VTODO_COMPONENT);
         todo != nullptr;
         todo = icalcomponent_get_next_component(calendar.get(), ICAL_VTODO_COMPONENT)) {
        // A VTODO with a RECURRENCE-ID changes one occurrence of a repeating task. It is passed
        // over here but stays in the calendar and is written back.
        if (icalcomponent_get_first_property(todo, ICAL_RECURRENCEID_PROPERTY) != nullptr)
            continue;
        if (master != nullptr)
            return std::unexpected("the calendar data holds more than one task");
        master = todo;
    }
    if (master == nullptr)
        return std::unexpected("the calendar data holds no task");
    const char* uid = icalcomponent_get_uid(master);
    if (uid == nullptr || !is_sync_task_id(uid))
        return std::unexpected("the task's UID is missing or cannot be a task id");
    auto task = read_task(master);
    return TaskResource(std::move(calendar), master, std::move(task));
}

TaskResource TaskResource::create(
    const SyncTask& task, std::int64_t now_s, std::optional<std::int64_t> modified_s)
{
    Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Fokusari//Tasks//EN"));
    auto* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
    icalcomponent_add_component(calendar.get(), todo);
    icalcomponent_set_uid(todo, task.id.c_str());
    icalcomponent_set_dtstamp(todo, utc_time(now_s));
    icalcomponent_add_property(todo, icalproperty_new_created(utc_time(now_s)));
    icalcomponent_set_status(todo, ICAL_STATUS_NEEDSACTION);
    // Every field is written by the update: start from values no task has.
    SyncTask blank { task.id, {}, 0, false, -1, 0 };
    TaskResource resource(std::move(calendar), todo, blank);
    // Any order is a possible value, so none can stand for "unset"; one that differs from the
    // wanted order does. It also guarantees that update sees a change and writes the time stamps
    // and the first SEQUENCE.
    resource.m_task.order = task.order + 1;
    resource.update(task, now_s, modified_s);
    return resource;
}

// Gives nothing for a missing, null or invalid time, so callers must choose their own fallback;
// remote_of takes 0.
std::optional<std::int64_t> TaskResource::last_modified() const
{
    auto* p = icalcomponent_get_first_property(m_todo, ICAL_LASTMODIFIED_PROPERTY);
    if (p == nullptr)
        return std::nullopt;
    auto time = icalproperty_get_lastmodified(p);
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return std::nullopt;
    return static_cast<std::int64_t>(
        icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone()));
}

// Writes only the fields that differ from m_task, so the rest of the calendar stays as the other
// client left it. When nothing differs, the stamps and SEQUENCE stay too. `given.id` is ignored: a
// resource keeps its UID.
void TaskResource::update(
    const SyncTask& given, std::int64_t now_s, std::optional<std::int64_t> modified_s)
{
    auto task = given;
    task.name = sync_task_name(given.name);
    bool changed = false;
    if (task.name != m_task.name) {
        if (task.name.empty())
            remove_properties(m_todo, ICAL_SUMMARY_PROPERTY);
        else
            icalcomponent_set_summary(m_todo, task.name.c_str());
        changed = true;
    }
    if (task.estimate != m_task.estimate) {
        set_x_integer(m_todo, estimate_property, task.estimate);
        changed = true;
    }
    if (task.credited != m_task.credited) {
        set_x_integer(m_todo, credited_property, task.credited);
        changed = true;
    }
    if (task.order != m_task.order) {
        set_x_integer(m_todo, order_property, task.order);
        changed = true;
    }
    if (task.completed != m_task.completed) {
        if (task.completed) {
            icalcomponent_set_status(m_todo, ICAL_STATUS_COMPLETED);
            if (icalcomponent_get_first_property(m_todo, ICAL_COMPLETED_PROPERTY) == nullptr)
                icalcomponent_add_property(m_todo, icalproperty_new_completed(utc_time(now_s)));
            set_property(m_todo, icalproperty_new_percentcomplete(100));
        } else {
            icalcomponent_set_status(m_todo, ICAL_STATUS_NEEDSACTION);
            // A COMPLETED left behind would make is_completed read the reopened task as done.
            remove_properties(m_todo, ICAL_COMPLETED_PROPERTY);
            remove_properties(m_todo, ICAL_PERCENTCOMPLETE_PROPERTY);
        }
        changed = true;
    }
    if (!changed)
        return;
    icalcomponent_set_dtstamp(m_todo, utc_time(now_s));
    set_property(m_todo, icalproperty_new_lastmodified(utc_time(modified_s.value_or(now_s))));
    auto* sequence = icalcomponent_get_first_property(m_todo, ICAL_SEQUENCE_PROPERTY);
    // A first write gives 0; after that each change counts up, so SEQUENCE 4 becomes 5.
    icalcomponent_set_sequence(
        m_todo, sequence == nullptr ? 0 : icalcomponent_get_sequence(m_todo) + 1);
    auto id = m_task.id;
    m_task = task;
    m_task.id = id;
}

// Gives an empty string if libical cannot produce the text.
std::string TaskResource::encode() const
{
    IcalText text { icalcomponent_as_ical_string_r(m_calendar.get()) };
    return text.text == nullptr ? std::string() : std::string(text.text);
}

} // namespace fokusari::core
