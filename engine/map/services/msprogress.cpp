/*
 * Maps nested tasks onto one range from 0 to 1: after Init, PushTask opens a slice at m_base,
 * SetTaskProgress moves within it, and PopTask jumps to its end, where the next sibling starts.
 */
#include "engine/map/services/msprogress.h"

void Progress::Init(ProgressProc callback, void* userValue)
{
    m_callback = callback;
    m_userValue = userValue;
    m_current = m_base = m_lastReported = 0;
    m_tasks.SetCount(0);
    m_tasks.Push({0.0f, 1.0f});
}

void Progress::PushTask(float cost)
{
    ASSERT_MSG(cost <= 1.0f, "cost <= 1.0f");
    ASSERT_MSG(m_tasks.Count(), "m_tasks.Count()");
    const Task& top = m_tasks.Top();
    // Inside a task spanning 0 to 0.9, a first child of cost 0.5 gets 0 to 0.45.
    m_tasks.Push({m_base, m_base + cost * (top.end - top.start)});
}

void Progress::PopTask()
{
    ASSERT_MSG(m_tasks.Count() > 1, "m_tasks.Count() > 1");
    m_current = m_base = m_tasks.Top().end;
    m_tasks.Pop();
    Report();
}

void Progress::SetTaskProgress(float fraction)
{
    ASSERT_MSG(m_tasks.Count(), "m_tasks.Count()");
    const Task& top = m_tasks.Top();
    m_current = top.start + fraction * (top.end - top.start);
    Report();
}

void Progress::Report()
{
    if (!m_callback)
        return;
    m_lastReported = m_current;
    m_callback(0, m_userValue, m_current);
}
