// SPDX-License-Identifier: MIT
// The task list sync on loopback against Radicale: the first sync of 500 tasks into an
// empty list, the sync after it, a sync after one change, and one with nothing changed.
//   <build>/bench/sync_bench [rounds, default 5]   (needs `radicale` on the PATH)

#include "fokusari/core/dav_discovery.hpp"
#include "fokusari/core/task_sync.hpp"
#include "platform/soup_dav_transport.hpp"
#include "test_processes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace fokusari;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The tests' own Radicale: a free port, an empty folder removed at the end, no password.
    platform::testing::Radicale server;
    auto transport = platform::SoupDavTransport::open(server.url(), "bench", "x");
    auto home = core::discover_task_lists(**transport, "/");
    if (!home) {
        std::fprintf(stderr, "%s\n", home.error().c_str());
        return 1;
    }

    std::vector<double> first, settle, one_change, unchanged;
    for (int round = 0; round < rounds; ++round) {
        auto list
            = core::create_task_list(**transport, home->href, "Bench " + std::to_string(round));
        core::SyncState state { list->href, {} };
        std::vector<core::LocalTask> tasks;
        for (int i = 0; i < 500; ++i) {
            char id[37];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
            tasks.push_back(
                { { id, "Task number " + std::to_string(i), 1 + i % 20, i % 3 == 0, i % 5, 0 },
                    100 });
        }
        auto fresh_id = [] { return std::string("unused"); };
        auto start = Clock::now();
        auto result = core::sync_tasks(**transport, state, tasks, 1000, fresh_id);
        first.push_back(ms_since(start));
        if (!result || result->tasks.size() != 500) {
            std::fprintf(stderr, "first sync failed\n");
            return 1;
        }
        state = result->state;
        tasks.clear();
        for (const auto& t : result->tasks)
            tasks.push_back({ t, 1000 });
        // The token of the first sync predates its own writes: the next sync reads them
        // back once. Measured apart, so the figures below are of a settled list.
        start = Clock::now();
        result = core::sync_tasks(**transport, state, tasks, 1500, fresh_id);
        settle.push_back(ms_since(start));
        state = result->state;
        tasks[250].task.name = "Renamed";
        tasks[250].changed_at_s = 2000;
        start = Clock::now();
        result = core::sync_tasks(**transport, state, tasks, 2000, fresh_id);
        one_change.push_back(ms_since(start));
        state = result->state;
        start = Clock::now();
        result = core::sync_tasks(**transport, state, tasks, 3000, fresh_id);
        unchanged.push_back(ms_since(start));
    }
    std::printf("rounds %d, 500 tasks, Radicale on loopback\n", rounds);
    std::printf("first sync (500 new tasks): median %.0f ms\n", median(first));
    std::printf("second sync (reads back the first's writes): median %.0f ms\n", median(settle));
    std::printf("sync after one change:      median %.0f ms\n", median(one_change));
    std::printf("sync with nothing changed:  median %.0f ms\n", median(unchanged));
    return 0;
}
