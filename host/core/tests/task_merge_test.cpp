// SPDX-License-Identifier: MIT
#include "fokusari/core/task_merge.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace fokusari::core;

// Exercises merge_task, which settles a task from the version last agreed on, the local version
// and the remote one, the last two each with a change time. This constant is the agreed version,
// and with() derives the variants from it, so a variant differs just in the fields its lambda
// sets. The cases go from edits on both sides, through deletions, to versions that have no agreed
// past.
const SyncTask base { "t", "Read", 2, false, 1, 10 };

// Works on a copy, so the base stays the same for the next case.
SyncTask with(auto change)
{
    SyncTask task = base;
    change(task);
    return task;
}

TEST(TaskMerge, TakesEachFieldFromTheSideThatChangedIt)
{
    struct Case {
        const char* name;
        SyncTask local;
        SyncTask remote;
        // Matters where both sides changed the same field. "remote rename" sets it to true and
        // still expects the remote name, because the local side did not touch that field.
        bool local_later;
        SyncTask expected;
    };
    const auto renamed = with([](SyncTask& t) { t.name = "Read twice"; });
    const auto estimated = with([](SyncTask& t) { t.estimate = 5; });
    const auto done = with([](SyncTask& t) { t.completed = true; });
    // Credits are merged as increases over the base: 1 was agreed, 3 here adds 2 and 2 there adds
    // 1, so the result is 1 + 2 + 1 = 4 and neither side's work is lost.
    const std::vector<Case> cases {
        { "nothing changed", base, base, false, base },
        { "local rename", renamed, base, false, renamed },
        { "remote rename", base, renamed, true, renamed },
        { "different fields on each side", renamed, estimated, false, with([](SyncTask& t) {
             t.name = "Read twice";
             t.estimate = 5;
         }) },
        { "completed here, re-estimated there", done, estimated, true, with([](SyncTask& t) {
             t.completed = true;
             t.estimate = 5;
         }) },
        { "same field, local later", renamed, with([](SyncTask& t) { t.name = "Skim"; }), true,
            renamed },
        { "same field, remote later", renamed, with([](SyncTask& t) { t.name = "Skim"; }), false,
            with([](SyncTask& t) { t.name = "Skim"; }) },
        { "same change on both", renamed, renamed, false, renamed },
        { "credits on both sides add up", with([](SyncTask& t) { t.credited = 3; }),
            with([](SyncTask& t) { t.credited = 2; }), false,
            with([](SyncTask& t) { t.credited = 4; }) },
        { "moved here, renamed there", with([](SyncTask& t) { t.order = 1; }), renamed, false,
            with([](SyncTask& t) {
                t.order = 1;
                t.name = "Read twice";
            }) },
    };
    for (const auto& c : cases) {
        // The remote time is fixed at 15, so a local 20 is later and a local 10 is earlier.
        auto result = merge_task(base, { c.local, c.local_later ? 20 : 10 }, { c.remote, 15 });
        EXPECT_EQ(result, (MergeResult { c.expected, std::nullopt })) << c.name;
    }
    // Equal times: the server's version, so every machine settles on the same one.
    EXPECT_EQ(merge_task(base, { renamed, 5 }, { estimated, 5 }).task->estimate, 5);
    // Both sides changed the name at time 5, so here the tie itself decides.
    EXPECT_EQ(
        merge_task(base, { renamed, 5 }, { with([](SyncTask& t) { t.name = "S"; }), 5 }).task->name,
        "S");
}

TEST(TaskMerge, AnEditOutlivesADeletionOnTheOtherSide)
{
    const auto renamed = with([](SyncTask& t) { t.name = "Read twice"; });
    // A new position alone does not count as an edit: a task that was only moved does not survive
    // its deletion on the other side.
    const auto moved = with([](SyncTask& t) { t.order = 99; });
    struct Case {
        const char* name;
        // An empty optional means that this side no longer has the task.
        std::optional<SyncTask> local;
        std::optional<SyncTask> remote;
        std::optional<SyncTask> expected;
    };
    const std::vector<Case> cases {
        { "deleted here, unchanged there", std::nullopt, base, std::nullopt },
        { "deleted there, unchanged here", base, std::nullopt, std::nullopt },
        { "deleted here, only moved there", std::nullopt, moved, std::nullopt },
        { "deleted on both", std::nullopt, std::nullopt, std::nullopt },
        { "deleted here, renamed there", std::nullopt, renamed, renamed },
        { "renamed here, deleted there", renamed, std::nullopt, renamed },
    };
    // The times stay 1 and 2 throughout. The edit survives whether it is the earlier or the later
    // side, so the order in time plays no part here.
    for (const auto& c : cases)
        EXPECT_EQ(merge_task(base, { c.local, 1 }, { c.remote, 2 }),
            (MergeResult { c.expected, std::nullopt }))
            << c.name;
}

TEST(TaskMerge, WithoutABaseTakesTheOnlyVersionOrKeepsBoth)
{
    const auto other = with([](SyncTask& t) { t.name = "Write"; });
    EXPECT_EQ(merge_task(std::nullopt, { base, 1 }, { std::nullopt, 2 }),
        (MergeResult { base, std::nullopt }));
    EXPECT_EQ(merge_task(std::nullopt, { std::nullopt, 1 }, { base, 2 }),
        (MergeResult { base, std::nullopt }));
    EXPECT_EQ(merge_task(std::nullopt, { std::nullopt, 1 }, { std::nullopt, 2 }), MergeResult {});
    // The same content (a list linked again after "Stop syncing"): one task.
    auto moved = with([](SyncTask& t) { t.order = 3; });
    // The two differ in their order alone and still count as the same content. The server's order
    // 10 is taken, although the local version is the later one with 9 against 2.
    EXPECT_EQ(
        merge_task(std::nullopt, { moved, 9 }, { base, 2 }), (MergeResult { base, std::nullopt }));
    // Nothing to tell which change came after which: both are kept.
    EXPECT_EQ(merge_task(std::nullopt, { other, 9 }, { base, 2 }), (MergeResult { base, other }));
}

} // namespace
