#include "platform/sdl/sdlsubsys.h"

#include <SDL.h>

bool SdlInitSubSystem(uint32_t flags)
{
    return SDL_InitSubSystem(flags) == 0;
}

// SDL keeps a per-thread error buffer for every thread that calls it and
// did not come from SDL, and the D-Bus library it loads keeps caches; both
// live until the process ends. The leak checker of sanitizer builds is told
// so here, in the file every SDL user links.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libSDL2\nleak:libdbus\n";
}
