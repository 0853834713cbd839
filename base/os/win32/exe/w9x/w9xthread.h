// The task system's events, shared by the run loop and the worker threads.
#pragma once

#include "base/os/win32/osevent.h"

// Null before the layer has started and after it was destroyed.
OsEvent* W9xGetSignalEvent();  // auto-reset: set to wake one worker
OsEvent* W9xGetDestroyEvent(); // manual-reset: every worker ends when it is set
bool W9xIsDestroying();        // set while the task system is being destroyed
