// SPDX-License-Identifier: MIT
#include "fokusari/core/sync_task.hpp"

#include "fokusari/core/history_period.hpp"
#include "fokusari/core/request_path.hpp"

namespace fokusari::core {

namespace {

    // Sets the rules for the ids and names a synced task may carry. Ids are only tested, since a
    // changed id would mean another task; names are repaired by sync_task_name. sync_task_problem
    // accepts a name when that repair leaves it as it was, so both share one rule.
    bool has_control_character(std::string_view text)
    {
        for (unsigned char c : text)
            if (c < 0x20 || c == 0x7f)
                return true;
        return false;
    }

    // Repaired text equals the input only when there was nothing to repair.
    bool is_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

} // namespace

bool is_sync_task_id(std::string_view id)
{
    return !id.empty() && id.size() <= max_task_id_bytes && !has_control_character(id)
        && is_utf8(id);
}

std::string sync_task_name(std::string_view name)
{
    auto text = to_valid_utf8(name);
    std::erase_if(text, [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f;
    });
    if (text.size() <= max_task_name_bytes)
        return text;
    // text[end] is the first byte to be cut off. If a three-byte character starts one byte before
    // the limit, the loop steps back once and the whole character goes.
    std::size_t end = max_task_name_bytes;
    // Back to the start of a character: never split one.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::optional<std::string> sync_task_problem(const SyncTask& task)
{
    if (!is_sync_task_id(task.id))
        return "the id is empty, too long, not UTF-8 or holds a control character";
    if (task.name != sync_task_name(task.name))
        return "the name is too long, not UTF-8 or holds a control character";
    if (task.estimate < min_sync_estimate || task.estimate > max_sync_estimate)
        return "the estimate is out of range";
    if (task.credited < 0 || task.credited > max_sync_credited)
        return "the credited count is out of range";
    return std::nullopt;
}

} // namespace fokusari::core
