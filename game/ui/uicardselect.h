// The card picker: a row of picture cards standing on a curved path in the
// picker's own 3D view. The player scrolls the row (by resting the pointer
// near either edge), points at cards and picks one with the mouse or the
// arrow keys; the parent hears of highlights and choices. When the picker is
// shown (or told to) the cards flip up one after the other; a card grows
// when pointed at or chosen, and the chosen one wears a glowing border that
// runs around it.
//
// Used by the PvP/PvE page, character creation's pages and the character
// row of character select.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

// The create parameter, copied at create.
struct UiCardSelectParams
{
    float cardWidth;
    float cardHeight;
    float endDepth;       // depth of the path at its ends
    float middleDepth;    // depth of the path's middle (relative), and of the label measurement
    float labelSize;      // label size factor
    int32_t visibleCards; // cards that fit on the path at once; at least 2
};

// Messages of the picker. "msg: index" passes the card index itself as the
// message pointer; "out" is the result word.
enum : uint32_t
{
    UI_CARDSELECT_MSG_ADD = 70,          // msg: const UiCardSelectAddRec*
    UI_CARDSELECT_MSG_CLEAR = 71,        // remove every card
    UI_CARDSELECT_MSG_DISABLE = 72,      // msg: index; the card stops being selectable
    UI_CARDSELECT_MSG_ENABLE = 73,       // msg: index; the card becomes selectable
    UI_CARDSELECT_MSG_GET_SELECTED = 74, // out: int32_t, -1 when none
    UI_CARDSELECT_MSG_IS_ON_SCREEN = 75, // msg: index; out: uint32_t 0/1
    UI_CARDSELECT_MSG_RESTART_FADE = 76, // the cards flip up again
    UI_CARDSELECT_MSG_SELECT_QUIET = 77, // msg: index; no sound, no notification
    UI_CARDSELECT_MSG_SET_MATERIAL = 78, // msg: const UiCardSelectMaterialRec*
    UI_CARDSELECT_MSG_SET_LABEL = 79,    // msg: const UiCardSelectLabelRec*
};

struct UiCardSelectAddRec
{
    int32_t selectable;
    HGrMaterial material; // the picker takes its own reference
    float uv[4];          // u min, v min, u max, v max
};

struct UiCardSelectMaterialRec
{
    uint32_t index;
    HGrMaterial material;
};

// Label flags.
const uint32_t UI_CARDSELECT_LABEL_VERTICAL = 0x1;

struct UiCardSelectLabelRec
{
    uint32_t index;
    uint32_t flags;
    uint32_t unused;
    const char16_t* text; // coded
};

// Notifications to the parent (FrameNotifyRec: param, data).
enum : uint32_t
{
    UI_CARDSELECT_NOTIFY_HIGHLIGHT = 6, // param: pointer over (0/1), data: the card
    UI_CARDSELECT_NOTIFY_SELECT = 7,    // param: double click (0/1), data: the card
    UI_CARDSELECT_NOTIFY_REFUSED = 8,   // param: the card that is not selectable
};

// Sounds (archive file ids).
const uint32_t UI_CARDSELECT_SOUND_FLIP = 175326;
const uint32_t UI_CARDSELECT_SOUND_HIGHLIGHT = 175324;

// Art (archive file ids): the card frame and the border's glow.
const uint32_t UI_CARDSELECT_ART_FRAME = 164307;
const uint32_t UI_CARDSELECT_ART_BORDER = 164397;

int32_t UiCardSelectProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The geometry of the row, shared with the callers that place things beside
// the cards. Position of card `index` of `count` on the path (0..1 is the
// visible stretch) at the given scroll.
float UiCardSelectPathPosition(unsigned count, unsigned visibleCards, unsigned index, float scroll);
// How far the row may scroll either way; 0 when it fits.
float UiCardSelectScrollLimit(unsigned count, unsigned visibleCards);
// The path's control points for the view width (visibleCards - 1 points);
// returns their count.
unsigned UiCardSelectPathPoints(const UiCardSelectParams& params, float viewWidth,
                                float (*points)[3], unsigned maxPoints);
// Position and tangent on the path through the points at t (0..1).
void UiCardSelectPathEvaluate(const float (*points)[3], unsigned count, float t, float pos[3],
                              float tangent[3]);

// The picker's state as its tests and the pages above it read it.
struct UiCardSelectInfo
{
    unsigned cards;
    int32_t selected;
    float scroll; // current value
    float scrollTarget;
    unsigned fadeState;
};
bool UiCardSelectGetInfo(uint32_t frameId, UiCardSelectInfo* info);
// A card's flags (UI_CARDSELECT_CARD_*) and its fade-in value; false for an
// index beyond the cards.
const uint32_t UI_CARDSELECT_CARD_FADE_BEGUN = 0x1;
const uint32_t UI_CARDSELECT_CARD_SELECTABLE = 0x2;
const uint32_t UI_CARDSELECT_CARD_HIGHLIGHTED = 0x4;
const uint32_t UI_CARDSELECT_CARD_SELECTED_LOOK = 0x8;
const uint32_t UI_CARDSELECT_CARD_VERTICAL_LABEL = 0x10;
const uint32_t UI_CARDSELECT_CARD_DRAWN = 0x20;
bool UiCardSelectGetCard(uint32_t frameId, unsigned index, uint32_t* flags, float* fadeIn);
// The runs of a card's laid-out label (lines, or characters of a stacked
// vertical label); 0 before its text is decoded.
unsigned UiCardSelectGetLabelRuns(uint32_t frameId, unsigned index);
// The point of the picker's frame (normalised, -1..1) over the middle of a
// card's face, as the picker's camera sees it now; false when the card is
// off the path.
bool UiCardSelectGetCardPoint(uint32_t frameId, unsigned index, float* x, float* y);
// A textured quad model over the rectangle (x0, y0, x1, y1) at the depth,
// with texture coordinates (u0, v0, u1, v1), v0 at the top edge; null when
// it cannot be made.
HGrModel UiCardSelectBuildQuad(const float rect[4], float depth, HGrMaterial material,
                               const float uv[4]);
