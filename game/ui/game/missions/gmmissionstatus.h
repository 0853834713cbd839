// Mission status: up to three status panels (a party or tournament notice,
// another notice, the game clock), each with a clock, a text and up to three
// buttons, above the score display.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Timer types of a panel's clock.
enum : uint32_t
{
    TIMER_TYPE_NONE = 0,
    TIMER_TYPE_COUNT_DOWN = 1,
    TIMER_TYPE_COUNT_UP = 2,
    TIMER_TYPE_GAME_CLOCK = 3,
};

// Panel flags.
const uint32_t MISSION_STATUS_FLAG_TIP_MESSAGE = 0x1;
const uint32_t MISSION_STATUS_FLAG_BUTTON_0 = 0x2;
const uint32_t MISSION_STATUS_FLAG_EMPHASIS = 0x4;
const uint32_t MISSION_STATUS_FLAG_BUTTON_1 = 0x8;
const uint32_t MISSION_STATUS_FLAG_TOOLTIP = 0x10;
const uint32_t MISSION_STATUS_FLAG_PARTY_WAIT = 0x20;
const uint32_t MISSION_STATUS_FLAG_BUTTON_2 = 0x40;
// A count-down with button 0 emphasises it from this many seconds on.
const uint32_t MISSION_STATUS_EMPHASIS_SECONDS = 30;

// The state of a panel (message 70).
struct MissionStatusState
{
    uint32_t clockSeconds;
    uint32_t unused;
    uint32_t flags;
    const char16_t* text; // coded, or null
    uint32_t timerType;
    uint32_t extra;
};
const uint32_t MISSION_STATUS_MSG_STATE = 70;
// Broadcast when a panel's button 0 is clicked; msg: const uint32_t* the
// panel's extra word (the tournament's key). Button 2 asks the game view to
// show the auto-tournament window (GM_MSG_AUTO_TOURN_SHOW).
const uint32_t MISSION_STATUS_UI_MSG_BUTTON_0 = 0x100001a2;

// Children of the content: 0 the score display, 1 to 3 the panels.
enum : uint32_t
{
    MISSION_STATUS_SCORE = 0,
    MISSION_STATUS_PANEL_NOTICE = 1,
    MISSION_STATUS_PANEL_OTHER = 2,
    MISSION_STATUS_PANEL_CLOCK = 3,
};
// Children of a panel.
enum : uint32_t
{
    MISSION_STATUS_BUTTON_0 = 0,
    MISSION_STATUS_BUTTON_1 = 1,
    MISSION_STATUS_BUTTON_2 = 2,
    MISSION_STATUS_CLOCK_TEXT = 3,
    MISSION_STATUS_TEXT = 4,
};

int32_t MissionStatusProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t MissionStatusPanelProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Tests: a panel's flags and clock.
struct MissionStatusPanelInfo
{
    uint32_t flags, timerType;
    double clock;
};
bool MissionStatusGetPanelInfo(uint32_t panel, MissionStatusPanelInfo* info);
