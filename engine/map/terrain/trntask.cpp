/*
 * Keeps a queue and a block pool for each task kind and decides which queue is served next. The
 * lowest value goes first, and within a value the kinds run in the order of their numbers. New
 * tasks join the tail without disturbing the active pair of value and kind; removing the active
 * head moves that pair on through Advance and PickNext. Init must come before any other call.
 */
#include "engine/map/terrain/trntask.h"

#include "base/rtl/rtllog.h"

#include <new>

namespace {

// Indexed by task kind, so the order must follow the kind numbers.
const char* const s_poolNames[TASKS] = {"ITerrain::BuildTask", "ITerrain::PredecimateTask",
                                        "ITerrain::DecimateTask", "ITerrain::LightTask",
                                        "ITerrain::TextureTask"};

} // namespace

void CTaskMgr::Init()
{
    for (uint32_t k = 0; k < TASKS; ++k) {
        m_queues[k].m_count = 0;
        m_queues[k].m_headValue = 0;
        BlockPoolInit(&m_pools[k]);
    }
    m_activeValue = 0;
    m_activeTask = TASK_NONE;
    m_total = 0;
}

void CTaskMgr::Destroy()
{
    for (uint32_t k = 0; k < TASKS; ++k) {
        while (TrnTask* task = m_queues[k].Head()) {
            m_queues[k].m_queue.Unlink(task);
            // Tasks are built by placement new in pool blocks, so the destructor is called by hand
            // before the block is freed.
            task->~TrnTask();
            BlockPoolFree(&m_pools[k], task);
        }
        m_queues[k].m_count = 0;
        BlockPoolDestroy(&m_pools[k]);
        ASSERT_MSG(!m_queues[k].m_queue.Head(), "!m_queue.Head()");
    }
    m_total = 0;
    m_activeValue = 0;
    m_activeTask = TASK_NONE;
}

void CTaskMgr::Append(uint32_t kind, TrnTask* task)
{
    TrnTaskQueue& q = m_queues[kind];
    // m_headValue mirrors the head's value, which an append changes only when the queue was empty.
    if (!q.Head())
        q.m_headValue = task->value;
    q.m_queue.LinkTail(task);
    ++q.m_count;
    ++m_total;
}

void CTaskMgr::Add(uint32_t kind, uint32_t value, TrnCoord coord)
{
    switch (kind) {
        case ITerrain::TASK_BUILD:
        case ITerrain::TASK_PREDECIMATE:
        case ITerrain::TASK_LIGHT:
        case ITerrain::TASK_TEXTURE:
            break;
        default:
            FATAL("No valid case for switch variable 'taskType'");
            return;
    }
    void* block = BlockPoolAlloc(&m_pools[kind], sizeof(TrnTask), s_poolNames[kind]);
    TrnTask* task = new (block) TrnTask;
    task->value = value;
    task->coord = coord;
    task->phase = 0;
    task->step = 0;
    Append(kind, task);
}

void CTaskMgr::AddDecimate(uint32_t kind, uint32_t value)
{
    ASSERT_MSG(kind == TASK_DECIMATE, "taskType == TASK_DECIMATE");
    void* block = BlockPoolAlloc(&m_pools[kind], sizeof(TrnTask), s_poolNames[kind]);
    TrnTask* task = new (block) TrnTask;
    task->value = value;
    // Decimation belongs to no single chunk; the coordinate is only a filler.
    task->coord = {0, 0};
    task->phase = 0;
    task->step = 0;
    Append(kind, task);
}

// Leaves the active pair alone, so callers must check it afterwards. An emptied queue keeps its
// old m_headValue, which is why readers test Head() first.
void CTaskMgr::Unlink(uint32_t kind, TrnTask* task)
{
    TrnTaskQueue& q = m_queues[kind];
    q.m_queue.Unlink(task);
    task->~TrnTask();
    BlockPoolFree(&m_pools[kind], task);
    --q.m_count;
    --m_total;
    if (TrnTask* head = q.Head())
        q.m_headValue = head->value;
}

void CTaskMgr::Pop(uint32_t kind)
{
    TrnTask* task = m_queues[kind].Head();
    if (!task)
        return;
    Unlink(kind, task);
    TrnTask* head = m_queues[kind].Head();
    if (!head || head->value != m_activeValue)
        Advance();
}

void CTaskMgr::RemoveChunkTasks(uint32_t kind, TrnCoord coord)
{
    TrnTaskQueue& q = m_queues[kind];
    bool removed = false;
    for (TrnTask* task = q.Head(); task;) {
        // Fetched first, as Unlink frees the task.
        TrnTask* next = q.m_queue.Next(task);
        if (task->coord.x == coord.x && task->coord.y == coord.y) {
            Unlink(kind, task);
            removed = true;
        }
        task = next;
    }
    if (removed && kind == m_activeTask) {
        TrnTask* head = q.Head();
        if (!head || head->value != m_activeValue)
            Advance();
    }
}

uint32_t CTaskMgr::GetActiveValue()
{
    if (m_total && m_activeTask == TASK_NONE)
        PickNext();
    return m_activeValue;
}

void CTaskMgr::PickNext()
{
    if (!m_total) {
        m_activeValue = 0;
        m_activeTask = TASK_NONE;
        return;
    }
    uint32_t bestTask = TASK_NONE;
    uint32_t bestValue = 0;
    for (uint32_t k = 0; k < TASKS; ++k) {
        if (!m_queues[k].Head())
            continue;
        // The strict comparison gives ties to the lower kind: heads of 4, 3 and 3 select kind 1.
        if (bestTask == TASK_NONE || m_queues[k].m_headValue < bestValue) {
            bestTask = k;
            bestValue = m_queues[k].m_headValue;
        }
    }
    ASSERT_MSG(bestTask != TASK_NONE, "bestTask != TASK_NONE");
    m_activeTask = bestTask;
    m_activeValue = bestValue;
}

// Looks for the active value in later kinds only, so a generation moves forward through its steps.
// With value 7 done in kind 1, a head of 7 in kind 3 is next; if none is found, PickNext searches
// all queues.
void CTaskMgr::Advance()
{
    ASSERT_MSG(m_activeTask < TASKS, "m_activeTask < TASKS");
    for (uint32_t k = m_activeTask + 1; k < TASKS; ++k) {
        if (m_queues[k].Head() && m_queues[k].m_headValue == m_activeValue) {
            m_activeTask = k;
            ASSERT_MSG(m_activeTask <= TASK_NONE, "m_activeTask <= TASK_NONE");
            return;
        }
    }
    if (!m_total) {
        m_activeValue = 0;
        m_activeTask = TASK_NONE;
        return;
    }
    PickNext();
}
