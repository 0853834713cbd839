// The catalogue item list of the browsing page: a scrolling list of item
// tiles for the shown category under a header with the category's title,
// which slides out and back in when the category changes. A tile shows a
// catalogue row's picture and name and opens its details when clicked. Rows
// enter the list only when the cart's row check admits them.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t StoreItemListProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Control message 70: the category (0 or 1), or 2 to fade the title out.
const uint32_t STORE_LIST_HEADER_MSG_SET = 70;
int32_t StoreItemListHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A tile; create parameter: the row. 70 answers the row (out: uint32_t*),
// 71 (msg: a row) highlights the tile when it is its row.
const uint32_t STORE_TILE_MSG_GET_ROW = 70;
const uint32_t STORE_TILE_MSG_HIGHLIGHT = 71;
const uint32_t STORE_TILE_STYLE_COLUMN = 0x2000; // picture over name, no strip, no highlight
const uint32_t STORE_TILE_STYLE_TALL = 0x4000;   // a 200 high picture
int32_t StoreItemTileProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A thin strip of the store's line art, 16 high, placed across a width.
int32_t StoreStripProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Where a row sorts among the tiles (lower first).
uint32_t StoreItemOrder(uint32_t row);
// The part of the 256 x 256 picture a tile shows for a row.
FramePoint StoreTilePictureSize(uint32_t row);

// Read-outs (tests): the list's slide and how often it was rebuilt; the
// tiles' rows in list order. False for a frame that is no item list.
bool StoreItemListGetSlide(uint32_t listFrame, float* position, float* target, uint32_t* rebuilds);
unsigned StoreItemListGetRows(uint32_t listFrame, uint32_t* rows, unsigned max);
// Whether a tile shows its picture and its highlight.
bool StoreItemTileGetState(uint32_t tileFrame, bool* pictureShown, bool* highlighted);
