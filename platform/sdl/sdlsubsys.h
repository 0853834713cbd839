// Every part of the program that needs an SDL subsystem starts it here.
#pragma once

#include <cstdint>

// SDL_InitSubSystem: true when the subsystems in flags (SDL_INIT_*) run.
bool SdlInitSubSystem(uint32_t flags);
