// The reconnect dialog "DlgReconnect": a yes/no question with an icon that
// "Game" shows when a game the account was in can be rejoined. With the
// countdown flag its yes button is held back for three seconds while a
// timer text counts down.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The create parameter (required).
struct UiReconnectCreate
{
    uint32_t countdown;   // non-zero: hold "BtnYes" back for the countdown
    const char16_t* text; // the message (coded)
};

// Children.
enum : uint32_t
{
    UI_RECONNECT_ICON = 0,
    UI_RECONNECT_MESSAGE = 1,
    UI_RECONNECT_TIMER = 2,
    UI_RECONNECT_YES = 3,
    UI_RECONNECT_NO = 4,
};

const int32_t UI_RECONNECT_COUNTDOWN_SECONDS = 3;

// Notifications to the parent (no data).
const uint32_t UI_RECONNECT_NOTIFY_YES = 6;
const uint32_t UI_RECONNECT_NOTIFY_NO = 7;

int32_t UiReconnectProc(const FrameMsgHdr* hdr, void* msg, void* out);
