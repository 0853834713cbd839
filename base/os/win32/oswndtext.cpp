/*
 * Reads and sets a window's title through SDL, which holds it as UTF-8, converting to and from the
 * UTF-16 that callers use.
 */
#include "base/os/win32/oswndtext.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlstr.h"
#include "platform/sdl/sdlutf.h"

#include <SDL2/SDL.h>

unsigned OsGetWindowText(OsWndId window, char16_t* dest, unsigned chars)
{
    ASSERT(dest);
    ASSERT_MSG(chars, "chars");
    dest[0] = 0;
    SDL_Window* sdl = OsWndGetSdl(window);
    if (!sdl)
        return 0;
    TArray<char16_t> units;
    OsSdlUtf8ToUtf16(SDL_GetWindowTitle(sdl), &units);
    unsigned count = units.Count() < chars - 1 ? units.Count() : chars - 1;
    // A cut between the two halves of a surrogate pair drops the first half as well, so shortening
    // a title does not leave half a character at its end.
    if (count && count < units.Count() && units[count - 1] >= 0xd800 && units[count - 1] < 0xdc00)
        --count;
    for (unsigned i = 0; i < count; ++i)
        dest[i] = units[i];
    dest[count] = 0;
    return count;
}

bool OsSetWindowText(OsWndId window, const char16_t* text)
{
    ASSERT(text);
    SDL_Window* sdl = OsWndGetSdl(window);
    if (!sdl)
        return false;
    TArray<char> utf8;
    OsSdlUtf16ToUtf8(text, StrLen(text), &utf8);
    SDL_SetWindowTitle(sdl, utf8.Ptr());
    return true;
}
