// The vendor window: the floating dialog in which the player uses the
// services a non-player character offers, one tab page per offer. The game
// view opens it and hands it every offer (the character client's
// VendorServiceOffer) as message 70; the pages read the offer while it is
// delivered and copy what they keep.
#pragma once

#include "engine/controls/ctlpage.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtypes.h"
#include "game/char/charclitext.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

const uint32_t VENDOR_CHILD_PAGES = 0;
const uint32_t VENDOR_PAGES_STYLES =
    CTL_PAGE_STYLE_HIDE_SINGLE | FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_FILL_PARENT;
// Message 70: with an offer, adds its page; without, tells a page that the
// player picked a tab.
const uint32_t VENDOR_MSG_OFFER = 70;
const uint32_t VENDOR_PAGE_MSG_TAB = 70;
// A page's notification that closes the window.
const uint32_t VENDOR_PAGE_NOTIFY_CLOSE = 6;

// UI messages the pages answer to, besides the character client's
// VENDOR_UI_MSG_PRICES. The character client passes the records of 0xc5,
// 0xcb and 0xf6 as they came, message id first.
const uint32_t VENDOR_UI_MSG_ERROR = 0x100000b4;  // {0xc5, kind, error code}
const uint32_t VENDOR_UI_MSG_DONE = 0x100000b9;   // {0xcb, kind}
const uint32_t VENDOR_UI_MSG_QUOTE = 0x100000bb;  // {0xf6, item id, price}
struct VendorErrorUi
{
    uint32_t msgId, kind, code;
};
struct VendorDoneUi
{
    uint32_t msgId, kind;
};
struct VendorQuoteUi
{
    uint32_t msgId, item, price;
};
// The collected lists of 0x85: the item ids and one value each.
struct VendorPricesUi
{
    uint32_t kind, count;
    const uint32_t* items;
    uint32_t valueCount;
    const uint32_t* values;
};

// Completion sounds: of a purchase (also of an unlock and of a learnt skill)
// and of a sale.
const uint32_t VENDOR_SOUND_BUY = 144759;
const uint32_t VENDOR_SOUND_SELL = 144761;

// Texts the pages share: "Done", on the button that leaves a page; "Gold",
// the label of the player's gold; the quantity of a stack (%num1%); the
// buy and sell buttons; the name of the equipped items; the player's reward
// points (%num1%); the mark of what is unlocked already.
const uint32_t VENDOR_TEXT_DONE = 967;
const uint32_t VENDOR_TEXT_GOLD = 1043;
const uint32_t VENDOR_TEXT_QUANTITY = 1044;
const uint32_t VENDOR_TEXT_BUY = 964;
const uint32_t VENDOR_TEXT_SELL = 1045;
const uint32_t VENDOR_TEXT_EQUIPPED = 1042;
const uint32_t VENDOR_TEXT_REWARD_POINTS = 1070;
const uint32_t VENDOR_TEXT_UNLOCKED = 1076;

int32_t VendorProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Whether an offer of the kind has a page (kind 7 and kinds from 17 have
// none).
bool VendorKindHasPage(uint32_t kind);
// The tab caption's string id of a kind.
uint32_t VendorKindCaption(uint32_t kind);
// The string id of a failed request's error text.
uint32_t VnGetTransactionErrorText(uint32_t kind, uint32_t errorCode);
// Replaces a page's error box (child code) with one of the error's text.
void VendorShowError(uint32_t page, uint32_t childCode, uint32_t kind, uint32_t errorCode);
// The area a page lays its children out in: its size inside its margins
// (children are placed in the client area), or `fallback` before it has one.
FramePoint VendorPageClientSize(uint32_t page, FramePoint fallback);
// The offer of a page's create message.
const VendorServiceOffer* VendorPageOffer(void* createMsg);

// A service page bound to its frame (see VendorPageProc): made from the offer
// its create message carries.
class CVendorPage : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const VendorServiceOffer* offer = VendorPageOffer(msg);
        ASSERT_MSG(offer, "msg.createParam");
        Create(*offer);
    }

    virtual void Create(const VendorServiceOffer& offer) = 0;
    // A child's notification from FRAME_NOTIFY_EX on; the frame system's own
    // go on to the base procedures.
    virtual void OnNotify(const FrameNotifyRec& rec) = 0;
    // The answer to a request (VENDOR_UI_MSG_ERROR or VENDOR_UI_MSG_DONE;
    // msg is never null).
    virtual void OnAnswer(uint32_t msgId, const void* msg) = 0;

  protected:
    // Whether an answer is the one to the page's request of the transaction
    // kind: then a failure is shown in the page's error box (errorChild) and
    // a success plays doneSound (none when 0).
    bool TakeAnswer(uint32_t msgId, const void* msg, uint32_t kind, uint32_t errorChild,
                    uint32_t doneSound) const;
    // A notification of the page's item list for the detail child beside
    // it: a selection shows its item there, a cleared selection empties and
    // hides it (true: the page then has no item to act on).
    bool DetailFollowsList(const FrameNotifyRec& rec, uint32_t detailChild) const;
    // A click of the page's exit button closes the window.
    void CloseOnClick(const FrameNotifyRec& rec) const;
};

// The standard page size, and the client size of a page before it has one;
// the same as the size its form is defined in.
const FramePoint VENDOR_FORM_SIZE = {420, 480};
const GrDims VENDOR_FORM_DIMS = {420, 480};
// Anchors of the pages' form controls: to every side, and to one corner.
const uint32_t VENDOR_FORM_ALL =
    FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM;
const uint32_t VENDOR_FORM_TL = FRAME_FORM_LEFT | FRAME_FORM_TOP;
const uint32_t VENDOR_FORM_BL = FRAME_FORM_LEFT | FRAME_FORM_BOTTOM;
const uint32_t VENDOR_FORM_BR = FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM;
const uint32_t VENDOR_FORM_TR = FRAME_FORM_RIGHT | FRAME_FORM_TOP;

// A page of the window's standard size that lays its children out in Layout
// whenever its frame is sized.
class CVendorFormPage : public CVendorPage
{
  public:
    void OnSize(void*) override { Layout(); }
    void OnMeasure(void* msg) override;

    virtual void Layout() = 0;
};

// The procedure of a page class T (a CVendorPage), after the page's own
// messages: the answers to requests reach OnAnswer. Both may close the window,
// and the page with it, so they are answered here, where nothing touches the
// page afterwards.
template <class T>
int32_t VendorPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY && hdr->param && *hdr->param) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId >= FRAME_NOTIFY_EX) {
            UiCtlInstanceOf<T>(hdr)->OnNotify(*rec);
            return 0;
        }
    }
    if (hdr->msgId == VENDOR_UI_MSG_ERROR || hdr->msgId == VENDOR_UI_MSG_DONE) {
        if (msg && hdr->param && *hdr->param)
            UiCtlInstanceOf<T>(hdr)->OnAnswer(hdr->msgId, msg);
        return 0;
    }
    return UiCtlBoundProc<T>(hdr, msg, out);
}
