// SPDX-License-Identifier: MIT
#pragma once

// Finding an account's task lists from the server's address: the principal
// (RFC 5397), its calendar home (RFC 4791), and the calendars there that take VTODO;
// and making a new task list in that home.

#include "fokusari/core/task_sync.hpp"

#include <expected>
#include <string>
#include <vector>

namespace fokusari::core {

struct TaskList {
    std::string href; // the collection's path, ending in '/'
    std::string name; // its display name, or the last part of its path

    bool operator==(const TaskList&) const = default;
};

struct TaskListHome {
    std::string href;
    std::vector<TaskList> lists;
};

std::expected<TaskListHome, std::string> discover_task_lists(
    DavTransport& transport, const std::string& start_path);

// A new calendar for tasks only, named `name`, in the home; a path that is taken
// gets a number added.
std::expected<TaskList, std::string> create_task_list(
    DavTransport& transport, const std::string& home_href, const std::string& name);

} // namespace fokusari::core
