// Synthetic SDL events for the input tests: the tests run on SDL's dummy
// video driver and push the events a real window would produce.
#pragma once

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

// Call before the first SDL initialisation of the process.
inline void SdlTestUseDummyDriver()
{
    // The last argument replaces a value already in the environment, so a driver chosen on the
    // developer's machine does not win.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

inline void SdlPushKey(uint32_t window, SDL_Scancode scancode, SDL_Keycode sym, bool down,
                       bool repeat = false, uint16_t mod = KMOD_NONE)
{
    SDL_Event e;
    // Zeroing first keeps the fields not set below, such as the padding, from holding stack
    // garbage.
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

inline void SdlPushText(uint32_t window, const char* utf8)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // Copies at most one byte less than the array holds, so the zero left by SDL_zero ends the
    // text. Longer input is cut by bytes, which can split a UTF-8 character.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    SDL_PushEvent(&e);
}

inline void SdlPushEditing(uint32_t window, const char* utf8, int start, int length)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = window;
    std::strncpy(e.edit.text, utf8, sizeof(e.edit.text) - 1);
    e.edit.start = start;
    e.edit.length = length;
    SDL_PushEvent(&e);
}

inline void SdlPushMotion(uint32_t window, int x, int y)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    // The relative movement and the held-button state stay 0, so code working from xrel and yrel
    // sees no movement.
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

inline void SdlPushButton(uint32_t window, uint8_t button, bool down, int x, int y,
                          uint8_t clicks = 1)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    // The position travels in the button event itself; no motion event is pushed ahead of it.
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

inline void SdlPushWheel(uint32_t window, float preciseY, int x, int y)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window;
    // The cast cuts toward zero: 0.5 gives y 0 and -1.75 gives -1, while preciseY keeps the
    // fraction.
    e.wheel.y = int(preciseY);
    e.wheel.preciseY = preciseY;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    SDL_PushEvent(&e);
}

inline void SdlPushWindowEvent(uint32_t window, SDL_WindowEventID event, int data1 = 0,
                               int data2 = 0)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = event;
    // The meaning of the two values depends on the event; for SDL_WINDOWEVENT_RESIZED they are the
    // new width and height.
    e.window.data1 = data1;
    e.window.data2 = data2;
    SDL_PushEvent(&e);
}
