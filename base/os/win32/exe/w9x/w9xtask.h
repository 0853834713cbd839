// The two worker threads "W9xWorker" and the task queue they serve. Tasks
// are queued file operations; between tasks, one worker at a time (the idle
// runner) calls the idle procedures, through which the whole game runs.
#pragma once

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/oscritsect.h"

#include <atomic>

// The file object a task works on (queued file I/O). One reference for the
// opener and one per queued request; the count changes only under the task
// lock, and dropping the last reference destroys the object.
struct ExeFile {
    virtual void Destroy() = 0;
    // Performs a request. Called with the task lock held: enters the file's
    // own lock first, then leaves the task lock.
    virtual void Execute(void* request, CritSect* taskLock, unsigned key) = 0;
    virtual void FreeRequest(void* request) = 0;

    int32_t m_refCount = 1;

protected:
    ~ExeFile() = default;
};

const unsigned W9X_WORKERS = 2;

// Starts each worker that does not run.
void W9xWorkersStart();
// Waits until no task is pending or running (at most ten seconds; tasks left
// then are logged and dropped), then sets `destroying` under the task lock.
void W9xTasksDrain(std::atomic<bool>* destroying);
// Ends the workers (the destroy event must be set), waiting at most ms each
// and never more than ten seconds.
void W9xWorkersStop(unsigned ms);

// Queues a request on a file and wakes a worker; returns the task key, never 0.
unsigned W9xTaskQueue(ExeFile* file, void* request);
// Drops a reference on the file under the task lock.
void W9xTaskFileRelease(ExeFile* file);
