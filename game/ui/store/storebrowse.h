// The browsing page: the stage of one catalogue category, with the item list
// sliding in from the left and two detail panels that take turns sliding in
// from the right whenever another row is announced. An item added from a
// panel flies to the navigation bar's cart button.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t {
    STORE_BROWSE_LIST = 0,
    STORE_BROWSE_PANEL_1 = 1,
    STORE_BROWSE_PANEL_2 = 2,
    STORE_BROWSE_FLY = 3,
};

// The page asks its parent where the navigation bar's cart button is.
const uint32_t STORE_BROWSE_NOTIFY_CART_RECT = 6; // data: float[4] to fill, in the page's frame

// The featured rows of a category, looked at in order when it is shown
// (null for a category without).
const uint32_t* StoreBrowseFeatured(uint32_t category, unsigned* count);

// Read-outs (tests): the front panel (1 or 2), the shown row and category,
// and the slides of the list and the panels.
struct StoreBrowseState
{
    uint32_t front;
    uint32_t row;
    uint32_t category;
    float list, listTarget;
    float panel[2], panelTarget[2];
};
bool StoreBrowseGetState(uint32_t browseFrame, StoreBrowseState* state);
