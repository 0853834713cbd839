// The terrain's task queues: one first-in first-out queue per task kind.
// Every task carries the generation it was queued in; work goes generation
// by generation (oldest first) and, within one, kind by kind in index order.
#pragma once

#include "base/rtl/blockpool.h"
#include "base/rtl/list.h"

#include <cstdint>

namespace ITerrain {
enum TaskType : uint32_t
{
    TASK_BUILD = 0,
    TASK_PREDECIMATE = 1,
    TASK_DECIMATE = 2,
    TASK_LIGHT = 3,
    TASK_TEXTURE = 4,
};
} // namespace ITerrain

const uint32_t TASKS = 5;
const uint32_t TASK_NONE = 5;
const uint32_t TASK_DECIMATE = ITerrain::TASK_DECIMATE;

struct TrnCoord
{
    uint32_t x, y;
};

// One record layout serves every kind: chunk coord (not used by Decimate),
// phase, and the texturing's step.
struct TrnTask
{
    uint32_t value;
    TLink<TrnTask> m_link;
    TrnCoord coord;
    uint32_t phase;
    uint32_t step;
};

struct TrnTaskQueue
{
    TList<TrnTask> m_queue{LINK_OFFSET(TrnTask, m_link)};
    uint32_t m_count = 0;
    uint32_t m_headValue = 0;
    TrnTask* Head() const { return m_queue.Head(); }
};

class CTaskMgr
{
  public:
    CTaskMgr() { Init(); }
    CTaskMgr(const CTaskMgr&) = delete;
    CTaskMgr& operator=(const CTaskMgr&) = delete;
    ~CTaskMgr() { Destroy(); }

    void Init();
    void Destroy();
    void Add(uint32_t kind, uint32_t value, TrnCoord coord);
    void AddDecimate(uint32_t kind, uint32_t value);
    void Pop(uint32_t kind);
    void RemoveChunkTasks(uint32_t kind, TrnCoord coord);
    uint32_t GetActiveValue();
    uint32_t ActiveTask() const { return m_activeTask; }
    TrnTask* Head(uint32_t kind) const { return m_queues[kind].Head(); }
    uint32_t QueueCount(uint32_t kind) const { return m_queues[kind].m_count; }
    uint32_t Total() const { return m_total; }

    TrnTaskQueue m_queues[TASKS];
    CBlockPool m_pools[TASKS];
    uint32_t m_activeValue = 0;
    uint32_t m_activeTask = TASK_NONE;
    uint32_t m_total = 0;

  private:
    void Append(uint32_t kind, TrnTask* task);
    void Unlink(uint32_t kind, TrnTask* task);
    void PickNext();
    void Advance();
};
