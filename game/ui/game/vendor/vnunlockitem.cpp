// The item unlock page.
#include "game/ui/game/vendor/vnunlockitem.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constchar.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/tips/gmtipitem.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnunlockskill.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/ui/uitip.h"
#include "game/const/const.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

const uint32_t VNUITEM_TEXT_UNLOCK = 1072;
const uint32_t VNUITEM_TEXT_INTRO = 1073;
const uint32_t VNUITEM_TEXT_COMMON = 61766;
const uint32_t VNUITEM_BTN_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNUITEM_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_QUEUE;
// The style of the outer list, whose items are the profession groups. The item lists inside the
// groups use VNUITEM_GROUP_LIST_STYLES, and the page keeps the selection single across them in
// OnGroupNotify.
const uint32_t VNUITEM_GROUPS_STYLES =
    CTLFRAMELIST_STYLE_SELECT_MOVES | CTLFRAMELIST_STYLE_SELECT_FIRST;
const uint32_t VNUITEM_GROUP_LIST_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t VNUITEM_DETAIL_STYLES = VN_ITEM_STYLE_DETAIL | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNUITEM_POINTS_STYLES =
    REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNUITEM_COST_STYLES = REWARD_POINTS_STYLE_COLOR | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNUITEM_TYPE_STYLES = CTLBTN_STYLE_RADIO;
const uint32_t VNUITEM_TYPE_FIRST_STYLE = CTLBTN_STYLE_RADIO_FIRST;
const uint32_t VNUITEM_TAG_STYLES = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_RIGHT;
const uint32_t VNUITEM_TIP_FLAGS = 95;
const uint32_t VNUITEM_TYPE_COMPONENT = 8;
// Passed as the profession of a group that has no header. It works because VnUnlockGroupProc
// builds a header just for values below CHAR_PROFESSIONS, so it must not fall into that range.
const uint32_t VNUITEM_NO_PROFESSION = 11;
// Marks a dialog answer as a request for a list of items. The item type goes into the low 24 bits,
// so type 27 is sent as 0x0F00001B.
const uint32_t VNUITEM_ANSWER_LIST = 0x0F000000;
// The item type of each button from left to right. The pictures follow another order, kept in
// VnUnlockItemTypeImage; a type added here needs a place there too, or its button stays without a
// picture.
const uint32_t VNUITEM_TYPES[VN_UNLOCK_ITEM_TYPE_BUTTONS] = {0,  27, 2,  15, 5,  26,
                                                             32, 35, 36, 12, 22, 40};
const float VNUITEM_HEADER_HEIGHT = 24;
// Type button messages and content layers.
const uint32_t VNUITEM_TYPE_MSG_GET = 81;
const float VNUITEM_TYPE_SIDE = 32;
const float VNUITEM_TYPE_GAP = 4;
const unsigned VNUITEM_LAYER_TYPE = 0;
const unsigned VNUITEM_LAYER_CHECK = 1;
const unsigned VNUITEM_LAYER_HIGHLIGHT = 2;
// The type tooltip: one kind of upgrade, or two on two lines.
const uint32_t VNUITEM_TEXT_TWO_LINES = 54506;
const uint32_t VNUITEM_TEXT_FOCUS_CORE = 39659;
const uint32_t VNUITEM_TEXT_SHIELD_HANDLE = 39661;
const uint32_t VNUITEM_TYPE_NAMED = 40;
const uint32_t VNUITEM_TYPE_OFFHAND = 12;
const uint32_t VNUITEM_TYPE_MSG_SET = 82;
// Group messages and notifications.
const uint32_t VNUITEM_GROUP_MSG_CLEAR_SELECTION = 70;
const uint32_t VNUITEM_GROUP_MSG_ADD = 72;
const uint32_t VNUITEM_GROUP_MSG_GET_SELECTED = 74;
const uint32_t VNUITEM_GROUP_NOTIFY_ACTIVATED = 8;
const uint32_t VNUITEM_GROUP_NOTIFY_CLEARED = 9;
const uint32_t VNUITEM_GROUP_NOTIFY_SELECTED = 10;

// Carries a number in the pointer parameter of a message. VNUITEM_TYPE_MSG_SET turns it back by
// the same way through uintptr_t.
void* VnuitemWord(uint32_t v)
{
    return reinterpret_cast<void*>(uintptr_t(v));
}

// ---------------------------------------------------------------------------
// Unlock entry

class CVnUnlockItem : public VnItem
{
  public:
    // Build comes first, because the name child that gets its colour below is one of the base's
    // children. The item is set last, when the tag that Refresh asserts exists. A missing or zero
    // item leaves the entry empty, which is how the page creates its detail frame.
    void OnCreate(void* msg) override
    {
        Build(nullptr);
        const uint32_t tag = FrameCreate(m_frameId, VNUITEM_TAG_STYLES, VN_UNLOCK_ITEM_TAG,
                                         CtlTextProc, nullptr, u"TxtTag");
        CtlTextSetCoded(tag, TextEncodeId(VENDOR_TEXT_UNLOCKED));
        FrameShow(tag, 0);
        FrameSendMessage(FrameGetChild(m_frameId, VN_ITEM_CHILD_NAME), CTLTEXTML_MSG_SET_TEXT_COLOR,
                         const_cast<uint32_t*>(&UI_COLOR_TEXT), nullptr);
        const uint32_t* item = FrameCreateParam<uint32_t>(msg);
        if (item && *item)
            SetItem(*item);
    }
    // Takes the base's flags and clears the lowest bit when the item has no unlock cost; flags of
    // 7 become 6, for instance.
    void GetShowFlags(uint32_t* flags) override
    {
        VnItem::GetShowFlags(flags);
        if (!ItemCliGetUnlockCost(m_itemId))
            *flags &= ~1u;
    }
    // An unlock cost of 0 is read as already unlocked, and the tag shows that. The test for
    // m_itemId keeps the tag off an empty entry. The base runs afterwards whatever the flag is.
    void Refresh(uint32_t flag) override
    {
        if (flag) {
            const uint32_t tag = FrameGetChild(m_frameId, VN_UNLOCK_ITEM_TAG);
            ASSERT_MSG(tag, "tagFrameId");
            FrameShow(tag, m_itemId && !ItemCliGetUnlockCost(m_itemId) ? 1 : 0);
        }
        VnItem::Refresh(flag);
    }
    // The tooltip's record is built from the item held at this moment, so it describes that item
    // and has to be attached again for another.
    void AttachTooltip() override
    {
        GmTipItemInfo tip = {m_itemId, VNUITEM_TIP_FLAGS};
        FrameSetTooltip(m_frameId, 0, GmTipItemInfoProc, &tip, sizeof(tip));
    }
};

// ---------------------------------------------------------------------------
// Item type button: a 32 x 32 radio button of one item type, drawn from the
// shared type pictures (each type's picture and, one further, its pushed
// picture), with the check mark while checked and the highlight while the
// pointer is over it.

class CVnTypeButton : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;
    void OnMeasure(void* msg) override;

    // ITEM_TYPES stands for no type yet. VNUITEM_TYPE_MSG_SET replaces it after creation.
    uint32_t m_type = ITEM_TYPES;
};

// The type buttons' pictures, their check mark and their highlight.
UiCtlSharedImages s_vnuitemTypes = {UiCtlBlendedArt(GR_FORMAT_ARGB4444, {32, 32}, {256, 128},
                                                    VN_UNLOCK_ITEM_ART_TYPES,
                                                    VN_UNLOCK_ITEM_TYPE_IMAGES)};
UiCtlSharedImages s_vnuitemCheck = {
    UiCtlBlendedArt(GR_FORMAT_ARGB4444, {32, 32}, {32, 32}, VN_UNLOCK_ITEM_ART_CHECK, 1)};
UiCtlSharedImages s_vnuitemHighlight = {
    UiCtlBlendedArt(GR_FORMAT_ARGB4444, {32, 32}, {32, 32}, VN_UNLOCK_ITEM_ART_HIGHLIGHT, 1)};
// Acquire and release both walk this table, so every set of pictures a button takes is given back.
// A further set belongs here and not in one of the two methods.
UiCtlSharedImages* const VNUITEM_TYPE_ART[] = {&s_vnuitemTypes, &s_vnuitemCheck,
                                               &s_vnuitemHighlight};

// Draws up to three layers: the type's picture, the check mark and the highlight. A set that is
// not loaded is left out, and so is the picture of a type without one, for which
// VnUnlockItemTypeImage returns VN_UNLOCK_ITEM_TYPE_IMAGES. Type 27 has picture 2, and 3 while
// pushed.
void VnuitemTypeBuild(uint32_t frameId, const CVnTypeButton& b, const FrameContentBuiltRec& rec)
{
    const FrameRect& rect = rec.clientRect;
    const unsigned image = VnUnlockItemTypeImage(b.m_type);
    if (s_vnuitemTypes.list && image < VN_UNLOCK_ITEM_TYPE_IMAGES)
        FrameSetLayerImage(frameId, rect, s_vnuitemTypes.list,
                           image + (CtlBtnIsPushed(frameId) ? 1 : 0), VNUITEM_LAYER_TYPE, nullptr);
    if (s_vnuitemCheck.list && CtlBtnGetChecked(frameId))
        FrameSetLayerImage(frameId, rect, s_vnuitemCheck.list, 0, VNUITEM_LAYER_CHECK, nullptr);
    if (s_vnuitemHighlight.list && FrameHasMouseFocus(frameId))
        FrameSetLayerImage(frameId, rect, s_vnuitemHighlight.list, 0, VNUITEM_LAYER_HIGHLIGHT,
                           nullptr);
}

// The pictures are shared by all type buttons, so each button takes its own hold on them here and
// gives it up in OnDestroy. The two calls have to stay paired.
void CVnTypeButton::OnCreate(void*)
{
    for (UiCtlSharedImages* art : VNUITEM_TYPE_ART)
        UiCtlSharedImagesAcquire(art);
    FrameSetTooltipPlacement(m_frameId, 8, 1, FramePoint{0, 0});
}

void CVnTypeButton::OnDestroy()
{
    for (UiCtlSharedImages* art : VNUITEM_TYPE_ART)
        UiCtlSharedImagesRelease(art);
}

void CVnTypeButton::OnBuildContent(void* msg)
{
    // The pictures are the whole face: the base draws no box.
    if (msg)
        VnuitemTypeBuild(m_frameId, *this, *static_cast<const FrameContentBuiltRec*>(msg));
    KeepFromBase();
}

void CVnTypeButton::OnMeasure(void* msg)
{
    // The size is fixed and equals VNUITEM_TYPE_SIDE, the side that the page's layout gives each
    // button.
    FrameAnswerMeasure(msg, FramePoint{32, 32});
    KeepFromBase(1);
}

// Answers the two type messages itself and leaves the rest to the bound class over CtlBtnProc,
// which supplies the radio button. Both messages reach for the instance without a test, so they
// may be sent only to a button that has been created.
int32_t VnUnlockTypeButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VNUITEM_TYPE_MSG_GET:
            ASSERT_MSG(out, "itemType");
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CVnTypeButton>(hdr)->m_type;
            return 0;
        // The type arrives as the parameter's value and not as a pointer. Picture and tooltip both
        // depend on it, so the tip is set again and the content invalidated; otherwise the button
        // would keep its old face.
        case VNUITEM_TYPE_MSG_SET: {
            const uint32_t type = uint32_t(uintptr_t(msg));
            ASSERT_MSG(type < ITEM_TYPES, "itemType < ITEM_TYPES");
            UiCtlInstanceOf<CVnTypeButton>(hdr)->m_type = type;
            const std::u16string tip = VnUnlockItemTypeTip(type);
            UiTipSetText(hdr->frameId, tip.c_str());
            FrameSetTooltipPlacement(hdr->frameId, 8, 1, FramePoint{0, 0});
            FrameInvalidateContent(hdr->frameId);
            return 0;
        }
        default:
            return UiCtlBoundProc<CVnTypeButton, CtlBtnProc>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// Profession group: a header that folds the group, and its item list.

uint32_t VnuitemGroupList(uint32_t group)
{
    // The item list exists in a group with or without a header, so callers need not distinguish
    // the two.
    return FrameGetChild(group, VN_UNLOCK_GROUP_LIST);
}

int32_t VnUnlockGroupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The create message holds a pointer to the profession, hence the double indirection;
            // without a message it counts as 0, the common group.
            const uint32_t profession = msg ? **static_cast<const uint32_t* const*>(msg) : 0;
            const uint32_t list =
                FrameCreate(hdr->frameId, VNUITEM_GROUP_LIST_STYLES, VN_UNLOCK_GROUP_LIST,
                            CtlFrameListSelProc, nullptr, u"Items");
            // A profession outside the range gets no header, and its list stays shown with nothing
            // to fold it.
            if (profession < CHAR_PROFESSIONS) {
                const uint32_t text =
                    profession ? ConstCharGetProfessionText(profession) : VNUITEM_TEXT_COMMON;
                const uint32_t header =
                    FrameCreate(hdr->frameId, CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_NO_BOX,
                                VN_UNLOCK_GROUP_HEADER, UiCtlBtnProc,
                                const_cast<char16_t*>(TextEncodeId(text)), u"Header");
                const uint32_t own = CharCliAgentGetProfPrimary(CharCliAgentGetControlled());
                // The common items and those of the character's own primary profession start
                // unfolded, the others folded. The header's check mark and the list's visibility
                // are set together, since later the one controls the other.
                const bool expanded = profession == 0 || profession == own;
                FrameSendMessage(header, CTLBTN_MSG_SET_CHECKED, VnuitemWord(expanded), nullptr);
                FrameShow(list, expanded ? 1 : 0);
            }
            break;
        }
        // The header takes the upper 24 and the list what remains: in a group 200 high the header
        // starts at 176 and the list is 176 high. Without a header the list gets the full height.
        // A group lower than its header gives the list height 0.
        case FRAME_MSG_RECT_CHANGED: {
            FramePoint size{};
            FrameGetGeometry(hdr->frameId, nullptr, &size, nullptr, nullptr);
            const uint32_t header = FrameGetChild(hdr->frameId, VN_UNLOCK_GROUP_HEADER);
            const float top = header ? size.y - VNUITEM_HEADER_HEIGHT : size.y;
            if (header)
                FrameSetRect(header, FramePoint{0, top}, FramePoint{size.x, VNUITEM_HEADER_HEIGHT});
            FrameSetRect(VnuitemGroupList(hdr->frameId), FramePoint{0, 0},
                         FramePoint{size.x, top > 0 ? top : 0});
            break;
        }
        // The height follows the fold: a folded group measures 24, an unfolded one 24 plus what
        // the list asks for. A group without a header counts its list alone.
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            const uint32_t list = VnuitemGroupList(hdr->frameId);
            float h =
                FrameGetChild(hdr->frameId, VN_UNLOCK_GROUP_HEADER) ? VNUITEM_HEADER_HEIGHT : 0;
            if (FrameIsShown(list))
                h += FrameMeasure(list, FramePoint{rec->maxWidth, rec->maxHeight}).y;
            FrameAnswerMeasure(msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 400, h});
            return 1;
        }
        case VNUITEM_GROUP_MSG_CLEAR_SELECTION:
            CtlFrameListClearSelection(VnuitemGroupList(hdr->frameId));
            return 0;
        // The item id serves both as the code in the list and as the new entry's create parameter.
        // OnReplaced relies on this when it looks entries up by item id.
        case VNUITEM_GROUP_MSG_ADD: {
            uint32_t item = *static_cast<const uint32_t*>(msg);
            CtlFrameListAddItem(VnuitemGroupList(hdr->frameId), 0, item, VnUnlockItemEntryProc,
                                &item);
            return 0;
        }
        // Answers 0 when nothing is selected, so the caller can use the result as a yes or no as
        // well as an item id.
        case VNUITEM_GROUP_MSG_GET_SELECTED: {
            ASSERT_MSG(out, "itemId");
            uint32_t code = 0;
            *static_cast<uint32_t*>(out) =
                CtlFrameListGetSelection(VnuitemGroupList(hdr->frameId), &code) ? code : 0;
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->notifyId < FRAME_NOTIFY_EX)
                break;
            if (rec->childCode == VN_UNLOCK_GROUP_HEADER &&
                (rec->notifyId == CTLBTN_NOTIFY_CHECKED ||
                 rec->notifyId == CTLBTN_NOTIFY_UNCHECKED)) {
                // Unfolding changes the height the group measures, so its rectangle has to be
                // updated afterwards.
                FrameShow(VnuitemGroupList(hdr->frameId),
                          rec->notifyId == CTLBTN_NOTIFY_CHECKED ? 1 : 0);
                FrameUpdateRect(hdr->frameId);
            } else if (rec->childCode == VN_UNLOCK_GROUP_LIST) {
                if (rec->notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
                    // Two notifications go out, in this order. The first is the frame list's own
                    // request to select the item, as the group is itself an item of the outer
                    // list. The second carries the chosen item id to the page.
                    FrameNotifyParent(hdr->frameId, CTLFRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
                    FrameNotifyParent(hdr->frameId, VNUITEM_GROUP_NOTIFY_SELECTED, rec->param, 0);
                } else if (rec->notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
                    FrameNotifyParent(hdr->frameId, VNUITEM_GROUP_NOTIFY_CLEARED, 0, 0);
                } else if (const FrameNotifyRec* inner = CtlFrameListItemNotify(*rec)) {
                    // An entry's double click is passed on without the item, because the page
                    // already holds the selection.
                    if (inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                        FrameNotifyParent(hdr->frameId, VNUITEM_GROUP_NOTIFY_ACTIVATED, 0, 0);
                }
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Page

class CVnUnlockItemPage : public CVendorFormPage
{
  public:
    // Set while an unlock request waits for its answer; it keeps the button disabled and stops
    // Unlock from sending another.
    bool pending = false;
    // The selected item's id, 0 for none. Besides the button it governs the layout, which makes
    // room for the detail frame just when an item is selected.
    uint32_t selected = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t Groups() const { return CtlViewGetPage(Child(VN_UNLOCK_ITEM_GROUPS)); }

    // Enables the button for a selected item that still has a cost, can be afforded and has no
    // request out. Whether it can be afforded is asked of the cost control, so that control must
    // have been given its kind and cost before this runs.
    void UpdateUnlock()
    {
        const uint32_t afford =
            selected && ItemCliGetUnlockCost(selected)
                ? FrameAsk<uint32_t>(Child(VN_UNLOCK_ITEM_COST), REWARD_POINTS_MSG_CAN_AFFORD)
                : 0;
        FrameEnable(Child(VN_UNLOCK_ITEM_BTN_UNLOCK), !pending && selected && afford ? 1 : 0);
    }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_UNLOCK_ITEM,
                   "CHAR_TRANSACTION_UNLOCK_ITEM == createParam.service");
        FrameCreate(m_frameId, VNUITEM_BTN_STYLES, VN_UNLOCK_ITEM_BTN_UNLOCK, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VNUITEM_TEXT_UNLOCK)), u"BtnUnlock");
        FrameCreate(m_frameId, VNUITEM_BTN_STYLES, VN_UNLOCK_ITEM_BTN_DONE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_DONE)), u"BtnDone");
        FrameShow(FrameCreate(m_frameId, VNUITEM_DETAIL_STYLES, VN_UNLOCK_ITEM_DETAIL,
                              VnUnlockItemEntryProc, nullptr, u"Detail"),
                  0);
        CtlViewCreateRec groups = {VNUITEM_GROUPS_STYLES, CtlFrameListProc, nullptr};
        FrameCreate(m_frameId, VNUITEM_VIEW_STYLES, VN_UNLOCK_ITEM_GROUPS, UiCtlViewProc, &groups,
                    u"Groups");
        FrameCreate(m_frameId, VNUITEM_POINTS_STYLES, VN_UNLOCK_ITEM_POINTS, VnRewardPointsProc,
                    nullptr, u"Points");
        FrameShow(FrameCreate(m_frameId, VNUITEM_COST_STYLES, VN_UNLOCK_ITEM_COST,
                              VnRewardPointsProc, nullptr, u"Cost"),
                  0);
        const uint32_t intro =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, VN_UNLOCK_ITEM_TXT_INTRO,
                        CtlTextMlProc, nullptr, u"TxtIntro");
        FrameSendMessage(intro, CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncodeId(VNUITEM_TEXT_INTRO)), nullptr);
        // The buttons are created from the last to the first, so the one with the highest index is
        // the first of the radio group and gets the style for it. The child codes still count from
        // left to right.
        for (uint32_t i = VN_UNLOCK_ITEM_TYPE_BUTTONS; i-- > 0;) {
            const uint32_t styles =
                VNUITEM_TYPE_STYLES |
                (i == VN_UNLOCK_ITEM_TYPE_BUTTONS - 1 ? VNUITEM_TYPE_FIRST_STYLE : 0);
            const uint32_t button = FrameCreate(m_frameId, styles, VN_UNLOCK_ITEM_TYPE_FIRST + i,
                                                VnUnlockTypeButtonProc, nullptr, u"BtnType");
            FrameSendMessage(button, VNUITEM_TYPE_MSG_SET, VnuitemWord(VNUITEM_TYPES[i]), nullptr);
        }
        // The leftmost type, 0, is checked at the start. The notification of a check makes
        // OnNotify clear the groups and the detail and ask for a list, so all those children have
        // to exist before this line.
        FrameSendMessage(Child(VN_UNLOCK_ITEM_TYPE_FIRST), CTLBTN_MSG_SET_CHECKED, VnuitemWord(1),
                         nullptr);
        Layout();
        UpdateUnlock();
        const uint32_t heard[] = {GM_MSG_STAT_CHANGED, VENDOR_UI_MSG_ERROR, VN_UI_MSG_UNLOCK_ITEMS, VENDOR_UI_MSG_DONE, VN_UI_MSG_ITEM_REPLACED};
        for (uint32_t id : heard)
            FrameRegisterMessage(m_frameId, id);
    }

    // Stacks the children from the top down, then from the bottom up, and gives the groups what is
    // left between. It reads selected, so a method that changes the selection sets that first and
    // then calls this.
    void Layout() override
    {
        const FramePoint size = VendorPageClientSize(m_frameId, VENDOR_FORM_SIZE);
        const float w = size.x, h = size.y;
        auto place = [&](uint32_t code, float x, float y, float cw, float ch) {
            FrameSetRect(Child(code), FramePoint{x, y}, FramePoint{cw, ch});
        };
        // On a page 400 high the introduction starts at 360, the points at 330 and the type
        // buttons at 294, which leaves 290 as the upper edge for the groups.
        float top = h - 40;
        place(VN_UNLOCK_ITEM_TXT_INTRO, 0, top, w, 40);
        top -= 10 + 20;
        place(VN_UNLOCK_ITEM_POINTS, 0, top, w, 20);
        top -= 4 + 32;
        // The buttons 4 apart, closer on a page too narrow for the row.
        const float gap = std::clamp((w - VNUITEM_TYPE_SIDE * VN_UNLOCK_ITEM_TYPE_BUTTONS) /
                                         (VN_UNLOCK_ITEM_TYPE_BUTTONS - 1),
                                     0.0f, VNUITEM_TYPE_GAP);
        // Twelve buttons of 32 with gaps of 4 need a width of 428. At 400 the gap shrinks to 16 /
        // 11, about 1.45, and at 384 or less it is 0.
        for (uint32_t i = 0; i < VN_UNLOCK_ITEM_TYPE_BUTTONS; ++i)
            place(VN_UNLOCK_ITEM_TYPE_FIRST + i, float(i) * (VNUITEM_TYPE_SIDE + gap), top,
                  VNUITEM_TYPE_SIDE, VNUITEM_TYPE_SIDE);
        top -= 4;
        place(VN_UNLOCK_ITEM_BTN_DONE, w - 100, 0, 100, 24);
        place(VN_UNLOCK_ITEM_BTN_UNLOCK, w - 204, 0, 100, 24);
        place(VN_UNLOCK_ITEM_COST, 0, 0, w - 208, 24);
        float bottom = 29;
        const float detail = 104;
        // The detail is shown when at least 60 remain for the groups beside it. As top is h - 110,
        // that takes a page height of 311 or more: 201 - 29 - 104 - 8 is exactly 60. On a lower
        // page the list keeps the space and the detail stays hidden.
        const bool showDetail = selected && top - bottom - detail - 8 >= 60;
        if (showDetail) {
            place(VN_UNLOCK_ITEM_DETAIL, 0, bottom, w, detail);
            bottom += detail + 8;
        }
        FrameShow(Child(VN_UNLOCK_ITEM_DETAIL), showDetail ? 1 : 0);
        place(VN_UNLOCK_ITEM_GROUPS, 0, bottom, w, top > bottom ? top - bottom : 0);
    }

    // Returns the group's code in the outer list and, separately, the profession that decides
    // about its header. Items with an upgrade type use code 0 without a header; the others are
    // grouped by their kind, and a kind beyond the professions falls back to 0. As code 0 is
    // shared, the first item to arrive settles whether that group has a header.
    uint32_t GroupOf(uint32_t itemId, uint32_t* profession) const
    {
        if (ItemCliGetUpgradeType(itemId) != 0) {
            *profession = VNUITEM_NO_PROFESSION;
            return 0;
        }
        uint32_t g = ItemCliGetKind(itemId);
        if (g >= CHAR_PROFESSIONS)
            g = 0;
        *profession = g;
        return g;
    }

    // Drops the selection and empties the cost and detail controls. The selection goes first,
    // because Layout and UpdateUnlock read it to hide the detail and disable the button.
    void ClearDetail()
    {
        selected = 0;
        const uint32_t cost = Child(VN_UNLOCK_ITEM_COST);
        FrameSendMessage(cost, REWARD_POINTS_MSG_SET_KIND, VnuitemWord(REWARD_POINTS_KIND_NONE),
                         nullptr);
        FrameShow(cost, 0);
        FrameSendMessage(Child(VN_UNLOCK_ITEM_DETAIL), VN_ITEM_MSG_CLEAR, nullptr, nullptr);
        Layout();
        UpdateUnlock();
    }

    // Shows the item's cost and details. An item without a cost, or one whose kind is unknown,
    // still gets its details, but the cost is hidden and its kind reset, so the previous item's
    // price does not linger.
    void Select(uint32_t itemId)
    {
        selected = itemId;
        const uint32_t cost = Child(VN_UNLOCK_ITEM_COST);
        const uint32_t points = ItemCliGetUnlockCost(itemId);
        uint32_t kind = REWARD_POINTS_KIND_NONE;
        if (points && VnUnlockItemRewardKind(itemId, &kind)) {
            // Kind and cost are both set before UpdateUnlock runs below, because that method asks
            // this control whether the points suffice.
            FrameSendMessage(cost, REWARD_POINTS_MSG_SET_KIND, VnuitemWord(kind), nullptr);
            FrameSendMessage(cost, REWARD_POINTS_MSG_SET_COST, VnuitemWord(points), nullptr);
            FrameShow(cost, 1);
        } else {
            FrameSendMessage(cost, REWARD_POINTS_MSG_SET_KIND, VnuitemWord(REWARD_POINTS_KIND_NONE),
                             nullptr);
            FrameShow(cost, 0);
        }
        FrameSendMessage(Child(VN_UNLOCK_ITEM_DETAIL), VN_ITEM_MSG_SET_ITEM, &itemId, nullptr);
        Layout();
        UpdateUnlock();
    }

    // Replaces everything listed so far. The message is shared with other unlock lists, so a
    // different kind is ignored before anything is cleared. A null value array counts as an empty
    // list.
    void OnList(const VnUnlockListsUi& ui)
    {
        if (ui.kind != CHAR_TRANSACTION_UNLOCK_ITEM)
            return;
        CtlFrameListClear(Groups());
        ClearDetail();
        for (uint32_t i = 0; i < ui.count0 && ui.values0; ++i) {
            uint32_t item = ui.values0[i];
            uint32_t kind = 0;
            // Items without a reward kind are left out, since their cost could not be shown or
            // checked.
            if (!VnUnlockItemRewardKind(item, &kind))
                continue;
            uint32_t profession = 0;
            const uint32_t code = GroupOf(item, &profession);
            // A group is created when its first item turns up, so professions without items do not
            // appear. The group reads its profession during creation, which lets a local be
            // passed.
            uint32_t group = CtlFrameListGetItemFrameId(Groups(), code);
            if (!group)
                group = CtlFrameListAddItem(Groups(), 0, code, VnUnlockGroupProc, &profession);
            if (!group)
                continue;
            FrameSendMessage(group, VNUITEM_GROUP_MSG_ADD, &item, nullptr);
        }
        UpdateUnlock();
    }

    // Swaps an item for another in each group that holds it, keeping its place and its selection.
    // Without a new item the old one is just removed. The outer loop passes code as both the
    // current position and the place for the next one.
    void OnReplaced(const VnItemReplacedUi& ui)
    {
        uint32_t code = 0;
        for (uint32_t group = CtlFrameListGetRelativeItem(Groups(), CTLFRAMELIST_FIRST, 0, &code);
             group;
             group = CtlFrameListGetRelativeItem(Groups(), CTLFRAMELIST_AFTER, code, &code)) {
            const uint32_t list = VnuitemGroupList(group);
            if (!CtlFrameListGetItemFrameId(list, ui.oldItem))
                continue;
            // The place is noted before the removal, as the old item can no longer be asked about
            // afterwards. In a list 10, 20, 30, replacing 20 notes "before 30". Replacing 30,
            // which has no successor, notes "after 20". A lone item has no neighbour, and then no
            // move is needed.
            uint32_t neighbour = 0;
            uint32_t relation = CTLFRAMELIST_BEFORE;
            if (!CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, ui.oldItem, &neighbour)) {
                relation = CTLFRAMELIST_AFTER;
                if (!CtlFrameListGetRelativeItem(list, CTLFRAMELIST_BEFORE, ui.oldItem, &neighbour))
                    neighbour = 0;
            }
            uint32_t sel = 0;
            // The selection also has to be read before the removal. Selecting the new item at the
            // end lets the usual notifications bring the page's cost and detail up to date.
            const bool wasSelected = CtlFrameListGetSelection(list, &sel) && sel == ui.oldItem;
            CtlFrameListRemoveItem(list, ui.oldItem);
            if (!ui.newItem)
                continue;
            uint32_t item = ui.newItem;
            CtlFrameListAddItem(list, 0, item, VnUnlockItemEntryProc, &item);
            if (neighbour)
                CtlFrameListMoveItem(list, item, relation, neighbour);
            if (wasSelected)
                CtlFrameListSelect(list, item);
        }
    }

    // Called for the button and for a double click on an item. The button's enabled state stands
    // for all of UpdateUnlock's conditions, so the double click cannot get past them.
    void Unlock()
    {
        if (pending || !selected || !FrameIsEnabled(Child(VN_UNLOCK_ITEM_BTN_UNLOCK)))
            return;
        uint32_t item = selected, one = 1;
        // Asks for one item in a quantity of one. With a result other than 0 the request did not
        // go out, so pending stays false and the button usable.
        if (CharCliTransact(CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, &item,
                            &one) != 0)
            return;
        pending = true;
        UpdateUnlock();
    }

    void OnNotify(const FrameNotifyRec& notify) override
    {
        const FrameNotifyRec* rec = &notify;
        if (rec->childCode == VN_UNLOCK_ITEM_BTN_DONE && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
        } else if (rec->childCode == VN_UNLOCK_ITEM_BTN_UNLOCK &&
                   rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
            Unlock();
        } else if (rec->childCode >= VN_UNLOCK_ITEM_TYPE_FIRST &&
                   rec->childCode < VN_UNLOCK_ITEM_TYPE_FIRST + VN_UNLOCK_ITEM_TYPE_BUTTONS &&
                   rec->notifyId == CTLBTN_NOTIFY_CHECKED) {
            // The checked button is asked for its type. The old items and the selection are
            // cleared before the request goes out, so nothing of the previous type can be chosen
            // while the new list is awaited.
            const uint32_t type =
                FrameAsk<uint32_t>(rec->childId, VNUITEM_TYPE_MSG_GET, ITEM_TYPES);
            CtlFrameListClear(Groups());
            ClearDetail();
            CharCliDialogAnswer((type & 0xFFFFFF) | VNUITEM_ANSWER_LIST);
        } else if (rec->childCode == VN_UNLOCK_ITEM_GROUPS) {
            // A group's notification arrives wrapped in one from the outer list;
            // CtlFrameListItemNotify gives back the inner one, or null for the list's own
            // notifications.
            if (const FrameNotifyRec* inner = CtlFrameListItemNotify(*rec))
                OnGroupNotify(*inner);
        }
    }

    // A group's own notification, passed on by the list of groups.
    void OnGroupNotify(const FrameNotifyRec& inner)
    {
        if (inner.notifyId == VNUITEM_GROUP_NOTIFY_SELECTED) {
            // One selection across the groups.
            uint32_t code = 0;
            // Each group keeps its own selection, so the other groups are cleared here. Their
            // clearing can come back as a CLEARED notification that empties the detail, so Select
            // has to follow the loop, not precede it.
            for (uint32_t g = CtlFrameListGetRelativeItem(Groups(), CTLFRAMELIST_FIRST, 0, &code);
                 g; g = CtlFrameListGetRelativeItem(Groups(), CTLFRAMELIST_AFTER, code, &code))
                if (g != inner.childId)
                    FrameSendMessage(g, VNUITEM_GROUP_MSG_CLEAR_SELECTION, nullptr, nullptr);
            Select(uint32_t(inner.param));
        } else if (inner.notifyId == VNUITEM_GROUP_NOTIFY_CLEARED) {
            // A group that still has a selected item has not really lost its selection, and then
            // the detail is left as it is.
            const uint32_t still =
                FrameAsk<uint32_t>(inner.childId, VNUITEM_GROUP_MSG_GET_SELECTED);
            if (!still)
                ClearDetail();
        } else if (inner.notifyId == VNUITEM_GROUP_NOTIFY_ACTIVATED) {
            Unlock();
        }
    }

    // Success and failure both end the wait. The item's new state is not recorded here:
    // UpdateUnlock asks for its unlock cost again, and the button stays disabled once that is 0.
    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        if (!pending || !TakeAnswer(msgId, msg, CHAR_TRANSACTION_UNLOCK_ITEM, VN_UNLOCK_ITEM_ERROR,
                                    VENDOR_SOUND_BUY))
            return;
        pending = false;
        UpdateUnlock();
    }

    // The page's own messages and broadcasts; -1 for every other.
    int32_t OnUiMessage(uint32_t msgId, void* msg)
    {
        switch (msgId) {
            case VN_UI_MSG_UNLOCK_ITEMS:
                if (msg)
                    OnList(*static_cast<const VnUnlockListsUi*>(msg));
                return 0;
            case VN_UI_MSG_ITEM_REPLACED:
                if (msg)
                    OnReplaced(*static_cast<const VnItemReplacedUi*>(msg));
                return 0;
            // The points the player has decide just the button here, so a change of that stat
            // needs no new list or layout.
            case GM_MSG_STAT_CHANGED:
                if (msg && *static_cast<const uint32_t*>(msg) == VN_REWARD_POINTS_STAT)
                    UpdateUnlock();
                return 0;
            default:
                return -1;
        }
    }
};

} // namespace

// Tells whether the page can offer an item, and which kind of points it costs. The item has to be
// of type 8; upgrade type 0 gives kind 0, the listed ones kind 1. On failure the kind is left at
// REWARD_POINTS_KIND_NONE. Some accepted upgrade types, such as 24 and 37, have no type button of
// their own.
bool VnUnlockItemRewardKind(uint32_t itemId, uint32_t* kind)
{
    *kind = REWARD_POINTS_KIND_NONE;
    const ItemCliData* data = ItemCliGetData(itemId);
    if (!data || data->type != VNUITEM_TYPE_COMPONENT) {
        LOG_AT(2, "Item unlocks: item %u is no upgrade component; skipped", itemId);
        return false;
    }
    const uint32_t upgrade = ItemCliGetUpgradeType(itemId);
    switch (upgrade) {
        case 0:
            *kind = 0;
            return true;
        case 2:
        case 5:
        case 12:
        case 15:
        case 22:
        case 24:
        case 26:
        case 27:
        case 32:
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
        case 41:
            *kind = 1;
            return true;
        default:
            LOG_AT(2, "Item unlocks: item %u has upgrade type %u, unknown here; skipped", itemId,
                   upgrade);
            return false;
    }
}

// Returns the index of the normal picture; the pushed one follows it, hence the factor of 2. Type
// 40 is at position 9 and yields 18, although its button is the last in the row. An unknown type
// yields VN_UNLOCK_ITEM_TYPE_IMAGES, which the drawing code takes as no picture.
unsigned VnUnlockItemTypeImage(uint32_t type)
{
    static const uint32_t s_order[VN_UNLOCK_ITEM_TYPE_BUTTONS] = {0,  27, 2,  15, 5,  26,
                                                                  32, 35, 36, 40, 12, 22};
    for (unsigned i = 0; i < VN_UNLOCK_ITEM_TYPE_BUTTONS; ++i)
        if (s_order[i] == type)
            return 2 * i;
    return VN_UNLOCK_ITEM_TYPE_IMAGES;
}

// Builds the tooltip as coded text. Types 40 and 12 have fixed texts; the others are looked up
// under two flags and give one line or two, depending on how many texts exist. A type with neither
// fails the assertion.
std::u16string VnUnlockItemTypeTip(uint32_t type)
{
    // Returns a string of its own, so that both lines exist side by side when twoLines joins them.
    auto upgrades = [](uint32_t text) -> std::u16string {
        return TextEncode(UI_TEXT_UPGRADES, TEXT_PARAM_CODED_1, TextEncodeId(text), TEXT_PARAM_END);
    };
    auto twoLines = [](const std::u16string& a, const std::u16string& b) -> std::u16string {
        return TextEncode(VNUITEM_TEXT_TWO_LINES, TEXT_PARAM_CODED_1, a.c_str(), TEXT_PARAM_CODED_2,
                          b.c_str(), TEXT_PARAM_END);
    };
    if (type == VNUITEM_TYPE_NAMED)
        return upgrades(UI_TEXT_ANY_NAMED_ITEM);
    if (type == VNUITEM_TYPE_OFFHAND)
        return twoLines(upgrades(VNUITEM_TEXT_FOCUS_CORE), upgrades(VNUITEM_TEXT_SHIELD_HANDLE));
    uint32_t a = GmItemGetTypeTextId(type, GM_ITEM_FLAG_TYPE_A);
    uint32_t b = GmItemGetTypeTextId(type, GM_ITEM_FLAG_TYPE_B);
    // Any weapon's upgrades come second.
    if (type == 0)
        std::swap(a, b);
    const bool hasA = a != CONST_TEXT_NONE, hasB = b != CONST_TEXT_NONE;
    ASSERT_MSG(hasA || hasB, "codedTip");
    if (hasA && hasB)
        return twoLines(upgrades(a), upgrades(b));
    return upgrades(hasA ? a : b);
}

// Maps a child code of the page to the item type of its button. Codes outside the button range
// give ITEM_TYPES, the same value that marks a button without a type.
uint32_t VnUnlockItemButtonType(uint32_t code)
{
    return code >= VN_UNLOCK_ITEM_TYPE_FIRST &&
                   code < VN_UNLOCK_ITEM_TYPE_FIRST + VN_UNLOCK_ITEM_TYPE_BUTTONS
               ? VNUITEM_TYPES[code - VN_UNLOCK_ITEM_TYPE_FIRST]
               : ITEM_TYPES;
}

// One procedure serves the entries in the groups and the page's detail frame; they differ in the
// styles and the item given at creation.
int32_t VnUnlockItemEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return VnItemBoundProc<CVnUnlockItem>(hdr, msg, out);
}

int32_t VnUnlockItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // There is no page before creation has bound one, and such messages go on to VendorPageProc.
    // Later the two queries are answered here, with pending given as 0 or 1.
    if (auto* page = UiCtlBoundAs<CVnUnlockItemPage>(hdr)) {
        if (hdr->msgId == VN_UNLOCK_ITEM_MSG_GET_SELECTED ||
            hdr->msgId == VN_UNLOCK_ITEM_MSG_IS_PENDING) {
            FrameAnswerValue<uint32_t>(out, hdr->msgId == VN_UNLOCK_ITEM_MSG_GET_SELECTED
                                                ? page->selected
                                                : page->pending);
            return 0;
        }
        // The page returns -1 for messages it does not handle, which include the registered done
        // and error messages, and these continue to VendorPageProc.
        const int32_t handled = page->OnUiMessage(hdr->msgId, msg);
        if (handled >= 0)
            return handled;
    }
    return VendorPageProc<CVnUnlockItemPage>(hdr, msg, out);
}
