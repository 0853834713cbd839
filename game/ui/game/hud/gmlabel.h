// Labels: the large two-line banners in the middle of the game view (a
// title and a subtitle that fade in one after the other, hold and fade out
// by themselves). The view shows the map's name on entry; other parts of the
// game show their own. Only one label is on screen at a time: a new one fades
// out every label still shown.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// What a caller asks for.
struct GmLabelRec
{
    const char16_t* text;    // coded title
    const char16_t* subText; // coded subtitle, null or empty: none
    uint32_t useStyle8;      // the subtitle in text style 8 (else 9)
    float duration;          // hold seconds; 0 or less: 4
    uint32_t colour;         // 0: the text style's own
};

// The create record of a label frame.
struct GmLabelCreate
{
    const char16_t* text;
    const char16_t* subText;
    uint32_t subStyle;
    uint32_t colour;
    float showDelay;
    float holdTime;
    float fadeTime;
};

enum : uint32_t
{
    GM_LABEL_CHILD_TITLE = 0,
    GM_LABEL_CHILD_SUBTITLE = 1,
};
// The map-name label's child code of the game view.
const uint32_t GM_LABEL_CODE_MAP_NAME = 0;
// A map that never shows its name.
const uint32_t GM_LABEL_MAP_SILENT = 646;

// Hides every label, then creates one as the parent's child; answers it.
uint32_t GmLabelShow(uint32_t parent, uint32_t childCode, const GmLabelRec* rec);
// The map-name label of the current map (none for some maps).
uint32_t GmLabelShowMapName(uint32_t parent);
// Fades out and destroys every label.
void GmLabelHideAll();
// The live labels, ascending by frame id.
unsigned GmLabelGetCount();
// The (hold << 16) | fade word of a label.
uint32_t GmLabelGetTimes(uint32_t label);

int32_t GmLabelProc(const FrameMsgHdr* hdr, void* msg, void* out);
