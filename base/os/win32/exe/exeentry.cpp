// The process entry: start-up on the main thread, the run loop, shutdown.
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/errdump/ederror.h"
#include "game/main/main.h"

int main()
{
    // Crash reports first, so that any failure from here on is reported.
    ErrReportInstall();
    return ExeEntryRun(MainInit, MainShutdown);
}
