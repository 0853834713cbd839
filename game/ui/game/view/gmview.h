// The game view: child CONTROL_GAME_VIEW of "Game", created when the
// controlled agent has been reported on a newly entered map and destroyed
// when the map is left. It builds the head-up display, owns the floating
// children over agents, runs the game's per-frame services in their order
// and renders the world from the game camera. One at a time; its state is
// one file-static record that each creation sets up anew.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Hide reasons: a directly mapped child shows only while none is set.
enum : uint32_t
{
    SHOW_TYPE_STATE = 0,
    SHOW_TYPE_CINEMATIC = 1,
    SHOW_TYPE_WORLD_MAP = 2,
    SHOW_TYPE_CUSTOMIZE = 3,
    SHOW_TYPES = 4,
};

// Child codes. Codes below CONTROL_DIRECTLY_MAPPED_TERM have a hide byte.
enum : uint32_t
{
    GM_CONTROL_ANIM_MONITOR = 0,
    GM_CONTROL_CINEMATIC = 1,
    GM_CONTROL_ERROR_TEXT = 4,
    GM_CONTROL_PERF = 7,
    GM_CONTROL_BOOK = 10,
    GM_CONTROL_BUNDLE = 11,
    GM_CONTROL_CHAT = 12,
    GM_CONTROL_COMPASS = 13,
    GM_CONTROL_DAMAGE_MONITOR = 14,
    GM_CONTROL_CLOCK = 15,
    GM_CONTROL_DIALOG_FIRST = 18, // floating dialog n is 18 + n
    GM_CONTROL_EFFECTS = 75,
    GM_CONTROL_DISTRICT = 76,
    GM_CONTROL_DOWNLOAD_STATUS = 77,
    GM_CONTROL_LEVEL_PROGRESS = 79,
    GM_CONTROL_MISSION_PROGRESS = 84,
    GM_CONTROL_MISSION_STATUS = 85,
    GM_CONTROL_OBSERVE_AUTO = 86,
    GM_CONTROL_OBSERVED_PARTIES = 88,
    CONTROL_PARTY_MAIN = 89,
    GM_CONTROL_NPC_DIALOGUE_1 = 92,
    GM_CONTROL_NPC_DIALOGUE_2 = 93,
    GM_CONTROL_BLURB = 94,
    GM_CONTROL_HINT = 95,
    GM_CONTROL_NOTIFY_TEXT = 96,
    GM_CONTROL_SCORE_SUMMARY = 100,
    GM_CONTROL_SKILL_BAR = 101,
    GM_CONTROL_SKILL_MONITOR = 102,
    GM_CONTROL_SKILL_UPKEEP = 103,
    GM_CONTROL_SKILL_WARMUP = 104,
    GM_CONTROL_STAT_ENERGY = 108,
    GM_CONTROL_STAT_HEALTH = 109,
    GM_CONTROL_START_MENU_BAR = 110,
    GM_CONTROL_TARGET = 111,
    GM_CONTROL_BTN_TRADE = 112,
    GM_CONTROL_WEAPON_BAR = 113,
    GM_CONTROL_START_MENU_ICON_FIRST = 114, // item n is 114 + n
    GM_CONTROL_WORLD_MAP = 133,
    CONTROL_DIRECTLY_MAPPED_TERM = 134,
    CONTROL_PARTY_SPAWNED = 134,
};

// Per-agent children: range + agent id.
const uint32_t GM_RANGE_AGENT_TEXT = 0x1000000;
const uint32_t GM_RANGE_MONOLOGUE = 0x2000000;
const uint32_t GM_RANGE_NAME_LABEL = 0x3000000;
const uint32_t GM_RANGE_PARTY_MARKER = 0x4000000;
// Agent ids of the server are below this.
const uint32_t GM_AGENT_ID_LIMIT = 0x1000000;

// View flags.
enum : uint32_t
{
    GM_VIEW_FLAG_CURSOR_MOVED = 0x1,
    GM_VIEW_FLAG_HIGHLIGHT_FORCED = 0x2,
    GM_VIEW_FLAG_SKILL_LOG = 0x4,
    GM_VIEW_FLAG_EXAMINE = 0x8,
    GM_VIEW_FLAG_MATCH_OVERLAY = 0x10,
    GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC = 0x20,
    GM_VIEW_FLAG_LABEL_AFTER_GUILD = 0x40,
    GM_VIEW_FLAG_NO_DOUBLE_CLICK_ACTION = 0x80,
    GM_VIEW_FLAG_CURSOR_INSIDE = 0x100,
    GM_VIEW_FLAG_DRAGGING = 0x200,
    GM_VIEW_FLAG_NO_CLICK_WALK = 0x400,
    GM_VIEW_FLAG_AGENTS_TO_MAP = 0x800,
    GM_VIEW_FLAG_POST_PROC = 0x1000,
    GM_VIEW_FLAG_TARGET_MARKERS_A = 0x4000,
    GM_VIEW_FLAG_TARGET_MARKERS_B = 0x8000,
    GM_VIEW_FLAG_MODIFIER_HELD = 0x10000,
    GM_VIEW_FLAG_CONCISE_TOGGLE = 0x20000,
    GM_VIEW_FLAG_CINEMATIC_PENDING = 0x40000,
    GM_VIEW_FLAG_WORLD_MAP_OPEN = 0x80000,
};

// The create parameter's bit: the map opens with a cinematic.
const uint32_t GM_VIEW_CREATE_CINEMATIC = 0x1;

// The HUD customisation list the customisation dialog asks for.
const unsigned GM_VIEW_CUSTOMIZE_PLAYED = 26;
const unsigned GM_VIEW_CUSTOMIZE_OBSERVER = 9;
struct GmViewCustomizeList
{
    uint32_t viewFrame;
    unsigned codeCount;
    const uint32_t* codes;
    const uint8_t* alwaysShown;
    const uint32_t* windowPrefs;
    uint32_t term; // CONTROL_DIRECTLY_MAPPED_TERM + 1
};

// A speech bubble over an agent.
struct GmViewMonologueRec
{
    uint32_t agent;
    const char16_t* text;
    uint32_t durationMs;
    uint32_t kind;
};

struct GmViewSize
{
    float width, height;
};

int32_t GmViewProc(const FrameMsgHdr* hdr, void* msg, void* out);
// rangeBegin + n; n must fit the range.
uint32_t GmViewMakeCode(uint32_t rangeBegin, uint32_t n);
// Sets or clears one hide reason of a directly mapped child; 0 when the
// child does not exist (the reason is kept for when it does).
uint32_t GmViewSetChildHidden(uint32_t view, uint32_t controlCode, uint32_t shown,
                              uint32_t showType);
// SHOW_TYPE_CINEMATIC covers codes 10..133, SHOW_TYPE_WORLD_MAP 11..131.
void GmViewHideAllChildren(uint32_t view, uint32_t showType, uint32_t shown);
// 1 when a child with the code existed and was destroyed.
uint32_t GmViewDestroyChild(uint32_t view, uint32_t code);
// Destroys every child with the code.
void GmViewRemoveChildren(uint32_t view, uint32_t code);
void GmViewAddAgent(uint32_t view, uint32_t playerId);
void GmViewShowMonologue(uint32_t view, const GmViewMonologueRec& rec);
void GmViewApplyCustomize(uint32_t view, unsigned index);
void GmViewGetCustomizeList(uint32_t view, GmViewCustomizeList* out);
// The view's size; zero while there is no view.
GmViewSize GmViewGetSize();
// Whether a child's hide byte holds the reason (for the HUD's owners).
bool GmViewIsHiddenFor(uint32_t controlCode, uint32_t showType);

// World render (gmrender.cpp).
void GmViewRender(uint32_t view, float elapsed);
// Applies the camera to the view and logs a view volume out of bounds.
// False when the volume was out of bounds.
bool GmViewCheckFrustum(uint32_t view, const float eye[3], const float target[3], float fov);
void GmViewPostRender(uint32_t view);
// Lets go of the models of the last frame (when the view goes).
void GmViewReleaseRender();
