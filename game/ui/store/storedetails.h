// The details page of one catalogue row: its description (the row's file ids
// among its parameters), its price, the add-to-cart button, a notice when the
// row cannot be added, and for skill packs a picture and the skill list. The
// browsing page holds two of them and tells the front one which row to show.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/store/storeshopcart.h"

#include <cstdint>

// Control message 70 (msg: the row) shows a row.
const uint32_t STORE_DETAILS_MSG_SHOW = 70;
// A unit of the row was added to the cart.
const uint32_t STORE_DETAILS_NOTIFY_ADDED = 6; // data: StoreFlyRecord*, the picture to fly
int32_t StoreDetailsProc(const FrameMsgHdr* hdr, void* msg, void* out);

enum : uint32_t {
    STORE_DETAILS_ADD = 0,
    STORE_DETAILS_PHONE = 1,
    STORE_DETAILS_PICTURE = 2,
    STORE_DETAILS_NOTICE = 3,
    STORE_DETAILS_PRICE = 4,
    STORE_DETAILS_BADGE_0 = 5,
    STORE_DETAILS_BADGE_1 = 6,
    STORE_DETAILS_DESCRIPTION = 7,
    STORE_DETAILS_SKILLS_TOGGLE = 8,
    STORE_DETAILS_SKILLS = 9,
};

// The price a row's details show: the server's prices in the cart's
// currency; on sale, row 63 halved with its full price as regular price when
// the cart's own sale test also holds, other rows with the regular price of
// their sale price.
StorePriceRec StoreDetailsPrice(const StoreCart* cart, uint32_t row);

// The add button's state: enabled (and the price shown) when one more unit
// may go into the cart; the notice shown when it may not and the row is not
// in the cart.
struct StoreDetailsState
{
    bool addEnabled;
    bool priceShown;
    bool noticeShown;
};
StoreDetailsState StoreDetailsButtons(const StoreCart* cart, uint32_t row);

// The URL id a link of a row's description opens (0: none). Link 1 is the
// store's terms, by the log-in connection's territory.
unsigned StoreDetailsLinkUrl(uint32_t row, unsigned link, unsigned territory);

// The shown row of a details page (STORE_ROW_NONE for none or no page).
uint32_t StoreDetailsGetRow(uint32_t detailsFrame);
