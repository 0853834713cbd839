#include "game/main/main.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"

// The start-up reader of the in-memory log queue: while it is open, messages
// stay in memory for the crash report.
static LogQueueReader* s_startupLogReader;

void MainInit()
{
    s_startupLogReader = LogQueueOpen(0);
    // The watchdog runs until the platform layer's shutdown stops it.
    ExeDeadlockStart(EXE_DEADLOCK_CHORD_DUMP, 0);
    LogMsgW(0, u"%s build %u", ProductGetName(), ProductGetBuild());

    // Nothing runs yet after start-up: the program ends at once.
    ExeQuit();
}

void MainShutdown()
{
    if (s_startupLogReader) {
        LogQueueClose(s_startupLogReader);
        s_startupLogReader = nullptr;
    }
}
