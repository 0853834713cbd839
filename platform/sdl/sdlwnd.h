// Windows and their messages over SDL2. Every window of the program (the
// game window and the native windows) is an SDL window with a window
// procedure registered here; SDL's events are turned into window messages
// of the familiar kinds and numbers, which the procedures receive through
// the message pump of the thread that created the windows.
//
// A window is named by its SDL window id, which SDL never reuses within a
// process, so a message that outlives its window names no window at all.
#pragma once

#include <cstdint>

struct SDL_Window;

typedef uint32_t OsWndId; // 0: no window

// Message ids.
const uint32_t OS_WM_CREATE = 0x0001;
const uint32_t OS_WM_DESTROY = 0x0002;
const uint32_t OS_WM_MOVE = 0x0003;     // lParam: client x (low word), y (high word)
const uint32_t OS_WM_SIZE = 0x0005;     // lParam: client width, height
const uint32_t OS_WM_ACTIVATE = 0x0006; // wParam: 0 inactive, 1 active
const uint32_t OS_WM_SETFOCUS = 0x0007;
const uint32_t OS_WM_KILLFOCUS = 0x0008;
const uint32_t OS_WM_PAINT = 0x000f;
const uint32_t OS_WM_CLOSE = 0x0010;
const uint32_t OS_WM_QUIT = 0x0012;
const uint32_t OS_WM_ACTIVATEAPP = 0x001c; // wParam: 1 activated, 0 deactivated
const uint32_t OS_WM_INPUTLANGCHANGE = 0x0051;
const uint32_t OS_WM_KEYDOWN = 0x0100; // wParam: virtual key; lParam: see below
const uint32_t OS_WM_KEYUP = 0x0101;
const uint32_t OS_WM_CHAR = 0x0102;       // wParam: UTF-16 code unit; lParam bit 30: repeat
const uint32_t OS_WM_SYSKEYDOWN = 0x0104; // key messages while Alt (without Control) is held
const uint32_t OS_WM_SYSKEYUP = 0x0105;
const uint32_t OS_WM_IME_STARTCOMPOSITION = 0x010d;
const uint32_t OS_WM_IME_ENDCOMPOSITION = 0x010e;
const uint32_t OS_WM_IME_COMPOSITION = 0x010f;
const uint32_t OS_WM_SYSCOMMAND = 0x0112;
const uint32_t OS_WM_TIMER = 0x0113;     // wParam: timer id
const uint32_t OS_WM_MOUSEMOVE = 0x0200; // lParam: client x (low word), y (high word)
const uint32_t OS_WM_LBUTTONDOWN = 0x0201;
const uint32_t OS_WM_LBUTTONUP = 0x0202;
const uint32_t OS_WM_LBUTTONDBLCLK = 0x0203;
const uint32_t OS_WM_RBUTTONDOWN = 0x0204;
const uint32_t OS_WM_RBUTTONUP = 0x0205;
const uint32_t OS_WM_RBUTTONDBLCLK = 0x0206;
const uint32_t OS_WM_MBUTTONDOWN = 0x0207;
const uint32_t OS_WM_MBUTTONUP = 0x0208;
const uint32_t OS_WM_MBUTTONDBLCLK = 0x0209;
const uint32_t OS_WM_MOUSEWHEEL = 0x020a;  // wParam high word: delta; lParam: client point
const uint32_t OS_WM_XBUTTONDOWN = 0x020b; // wParam high word: 1 first extra button, 2 second
const uint32_t OS_WM_XBUTTONUP = 0x020c;
const uint32_t OS_WM_XBUTTONDBLCLK = 0x020d;
const uint32_t OS_WM_CAPTURECHANGED = 0x0215;
const uint32_t OS_WM_DEVICECHANGE = 0x0219; // wParam: 0x8000 arrival, 0x8004 removal
const uint32_t OS_WM_IME_SETCONTEXT = 0x0281;
const uint32_t OS_WM_IME_NOTIFY = 0x0282;
const uint32_t OS_WM_MOUSELEAVE = 0x02a3;
const uint32_t OS_WM_APP = 0x8000;

// Key messages: wParam is the key's virtual key in the United States English
// layout (without the extended bit); lParam holds the SDL scan code in bits 0
// to 9, the previous key state in bit 30 (1: auto-repeat) and the transition
// in bit 31 (1: released).
const uint32_t OS_KEY_LPARAM_SCANCODE = 0x3ff;
const uint32_t OS_KEY_LPARAM_REPEAT = 0x40000000;
const uint32_t OS_KEY_LPARAM_UP = 0x80000000;

// Virtual keys the translation looks at.
const uint32_t OS_VK_SNAPSHOT = 0x2c;
const uint32_t OS_VK_PROCESSKEY = 0xe5;
// Bit of a virtual key of the key table: the key arrives with the extended bit.
const uint32_t OS_VK_EXTENDED = 0x80000000;

// The virtual key at an SDL scan code's position in the United States
// English layout, with OS_VK_EXTENDED for the keys of the navigation block,
// the right Control and Alt keys, keypad Enter, keypad divide and Num Lock;
// 0 for a scan code without one. OsWndVkToScancode is the reverse.
uint32_t OsWndScancodeToVk(unsigned scancode);
unsigned OsWndVkToScancode(uint32_t vkey);

// One window message. Records of this form also make up the input queue.
struct OsWndMsg
{
    OsWndId window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    void* data; // a record attached by the input-method layer, else null
};

inline intptr_t OsWndMakePoint(int x, int y)
{
    return intptr_t(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
inline int OsWndPointX(intptr_t lParam)
{
    return int16_t(uint16_t(lParam));
}
inline int OsWndPointY(intptr_t lParam)
{
    return int16_t(uint16_t(uintptr_t(lParam) >> 16));
}

typedef intptr_t (*OsWndProc)(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Starts SDL's video and event subsystems once per process (later calls
// count); false when no video driver can be used. OsWndQuit undoes one
// successful call.
bool OsWndInit();
void OsWndQuit();

// Creates a window of the given client size, centred unless a position is
// given, and registers its procedure, which receives OS_WM_CREATE at once.
// SDL window flags as SDL_CreateWindow takes them. 0 on failure.
OsWndId OsWndCreate(const char* title, int width, int height, uint32_t sdlFlags, OsWndProc proc);
// Sends OS_WM_DESTROY, forgets the procedure and destroys the SDL window;
// false when the window did not exist.
bool OsWndDestroy(OsWndId window);
bool OsWndExists(OsWndId window);
// Gives the window the program's class ("Tallowin") on an X server, by which
// a second copy of the program finds it.
void OsWndSetClassName(OsWndId window);
// Looks for a top-level window of that class and title on the X server and
// raises it; true when found. Installed as the single-instance check's
// window procedure (OsSetInstanceWindowProc).
bool OsWndFindInstance(const char16_t* title);
SDL_Window* OsWndGetSdl(OsWndId window);

// The messages of the calling thread's windows. OsWndPeekMessage gives the
// next message without waiting (removed when asked); OsWndGetMessage takes
// the next one, waiting for it, and returns 0 for OS_WM_QUIT, else 1.
bool OsWndPeekMessage(OsWndMsg* msg, bool remove);
int OsWndGetMessage(OsWndMsg* msg);
// Calls the procedure of the message's window; 0 without one.
intptr_t OsWndDispatchMessage(const OsWndMsg* msg);
intptr_t OsWndSendMessage(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues a message behind those already waiting.
void OsWndPostMessage(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Makes the next OsWndGetMessage return 0.
void OsWndPostQuitMessage();

// Timer `id` of a window: an OS_WM_TIMER every period; setting it again
// restarts it.
void OsWndSetTimer(OsWndId window, uint32_t id, uint32_t periodMs);
void OsWndKillTimer(OsWndId window, uint32_t id);

// Whether keyboard and mouse messages reach the window while a button is
// held outside it.
void OsWndSetCapture(OsWndId window);
void OsWndReleaseCapture();
OsWndId OsWndGetCapture(); // the capturing window, or 0
OsWndId OsWndGetFocus();   // the window with the keyboard focus, or 0
