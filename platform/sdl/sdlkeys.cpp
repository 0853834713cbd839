// SDL scan codes are key positions (USB usage ids); this table names the
// virtual key that the United States English layout gives each position.
#include "platform/sdl/sdlwnd.h"

#include <SDL2/SDL_scancode.h>

namespace {

const uint32_t SDLKEYS_EXTENDED = OS_VK_EXTENDED;

// One key position and its virtual key, with the extended flag already mixed in where the key has
// it.
struct ScanVk
{
    uint16_t scancode;
    uint32_t vkey;
};

// Row order matters to OsWndVkToScancode, which takes the first match: 0xdc goes back to the
// backslash and not the non-US hash, 0x10 to the left shift and 0x15 to LANG1. Letters, digits and
// F1 to F12 are computed and have no rows.
const ScanVk s_scanVk[] = {
    {SDL_SCANCODE_RETURN, 0x0d},
    {SDL_SCANCODE_ESCAPE, 0x1b},
    {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_MINUS, 0xbd},
    {SDL_SCANCODE_EQUALS, 0xbb},
    {SDL_SCANCODE_LEFTBRACKET, 0xdb},
    {SDL_SCANCODE_RIGHTBRACKET, 0xdd},
    {SDL_SCANCODE_BACKSLASH, 0xdc},
    {SDL_SCANCODE_NONUSHASH, 0xdc},
    {SDL_SCANCODE_SEMICOLON, 0xba},
    {SDL_SCANCODE_APOSTROPHE, 0xde},
    {SDL_SCANCODE_GRAVE, 0xc0},
    {SDL_SCANCODE_COMMA, 0xbc},
    {SDL_SCANCODE_PERIOD, 0xbe},
    {SDL_SCANCODE_SLASH, 0xbf},
    {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_PRINTSCREEN, 0x2c},
    {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_INSERT, 0x2d | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_HOME, 0x24 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_PAGEUP, 0x21 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_DELETE, 0x2e | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_END, 0x23 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_PAGEDOWN, 0x22 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_RIGHT, 0x27 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_LEFT, 0x25 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_DOWN, 0x28 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_UP, 0x26 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_KP_DIVIDE, 0xbf | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6a},
    {SDL_SCANCODE_KP_MINUS, 0x6d},
    {SDL_SCANCODE_KP_PLUS, 0x6b},
    {SDL_SCANCODE_KP_ENTER, 0x0d | SDLKEYS_EXTENDED},
    // The keypad's digit positions give the navigation keys' virtual keys
    // without the extended bit.
    {SDL_SCANCODE_KP_1, 0x23},
    {SDL_SCANCODE_KP_2, 0x28},
    {SDL_SCANCODE_KP_3, 0x22},
    {SDL_SCANCODE_KP_4, 0x25},
    {SDL_SCANCODE_KP_5, 0x0c},
    {SDL_SCANCODE_KP_6, 0x27},
    {SDL_SCANCODE_KP_7, 0x24},
    {SDL_SCANCODE_KP_8, 0x26},
    {SDL_SCANCODE_KP_9, 0x21},
    {SDL_SCANCODE_KP_0, 0x2d},
    {SDL_SCANCODE_KP_PERIOD, 0x2e},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xe2},
    {SDL_SCANCODE_APPLICATION, 0x5d},
    {SDL_SCANCODE_LANG1, 0x15},
    {SDL_SCANCODE_LANG2, 0x19},
    {SDL_SCANCODE_INTERNATIONAL2, 0x15},
    {SDL_SCANCODE_LCTRL, 0x11},
    {SDL_SCANCODE_LSHIFT, 0x10},
    {SDL_SCANCODE_LALT, 0x12},
    {SDL_SCANCODE_LGUI, 0x5b},
    {SDL_SCANCODE_RCTRL, 0x11 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_RALT, 0x12 | SDLKEYS_EXTENDED},
    {SDL_SCANCODE_RGUI, 0x5c},
};

} // namespace

// The result may carry OS_VK_EXTENDED above the plain key code.
uint32_t OsWndScancodeToVk(unsigned scancode)
{
    // Both sides number the letters in a row, so the distance from A carries over: SDL_SCANCODE_D
    // is 3 past A and gives 'A' + 3 = 'D'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return '1' + (scancode - SDL_SCANCODE_1);
    // SDL places 0 after 9, while '0' comes before '1' as a character, so it cannot join the range
    // above.
    if (scancode == SDL_SCANCODE_0)
        return '0';
    // F5 gives 0x70 + 4 = 0x74. Function keys past F12 reach the table, find no row and give 0.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 0x70 + (scancode - SDL_SCANCODE_F1);
    for (const ScanVk& row : s_scanVk) {
        if (row.scancode == scancode)
            return row.vkey;
    }
    // No virtual key for this position.
    return 0;
}

// The extended flag must be passed along, since it tells twins apart: 0x25 with it is the left
// arrow, without it keypad 4.
unsigned OsWndVkToScancode(uint32_t vkey)
{
    if (vkey >= 'A' && vkey <= 'Z')
        return SDL_SCANCODE_A + (vkey - 'A');
    if (vkey >= '1' && vkey <= '9')
        return SDL_SCANCODE_1 + (vkey - '1');
    if (vkey == '0')
        return SDL_SCANCODE_0;
    // 0x70 to 0x7b are the twelve function keys, matching the range in OsWndScancodeToVk.
    if (vkey >= 0x70 && vkey <= 0x7b)
        return SDL_SCANCODE_F1 + (vkey - 0x70);
    // Compares the whole value, flag included, so a right shift comes back as the left one: both
    // rows hold 0x10.
    for (const ScanVk& row : s_scanVk) {
        if (row.vkey == vkey)
            return row.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}
