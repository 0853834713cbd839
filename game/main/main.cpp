#include "game/main/main.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"

#include <cstdio>

void MainInit()
{
    char version[128];
    StrPrintfA(version, sizeof(version), "%S build %u", ProductGetName(), ProductGetBuild());
    std::fprintf(stderr, "%s\n", version);

    // Nothing runs yet after start-up: the program ends at once.
    ExeQuit();
}

void MainShutdown()
{
}
