// The overlays of the skill image: child frames of the image frame, one
// procedure per kind, created and destroyed by the image's control messages
// and named by their child code (uictlskillimage.h). Each fills the image's
// rect, never takes the mouse and draws into its own content layers.
#pragma once

#include "engine/event/evtinput.h"
#include "engine/frame/frame.h"

#include <cstdint>

int32_t GmCtlSkillEffectDisabledProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectAdrenalineProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectUnusableProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectFrameProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectKeyProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectDownloadProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectHoverProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectPendingProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectInUseProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectIdleProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectRechargeProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectRequirementsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillEffectSelectedProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The procedure of an overlay's child code (0 to 14).
FrameProc GmCtlSkillEffectGetProc(uint32_t childCode);

// Adrenaline overlay.
enum : uint32_t
{
    GM_CTL_SKILL_EFFECT_ADRENALINE_MSG_SET_FILL = 70,  // msg: const float*, 0 to 1
    GM_CTL_SKILL_EFFECT_ADRENALINE_MSG_SET_TIMER = 71, // msg: const float* seconds
};
// Countdown bar.
enum : uint32_t
{
    GM_CTL_SKILL_EFFECT_BAR_MSG_SET_COLOR = 70,     // msg: const uint32_t*
    GM_CTL_SKILL_EFFECT_BAR_MSG_SET_COUNTDOWN = 71, // msg: const GmCtlSkillCountdown*
};
const uint32_t GM_CTL_SKILL_EFFECT_BAR_MAX = 10000;
// Key label.
// Key ids below KEYS (evtinput.h); KEYS means no key.
const uint32_t GM_CTL_SKILL_EFFECT_KEY_MSG_SET_KEY = 70;
// The key label's image of a key id, -1 when the key has none.
int GmCtlSkillEffectKeyImage(uint32_t key);
// Recharge dial.
const uint32_t GM_CTL_SKILL_EFFECT_RECHARGE_MSG_SET = 70; // msg: const GmCtlSkillCountdown*
const uint32_t GM_CTL_SKILL_EFFECT_RECHARGE_NOTIFY_DONE = 6;
// Requirements overlay.
const uint32_t SKILL_STIPULATIONS_WEAPON_TYPES = 9;
enum : uint32_t
{
    GM_CTL_SKILL_EFFECT_REQ_MSG_GET_FAILED = 70, // out: uint32_t
    GM_CTL_SKILL_EFFECT_REQ_MSG_SET = 71,        // msg: const uint32_t[4]; out: uint32_t changed or null
};
// Capture effect: destroys itself after this many seconds.
const float GM_CTL_SKILL_CAPTURE_SECONDS = 3.0f;

// The animation of the adrenaline and pending overlays (16 images at 16 a
// second) and the adrenaline overlay's flashing, kept apart from the frames
// so that tests can step them.
struct GmCtlSkillAnim
{
    unsigned imageIndex;
    float frameTimer;
    // One time step; true when the image changed.
    bool Step(float dt);
};
struct GmCtlSkillFlash
{
    float timeLeft = __builtin_inff();
    float nextFlash = 0;
    bool solid = false;
    void SetTimer(float seconds);
    // One time step; true when the look changed.
    bool Step(float dt);
};
