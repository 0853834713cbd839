// The root frame "Root": the one top-level frame of the interface. It holds
// the window buttons, the "Game" frame, the options window, the quit and
// leave boxes and the confirmation box before a web page opens; while no
// game view exists it runs the client's per-frame services, and it writes
// the chat lines into the chat log.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Child codes of "Root".
enum : uint32_t
{
    UI_ROOT_CHILD_OPTIONS = 0,
    UI_ROOT_CHILD_QUIT = 1,
    UI_ROOT_CHILD_GAME = 2,
    UI_ROOT_CHILD_EXIT = 3,
    UI_ROOT_CHILD_RESTORE = 4,
    UI_ROOT_CHILD_MINIMIZE = 5,
    UI_ROOT_CHILD_URL_BOX = 8,
    UI_ROOT_CHILD_LEAVE_BOX = 9,
};

// UI messages of the root; the comment gives the record.
const uint32_t UI_MSG_URL_DECLINED = 0x1000017C;  // const char* url
const uint32_t UI_MSG_URL_OPENED = 0x1000017D;    // const char* url
const uint32_t UI_MSG_LEAVE_REQUEST = 0x1000017E; // const uint32_t* value
const uint32_t UI_MSG_GET_LEAVE = 0x10000180;     // out: uint32_t
const uint32_t UI_MSG_RESTART_RATING = 0x10000142; // none
// The start menu's item asks for the quit box as key action 135 does.
const uint32_t UI_MSG_SHOW_QUIT = 0x1000016C; // none
// The options buttons of the log-in page and the start menu toggle the
// options window as key action 141 does.
const uint32_t UI_MSG_TOGGLE_OPTIONS = 0x1000016D; // none

// Creates "Root" under the screen frame.
void UiRootCreate();
int32_t UiRootProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiWindowButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Window button styles: the button shows the minimise glyph; the restore
// glyph (neither: the close glyph).
const uint32_t UI_WINDOW_BUTTON_STYLE_MINIMIZE = 0x800000;
const uint32_t UI_WINDOW_BUTTON_STYLE_RESTORE = 0x1000000;

// The play-time reminder due at the minute `now` (TimeGetMinutes): 0 within
// an hour of the last one, else the text of the reminder, the longer one
// after two hours of play.
struct UiContext;
const uint32_t UI_TEXT_PLAY_REMINDER = 0x7AF4;
const uint32_t UI_TEXT_PLAY_REMINDER_LONG = 0x7AF5;
uint32_t UiRootReminderText(uint32_t now, const UiContext& context);

// The UI scale for a screen of the size: the preferred one, or -1 for a
// screen of 800 x 600 or less.
int32_t UiRootScaleForScreen(float width, float height, int32_t preferred);

// Opens an http:// or https:// page (UTF-8) in the player's browser;
// anything else is refused and logged. True when the browser was started.
bool UiRootOpenUrl(const char* url);
// The frame that draws over every pixel of the screen this frame (the game
// view with its world and sky), or 0: while one does, the root leaves out
// its placeholder colour beneath it.
void UiRootSetScreenCovered(uint32_t frameId);
// Draws a flat colour over a draw request's rect (FRAME_MSG_DRAW).
void UiRootDrawColor(uint32_t frameId, FrameDrawRec* draw, uint32_t color);
// The browser start (UrlOpenA unless replaced; null restores it).
typedef bool (*UiRootUrlOpener)(const char* url);
void UiRootSetUrlOpener(UiRootUrlOpener opener);
