// The game window as the input layer needs it. The graphics back-end owns
// the game window and its procedure; until it makes its own, these calls
// create a plain SDL window whose procedure does the input side of the
// back-end's: every message but the destruction goes to the input queue
// (OsInputImeHandleMsg), the destruction gives the input method back
// (ImeRestoreContext) and ends the message loop.
#pragma once

#include "platform/sdl/sdlwnd.h"

// Starts the window layer when needed, sets up the input method around the
// window's creation (ImeInit before, ImeAttachWindow after) and gives the
// deadlock watchdog its key chord. 0 on failure.
OsWndId OsGameWindowCreate(const char* title, int width, int height, uint32_t sdlFlags);
// The procedure of such a window.
intptr_t OsGameWindowProc(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
