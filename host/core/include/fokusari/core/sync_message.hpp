// SPDX-License-Identifier: MIT
#pragma once

// The page's requests to the task list sync, decoded from untrusted bridge JSON, and
// the JSON of their answers. Every field is checked for type, size and range here.

#include "fokusari/core/task_sync.hpp"

#include <cstddef>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <variant>
#include <vector>

namespace fokusari::core {

// A call of the Sync module may carry the whole task list, so it alone may be larger
// than other bridge messages, up to this bound (about 500 tasks with names of the
// largest size, or hundreds of thousands of ordinary ones).
inline constexpr std::size_t max_sync_message_bytes = 8 * 1024 * 1024;
inline constexpr std::size_t max_sync_tasks = 10'000;
inline constexpr std::size_t max_server_address_bytes = 2048;
inline constexpr std::size_t max_user_name_bytes = 512;
inline constexpr std::size_t max_password_bytes = 4096;
inline constexpr std::size_t max_list_name_bytes = 256;

struct SyncAccount {
    std::string server; // the address the user typed
    std::string user;

    bool operator==(const SyncAccount&) const = default;
};

// Check the password by finding the account's lists; keep it only when that worked.
struct ConnectAccount {
    SyncAccount account;
    std::string password;
};

struct FindTaskLists {
    SyncAccount account;
};

struct CreateTaskList {
    SyncAccount account;
    std::string name;
};

// One sync of `list` with the page's tasks, in the page's order.
struct RunSync {
    SyncAccount account;
    std::string list; // the collection's path
    std::vector<LocalTask> tasks;
};

// Forget the password and what was agreed with the server; the page keeps its tasks.
struct StopSyncing {
    SyncAccount account;
};

using SyncRequest
    = std::variant<ConnectAccount, FindTaskLists, CreateTaskList, RunSync, StopSyncing>;

// `message` is the call's "message" member; the reason says which field is wrong.
std::expected<SyncRequest, std::string> decode_sync_request(const nlohmann::json& message);

} // namespace fokusari::core
