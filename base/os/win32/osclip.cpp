#include "base/os/win32/osclip.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "platform/sdl/sdlutf.h"

#include <SDL2/SDL.h>

#include <cstring>

void OsClipboardGetText(unsigned maxChars, TArray<char16_t>* text)
{
    ASSERT(text);
    ASSERT_MSG(!text->Count(), "!text->Count()");
    ASSERT(maxChars > 0);
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText()) {
        if (char* utf8 = SDL_GetClipboardText()) {
            // A paste may be a password or a card number: no copy made here
            // is freed unwiped. A byte gives at most one unit, so the units
            // are never moved while they are converted.
            const size_t bytes = std::strlen(utf8);
            TArray<char16_t> units;
            units.Reserve(unsigned(bytes) + 1);
            OsSdlUtf8ToUtf16(utf8, &units);
            MemWipe(utf8, bytes);
            SDL_free(utf8);
            unsigned count = units.Count() < maxChars - 1 ? units.Count() : maxChars - 1;
            // Never end inside a surrogate pair.
            if (count && count < units.Count() && units[count - 1] >= 0xd800 &&
                units[count - 1] < 0xdc00)
                --count;
            text->Reserve(count + 1);
            text->Append(units.Ptr(), count);
            MemWipe(units.Ptr(), size_t(units.Capacity()) * sizeof(char16_t));
        }
    }
    text->Push(0);
}

void OsClipboardSetText(const char16_t* text)
{
    ASSERT(text);
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    TArray<char> utf8;
    OsSdlUtf16ToUtf8(text, StrLen(text), &utf8);
    SDL_SetClipboardText(utf8.Ptr());
}
