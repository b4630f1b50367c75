// SPDX-License-Identifier: MIT
// The task list sync on loopback against Radicale: the first sync of 500 tasks into an
// empty list, the sync after it, a sync after one change, and one with nothing changed.
//   <build>/bench/sync_bench [rounds, default 5]   (needs `radicale` on the PATH)

#include "fokusari/core/dav_discovery.hpp"
#include "fokusari/core/task_sync.hpp"
#include "platform/glib_ptr.hpp"
#include "platform/soup_dav_transport.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace fokusari;
using Clock = std::chrono::steady_clock;

namespace {

int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

bool accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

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
    auto pattern = (std::filesystem::temp_directory_path() / "fokusari-sync-bench-XXXXXX").string();
    std::filesystem::path folder = mkdtemp(pattern.data());
    int port = free_port();
    auto where = "127.0.0.1:" + std::to_string(port);
    auto store = (folder / "collections").string();
    const char* args[]
        = { "radicale", "--server-hosts", where.c_str(), "--storage-filesystem-folder",
              store.c_str(), "--auth-type", "none", "--logging-level", "warning", nullptr };
    auto server
        = platform::adopt(g_subprocess_newv(args, G_SUBPROCESS_FLAGS_STDERR_SILENCE, nullptr));
    if (!server) {
        std::fprintf(stderr, "radicale did not start\n");
        return 1;
    }
    auto until = Clock::now() + std::chrono::seconds(20);
    while (!accepts(port) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto transport = platform::SoupDavTransport::open("http://" + where + "/", "bench", "x");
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
    g_subprocess_force_exit(server.get());
    g_subprocess_wait(server.get(), nullptr, nullptr);
    std::filesystem::remove_all(folder);
    return 0;
}
