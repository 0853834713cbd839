// The store's start page: a title, the promotion banner the cart's promotion
// flags choose, a decorated text panel and the two category columns. The
// banner opens the promoted row's details; a column header switches the
// store to its category.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t {
    STORE_START_BANNER = 0,
    STORE_START_TEXT_PANEL = 1,
    STORE_START_COLUMNS = 2,
    STORE_START_TITLE = 4,
};

// Create parameter: the banner kind. Notifies its parent
// STORE_BANNER_NOTIFY_CLICKED when clicked.
const uint32_t STORE_BANNER_NOTIFY_CLICKED = 6; // param: the kind
int32_t StoreBannerProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Create parameter: the column index (0 or 1).
int32_t StoreStartColumnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreStartColumnHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreStartTextPanelProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The banner kind of the promotion flags, and the row its click opens
// (STORE_ROW_NONE: none).
uint32_t StoreBannerKind(uint32_t promoFlags);
uint32_t StoreBannerRow(uint32_t promoFlags);
// A kind's picture art, texts (second 0: none) and whether its main text is
// gold; false for a kind the rule never chooses.
struct StoreBannerLook
{
    uint32_t art;
    uint32_t mainText;
    uint32_t secondText;
    bool gold;
};
bool StoreBannerGetLook(uint32_t kind, StoreBannerLook* look);

// The kind a banner frame shows (0 for no banner).
uint32_t StoreBannerGetKind(uint32_t bannerFrame);
