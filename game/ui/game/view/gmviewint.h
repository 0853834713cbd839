// The game view's state, shared by its frame and its world render.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "game/ui/game/view/gmview.h"

#include <cstdint>

struct GmViewState
{
    uint32_t viewFrame;
    float cursor[2]; // client units
    float eye[3];
    float target[3];
    uint32_t postProcValue;
    GmViewSize size;
    uint32_t pendingMove[4];
    uint32_t itemPair[2];
    float fov;
    uint32_t dialogAgent;
    uint32_t flags;
    uint8_t hideMask[CONTROL_DIRECTLY_MAPPED_TERM];
    float selectPressure;
    uint32_t lastTradeNotice;
    uint32_t partyFrameCount;
    uint32_t devIndex;
    uint32_t hoverType;
    uint32_t mouseButtons; // button state of the last mouse message
};

extern GmViewState s_gmView;

// Preference flags the view, its keys and its messages share: the target
// markers of either kind shown, and the party window shown.
const unsigned GM_VIEW_PREF_TARGET_MARKERS_A = 89;
const unsigned GM_VIEW_PREF_TARGET_MARKERS_B = 90;
const unsigned GM_VIEW_PREF_PARTY_SHOWN = 36;

// Plays the effect sound of an archive file (no handle kept).
void GmViewPlaySound(uint32_t fileId);

// Sets or clears one of the view's GM_VIEW_FLAG_ bits.
inline void GmViewSetFlag(uint32_t flag, bool on)
{
    s_gmView.flags = on ? s_gmView.flags | flag : s_gmView.flags & ~flag;
}

// The agent-view name labels for the map and preference 59 (again when the
// preference changes).
void GmViewApplyLabelMask();
// The match overlay, once per map (after the opening cinematic when there
// is one).
void GmViewCreateMatchOverlay(uint32_t view);
// A hero with many unspent attribute points (more than 9 and more than half
// its level) gets a chat line pointing at the hero panel.
void GmViewNoteHeroAttributes(uint32_t view, uint32_t hero, uint32_t agent);
// The challenge hero, on a map of challenges, gets a chat notice.
void GmViewNoteHeroChallenge(uint32_t hero);
