// SPDX-License-Identifier: MIT
#include "fokusari/core/sync_task.hpp"

#include "fokusari/core/history_period.hpp"
#include "fokusari/core/request_path.hpp"

namespace fokusari::core {

namespace {

    bool has_control_character(std::string_view text)
    {
        for (unsigned char c : text)
            if (c < 0x20 || c == 0x7f)
                return true;
        return false;
    }

    bool is_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

} // namespace

bool is_sync_task_id(std::string_view id)
{
    return !id.empty() && id.size() <= max_task_id_bytes && !has_control_character(id)
        && is_utf8(id);
}

std::optional<std::string> sync_task_problem(const SyncTask& task)
{
    if (!is_sync_task_id(task.id))
        return "the id is empty, too long, not UTF-8 or holds a control character";
    if (task.name.size() > max_task_name_bytes || !is_utf8(task.name))
        return "the name is too long or not UTF-8";
    if (task.estimate < min_sync_estimate || task.estimate > max_sync_estimate)
        return "the estimate is out of range";
    if (task.credited < 0 || task.credited > max_sync_credited)
        return "the credited count is out of range";
    return std::nullopt;
}

} // namespace fokusari::core
