/*
 * Checks the order in which CTaskMgr hands out terrain work. Tasks wait in one queue per kind, and
 * each carries a generation value: the lowest value goes first, and within it the lowest kind.
 * Add, Pop and RemoveChunkTasks can each change which queue is active, so the tests read the
 * active value and kind around them.
 */
#include "engine/map/terrain/trntask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs every queued task by popping the active one; returns "kind:value"
// entries in run order.
std::string TrnTaskTestDrain(CTaskMgr& mgr)
{
    std::string out;
    while (mgr.Total()) {
        uint32_t value = mgr.GetActiveValue();
        uint32_t kind = mgr.ActiveTask();
        EXPECT_LT(kind, TASKS);
        EXPECT_EQ(mgr.Head(kind)->value, value);
        out += std::to_string(kind) + ":" + std::to_string(value) + " ";
        mgr.Pop(kind);
    }
    return out;
}

} // namespace

TEST(TrnTaskMgr, GenerationsRunOldestFirstKindByKind)
{
    CTaskMgr mgr;
    for (uint32_t gen : {5u, 6u}) {
        mgr.Add(ITerrain::TASK_BUILD, gen, {1, 2});
        mgr.Add(ITerrain::TASK_BUILD, gen, {3, 2});
        mgr.Add(ITerrain::TASK_PREDECIMATE, gen, {1, 2});
        // A Decimate task belongs to a generation and has no chunk coordinate, so each generation
        // has one, making 4 tasks and 8 in all.
        mgr.AddDecimate(TASK_DECIMATE, gen);
    }
    EXPECT_EQ(mgr.Total(), 8u);
    EXPECT_EQ(TrnTaskTestDrain(mgr), "0:5 0:5 1:5 2:5 0:6 0:6 1:6 2:6 ");
    EXPECT_EQ(mgr.m_activeValue, 0u);
    EXPECT_EQ(mgr.ActiveTask(), TASK_NONE);
}

TEST(TrnTaskMgr, LaterQueueOfActiveValueWaitsForActiveQueue)
{
    CTaskMgr mgr;
    // Added first, yet it runs second: kind decides within a generation, not the order of adding.
    mgr.Add(ITerrain::TASK_TEXTURE, 4, {0, 0});
    mgr.Add(ITerrain::TASK_BUILD, 4, {0, 0});
    EXPECT_EQ(mgr.GetActiveValue(), 4u);
    EXPECT_EQ(mgr.ActiveTask(), uint32_t(ITerrain::TASK_BUILD));
    // A Build of the same generation added while Build is active runs before
    // the Texture task.
    mgr.Add(ITerrain::TASK_BUILD, 4, {1, 0});
    mgr.Pop(ITerrain::TASK_BUILD);
    EXPECT_EQ(mgr.ActiveTask(), uint32_t(ITerrain::TASK_BUILD));
    mgr.Pop(ITerrain::TASK_BUILD);
    EXPECT_EQ(mgr.ActiveTask(), uint32_t(ITerrain::TASK_TEXTURE));
    // Values compare unsigned: a wrapped-looking large value runs last.
    mgr.Add(ITerrain::TASK_BUILD, 0xFFFFFFF0u, {0, 0});
    mgr.Add(ITerrain::TASK_LIGHT, 3, {0, 0});
    mgr.Pop(ITerrain::TASK_TEXTURE);
    // Light at 3 runs before the Build although Build is the lower kind, because the value is
    // compared first. Read as signed, 0xFFFFFFF0 would be -16 and run first.
    EXPECT_EQ(TrnTaskTestDrain(mgr), "3:3 0:4294967280 ");
}

TEST(TrnTaskMgr, RemoveChunkTasks)
{
    CTaskMgr mgr;
    mgr.Add(ITerrain::TASK_BUILD, 1, {1, 1});
    mgr.Add(ITerrain::TASK_BUILD, 1, {2, 1});
    mgr.Add(ITerrain::TASK_BUILD, 2, {1, 1});
    mgr.Add(ITerrain::TASK_PREDECIMATE, 1, {1, 1});
    EXPECT_EQ(mgr.GetActiveValue(), 1u);

    // No task has this coordinate, so all four stay.
    mgr.RemoveChunkTasks(ITerrain::TASK_BUILD, {9, 9});
    EXPECT_EQ(mgr.Total(), 4u);
    EXPECT_EQ(mgr.ActiveTask(), uint32_t(ITerrain::TASK_BUILD));

    // Takes the Builds of chunk (1, 1) from both generations, while its Predecimate stays because
    // only the given kind is searched.
    mgr.RemoveChunkTasks(ITerrain::TASK_BUILD, {1, 1});
    EXPECT_EQ(mgr.Total(), 2u);
    EXPECT_EQ(mgr.Head(ITerrain::TASK_BUILD)->coord.x, 2u);
    EXPECT_EQ(mgr.m_queues[ITerrain::TASK_BUILD].m_headValue, 1u);
    // Emptying the active queue by removal must move on to the next kind, just as Pop does.
    mgr.RemoveChunkTasks(ITerrain::TASK_BUILD, {2, 1});
    EXPECT_EQ(mgr.ActiveTask(), uint32_t(ITerrain::TASK_PREDECIMATE));
    mgr.Pop(ITerrain::TASK_PREDECIMATE);
    EXPECT_EQ(mgr.Total(), 0u);
    EXPECT_EQ(mgr.m_activeValue, 0u);
    EXPECT_EQ(mgr.ActiveTask(), TASK_NONE);
    // Popping an empty queue changes nothing.
    mgr.Pop(ITerrain::TASK_LIGHT);
    EXPECT_EQ(mgr.Total(), 0u);
}

TEST(TrnTaskMgrDeathTest, BadKinds)
{
    CTaskMgr mgr;
    // The two ways of adding do not overlap: Add refuses the kind without a chunk, and AddDecimate
    // refuses every other. Each death runs in a child process, so mgr stays empty here.
    EXPECT_DEATH(mgr.Add(TASK_DECIMATE, 1, {0, 0}), "No valid case for switch variable 'taskType'");
    EXPECT_DEATH(mgr.AddDecimate(ITerrain::TASK_BUILD, 1), "taskType == TASK_DECIMATE");
}
