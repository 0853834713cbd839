// Keyboard and mouse input: the game window's messages become OsMsg records,
// read once per step by the event system. The window procedure appends every
// message to one input queue (OsInputImeHandleMsg); the event system pumps
// the window messages and reads the queue; the graphics back-end trims it
// after each presented frame (OsInputSwapBuffers). The native windows
// translate their messages directly (OsInputTranslate).
//
// The window, its messages and the queue belong to one thread, the one that
// created the game window; nothing here takes a lock.
#pragma once

#include "platform/sdl/sdlwnd.h"

#include <cstdint>

enum EOsMsgKind : int32_t
{
    OS_MSG_CHAR = 0,          // value: UTF-16 code unit; flag: 0x4000 repeat
    OS_MSG_DEVICE_CHANGE = 1, // value: 1 arrival, 0 removal
    OS_MSG_DEVICE_LOST = 2,
    OS_MSG_DEVICE_RESET = 3,
    OS_MSG_IME_CAND_REFRESH = 4,   // data: candidate record
    OS_MSG_IME_CAND_SHOW = 5,      // data: candidate record
    OS_MSG_IME_CAND_CLOSE = 6,     // value 0, flag 0
    OS_MSG_IME_CHAR = 7,           // as OS_MSG_CHAR
    OS_MSG_IME_STATE = 8,          // x: source; value: open state; flag: language class
    OS_MSG_IME_READING = 9,        // data: reading record
    OS_MSG_IME_READING_CLOSE = 10, // value 0, flag 0
    OS_MSG_IME_SELECTION = 11,     // x: caret; value: selection start; flag: selection end
    OS_MSG_IME_COMPOSITION = 12,   // data: composition record
    OS_MSG_KEY_DOWN = 13,          // value: key code; flag: 0x4000 repeat
    OS_MSG_KEY_UP = 14,
    OS_MSG_KILL_FOCUS = 15,
    OS_MSG_BUTTON_DOWN = 16, // x, y; value: button; flag: 1 double click
    OS_MSG_MOUSE_LEAVE = 17,
    OS_MSG_MOUSE_MOVE = 18, // x, y (a delta while the cursor is captured)
    OS_MSG_BUTTON_UP = 19,  // x, y; value: button
    OS_MSG_CAPTURE_LOST = 20,
    OS_MSG_WHEEL = 21,        // x, y; value: wheel delta
    OS_MSG_MOVE = 22,         // x, y: window position
    OS_MSG_ACTIVATE_APP = 23, // value: activated
    OS_MSG_ACTIVATE = 24,     // value: 1 active, 0 inactive
    OS_MSG_SET_FOCUS = 25,
    OS_MSG_SIZE = 26, // x, y: client width and height
    OS_MSG_TIMER = 27,
};

const unsigned OS_MSG_KINDS = 28;
const int32_t OS_MSG_FLAG_REPEAT = 0x4000;

// The translated input record. Only the fields of a kind are written; the
// attached record of the input-method kinds belongs to the reader, which
// frees it with MEM_FREE.
struct OsMsg
{
    int32_t kind;
    int32_t x;
    int32_t y;
    int32_t value;
    int32_t flag;
    void* data;
};

// Key codes: positions on a United States English keyboard.
const unsigned OS_KEY_ALT = 0;
const unsigned OS_KEY_CONTROL = 1;
const unsigned OS_KEY_SHIFT = 2;
const unsigned OS_KEY_CAPS_LOCK = 5;
const unsigned OS_KEY_PRINT_SCREEN = 16;
const unsigned OS_KEY_ENTER = 20;
const unsigned OS_KEY_SPACE = 21;
const unsigned OS_KEY_RIGHT = 30;
const unsigned OS_KEY_F4 = 35;
const unsigned OS_KEY_UNKNOWN = 116;
const unsigned OS_KEYS = 117;

// Mouse buttons.
const unsigned OS_BUTTON_LEFT = 0;
const unsigned OS_BUTTON_MIDDLE = 1;
const unsigned OS_BUTTON_RIGHT = 2;
const unsigned OS_BUTTON_X1 = 3;
const unsigned OS_BUTTON_X2 = 4;
const unsigned OS_BUTTONS = 5;

// Application messages of the graphics back-end and the input-method layer.
const uint32_t OS_WM_DEVICE_LOST = 0x8000;
const uint32_t OS_WM_DEVICE_RESET = 0x8001;
const uint32_t OS_WM_IME_READING = 0x8002;
const uint32_t OS_WM_IME_CHAR = 0x8003;
const uint32_t OS_WM_TSF_MSG = 0x8004;
const uint32_t OS_WM_TSF_COMPOSITION = 0x8005;
const uint32_t OS_WM_TSF_CAND_SHOW = 0x8006;
const uint32_t OS_WM_TSF_CAND_REFRESH = 0x8007;
const uint32_t OS_WM_TSF_CAND_CLOSE = 0x8008;
const uint32_t OS_WM_TSF_READING = 0x8009;
const uint32_t OS_WM_TSF_READING_CLOSE = 0x800a;

// The game window's procedure hands every message here: the input-method
// filter runs, then the message is queued. Non-zero when the input-method
// layer consumed it (no default handling then).
intptr_t OsInputImeHandleMsg(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues a record the input-method layer prepared; 1.
int OsInputPostRecord(const OsWndMsg* record);
// Takes and dispatches one waiting window message: 1, or 0 when none waits.
// *quit is set when the message was the quit message.
int OsInputPumpMessages(int* quit);
// The next translated record of the queue: 1, or 0 when the queue ran dry.
int OsInputGetNextMsg(OsMsg* osMsg);
// Translates one message: 1 when it produced a record.
int OsInputTranslate(const OsWndMsg* record, OsMsg* osMsg);
// Drops input older than two presented frames; a close request nobody read
// destroys the window here.
void OsInputSwapBuffers(OsWndId gameWindow);

// Key state now: codes OS_KEY_ALT, OS_KEY_CONTROL, OS_KEY_SHIFT, OS_KEY_SPACE
// and OS_KEY_RIGHT only.
bool OsInputIsKeyDown(unsigned key);
bool OsInputIsShiftDown(unsigned key); // key must be OS_KEY_SHIFT
bool OsInputIsCapsLock(unsigned key);  // key must be OS_KEY_CAPS_LOCK

// Relative mouse movement: the cursor is hidden and parked in the middle of
// the focused window, and each move reports its distance from there.
int OsInputCaptureCursor();
void OsInputReleaseCursor();

// The character the user's layout gives the key at that position, or 0.
char16_t OsInputLookupKey(unsigned key);
// A Page Down or Page Up key press, for the input method's candidate list.
void OsInputPressPageDown();
void OsInputPressPageUp();

// The key watchdog's dump chord: Control, Alt, Shift, D and L held.
bool OsInputIsDumpChordHeld();

// The key table (for tests and the key names): the United States virtual key
// of a key code's row (OS_VK_EXTENDED for the extended keys), 0 for none; and
// the key code of a virtual key, OS_KEY_UNKNOWN for none.
uint32_t OsInputKeyToVk(unsigned key);
unsigned OsInputVkToKey(uint32_t vkey);
