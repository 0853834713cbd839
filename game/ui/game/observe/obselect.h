// The observer browser: the "ObserveSelect" dialog over the game list, its
// auto-observe countdown, and the "ObserveAuto" HUD child shown while
// observing.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Children of the dialog.
enum : uint32_t
{
    OB_SELECT_TITLE = 0,
    OB_SELECT_LIST = 1,
    OB_SELECT_NO_GAMES = 2,
    OB_SELECT_CLOSE = 3,
    OB_SELECT_OBSERVE = 4,
    OB_SELECT_COUNTDOWN = 5,
};
// The list's refresh period.
const float OB_SELECT_REFRESH_SECONDS = 15;

// Children of the countdown control: the toggle and the countdown text.
const uint32_t OB_COUNTDOWN_CHECK = 0;
const uint32_t OB_COUNTDOWN_TEXT = 1;
// Countdown message: start again at -15 seconds.
const uint32_t OB_COUNTDOWN_MSG_RESTART = 70;
const int32_t OB_COUNTDOWN_SECONDS = 15;
// Preference flags: the countdown's toggle, the HUD child's two toggles.
const unsigned OB_PREF_AUTO_OBSERVE = 26;
const unsigned OB_PREF_DIRECTOR = 24;
const unsigned OB_PREF_HIDE_UI = 25;

// Children of "ObserveAuto": the camera toggle and the hide-UI toggle.
const uint32_t OB_AUTO_CAMERA = 0;
const uint32_t OB_AUTO_HIDE_UI = 1;

int32_t ObserveSelectProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ObserveCountdownProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ObserveAutoProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The dialog's state for tests: the selected key and whether an observe
// request is pending.
uint32_t ObserveSelectGetGame(uint32_t dialog);
bool ObserveSelectIsPending(uint32_t dialog);


