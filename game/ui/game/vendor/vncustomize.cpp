// The customize page.
#include "game/ui/game/vendor/vncustomize.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnplayerinventory.h"
#include "game/ui/uicolor.h"

namespace {

const uint32_t VNCUST_TEXT_CUSTOMIZE = 977;
const uint32_t VNCUST_TEXT_HELP = 978;
const uint32_t VNCUST_TEXT_CUSTOMIZED = 979;
// The button starts disabled and is only enabled by UpdateButton, once the detail entry has
// reported that the item can be customized.
const uint32_t VNCUST_BTN_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_DISABLED;
const uint32_t VNCUST_DETAIL_STYLES = VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN;
const uint32_t VNCUST_BAG_SELECT_STYLES = VN_BAG_SELECT_STYLE_EQUIPPED;
// Tested against the item data's flags in VnCustomizeFilter; items without this bit are rejected
// there.
const uint32_t VNCUST_FLAG_CUSTOMIZABLE = 0x2000000;
const uint32_t VNCUST_SOUND_DONE = 144762;
// Sent by the detail entry to the page with 1 or 0; OnNotify stores it in detailCan.
const uint32_t VNCUST_NOTIFY_CAN = 9;

// Each row gives left, top, width and height. The rows stack with small gaps: the inventory ends
// at 28 + 256 = 284 and the detail starts at 288, ending at 438 above the buttons at 446.
const FrameFormControl VNCUST_FORM[] = {
    {VN_CUSTOMIZE_TXT_HELP, 8, 4, 404, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_CUSTOMIZE_INVENTORY, 8, 28, 404, 256, VENDOR_FORM_ALL, 0, 0},
    {VN_CUSTOMIZE_DETAIL, 8, 288, 404, 150, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_CUSTOMIZE_BTN_CUSTOMIZE, 220, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_CUSTOMIZE_BTN_EXIT, 320, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
};
const GrDims VNCUST_ITEM_SIZE = {380, 44};
const FrameFormControl VNCUST_ITEM_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 40, 40, VENDOR_FORM_TL, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 380, 44, VENDOR_FORM_ALL, 0, 0},
    {VN_ITEM_CHILD_NAME, 48, 2, 220, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_CUSTOMIZE_ITEM_TXT_CUSTOMIZED, 270, 12, 106, 20, VENDOR_FORM_TR, 0, 0},
};
const GrDims VNCUST_DETAIL_SIZE = {404, 150};
const FrameFormControl VNCUST_DETAIL_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 52, 64, VENDOR_FORM_TL, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 404, 150, VENDOR_FORM_ALL, 0, 0},
    {VN_ITEM_CHILD_NAME, 60, 2, 200, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_ITEM_CHILD_DESC, 60, 44, 340, 100, VENDOR_FORM_ALL, 0, 0},
    {VN_CUSTOMIZE_ITEM_GOLD, 270, 4, 130, 20, VENDOR_FORM_TR, 0, 0},
};

// One class serves both the inventory rows and the detail entry; IsDetail decides which children
// are made. A row shows a mark for items already customized, the detail shows the fee, and only
// the detail reports to the page.
class CVnCustomizeItem : public VnItem
{
  public:
    void OnCreate(void* msg) override
    {
        // Gold changes arrive through this message, and VnCustomizeItemProc answers them by
        // checking again whether the fee can be paid.
        FrameRegisterMessage(m_frameId, ITEM_UI_MSG_GOLD);
        Build(nullptr);
        if (IsDetail()) {
            FrameCreate(m_frameId, 0, VN_CUSTOMIZE_ITEM_GOLD, GoldDisplayProc, nullptr, u"Gold");
            FrameDefineForm(m_frameId, u"VnCustomize-Item-Detail", VNCUST_DETAIL_SIZE,
                            sizeof(VNCUST_DETAIL_FORM) / sizeof(VNCUST_DETAIL_FORM[0]),
                            VNCUST_DETAIL_FORM);
        } else {
            const uint32_t mark = FrameCreate(m_frameId, 0, VN_CUSTOMIZE_ITEM_TXT_CUSTOMIZED,
                                              CtlTextProc, nullptr, u"TxtCustomized");
            CtlTextSetCoded(mark, TextEncodeId(VNCUST_TEXT_CUSTOMIZED));
            FrameShow(mark, 0);
            FrameDefineForm(m_frameId, u"VnCustomize-Item", VNCUST_ITEM_SIZE,
                            sizeof(VNCUST_ITEM_FORM) / sizeof(VNCUST_ITEM_FORM[0]),
                            VNCUST_ITEM_FORM);
        }
        // The item is set last, when the mark or gold child already exists. A missing parameter or
        // an id of 0 sets no item.
        const uint32_t* item = FrameCreateParam<uint32_t>(msg);
        if (item && *item)
            SetItem(*item);
    }

    // The page sends its fee only to the detail entry, so in a row this stays 0 and the gold test
    // passes for any amount.
    uint32_t fee = 0;
    // The last result of CheckAffordable, kept so that an unchanged result need not be reported
    // again.
    bool can = false;

    void Refresh(uint32_t flag) override
    {
        VnItem::Refresh(flag);
        // With no item this is false, which gives the normal text colour and a hidden mark.
        const bool customized = m_itemId && ItemCliHasCustomName(m_itemId);
        const uint32_t color = customized ? UI_COLOR_DIM : UI_COLOR_TEXT;
        FrameSendMessage(FrameGetChild(m_frameId, VN_ITEM_CHILD_NAME), CTLTEXTML_MSG_SET_TEXT_COLOR,
                         const_cast<uint32_t*>(&color), nullptr);
        // The detail entry creates no mark, so the lookup finds nothing there and the step is
        // skipped.
        if (const uint32_t mark = FrameGetChild(m_frameId, VN_CUSTOMIZE_ITEM_TXT_CUSTOMIZED))
            FrameShow(mark, customized ? 1 : 0);
        CheckAffordable(flag != 0);
    }

    // Gold equal to the fee is enough: with a fee of 100, 100 gold passes and 99 fails. If gold
    // then drops from 500 to 300 the result stays true, so without force nothing is sent.
    void CheckAffordable(bool force)
    {
        // An item customised already carries its name, so it is never a
        // plain single; the server decides whether it may be done again.
        const bool now = m_itemId && ItemCliGetGold() >= fee &&
                         (ItemCliHasCustomName(m_itemId) || ItemCliIsPlainSingle(m_itemId));
        if (now == can && !force)
            return;
        can = now;
        if (IsDetail())
            FrameNotifyParent(m_frameId, VNCUST_NOTIFY_CAN, can ? 1 : 0, 0);
    }

    void SetFee(uint32_t amount)
    {
        fee = amount;
        // Rows have no gold child. The amount travels in the pointer argument itself, not behind
        // an address.
        if (const uint32_t gold = FrameGetChild(m_frameId, VN_CUSTOMIZE_ITEM_GOLD))
            FrameSendMessage(gold, GOLD_DISPLAY_MSG_SET_AMOUNT,
                             reinterpret_cast<void*>(uintptr_t(fee)), nullptr);
        // Forced, because Select clears the page's detailCan without telling this entry; an
        // unchanged result must still be sent for the page to catch up.
        CheckAffordable(true);
    }
};

// The page keeps the selection, the detail's verdict and whether a request is out, and derives the
// button state from these three. Any change to one of them has to be followed by UpdateButton.
class CVnCustomize : public CVendorPage
{
  public:
    uint32_t fee = 0;
    // Set once CharCliTransact returns 0 and cleared in OnAnswer; while it is true, Customize
    // refuses to send another request.
    bool issued = false;
    bool detailCan = false;
    uint32_t m_selectedItemId = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void UpdateButton()
    {
        FrameEnable(Child(VN_CUSTOMIZE_BTN_CUSTOMIZE),
                    detailCan && !issued && m_selectedItemId ? 1 : 0);
    }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_CUSTOMIZE,
                   "service.service == CHAR_TRANSACTION_CUSTOMIZE");
        // Stored before Select runs below, since Select passes it on to the detail entry.
        fee = offer.value;
        FrameCreate(m_frameId, 0, VN_CUSTOMIZE_BTN_EXIT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_DONE)), u"BtnExit");
        FrameCreate(m_frameId, VNCUST_BTN_STYLES, VN_CUSTOMIZE_BTN_CUSTOMIZE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VNCUST_TEXT_CUSTOMIZE)), u"BtnCustomize");
        FrameShow(FrameCreate(m_frameId, VNCUST_DETAIL_STYLES, VN_CUSTOMIZE_DETAIL,
                              VnCustomizeItemProc, nullptr, u"ItemDetail"),
                  0);
        // Rows use the same item procedure as the detail entry; the filter decides which items
        // qualify.
        VnPlayerInventoryCreate inv = {VNCUST_BAG_SELECT_STYLES, VnCustomizeFilter, 0,
                                       VnCustomizeItemProc};
        FrameCreate(m_frameId, 0, VN_CUSTOMIZE_INVENTORY, VnPlayerInventoryProc, &inv,
                    u"PlayerInventory");
        const uint32_t help =
            FrameCreate(m_frameId, 0, VN_CUSTOMIZE_TXT_HELP, CtlTextProc, nullptr, u"TxtHelp");
        CtlTextSetCoded(help, TextEncodeId(VNCUST_TEXT_HELP));
        FrameDefineForm(m_frameId, u"VnCustomize", VENDOR_FORM_DIMS,
                        sizeof(VNCUST_FORM) / sizeof(VNCUST_FORM[0]), VNCUST_FORM);
        // The inventory is asked for its selection so that the page starts in step with it. A 0
        // takes Select's empty branch, leaving the detail hidden and the button disabled.
        const uint32_t current =
            FrameAsk<uint32_t>(Child(VN_CUSTOMIZE_INVENTORY), VN_INV_MSG_GET_SELECTED);
        Select(current);
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_ERROR);
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_DONE);
    }

    // The item goes to the detail before the fee, because setting the fee runs the affordability
    // check on the item held at that moment. The forced notification from that check is what
    // refreshes detailCan for the new selection.
    void Select(uint32_t item)
    {
        const uint32_t detail = Child(VN_CUSTOMIZE_DETAIL);
        m_selectedItemId = item;
        if (item) {
            FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
            FrameSendMessage(detail, VN_CUSTOMIZE_ITEM_MSG_SET_FEE,
                             reinterpret_cast<void*>(uintptr_t(fee)), nullptr);
            FrameShow(detail, 1);
        } else {
            FrameSendMessage(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
            FrameShow(detail, 0);
            // Cleared here directly, so the empty selection does not depend on a notification from
            // the detail.
            detailCan = false;
        }
        UpdateButton();
    }

    // Reached from the button and from activating an inventory entry. The second path bypasses the
    // button, so its enabled state is checked here as well.
    void Customize()
    {
        if (!m_selectedItemId || issued || !FrameIsEnabled(Child(VN_CUSTOMIZE_BTN_CUSTOMIZE)))
            return;
        // A copy is passed, so the call gets no pointer to the page's own selection.
        uint32_t item = m_selectedItemId;
        // A nonzero result returns with issued still false, so the player can try again.
        if (CharCliTransact(CHAR_TRANSACTION_CUSTOMIZE, fee, 1, &item, nullptr, 0, 0, nullptr,
                            nullptr) != 0)
            return;
        issued = true;
        UpdateButton();
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_CUSTOMIZE_INVENTORY:
                // The two notifications carry their parameter differently: a selection passes a
                // pointer to the id, null for none, while an activation passes the id itself.
                // Activation counts only for the selected item, the one whose detail is shown.
                if (rec.notifyId == VN_INV_NOTIFY_SELECTION)
                    Select(rec.param ? *reinterpret_cast<const uint32_t*>(rec.param) : 0);
                else if (rec.notifyId == VN_INV_NOTIFY_ACTIVATED &&
                         uint32_t(rec.param) == m_selectedItemId)
                    Customize();
                return;
            case VN_CUSTOMIZE_DETAIL:
                if (rec.notifyId == VNCUST_NOTIFY_CAN) {
                    detailCan = rec.param != 0;
                    UpdateButton();
                }
                return;
            case VN_CUSTOMIZE_BTN_CUSTOMIZE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Customize();
                return;
            case VN_CUSTOMIZE_BTN_EXIT:
                CloseOnClick(rec);
                return;
            default:
                return;
        }
    }

    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        // With no request out, the test stops before TakeAnswer is called. An answer it does not
        // accept leaves the page waiting.
        if (!issued || !TakeAnswer(msgId, msg, CHAR_TRANSACTION_CUSTOMIZE, VN_CUSTOMIZE_ERROR,
                                   VNCUST_SOUND_DONE))
            return;
        issued = false;
        // The selection and detailCan are kept, so the button comes back at once if the detail
        // still reports that the item can be customized.
        UpdateButton();
    }
};

} // namespace

// Returns false for items that CheckAffordable could accept, apart from gold, and true for the
// rest. Both must agree on the custom name and plain single tests, or the list and the button
// would follow different rules.
bool VnCustomizeFilter(uint32_t itemId, uint32_t)
{
    const ItemCliData* data = ItemCliGetData(itemId);
    // An item without data is treated like one lacking the flag.
    if (!data || !(data->flags & VNCUST_FLAG_CUSTOMIZABLE))
        return true;
    if (ItemCliHasCustomName(itemId))
        return false;
    return !ItemCliIsPlainSingle(itemId);
}

int32_t VnCustomizeItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Without a bound entry these messages are not handled here and go on to VnItemBoundProc like
    // the others.
    if (auto* entry = UiCtlBoundAs<CVnCustomizeItem>(hdr)) {
        switch (hdr->msgId) {
            case VN_CUSTOMIZE_ITEM_MSG_SET_FEE:
                entry->SetFee(uint32_t(uintptr_t(msg)));
                return 0;
            case ITEM_UI_MSG_GOLD:
                // Not forced, so a gold change reaches the page only when it turns the result
                // around.
                entry->CheckAffordable(false);
                return 0;
            default:
                break;
        }
    }
    return VnItemBoundProc<CVnCustomizeItem>(hdr, msg, out);
}

int32_t VnCustomizeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Answered here, ahead of the common page procedure, with 1 while a request is out and 0
    // otherwise.
    if (hdr->msgId == VN_CUSTOMIZE_MSG_IS_ISSUED) {
        FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CVnCustomize>(hdr)->issued);
        return 0;
    }
    return VendorPageProc<CVnCustomize>(hdr, msg, out);
}
