// The shared look of the pre-game, account, creation, loading and in-game
// windows: the highlight around selected or hovered items, the bordered
// panel, the small image button, the mark before web links, the bottom bar,
// the wide banner of the load screen, a one-quad textured geometry and the
// marks the compass and the map windows draw alike. The art comes from the
// content archive by file id.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/grgeom.h"

#include <cstdint>

// Art files (content file ids).
const uint32_t UI_ART_HIGHLIGHT = 200100;          // hovered; 16 x 16, nine-sliced
const uint32_t UI_ART_HIGHLIGHT_SELECTED = 200101; // selected
const uint32_t UI_ART_HIGHLIGHT_BOTH = 200102;     // selected and hovered
const uint32_t UI_ART_PANEL = 200103;              // 128 x 128, nine-sliced
const uint32_t UI_ART_SMALL_BUTTON = 200104;       // 64 x 32: three images of 32 x 16
const uint32_t UI_ART_LINK_MARK = 200105;          // 16 x 16
const uint32_t UI_ART_BOTTOM_BAR = 200106;         // 256 x 64
const uint32_t UI_ART_BANNER = 200107;             // the load screen's banner
// The four marks of a check (passed, failed, ...): 32 x 32 each in 64 x 64.
const uint32_t UI_ART_CHECK_MARKS = 157942;
// The compass's and the map windows' marks: the soft round dot of agents and
// of the party's lines, the flag icons (8 of 32 x 32 in 128 x 64), the
// player's arrow and the observer's, and the glow around a highlighted
// target or marker.
const uint32_t UI_ART_DOT = 50465;
const uint32_t UI_ART_FLAG_ICONS = 256682;
const uint32_t UI_ART_PLAYER_ARROW = 23867;
const uint32_t UI_ART_OBSERVER_ARROW = 158487;
const uint32_t UI_ART_TARGET_HIGHLIGHT = 191421;

// The panel's margins {left, top, right, bottom}.
const float UI_ART_PANEL_MARGIN_LEFT = 8;
const float UI_ART_PANEL_MARGIN_TOP = 14;
const float UI_ART_PANEL_MARGIN_RIGHT = 16;
const float UI_ART_PANEL_MARGIN_BOTTOM = 10;

// The highlight around a rect (grown by 2 on every side): the art of both
// when both flags are set, else of the one set. Nothing, and 0, when
// neither is set; else 1.
int32_t UiArtDrawHighlight(uint32_t frameId, const FrameRect& rect, unsigned layer, bool selected,
                           bool hot, HGrModel* modelOut);

// A bordered panel (subclass): draws the border over its rectangle and
// answers the margins.
int32_t UiArtPanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A 32 x 16 image button (base: the engine button): image 2 disabled, 1
// under the mouse, checked or pushed, else 0.
int32_t UiArtSmallButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The 16 x 16 mark left of a web link, centred on the link's line (subclass
// of the link).
int32_t UiArtLinkMarkProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The bottom bar over (0, 0) to (width, 64) in the layer (while the frame's
// content is built).
void UiArtSetBottomBar(uint32_t frameId, float width, unsigned layer);
// The bar's height from the frame's bottom edge up.
const float UI_ART_BOTTOM_BAR_HEIGHT = 64;

// One banner vertex {x, y, z, u, v}.
struct UiArtBannerVertex
{
    float x, y, z, u, v;
};
const unsigned UI_ART_BANNER_VERTICES = 8;
const unsigned UI_ART_BANNER_INDICES = 18;
// The banner along the upper edge of a frame of that size: two caps of 384
// units (half the width each when narrower than 768) and the band between.
void UiArtBuildBanner(FramePoint size, UiArtBannerVertex vertices[UI_ART_BANNER_VERTICES],
                      uint16_t indices[UI_ART_BANNER_INDICES]);
// Builds the banner model and puts it in the frame's layer (while the
// frame's content is built).
void UiArtCreateBanner(uint32_t frameId, FramePoint size, unsigned layer);

// Four vertices of a w x h quad with n texture coordinate sets: vertex 0 at
// (0, h) with every set at its base, 1 at (w, h) with u + offset u, 2 at
// (0, 0) with v + offset v, 3 at (w, 0) with both; indices 0 1 2, 1 3 2.
const unsigned UI_ART_QUAD_MAX_SETS = 4;
HGrGeoset UiArtCreateQuadGeoset(FramePoint size, unsigned sets, const FramePoint* uvOffsets,
                                const FramePoint* uvBases);
