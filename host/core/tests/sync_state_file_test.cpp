// SPDX-License-Identifier: MIT
#include "fokusari/core/sync_state_file.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace fokusari::core;

// Checks that the agreed sync state survives being saved and loaded, and that a damaged file is
// set aside instead of being lost. Each Scratch makes a temporary folder of its own and removes it
// with its content when it goes out of scope.
struct Scratch {
    std::filesystem::path folder;
    Scratch()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "fokusari-sync-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a string it may change.
        folder = mkdtemp(pattern.data());
    }
    ~Scratch() { std::filesystem::remove_all(folder); }
};

TEST(SyncStateFile, KeepsTheAgreedStateAcrossRestarts)
{
    Scratch scratch;
    auto file = scratch.folder / "sync-state.json";
    // A missing file gives neither a state nor a problem, so a first start is not reported as
    // damage.
    EXPECT_EQ(load_sync_state(file).state, std::nullopt);
    EXPECT_EQ(load_sync_state(file).problem, std::nullopt);
    SyncState state { "/alice/tasks/",
        { { { "t1", "Read", 2, false, 1, 4 }, "/alice/tasks/t1.ics", "\"e1\"" } } };
    ASSERT_TRUE(save_sync_state(file, state));
    EXPECT_EQ(load_sync_state(file).state, state);
}

TEST(SyncStateFile, SetsADamagedFileAsideAndStartsAfresh)
{
    // JSON that breaks off, JSON of the wrong kind, and the right outline around an invalid task.
    for (const std::string damaged : { "{", "[]", R"({"collection":"/c/","tasks":[{"id":""}]})" }) {
        Scratch scratch;
        auto file = scratch.folder / "sync-state.json";
        std::ofstream(file) << damaged;
        auto loaded = load_sync_state(file);
        EXPECT_EQ(loaded.state, std::nullopt) << damaged;
        EXPECT_TRUE(loaded.problem.has_value()) << damaged;
        EXPECT_FALSE(std::filesystem::exists(file));
        std::ifstream aside(scratch.folder / "sync-state.json.damaged");
        std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, damaged);
    }
}

} // namespace
