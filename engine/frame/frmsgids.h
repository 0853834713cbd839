// The vocabulary of frame messages: the frame system's own message ids (below
// FRAME_MSG_EX), the notification ids (below FRAME_NOTIFY_EX) and the ranges of
// the UI message ids that the game's modules broadcast.
//
// Ids from FRAME_MSG_EX on are defined by each control for itself, so the same
// number means different things to different controls; FrameSendMessage and
// FrameBroadcastMessage accept only those. The system ids are sent by the
// frame parts directly.
#pragma once

#include <cstdint>

// Frame message ids. The comment names the sender and what msg and out carry.
enum : uint32_t {
    FRAME_MSG_DRAW = 1,             // draw request; msg: FrameDrawRec
    FRAME_MSG_POPUP_ACTIVATE = 2,   // msg: 0 to the popup that was on top, 1 to the activated one
    FRAME_MSG_CHAR = 3,             // typed character (keyboard part)
    FRAME_MSG_GET_BASE = 4,         // msg: FrameGetBaseRec; asks a procedure for its base class
    FRAME_MSG_CLASS_INIT = 5,       // first use of a procedure
    FRAME_MSG_CLASS_SHUTDOWN = 6,   // the last frame is gone
    FRAME_MSG_CLOSE = 7,            // close request; out: pointer to the 32-bit veto
    FRAME_MSG_CONTENT_BUILT = 8,    // msg: FrameContentBuiltRec; invalid layers are to be filled
    FRAME_MSG_CREATE = 9,           // msg: pointer to the class's creation parameter
    FRAME_MSG_CREATED = 10,         // the frame is fully created
    FRAME_MSG_DESTROY = 11,         // release the class's instance
    FRAME_MSG_ENABLE = 12,          // msg: the enable argument itself
    FRAME_MSG_GAMEPAD_CONNECTED = 13,    // broadcast; msg: pointer to the gamepad index
    FRAME_MSG_GAMEPAD_DISCONNECTED = 14, // broadcast; msg: pointer to the gamepad index
    FRAME_MSG_GAMEPAD_FIRST = 15,   // 15 to 18: gamepad input to the gamepad focus
    FRAME_MSG_GAMEPAD_LAST = 18,
    FRAME_MSG_GET_MARGINS = 19,     // out: four floats (left, bottom, right, top), zero on entry
    FRAME_MSG_HIT_CLIENT = 20,      // msg: FrameHitRec in client coordinates
    FRAME_MSG_HIT_FRAME = 21,       // msg: FrameHitRec in frame coordinates
    FRAME_MSG_IME_CAND_REFRESH = 22, // 22 to 29: input-method events to the focus
    FRAME_MSG_IME_CAND_CLOSE = 23,
    FRAME_MSG_IME_CAND_SHOW = 24,
    FRAME_MSG_IME_STATE = 25,
    FRAME_MSG_IME_READING_CLOSE = 26,
    FRAME_MSG_IME_READING_STRING = 27,
    FRAME_MSG_IME_SELECTION = 28,
    FRAME_MSG_IME_COMPOSITION = 29,
    FRAME_MSG_KEY_DOWN = 30,
    FRAME_MSG_FOCUS = 31,           // msg: 1 gained, 0 lost
    FRAME_MSG_KEY_UP = 32,
    FRAME_MSG_OPACITY = 33,         // msg: pointer to the effective opacity (float)
    FRAME_MSG_BUTTON_DOWN = 34,
    FRAME_MSG_MOUSE_FOCUS = 35,     // msg: 1 gained, 0 lost
    FRAME_MSG_DRAG_END = 36,
    FRAME_MSG_DRAG_MOVE = 37,
    FRAME_MSG_DROP = 38,
    FRAME_MSG_DROP_TARGET = 39,
    FRAME_MSG_DRAG_OVER = 40,
    FRAME_MSG_NONCLIENT_ELEMENT = 41,
    FRAME_MSG_MOUSE_MOVE = 42,
    FRAME_MSG_MOUSE_DELTA = 43,
    FRAME_MSG_BUTTON_UP = 44,
    FRAME_MSG_WHEEL = 45,
    FRAME_MSG_NOTIFY = 46,          // to the parent; msg: FrameNotifyRec
    FRAME_MSG_NOTIFY_SELF = 47,     // to the notifying frame; msg: FrameNotifyRec, out: its handled field
    FRAME_MSG_MOVED = 48,           // msg: six floats (x, y, width, height, parent client width, height)
    FRAME_MSG_CACHE_LAYER = 49,     // msg: FrameCacheLayerRec; the frame draws its own 3D content
    FRAME_MSG_SHOW = 50,            // msg: the show argument itself
    FRAME_MSG_RECT_CHANGED = 51,    // msg: six floats (client size, frame rectangle in client coordinates)
    FRAME_MSG_MEASURE = 52,         // msg: FrameMeasureRec
    FRAME_MSG_TEXT_STYLE = 53,
    FRAME_MSG_TEXT_DECODED = 54,
    FRAME_MSG_TIMER = 55,           // msg: pointer to FrameTimerRec
    FRAME_MSG_NONCLIENT_MOVE = 56,
    FRAME_MSG_NONCLIENT_MOVE_END = 57,
    FRAME_MSG_NONCLIENT_SIZE = 58,
    FRAME_MSG_NONCLIENT_SIZE_END = 59,
    FRAME_MSG_UPDATE = 60,          // broadcast per frame
    FRAME_MSG_TIME = 61,            // broadcast when time advanced
    FRAME_MSG_INPUT_MODE = 62,      // broadcast
    FRAME_MSG_KEY_REMAP = 63,       // broadcast
    FRAME_MSG_FONTS = 64,           // broadcast
    FRAME_MSG_MOUSE_FOCUS_CHANGED = 65, // broadcast
    FRAME_MSG_EVENT_MESSAGE = 66,   // broadcast: a forwarded message event
    FRAME_MSG_RENDER = 67,          // broadcast
    FRAME_MSG_POST_RENDER = 68,     // broadcast
    FRAME_MSG_SCREEN_SIZE = 69,     // broadcast: the screen size in pixels changed
    FRAME_MSG_EX = 70,              // first id that a control defines for itself
};

// Notification ids. Ids from FRAME_NOTIFY_EX on are the application's own.
enum : uint32_t {
    FRAME_NOTIFY_CLOSE = 1,       // param 0, data: pointer to the veto variable
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYED = 3,
    FRAME_NOTIFY_RECT = 4,
    FRAME_NOTIFY_BUTTON_DOWN = 5, // param: the mouse message record, data: the out pointer of message 34
    FRAME_NOTIFY_EX = 6,
};

// UI message ids broadcast by the game and client-state modules and by the
// in-game store. Each id has its own msg record, defined by its broadcaster.
const uint32_t FRAME_UI_MSG_FIRST = 0x10000001;
const uint32_t FRAME_UI_MSG_LAST = 0x100001B9;
const uint32_t FRAME_UI_MSG_STORE_FIRST = 0x20000000;
const uint32_t FRAME_UI_MSG_STORE_LAST = 0x20000010;
