// Controls and routines every store page shares: the click sound, the wait
// box, the edit filter, amount and price texts, the store button with its
// glow, the panel border and hover highlight, the badge and the picture
// that flies to the cart, and the query that finds the object bound to a
// store frame. UI thread only.
#pragma once

#include "base/rtl/rtllog.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storeshopcart.h"

#include <cstdint>
#include <cstring>

const unsigned STORE_AMOUNT_CHARS = 128;

// Frame styles of a child whose parent's layout places and updates it.
const uint32_t STORE_STYLE_CHILD = FRAME_STYLE_PARENT_RELAYOUT;

// The amount with two decimals, a decimal comma in currency 2. Never the C
// library's locale: the text is the same whatever LC_NUMERIC says.
void StoreFormatAmount(uint32_t currency, float amount, char16_t buffer[STORE_AMOUNT_CHARS]);
// Coded texts (thread buffers) of an amount and of a price record.
const char16_t* StoreAmountText(uint32_t currency, float amount);
const char16_t* StorePriceText(const StorePriceRec* price);

// The bound procedure of a store class: it answers the object query
// (UiCtlObjectOf<T> reads a store frame's object).
template <class T>
int32_t StoreBoundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlAnswerObject(hdr, out))
        return 0;
    return UiCtlBoundProc<T>(hdr, msg, out);
}

void StoreClickSound();

// The store's "please wait" box: a text dialog, child `code` of `parent`
// with `styles`, that stands until its owner destroys it. Returns the frame.
uint32_t StoreWaitDialog(uint32_t parent, uint32_t code, uint32_t styles);

// Reads a server reply of fixed size into out (zeroed first). False, logged,
// when the data is shorter than the record ("Store <what> of N bytes is cut
// short"); the caller then checks the record's fields.
template <class T>
bool StoreReadReply(const void* data, unsigned bytes, T* out, const char* what)
{
    std::memset(out, 0, sizeof(*out));
    if (!data || bytes < sizeof(T)) {
        LOG_AT(2, "Store %s of %u bytes is cut short", what, bytes);
        return false;
    }
    std::memcpy(out, data, sizeof(T));
    return true;
}

// Subclass of the store's edit boxes: "<" and ">" never reach the edit.
int32_t StoreEditFilterProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A mark-up text showing a price; create parameter: a StorePriceRec* or null.
const uint32_t STORE_PRICE_MSG_SET = 78; // msg: const StorePriceRec*
int32_t StorePriceTextProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The store button. Create parameter: the coded label. It notifies its
// parent STORE_BUTTON_NOTIFY_CLICKED when clicked.
const uint32_t STORE_BUTTON_NOTIFY_CLICKED = 6;
const uint32_t STORE_BUTTON_MSG_CLICK = 70;
const uint32_t STORE_BUTTON_MSG_GLOW = 71;     // msg: 1 on, 0 off
const uint32_t STORE_BUTTON_MSG_SELECTED = 72; // msg: 1 on, 0 off
const uint32_t STORE_BUTTON_STYLE_LEFT = 0x1000;
const uint32_t STORE_BUTTON_STYLE_BACK = 0x2000;
const uint32_t STORE_BUTTON_STYLE_CART = 0x4000;
const uint32_t STORE_BUTTON_STYLE_CHECKOUT = 0x8000;
const uint32_t STORE_BUTTON_STYLE_TAB = 0x10000;
int32_t StoreButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The button's image index: 1 enabled under the mouse, 2 enabled and
// selected (styles 0x1000 and 0x10000), else 0.
unsigned StoreButtonImageIndex(uint32_t styles, bool enabled, bool hover, bool selected);
// The button's label colour.
uint32_t StoreButtonLabelColor(bool enabled, bool hover);
// The glow's pulse value and whether it glows (tests).
bool StoreButtonGetGlow(uint32_t frameId, float* value);

// Subclass of pictures: a highlight border while under the mouse (content
// flag 0x20).
int32_t StoreHoverHighlightProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A 128 x 128 badge; create parameter non-zero: label 80522, else 88096.
int32_t StoreBadgeProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The picture that flies from an item to the cart button. Create parameter:
// a StoreFlyRecord* (copied). Rectangles have their vertical axis up.
struct StoreFlyRecord
{
    uint32_t fileId;
    float startX, startY, startWidth, startHeight;
    float endX, endY;
    float unused;
    float endSize;
};
int32_t StoreFlyPictureProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Where the picture is at progress a (0..1): lower-left corner and size.
void StoreFlyPlace(const StoreFlyRecord& fly, float a, FramePoint* pos, FramePoint* size);
// The picture's progress (tests); false when the frame is no fly picture.
bool StoreFlyGetProgress(uint32_t frameId, float* progress);

// Subclass: a panel border (parameter 0 or 1 picks the art).
int32_t StorePanelBorderProc(const FrameMsgHdr* hdr, void* msg, void* out);
void StoreAddPanelBorder(uint32_t frameId, uint32_t art);

// Store art: one image of an art file over the rect, in the layer.
void StoreDrawArt(uint32_t frameId, const FrameRect& rect, uint32_t fileId, GrDims dims, GrPos pos,
                  GrDims size, unsigned layer);
// FRAME_MSG_CONTENT_BUILT of a panel that shows the whole of an art file over
// its client rect, after the base procedures built their layers.
int32_t StoreArtPanelBuilt(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t fileId,
                           GrDims dims, unsigned layer);

// A one-layer material of an art file by its file id (greyed: desaturated and
// darkened).
HGrMaterial StoreMaterialFromArt(uint32_t fileId, bool greyed);
// Shows an art file in an image control (CtlImgProc): the picture's natural
// size and the part of the art it shows (from the origin, in texture units).
// False, and the control left as it is, where the art gives no material.
bool StoreImageShowArt(uint32_t image, uint32_t fileId, FramePoint dims, FramePoint uvSize,
                       FramePoint uvOrigin = FramePoint{0, 0});

// The client rectangle {0, 0, width, height} of a frame: from the message of
// FRAME_MSG_RECT_CHANGED when given, else from the frame's size and margins.
FrameRect StoreClientRect(uint32_t frameId, const void* rectMsg);

struct Vec2
{
    float x, y;
};
Vec2 Vec2Lerp(Vec2 a, Vec2 b, float t);
