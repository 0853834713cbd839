// The general and the customize pages of the options dialog. The general
// page holds the two language lists, the chat filter, the clock format, the
// interface and control switches and three sliders; each writes its
// preference at once. The customize page lists the game view's movable
// windows with a box each for showing it, puts placement handles over them
// while it is the current page, and can restore every window's default
// placement or undo the changes made since it opened.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// General page children (labels and their controls, the check boxes).
enum : uint32_t
{
    DLG_OPT_GEN_LANGUAGE_TEXT = 0,
    DLG_OPT_GEN_AUDIO_TEXT = 1,
    DLG_OPT_GEN_FILTER_TEXT = 2,
    DLG_OPT_GEN_CLOCK_TEXT = 3,
    DLG_OPT_GEN_CLOCK_LIST = 4,
    DLG_OPT_GEN_CHECK_COMPASS_LOCK = 5,
    DLG_OPT_GEN_CHECK_MOUSE_ACTION = 6,
    DLG_OPT_GEN_CHECK_MOUSE_WALK = 7,
    DLG_OPT_GEN_CHECK_INVERT_VERTICAL = 8,
    DLG_OPT_GEN_CHECK_KOREAN_RATINGS = 9,
    DLG_OPT_GEN_CHECK_CONCISE_TEXT = 10,
    DLG_OPT_GEN_CHECK_NON_FRIEND_WHISPERS = 11,
    DLG_OPT_GEN_CHECK_CHAT_TIMESTAMPS = 12,
    DLG_OPT_GEN_CHECK_EFFECT_TIP = 13,
    DLG_OPT_GEN_CHECK_HOTKEY_TIP = 14,
    DLG_OPT_GEN_CHECK_COLLAPSE_BAGS = 15,
    DLG_OPT_GEN_CHECK_SHOW_RARITY = 16,
    DLG_OPT_GEN_CHECK_NAMEPLATES_OTHER = 17,
    DLG_OPT_GEN_CHECK_NAMEPLATES_TARGETS = 18,
    DLG_OPT_GEN_CHECK_AUTO_TARGET_COMBAT = 19,
    DLG_OPT_GEN_CHECK_AUTO_TARGET_OTHER = 20,
    DLG_OPT_GEN_CHECK_TARGET_HIGHLIGHT = 21,
    DLG_OPT_GEN_CHECK_TAG_FADE = 22,
    DLG_OPT_GEN_CHECK_DOUBLE_TAP = 23,
    DLG_OPT_GEN_CHECK_WINDOW_CLOSE = 24,
    DLG_OPT_GEN_CHECK_FLOATER_TEXT = 25,
    DLG_OPT_GEN_FLOATER_LABEL = 26,
    DLG_OPT_GEN_FOV_LABEL = 27,
    DLG_OPT_GEN_ROTATE_LABEL = 28,
    DLG_OPT_GEN_HEADER = 29,
    DLG_OPT_GEN_LANGUAGE_LIST = 30,
    DLG_OPT_GEN_AUDIO_LIST = 31,
    DLG_OPT_GEN_FILTER_LIST = 32,
    DLG_OPT_GEN_FLOATER_SLIDER = 33,
    DLG_OPT_GEN_FOV_SLIDER = 34,
    DLG_OPT_GEN_ROTATE_SLIDER = 35,
};

// The audio list's first item: the audio follows the text language.
const uint32_t DLG_OPT_GEN_AUDIO_SAME = 0xFFFF;
// The languages whose own names the page shows (0 to 10).
const unsigned DLG_OPT_GEN_NATIVE_NAMES = 11;

// Customize page children.
enum : uint32_t
{
    DLG_OPT_CUST_DEFAULTS = 0,
    DLG_OPT_CUST_UNDO = 1,
    DLG_OPT_CUST_TEXT_1 = 2,
    DLG_OPT_CUST_TEXT_2 = 3,
    DLG_OPT_CUST_HEADER = 4,
    DLG_OPT_CUST_LIST = 5,
};

// UI message of the customize page: the game view fills the list of its
// movable windows (out: GmViewCustomizeList) when the page opens. When it
// closes the page broadcasts UI_MSG_PLACE_DESTROY (uictlplace.h), and the
// placement handles go.
const uint32_t DLG_OPT_MSG_COLLECT_WINDOWS = 0x10000169;
// Broadcast by the general page with the new chat filter level.
const uint32_t DLG_OPT_MSG_CHAT_FILTER = 0x1000013d;

// The account's territory as the general page reads it (the log-in
// client's unless replaced; null restores it).
typedef unsigned (*DlgOptTerritoryFunc)();
void DlgOptGeneralSetTerritoryFunc(DlgOptTerritoryFunc func);

int32_t DlgOptGeneralProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DlgOptCustomizeProc(const FrameMsgHdr* hdr, void* msg, void* out);
