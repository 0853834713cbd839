// The process entry: start-up on the main thread, the run loop, shutdown.
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/errdump/ederror.h"
#include "game/alert/alertcrash.h"
#include "game/main/main.h"

#include <cstring>

int main(int argc, char** argv)
{
    // The crash dialog's own process, started by a crash report.
    if (argc == 2 && !std::strcmp(argv[1], ALERT_CRASH_DIALOG_OPTION))
        return AlertCrashDialogMain(ERR_CRASH_DIALOG_FD);
    // Crash reports first, so that any failure from here on is reported.
    ErrReportInstall();
    ErrSetCrashDialogProgram(nullptr, ALERT_CRASH_DIALOG_OPTION);
    return ExeEntryRun(MainInit, MainShutdown);
}
