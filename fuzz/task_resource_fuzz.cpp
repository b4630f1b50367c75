// SPDX-License-Identifier: MIT
// A server's answer read as one task's calendar data. Besides not crashing: a task read
// from it is within the bounds the page accepts, and written out again (after an edit,
// as a sync does) it reads back as the task written, with its id.

#include "fokusari/core/task_resource.hpp"
#include "require.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace fokusari::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto resource = TaskResource::decode(text);
    if (!resource)
        return 0;
    require(!sync_task_problem(resource->task()));
    auto edited = resource->task();
    edited.name += "é";
    edited.estimate = edited.estimate % 20 + 1;
    edited.completed = !edited.completed;
    edited.credited = std::min(edited.credited + 1, max_sync_credited);
    resource->update(edited, 1'800'000'000);
    auto again = TaskResource::decode(resource->encode());
    require(again.has_value());
    require(again->task() == resource->task());
    require(again->task().name == sync_task_name(edited.name));
    return 0;
}
