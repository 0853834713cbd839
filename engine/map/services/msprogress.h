// Load progress: nested tasks, each a share of its parent's range, reporting
// the current fraction between 0 and 1 to a callback.
#pragma once

#include "base/rtl/array.h"

typedef void (*ProgressProc)(unsigned reserved, void* userValue, float fraction);

class Progress
{
  public:
    void Init(ProgressProc callback, void* userValue);
    // Opens a task worth `cost` (at most 1) of the current task.
    void PushTask(float cost);
    // Completes the top task and reports.
    void PopTask();
    // Sets the fraction done of the top task and reports.
    void SetTaskProgress(float fraction);

    float Current() const { return m_current; }

  private:
    struct Task
    {
        float start;
        float end;
    };
    void Report();

    ProgressProc m_callback = nullptr;
    void* m_userValue = nullptr;
    float m_current = 0;
    float m_base = 0;
    float m_lastReported = 0;
    TArray<Task> m_tasks;
};
