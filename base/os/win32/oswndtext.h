// The title text of a window.
#pragma once

#include "platform/sdl/sdlwnd.h"

// Copies at most chars - 1 characters of the title and terminates (chars >
// 0); the number of characters copied, 0 when the window does not exist.
unsigned OsGetWindowText(OsWndId window, char16_t* dest, unsigned chars);
bool OsSetWindowText(OsWndId window, const char16_t* text);
