// The skill progress control shows a skill being prepared: its icon beside
// an action bar that fills over the preparation time and carries the skill's
// name. When the preparation ends the owner says whether it finished or
// stopped: the bar changes skin and flashes, and glows fade in and out. With
// frame style 0x1000 there is only the bar.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillProgressGlowProc(const FrameMsgHdr* hdr, void* msg, void* out);

const uint32_t GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY = 0x1000;
enum : uint32_t
{
    GM_CTL_SKILL_PROGRESS_MSG_FINISH = 70,
    GM_CTL_SKILL_PROGRESS_MSG_FINISH_FILLED = 71,
    GM_CTL_SKILL_PROGRESS_MSG_STOP = 72,
    GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL = 73, // out: uint32_t
    GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL = 74, // msg: skill id
    GM_CTL_SKILL_PROGRESS_MSG_START = 75,     // msg: const float* seconds
};
enum : uint32_t
{
    GM_CTL_SKILL_PROGRESS_CHILD_ICON = 0,
    GM_CTL_SKILL_PROGRESS_CHILD_GLOW_ICON = 1,
    GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR = 2,
    GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR_SLOW = 3,
    GM_CTL_SKILL_PROGRESS_CHILD_BAR = 4,
};
// Notifications to the owner.
const uint32_t GM_CTL_SKILL_PROGRESS_NOTIFY_ARRIVED = 6; // the bar's preparation ran to its end
// A mouse button went down on the control; param: the mouse record, data: the
// out pointer of message 34.
const uint32_t GM_CTL_SKILL_PROGRESS_NOTIFY_BUTTON_DOWN = 7;
// The longest preparation the bar shows (seconds).
const float GM_CTL_SKILL_PROGRESS_MAX_SECONDS = 3600.0f;
// The bar's maximum for a preparation time: ceil(seconds x 1000), the
// seconds clamped to [0, 3600] and NaN taken as 0.
uint32_t GmCtlSkillProgressMaxOf(float seconds);

struct GmCtlSkillProgressGlowCreate
{
    const char16_t* artFile; // required
    uint32_t artWidth, artHeight;
    float insets[4];
    float fadeIn;
    float opacity;
    float fadeOut; // +infinity: the glow stays
};
