#include "game/main/main.h"
#include "base/os/win32/exe/exeapi.h"

#include <cstdio>

void MainInit()
{
    std::fprintf(stderr, "Tallowin starting\n");
    // Nothing runs yet after start-up: the program ends at once.
    ExeQuit();
}

void MainShutdown()
{
}
