// The vendor window's item entry and quantity spinner.
#include "game/ui/game/vendor/vnitem.h"

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclinames.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictledit.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/tips/gmtipitem.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/uitext.h"
#include "game/ui/uiicon.h"
#include "game/ui/uitip.h"

#include <cstdio>

namespace {

// Runs two controls of the vendor pages. An item entry is built from its frame styles and create
// parameter; SetItem stores the id and drives image, tooltip and texts, and VnItemAnswer turns
// later messages and broadcasts into the same refresh steps, while virtual methods let derived
// entries change name flags, texts or tooltip. The quantity control sends create values, spinner
// clicks, typed text and value messages through the clamp in Set, so the stored value changes in
// one place. Only the player's changes are reported to the parent; changes by message just rewrite
// the edit box.
const uint32_t VNITEM_IMAGE_FLAGS = 2;
const uint32_t VNITEM_IMAGE_FLAGS_IN_USE = 0x42;
const int32_t VNITEM_MARKUP_STYLE = 16;
const int32_t VNITEM_DETAIL_TEXT_STYLE = 7;
const uint32_t VNITEM_DESC_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// 0x40000 is not a style the multi-line text reads; kept as the page always
// had it.
const uint32_t VNITEM_DESC_PAGE_STYLES = 0x40000;
const uint32_t VNITEM_TIP_FLAGS = 255;
const uint32_t VNITEM_MOUSE_ALL = 0xffffffff;

// Default layouts, used where the form file has none.
const GrDims VNITEM_FORM_SIZE = {300, 44};
const FrameFormControl VNITEM_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 40, 40, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 300, 44,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
    {VN_ITEM_CHILD_NAME, 48, 2, 170, 40, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0,
     0},
};
const GrDims VNITEM_DETAIL_FORM_SIZE = {300, 160};
const FrameFormControl VNITEM_DETAIL_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 52, 64, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 300, 160,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
    {VN_ITEM_CHILD_NAME, 60, 2, 150, 40, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0,
     0},
    {VN_ITEM_CHILD_DESC, 60, 44, 236, 112,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
};
const GrDims VNQUANTITY_FORM_SIZE = {160, 24};
const FrameFormControl VNQUANTITY_FORM[] = {
    {VN_QUANTITY_CHILD_LABEL, 0, 2, 60, 20, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {VN_QUANTITY_CHILD_EDIT, 62, 0, 78, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {VN_QUANTITY_CHILD_SPINNER, 142, 0, 16, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
};

void VnitemSetTooltipPlacement(uint32_t frameId)
{
    UiTipPlaceTowardsMiddle(frameId, FrameGetScreenCentre(frameId).x);
}

} // namespace

// ---------------------------------------------------------------------------
// Item entry

void VnItem::GetShowFlags(uint32_t* flags)
{
    ASSERT_MSG(flags, "itemShowFlags");
}

// One call yields both texts, but they may need different flags. The name uses the flags as
// GetShowFlags leaves them, while the description keeps the base flags. The name is sent to its
// control before the second call can replace the pointers.
void VnItem::Refresh(uint32_t)
{
    UpdateImageFlags();
    const uint32_t f = m_option ? VN_ITEM_SHOW_FLAGS_OPTION : VN_ITEM_SHOW_FLAGS;
    uint32_t g = f;
    GetShowFlags(&g);
    const char16_t* name = nullptr;
    const char16_t* desc = nullptr;
    ItemCliGetDescriptionText(m_itemId, g, m_option, &name, &desc);
    CtlTextMlSetCoded(FrameGetChild(m_frameId, VN_ITEM_CHILD_NAME), name ? name : u"");
    if (!m_detail)
        return;
    // The name texts are rebuilt by the next call: the description is taken
    // from the base flags.
    if (g != f)
        ItemCliGetDescriptionText(m_itemId, f, m_option, &name, &desc);
    // The description child is a view around a text page, so the text goes to the page and not to
    // the view.
    const uint32_t view = FrameGetChild(m_frameId, VN_ITEM_CHILD_DESC);
    // A null or zero-length description is replaced and still sent, so the previous item's
    // description does not stay in the page.
    const char16_t* text = desc && desc[0] ? desc : TextEncodeId(UI_TEXT_EMPTY);
    FrameSendMessage(CtlViewGetPage(view), CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(text),
                     nullptr);
}

// The tooltip record holds the id as it is at this call, so the tooltip has to be attached again
// when the item changes; SetItem does so.
void VnItem::AttachTooltip()
{
    GmTipItemInfo tip = {m_itemId, VNITEM_TIP_FLAGS};
    FrameSetTooltip(m_frameId, 0, GmTipItemInfoProc, &tip, sizeof(tip));
}

// m_detail is settled before the children are made because it decides which ones there are, and
// SetItem and Refresh read it later. The item comes last, since SetItem sends to the children by
// their codes. A null or zero item leaves the entry empty until VN_ITEM_MSG_SET_ITEM arrives.
void VnItem::Build(const uint32_t* item)
{
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_CHANGED);
    FrameRegisterMessage(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
    m_detail = FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL) != 0;
    UiCtlItemImageCreate image = {VNITEM_IMAGE_FLAGS, 0, 0, 0};
    FrameCreate(m_frameId, 0, VN_ITEM_CHILD_IMAGE, UiCtlItemImageProc, &image, u"ImgItem");
    const uint32_t name = FrameCreate(m_frameId, 0, VN_ITEM_CHILD_NAME, CtlTextMlProc, nullptr,
                                      u"TxtName");
    FrameSetMouseFlags(name, 0, VNITEM_MOUSE_ALL);
    FrameSendMessage(name, CTLTEXTML_MSG_SET_TEXT_FLAGS,
                     reinterpret_cast<void*>(uintptr_t(VNITEM_MARKUP_STYLE)), nullptr);
    if (m_detail)
        FrameSetTextStyle(name, VNITEM_DETAIL_TEXT_STYLE);
    const uint32_t selection =
        FrameCreate(m_frameId, 0, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, nullptr, u"Selection");
    FrameSetDepth(selection, -1);
    if (m_detail) {
        CtlViewCreateRec page = {VNITEM_DESC_PAGE_STYLES, CtlTextMlProc, nullptr};
        FrameCreate(m_frameId, VNITEM_DESC_VIEW_STYLES, VN_ITEM_CHILD_DESC, UiCtlViewProc, &page,
                    u"TxtDesc");
    }
    // Without the layout style Build defines no form, which leaves a derived entry free to define
    // its own.
    if (FrameTestStyles(m_frameId, VN_ITEM_STYLE_LAYOUT)) {
        if (m_detail)
            FrameDefineForm(m_frameId, u"VnItem-Detail", VNITEM_DETAIL_FORM_SIZE,
                            sizeof(VNITEM_DETAIL_FORM) / sizeof(VNITEM_DETAIL_FORM[0]),
                            VNITEM_DETAIL_FORM);
        else
            FrameDefineForm(m_frameId, u"VnItem", VNITEM_FORM_SIZE,
                            sizeof(VNITEM_FORM) / sizeof(VNITEM_FORM[0]), VNITEM_FORM);
    }
    if (item && *item)
        SetItem(*item);
}

// The id is stored first because AttachTooltip and Refresh read it from the member. Refresh gets 1
// here to mark a new item, as against 0 when the item's data or the option changed.
void VnItem::SetItem(uint32_t item)
{
    m_itemId = item;
    UiCtlItemImageItem rec = {0, item, 0};
    FrameSendMessage(FrameGetChild(m_frameId, VN_ITEM_CHILD_IMAGE), UI_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                     &rec, nullptr);
    if (!m_detail)
        AttachTooltip();
    Refresh(1);
}

// Works out the flags afresh and sends the whole word, so an item that leaves its equip slot or
// weapon set goes back from 0x42 to 2. An item outside the inventory gets 2. The id is tested
// first, so an empty entry makes no inventory queries.
void VnItem::UpdateImageFlags()
{
    uint32_t flags = VNITEM_IMAGE_FLAGS;
    if (m_itemId && ItemCliIsInInventory(m_itemId) &&
        (ItemCliGetWeaponSetMask(m_itemId) ||
         ItemCliGetEquipSlot(m_itemId) != ITEM_EQUIP_SLOT_NONE))
        flags = VNITEM_IMAGE_FLAGS_IN_USE;
    FrameSendMessage(FrameGetChild(m_frameId, VN_ITEM_CHILD_IMAGE), UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<void*>(uintptr_t(flags)), nullptr);
}

void VnItem::OnCreate(void* msg)
{
    Build(FrameCreateParam<uint32_t>(msg));
}

// Other buttons and a null record are ignored. A press flagged as a double click sends the double
// click code in place of the click code, not both.
void VnItemNotifyClick(uint32_t frameId, const void* msg)
{
    const auto* mouse = static_cast<const FrameMouseRec*>(msg);
    if (mouse && mouse->button == 0)
        FrameNotifyParent(frameId,
                          mouse->doubleClick ? VN_ITEM_NOTIFY_DOUBLE_CLICKED : VN_ITEM_NOTIFY_CLICKED,
                          0, 0);
}

void VnItem::OnMouseDown(void* msg)
{
    VnItemNotifyClick(m_frameId, msg);
}

void VnItem::OnMouseHover(void* msg)
{
    if (!m_detail)
        FrameSendMessage(FrameGetChild(m_frameId, VN_ITEM_CHILD_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_HOVER, msg, nullptr);
}

// The width follows the offer when there is one: in the list form a maxWidth of 500 gives 500 by
// 44, while 0 gives the form's own 300 by 44. The height is fixed at 44 or 160, however long the
// texts are.
void VnItem::OnMeasure(void* msg)
{
    // A list stacks its entries by their desired height: the form's.
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const GrDims& form = m_detail ? VNITEM_DETAIL_FORM_SIZE : VNITEM_FORM_SIZE;
    FrameAnswerMeasure(
        msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : float(form.x), float(form.y)});
    KeepFromBase(1);
}

void VnItem::OnMove(void*)
{
    VnitemSetTooltipPlacement(m_frameId);
}

// Returns true for the two item broadcasts even when they concern another item, so they do not
// reach the bound procedure. A derived entry that wants them has to look at them before it calls
// VnItemBoundProc.
bool VnItemAnswer(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param || !*hdr->param)
        return false;
    VnItem* entry = UiCtlInstanceOf<VnItem>(hdr);
    switch (hdr->msgId) {
        case VN_ITEM_MSG_UNHIGHLIGHT:
        case VN_ITEM_MSG_HIGHLIGHT:
            FrameSendMessage(FrameGetChild(hdr->frameId, VN_ITEM_CHILD_SELECTION),
                             GM_CTL_SELECTION_MSG_SET_SELECTED,
                             reinterpret_cast<void*>(uintptr_t(hdr->msgId == VN_ITEM_MSG_HIGHLIGHT)),
                             nullptr);
            return true;
        case VN_ITEM_MSG_CLEAR:
            // With the id at 0 the item broadcasts below no longer match this entry.
            entry->m_itemId = 0;
            return true;
        case VN_ITEM_MSG_GET_INFO:
            ASSERT_MSG(out, "itemInfo");
            *static_cast<uint32_t*>(out) = entry->m_itemId;
            return true;
        case VN_ITEM_MSG_GET_ID:
            ASSERT_MSG(out, "itemId");
            *static_cast<uint32_t*>(out) = entry->m_itemId;
            return true;
        case VN_ITEM_MSG_SET_ITEM:
            entry->SetItem(msg ? *static_cast<const uint32_t*>(msg) : 0);
            return true;
        case VN_ITEM_MSG_SET_OPTION: {
            // The option travels in the pointer value itself. An unchanged word costs no rebuild;
            // going from 0 to nonzero switches the base flags from 0x4D to 0x4F.
            const uint32_t option = uint32_t(reinterpret_cast<uintptr_t>(msg));
            if (option != entry->m_option) {
                entry->m_option = option;
                entry->Refresh(0);
            }
            return true;
        }
        // This broadcast passes a pointer to the id, whereas the icon broadcast below packs the id
        // into the pointer value. Reading one in the manner of the other would use an id as an
        // address.
        case ITEM_UI_MSG_ITEM_CHANGED:
            if (msg && entry->m_itemId && *static_cast<const uint32_t*>(msg) == entry->m_itemId)
                entry->Refresh(0);
            return true;
        case UI_MSG_ITEM_ICON_CHANGED:
            if (entry->m_itemId && uint32_t(reinterpret_cast<uintptr_t>(msg)) == entry->m_itemId) {
                entry->UpdateImageFlags();
                // Redrawn explicitly, since the flags just sent can be the same as before although
                // the icon changed.
                FrameInvalidateContent(FrameGetChild(hdr->frameId, VN_ITEM_CHILD_IMAGE));
            }
            return true;
        default:
            return false;
    }
}

int32_t VnItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VnItemBoundProc<VnItem>(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Quantity spinner

namespace {

const uint32_t VNQUANTITY_LABEL_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_RIGHT;
const uint32_t VNQUANTITY_EDIT_STYLES = CTL_EDIT_STYLE_NUMERIC;
const uint32_t VNQUANTITY_SPINNER_STYLES = CTL_SCROLL_STYLE_BUTTONS_ONLY;
const uint32_t VNQUANTITY_EDIT_CHARS = 10;
// Room for the ten digits of 4294967295, the largest 32-bit value, and the terminator.
const uint32_t VNQUANTITY_TEXT_CHARS = 16;

class CVnQuantity : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;

    void WriteValue() const
    {
        char buffer[VNQUANTITY_TEXT_CHARS];
        const int written = std::snprintf(buffer, sizeof(buffer), "%u", m_value);
        ASSERT_MSG(written > 0 && unsigned(written) <= VNQUANTITY_EDIT_CHARS,
                   "charsWritten != (unsigned)-1");
        char16_t text[VNQUANTITY_TEXT_CHARS] = {};
        for (int i = 0; i < written; ++i)
            text[i] = char16_t(buffer[i]);
        FrameSendMessage(FrameGetChild(m_frameId, VN_QUANTITY_CHILD_EDIT), CTL_EDIT_MSG_SET_TEXT,
                         text, nullptr);
    }
    // Stores a clamped value; true when it changed.
    bool Set(uint64_t v)
    {
        const uint32_t clamped = VnQuantityClamp(v, m_step, m_max);
        if (clamped == m_value)
            return false;
        m_value = clamped;
        return true;
    }
    // The path for the player's changes. An unchanged value ends here without a notification: with
    // a step of 10 and a maximum of 250, typing 38 in place of 37 stays at 30 and sends nothing.
    // write is false while the player is typing, so that the text is not replaced under the
    // cursor.
    void SetByPlayer(uint64_t v, bool write)
    {
        if (!Set(v))
            return;
        if (write)
            WriteValue();
        FrameNotifyParent(m_frameId, VN_QUANTITY_NOTIFY_CHANGED, m_value, 0);
    }

    uint32_t m_step = 1;
    uint32_t m_max = 1;
    uint32_t m_value = 1;
};

void CVnQuantity::OnCreate(void* msg)
{
    const uint32_t label = FrameCreate(m_frameId, VNQUANTITY_LABEL_STYLES, VN_QUANTITY_CHILD_LABEL,
                                       CtlTextProc, nullptr, u"TxtLabel");
    CtlTextSetCoded(label, TextEncodeId(VENDOR_TEXT_QUANTITY));
    const uint32_t edit = FrameCreate(m_frameId, VNQUANTITY_EDIT_STYLES, VN_QUANTITY_CHILD_EDIT,
                                      UiCtlEditProc, nullptr, u"Edit");
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS,
                     reinterpret_cast<void*>(uintptr_t(VNQUANTITY_EDIT_CHARS)), nullptr);
    const uint32_t spinner = FrameCreate(m_frameId, VNQUANTITY_SPINNER_STYLES,
                                         VN_QUANTITY_CHILD_SPINNER, UiCtlScrollProc, nullptr,
                                         u"Spinner");
    // The spinner's own position is not used: OnChildNotify reads only its line notifications and
    // the value is kept in m_value.
    CtlScrollRange range = {0, 1};
    FrameSendMessage(spinner, CTLSCROLL_MSG_SET_RANGE, &range, nullptr);
    const auto* rec = FrameCreateParam<VnQuantityCreate>(msg);
    if (rec) {
        // Step and maximum go in before Set, which clamps against them.
        m_step = rec->step;
        m_max = rec->max;
        Set(rec->value);
    }
    // Written whatever Set returned: it reports false when the value stays at the default 1, and
    // the box still needs its first text.
    WriteValue();
    FrameDefineForm(m_frameId, u"VnQuantity", VNQUANTITY_FORM_SIZE,
                    sizeof(VNQUANTITY_FORM) / sizeof(VNQUANTITY_FORM[0]), VNQUANTITY_FORM);
}

void CVnQuantity::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == VN_QUANTITY_CHILD_SPINNER) {
        if (rec->notifyId == CTLSCROLL_NOTIFY_LINE_INC) {
            // LINE_INC lowers the value and LINE_DEC raises it. The comparison keeps the unsigned
            // subtraction from wrapping. With a step of 10, a value of 10 gives 0, which the clamp
            // lifts back to 10.
            SetByPlayer(m_value >= m_step ? m_value - m_step : m_step, true);
        } else if (rec->notifyId == CTLSCROLL_NOTIFY_LINE_DEC) {
            // Added in 64 bits so that a value near the 32-bit limit does not wrap to a small one;
            // past that limit the maximum is asked for.
            const uint64_t v = uint64_t(m_value) + m_step;
            SetByPlayer(v > UINT32_MAX ? m_max : v, true);
        }
        KeepFromBase();
        return;
    }
    if (rec->childCode != VN_QUANTITY_CHILD_EDIT)
        return;
    switch (rec->notifyId) {
        case CTL_EDIT_NOTIFY_CHANGED: {
            char16_t text[VNQUANTITY_TEXT_CHARS] = {};
            CtlEditTextRec get = {VNQUANTITY_TEXT_CHARS - 1, text};
            FrameSendMessage(rec->childId, CTL_EDIT_MSG_GET_TEXT, &get, nullptr);
            // The text stays as typed until the box loses the focus.
            SetByPlayer(VnQuantityParse(text), false);
            break;
        }
        case CTL_EDIT_NOTIFY_FOCUS_LOST:
            WriteValue();
            break;
        // Giving up the focus is enough here: the focus-lost case then writes the stored value
        // into the box.
        case CTL_EDIT_NOTIFY_ENTER:
        case CTL_EDIT_NOTIFY_ENTER + 1:
        case CTL_EDIT_NOTIFY_ENTER + 2:
            FrameSetFocus(0);
            break;
        default:
            break;
    }
    KeepFromBase();
}

} // namespace

// The order of the tests matters. The maximum comes first and is returned as it is, even when it
// is no multiple of the step; values in between are rounded down. With step 10 and maximum 255,
// 300 gives 255, 37 gives 30 and 4 gives 10. A step of 0 skips the rounding, which would divide by
// zero.
uint32_t VnQuantityClamp(uint64_t v, uint32_t s, uint32_t m)
{
    if (v > m)
        return m;
    if (v < s)
        return s;
    return s ? uint32_t(v - v % s) : uint32_t(v);
}

// Stops at the first character that is no digit, so "12a" gives 12, and a null text gives 0. The
// saturated value 4294967296 times ten plus a digit still fits 64 bits and exceeds the limit
// again, so a longer number stays saturated.
uint64_t VnQuantityParse(const char16_t* text)
{
    const uint64_t limit = UINT32_MAX;
    uint64_t v = 0;
    for (; text && *text >= u'0' && *text <= u'9'; ++text) {
        v = v * 10 + uint64_t(*text - u'0');
        if (v > limit)
            v = limit + 1; // saturated: above every maximum
    }
    return v;
}

uint32_t VnQuantityGetValue(uint32_t frameId)
{
    return FrameAsk<uint32_t>(frameId, VN_QUANTITY_MSG_GET_VALUE);
}

int32_t VnQuantityProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_QUANTITY_MSG_GET_VALUE:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CVnQuantity>(hdr)->m_value);
            return 0;
        case VN_QUANTITY_MSG_SET_STEP:
            UiCtlInstanceOf<CVnQuantity>(hdr)->m_step = uint32_t(reinterpret_cast<uintptr_t>(msg));
            return 0;
        // A lower maximum may pull the value down. The box is then rewritten, but the parent gets
        // no notification.
        case VN_QUANTITY_MSG_SET_MAX: {
            CVnQuantity* q = UiCtlInstanceOf<CVnQuantity>(hdr);
            q->m_max = uint32_t(reinterpret_cast<uintptr_t>(msg));
            if (q->Set(q->m_value))
                q->WriteValue();
            return 0;
        }
        case VN_QUANTITY_MSG_SET_VALUE: {
            CVnQuantity* q = UiCtlInstanceOf<CVnQuantity>(hdr);
            if (q->Set(uint32_t(reinterpret_cast<uintptr_t>(msg))))
                q->WriteValue();
            return 0;
        }
        default:
            return UiCtlBoundProc<CVnQuantity>(hdr, msg, out);
    }
}
