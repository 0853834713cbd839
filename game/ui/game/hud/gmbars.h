// The agent status control: one agent's health and energy bars, optionally
// with its name, status dot, party marker and core-action menu. The HUD
// shows the controlled character's bars ("StatEnergy", "StatHealth"), the
// target frame ("Target") the selected agent with a button that clears the
// selection; party and commander windows use the control too.
#pragma once

#include "engine/frame/frame.h"
#include "game/agentview/agentview.h"

#include <cstdint>

// Styles of the status control.
const uint32_t AGENT_STATUS_STYLE_CORE_ACTIONS = 0x4000;
const uint32_t AGENT_STATUS_STYLE_TARGET_LOOK = 0x8000;
const uint32_t AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000;
const uint32_t AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000;
const uint32_t AGENT_STATUS_STYLE_GREY_WHEN_GONE = 0x40000;
const uint32_t AGENT_STATUS_STYLE_HUD = 0x80000;
const uint32_t AGENT_STATUS_STYLE_TEAM_COLOR = 0x100000;
const uint32_t AGENT_STATUS_STYLE_ALT_LOOK = 0x200000;
const uint32_t AGENT_STATUS_STYLE_FULL_WITHOUT_AGENT = 0x400000;
const uint32_t AGENT_STATUS_STYLE_NO_DOT = 0x1000;
const uint32_t AGENT_STATUS_STYLE_HUD_GEOMETRY = 0x2000;

// The control notifies its parent with this when it is clicked or, in an
// outpost, targeted.
const uint32_t AGENT_STATUS_NOTIFY_SELECTED = 6;

enum : uint32_t
{
    AGENT_STATUS_MSG_SET_AGENT = 70,  // msg: agent id
    AGENT_STATUS_MSG_ENABLE = 71,     // msg: enable flag
    AGENT_STATUS_MSG_SET_PLAYER = 72, // msg: player id
    AGENT_STATUS_MSG_SET_TARGETED = 73,
    // Passed on to the name label as AGENT_LABEL_MSG_SET_TEXT and AGENT_LABEL_MSG_SET_PROFESSIONS.
    AGENT_STATUS_MSG_SET_NAME_TEXT = 74,   // msg: a coded text for the name line
    AGENT_STATUS_MSG_SET_PROFESSIONS = 75, // msg: const AgentLabelProfessions*
};

// Children.
enum : uint32_t
{
    AGENT_STATUS_CHILD_CORE = 0,
    AGENT_STATUS_CHILD_MARKER = 1,
    AGENT_STATUS_CHILD_NAME = 2,
    AGENT_STATUS_CHILD_HEALTH = 3,
    AGENT_STATUS_CHILD_ENERGY = 4,
    AGENT_STATUS_CHILD_DOT = 5,
};

const uint32_t AGENT_STATUS_BAR_RANGE = 2048;

// What a bar is sent: its value and reachable maximum (of 2048), the number
// shown (0 with hidden set), the rate arrows, the look and the fill kind.
struct GmAgentStatusBarValues
{
    uint32_t value;
    uint32_t reachable;
    uint32_t number;
    bool hidden;
    int32_t arrows;
};
// The bar values of a stat record. hud: numbers and arrows are shown;
// rateUnit: regeneration per arrow (of the maximum per second); minShown:
// the least number shown; scale > 0 draws the bar at that part of its length.
GmAgentStatusBarValues GmAgentStatusComputeBar(const AvCharStat& stat, bool hud, float rateUnit,
                                               float minShown, float scale);

// The status control.
int32_t AgentStatusBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The party marker child.
int32_t GmAgentStatusMarkerProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The target frame and its clear button.
int32_t TargetProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmTargetLockBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);

enum : uint32_t
{
    GM_TARGET_CHILD_STATUS = 0,
    GM_TARGET_CHILD_TINT = 1,
    GM_TARGET_CHILD_CLEAR = 2,
};

// The game view's HUD children of the status bars, the target frame and the
// effect monitors: creates the child of the code (with the controlled agent
// given to the bars and monitors) and answers its frame, or 0 for a code
// that is none of them.
uint32_t GmBarsCreateHudChild(uint32_t view, uint32_t code, uint32_t styles, const char16_t* name);
