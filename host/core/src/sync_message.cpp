// SPDX-License-Identifier: MIT
#include "fokusari/core/sync_message.hpp"

#include "fokusari/core/bridge_json.hpp"
#include "fokusari/core/history_period.hpp"
#include "fokusari/core/sync_task.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // Reads the part that all commands share. An empty server is refused here, while an empty user
    // name is not.
    std::expected<SyncAccount, std::string> account_of(const json& message)
    {
        auto server = text_field(message, "server", max_server_address_bytes);
        if (!server)
            return std::unexpected(server.error());
        auto user = text_field(message, "user", max_user_name_bytes);
        if (!user)
            return std::unexpected(user.error());
        if (server->empty())
            return std::unexpected("invalid `server`: empty");
        return SyncAccount { std::move(*server), std::move(*user) };
    }

    // A collection's path as discovery gave it: absolute, no query or fragment.
    std::expected<std::string, std::string> list_of(const json& message)
    {
        auto list = text_field(message, "list", max_server_address_bytes);
        if (!list)
            return std::unexpected(list.error());
        // Both slashes are required: "/dav/tasks/" passes, "/dav/tasks" and an empty text do not.
        // The lambda takes unsigned char so that bytes from 0x80 up do not turn negative and count
        // as control characters.
        if (!list->starts_with('/') || !list->ends_with('/')
            || list->find_first_of("?#\\") != std::string::npos
            || std::any_of(
                list->begin(), list->end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            return std::unexpected("invalid `list`: not a collection's path");
        return std::move(*list);
    }

    // Used with both signs as a range that leaves integer_field almost nothing to refuse by size;
    // task_of then does the limiting itself.
    constexpr std::int64_t any_integer = std::numeric_limits<std::int64_t>::max();

    // The page's numbers are brought within the sync's bounds rather than refused: a
    // task it keeps is a task it may sync.
    std::expected<LocalTask, std::string> task_of(const json& value, std::size_t index)
    {
        if (!value.is_object())
            return std::unexpected("invalid `tasks`: not an object");
        // The id is refused rather than repaired, since run_of relies on it to tell tasks apart.
        auto id = text_field(value, "id", max_task_id_bytes);
        if (!id || !is_sync_task_id(*id))
            return std::unexpected("invalid `tasks`: a task's `id`");
        auto name = text_field(value, "name", max_task_name_bytes);
        if (!name)
            return std::unexpected("invalid `tasks`: " + name.error());
        auto estimate = integer_field(value, "estimate", -any_integer, any_integer);
        auto credited = integer_field(value, "credited", -any_integer, any_integer);
        // Unlike estimate and credited, a time outside this range is refused, not clamped.
        auto changed = integer_field(value, "changedAt", 0, 253'402'300'799);
        auto completed = value.find("completed");
        if (!estimate || !credited || !changed || completed == value.end()
            || !completed->is_boolean())
            return std::unexpected("invalid `tasks`: a task's numbers or completion");
        LocalTask task;
        task.task.id = std::move(*id);
        task.task.name = sync_task_name(*name);
        // Clamped as a 64-bit number and only then narrowed: 5'000'000'000 becomes
        // max_sync_estimate instead of wrapping in the cast to int.
        task.task.estimate = static_cast<int>(
            std::clamp<std::int64_t>(*estimate, min_sync_estimate, max_sync_estimate));
        // A negative credit becomes 0.
        task.task.credited = std::clamp<std::int64_t>(*credited, 0, max_sync_credited);
        task.task.completed = completed->get<bool>();
        // The position in the page's array becomes the order, so the page must send its tasks in
        // the order it wants kept.
        task.task.order = static_cast<std::int64_t>(index);
        task.changed_at_s = *changed;
        return task;
    }

    // Accepts the whole array or nothing: a single bad task refuses the run, so a sync never
    // starts with part of the page's tasks. An empty array is valid and gives a run without tasks.
    std::expected<RunSync, std::string> run_of(const json& message, SyncAccount account)
    {
        auto list = list_of(message);
        if (!list)
            return std::unexpected(list.error());
        auto tasks = message.find("tasks");
        if (tasks == message.end() || !tasks->is_array())
            return std::unexpected("missing field `tasks`");
        // Checked before reserve and the loop, so an oversized array costs neither memory nor
        // parsing.
        if (tasks->size() > max_sync_tasks)
            return std::unexpected("invalid `tasks`: too many");
        RunSync run { std::move(account), std::move(*list), {} };
        run.tasks.reserve(tasks->size());
        std::unordered_set<std::string> ids;
        for (std::size_t i = 0; i < tasks->size(); ++i) {
            auto task = task_of((*tasks)[i], i);
            if (!task)
                return std::unexpected(task.error());
            // insert reports false for an id already seen. It copies the id, and has to do so
            // before push_back moves the task away.
            if (!ids.insert(task->task.id).second)
                return std::unexpected("invalid `tasks`: an id twice");
            run.tasks.push_back(std::move(*task));
        }
        return run;
    }

} // namespace

// Turns one page message into the request type that SyncService::answer dispatches on. The account
// is checked before the command is compared, so an unknown command with a bad account reports the
// account. Command names must match exactly.
std::expected<SyncRequest, std::string> decode_sync_request(const json& message)
{
    if (!message.is_object())
        return std::unexpected("missing field `message`");
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string())
        return std::unexpected("missing field `cmd`");
    auto account = account_of(message);
    if (!account)
        return std::unexpected(account.error());

    // The only command that carries a password; the requests built below hold none. An empty
    // password gets past this function's own checks.
    if (*cmd == "connect") {
        auto password = text_field(message, "password", max_password_bytes);
        if (!password)
            return std::unexpected(password.error());
        return ConnectAccount { std::move(*account), std::move(*password) };
    }
    if (*cmd == "lists")
        return FindTaskLists { std::move(*account) };
    if (*cmd == "create") {
        // A missing, unacceptable or empty name all give the same message.
        auto name = text_field(message, "name", max_list_name_bytes);
        if (!name || name->empty())
            return std::unexpected("invalid `name`");
        return CreateTaskList { std::move(*account), std::move(*name) };
    }
    if (*cmd == "sync") {
        // The account can be moved here and in the other branches because each branch returns, so
        // nothing reads it afterwards.
        auto run = run_of(message, std::move(*account));
        if (!run)
            return std::unexpected(run.error());
        return std::move(*run);
    }
    if (*cmd == "stop")
        return StopSyncing { std::move(*account) };
    return std::unexpected("unknown command of module Sync");
}

} // namespace fokusari::core
