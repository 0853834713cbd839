// The process entry: start-up on the main thread, the run loop, shutdown.
#include "base/os/win32/exe/exeapi.h"
#include "game/main/main.h"

int main()
{
    return ExeEntryRun(MainInit, MainShutdown);
}
