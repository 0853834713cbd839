// The crafter page.
#include "game/ui/game/vendor/vncraft.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclinames.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnelementcache.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uicolor.h"
#include "game/ui/uierror.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <string>

namespace {

// Runs the page on which a player has items crafted from gold, skill points and elements.
// VnCraftGetCosts turns an item's formula into costs, and VnCraftLimit sets them against what the
// character has, with element totals from a shared cache. Entries recompute when such an amount
// changes, and the detail entry tells the page whether its item can be crafted. Craft takes item
// and quantity from the detail, gathers stacks from the cache and sends the request; `issued` then
// blocks another until OnAnswer. The cache must exist before an entry is given an item.
const uint32_t VNCRAFT_TEXT_HELP = 975;
const uint32_t VNCRAFT_TEXT_NEED = 2506;
const uint32_t VNCRAFT_TEXT_HAVE = 973;
const uint32_t VNCRAFT_TEXT_SHORT = 974;
const uint32_t VNCRAFT_TEXT_SKILL_POINTS = 69952;
const uint32_t VNCRAFT_COLOR_POINTS = 0xffffffff;
const uint32_t VNCRAFT_COLOR_POINTS_SHORT = 0xffff0000;
const uint32_t VNCRAFT_BTN_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_DISABLED;
const uint32_t VNCRAFT_GOLD_STYLES = GOLD_DISPLAY_STYLE_NO_DRAG | GOLD_DISPLAY_STYLE_CHARACTER;
// The detail starts hidden because it is created without an item.
const uint32_t VNCRAFT_DETAIL_STYLES = VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN;
const uint32_t VNCRAFT_LIST_STYLES =
    CTLFRAMELIST_STYLE_SELECT_MOVES | CTLFRAMELIST_STYLE_SELECT_FIRST;
const uint32_t VNCRAFT_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t VNCRAFT_FLAG_SINGLE = 0x2;
const uint32_t VNCRAFT_FLAG_STACKABLE = 0x80000;
// Caps on the quantity of one craft, applied by VnCraftLimit after the costs have been considered;
// the item's flags select which one.
const uint32_t VNCRAFT_LIMIT_STACKABLE = 250;
const uint32_t VNCRAFT_LIMIT_SINGLE = 10;
const uint32_t VNCRAFT_STAT_SKILL_POINTS = 13;

// Offsets run from the top: the list covers 28 to 284 and the detail starts at 288. The list is
// tied to all sides and so takes up height changes, while the rows below it keep to the bottom
// edge.
const FrameFormControl VNCRAFT_FORM[] = {
    {VN_CRAFT_TXT_HELP, 8, 4, 404, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_CRAFT_LIST, 8, 28, 404, 256, VENDOR_FORM_ALL, 0, 0},
    {VN_CRAFT_DETAIL, 8, 288, 404, 150, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_CRAFT_TXT_GOLD, 8, 448, 60, 20, VENDOR_FORM_BL, 0, 0},
    {VN_CRAFT_GOLD, 70, 448, 140, 20, VENDOR_FORM_BL, 0, 0},
    {VN_CRAFT_BTN_CRAFT, 220, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_CRAFT_BTN_EXIT, 320, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
};
const GrDims VNCRAFT_ITEM_SIZE = {380, 44};
// Formula and gold both end at 376, four short of the right edge. The skill-point cost covers 200
// to 248, just left of the gold at 250.
const FrameFormControl VNCRAFT_ITEM_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 40, 40, VENDOR_FORM_TL, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 380, 44, VENDOR_FORM_ALL, 0, 0},
    {VN_ITEM_CHILD_NAME, 48, 2, 150, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_CRAFT_ITEM_FORMULA, 200, 2, 176, 20, VENDOR_FORM_TR, 0, 0},
    {VN_CRAFT_ITEM_GOLD, 250, 22, 126, 20, VENDOR_FORM_TR, 0, 0},
    {VN_CRAFT_ITEM_SKILL_POINT, 200, 22, 48, 20, VENDOR_FORM_TR, 0, 0},
};
const GrDims VNCRAFT_DETAIL_SIZE = {404, 150};
// Unlike the list entry's form, this one places a description and the quantity spinner, which
// BuildCraft creates for the detail alone.
const FrameFormControl VNCRAFT_DETAIL_FORM[] = {
    {VN_ITEM_CHILD_IMAGE, 2, 2, 52, 64, VENDOR_FORM_TL, 0, 0},
    {VN_ITEM_CHILD_SELECTION, 0, 0, 404, 150, VENDOR_FORM_ALL, 0, 0},
    {VN_ITEM_CHILD_NAME, 60, 2, 160, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_ITEM_CHILD_DESC, 60, 44, 340, 74, VENDOR_FORM_ALL, 0, 0},
    {VN_CRAFT_ITEM_FORMULA, 224, 2, 176, 20, VENDOR_FORM_TR, 0, 0},
    {VN_CRAFT_ITEM_GOLD, 270, 24, 130, 20, VENDOR_FORM_TR, 0, 0},
    {VN_CRAFT_ITEM_SKILL_POINT, 220, 24, 48, 20, VENDOR_FORM_TR, 0, 0},
    {VN_CRAFT_ITEM_QUANTITY, 60, 122, 160, 24, VENDOR_FORM_BL, 0, 0},
};
// The formula row is 176 wide in both forms, which is room for four slots of this width.
const float VNCRAFT_SLOT_WIDTH = 44;

// The element images, shared by every element slot, and the skill-point
// mark of every skill-point cost.
HFrameImageList s_elementImageList = nullptr;
HFrameImageList s_pointImageList = nullptr;
const uint32_t VNCRAFT_ART_SKILL_POINT = 329774;
const float VNCRAFT_POINT_ICON = 16;
const uint32_t VNCRAFT_POINT_CHILD_ICON = 1; // child 0 is the number

// Packs a number into the pointer argument of a message. Larger values stick at UINT32_MAX; cut to
// 32 bits instead, 4294967296 would arrive as 0 and show a huge cost as nothing.
void* VncraftWord(uint64_t v)
{
    return reinterpret_cast<void*>(uintptr_t(v > UINT32_MAX ? UINT32_MAX : v));
}

void VncraftTooltip(uint32_t frame, const char16_t* coded)
{
    UiTipSetText(frame, coded);
}

// The tooltip of a cost: "need" with the shortfall when short, else "have".
const char16_t* VncraftCostTip(const char16_t* need, uint64_t needed, uint64_t available)
{
    // With 50 needed and 20 available the text names a shortfall of 30. The subtraction is done in
    // 64 bits and clamped afterwards, and the branch guarantees that it cannot wrap.
    if (available < needed)
        return TextEncode(VNCRAFT_TEXT_SHORT, TEXT_PARAM_CODED_1, need, TEXT_PARAM_NUMBER_1,
                          uint32_t(std::min<uint64_t>(needed - available, UINT32_MAX)),
                          TEXT_PARAM_END);
    return TextEncode(VNCRAFT_TEXT_HAVE, TEXT_PARAM_CODED_1, need, TEXT_PARAM_END);
}

// The same clamp as VncraftWord, for numbers that go into encoded text.
uint32_t VncraftShown(uint64_t v)
{
    return v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}

// ---------------------------------------------------------------------------
// Entry

class CVnCraftItem : public VnItem
{
  public:
    // The creation parameter points at an item id for list entries and is null for the detail,
    // which receives its item later.
    void OnCreate(void* msg) override
    {
        FrameRegisterMessage(m_frameId, ITEM_UI_MSG_GOLD);
        FrameRegisterMessage(m_frameId, GM_MSG_STAT_CHANGED);
        BuildCraft(FrameCreateParam<uint32_t>(msg));
    }

    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // A new quantity changes the totals shown but not how many can be made, so the costs are
        // redrawn without a new limit. Without an item there is nothing to show.
        if (rec->childId == Spinner() && rec->notifyId == VN_QUANTITY_NOTIFY_CHANGED && m_itemId) {
            ShowCosts(Quantity());
            KeepFromBase();
        }
    }

    // The answer last passed on by Recompute, kept to notice a change.
    bool canCraft = false;
    // Costs of a single item, read again in Refresh when its flag is set. Quantities are
    // multiplied in only for display.
    VnCraftCosts costs;

    // Returns 0 for list entries, which have no spinner.
    uint32_t Spinner() const { return FrameGetChild(m_frameId, VN_CRAFT_ITEM_QUANTITY); }
    // Never returns 0: without a spinner, or with a spinner value of 0, the quantity counts as 1.
    uint32_t Quantity() const
    {
        const uint32_t spinner = Spinner();
        if (!spinner)
            return 1;
        const uint32_t n = VnQuantityGetValue(spinner);
        return n ? n : 1;
    }

    // The children come first, then the form that places them by code, and SetItem last, since
    // showing an item's costs sends messages to those children.
    void BuildCraft(const uint32_t* item)
    {
        Build(nullptr);
        FrameCreate(m_frameId, 0, VN_CRAFT_ITEM_FORMULA, VnCraftFormulaProc, nullptr, u"Formula");
        FrameCreate(m_frameId, 0, VN_CRAFT_ITEM_GOLD, GoldDisplayProc, nullptr, u"Gold");
        FrameCreate(m_frameId, 0, VN_CRAFT_ITEM_SKILL_POINT, VnCraftSkillPointProc, nullptr,
                    u"SkillPoint");
        if (IsDetail()) {
            VnQuantityCreate rec = {1, 1, 1};
            FrameCreate(m_frameId, 0, VN_CRAFT_ITEM_QUANTITY, VnQuantityProc, &rec,
                        u"QuantityEdit");
            FrameDefineForm(m_frameId, u"VnCraft-Item-Detail", VNCRAFT_DETAIL_SIZE,
                            sizeof(VNCRAFT_DETAIL_FORM) / sizeof(VNCRAFT_DETAIL_FORM[0]),
                            VNCRAFT_DETAIL_FORM);
        } else {
            FrameDefineForm(m_frameId, u"VnCraft-Item", VNCRAFT_ITEM_SIZE,
                            sizeof(VNCRAFT_ITEM_FORM) / sizeof(VNCRAFT_ITEM_FORM[0]),
                            VNCRAFT_ITEM_FORM);
        }
        if (item && *item)
            SetItem(*item);
    }

    // A nonzero flag is treated as a new item: its costs are read again and the quantity goes back
    // to 1. Otherwise the stored costs are kept and just the limit and display are renewed.
    void Refresh(uint32_t flag) override
    {
        VnItem::Refresh(flag);
        if (!m_itemId)
            return;
        // List entries log a bad formula and the detail does not, so selecting such an item does
        // not repeat the message.
        if (flag)
            costs = VnCraftGetCosts(m_itemId, !IsDetail());
        Recompute(flag != 0);
    }

    bool UsesElement(uint32_t element) const
    {
        for (uint32_t i = 0; i < costs.elementCount; ++i)
            if (costs.elements[i] == element)
                return true;
        return false;
    }

    // Gold and skill points are read anew on every call; the costs come from the stored copy.
    // After a change of item, `costs` must therefore be renewed before this is used.
    uint32_t Limit() const
    {
        return VnCraftLimit(m_itemId, costs, ItemCliGetGold(),
                            CharCliGetStat(VNCRAFT_STAT_SKILL_POINTS));
    }

    // Brings the spinner, the costs shown and the can-craft state in line with the current limit.
    // It runs for a new item and whenever gold, skill points or an element it uses changes.
    void Recompute(bool newItem)
    {
        const uint32_t c = Limit();
        uint32_t n = 1;
        if (const uint32_t spinner = Spinner()) {
            // The maximum stays at 1 even when the limit is 0, so an item that cannot be made
            // still shows the cost of one.
            FrameSendMessage(spinner, VN_QUANTITY_MSG_SET_MAX, VncraftWord(c ? c : 1), nullptr);
            if (newItem)
                FrameSendMessage(spinner, VN_QUANTITY_MSG_SET_VALUE, VncraftWord(1), nullptr);
            // With at most one to make there is no quantity to choose, so the spinner is hidden.
            FrameShow(spinner, c > 1 ? 1 : 0);
            // Read back after the messages above, so that the costs shown match the spinner's
            // final value.
            n = Quantity();
        }
        ShowCosts(n);
        const bool can = c > 0;
        // A new item reports even when the answer is unchanged, because canCraft still described
        // the previous item.
        if (can != canCraft || newItem) {
            canCraft = can;
            UpdateImageFlags();
            if (IsDetail())
                FrameNotifyParent(m_frameId, VN_CRAFT_NOTIFY_CAN_CRAFT, can ? 1 : 0, 0);
        }
    }

    // Totals are multiplied in 64 bits before VncraftWord clamps them: 250 items at 20,000,000
    // gold make 5,000,000,000, which shows as 4294967295 rather than a wrapped value.
    void ShowCosts(uint32_t n)
    {
        FrameSendMessage(FrameGetChild(m_frameId, VN_CRAFT_ITEM_GOLD), GOLD_DISPLAY_MSG_SET_AMOUNT,
                         VncraftWord(uint64_t(n) * costs.gold), nullptr);
        const uint32_t points = FrameGetChild(m_frameId, VN_CRAFT_ITEM_SKILL_POINT);
        FrameShow(points, costs.skillPoints ? 1 : 0);
        if (costs.skillPoints)
            FrameSendMessage(points, VN_CRAFT_SKILL_POINT_MSG_SHOW,
                             VncraftWord(uint64_t(n) * costs.skillPoints), nullptr);
        // The record points at this entry's costs instead of copying them, and lives only for the
        // message below.
        VnCraftShow show = {&costs, n};
        FrameSendMessage(FrameGetChild(m_frameId, VN_CRAFT_ITEM_FORMULA), VN_CRAFT_FORMULA_MSG_SHOW,
                         &show, nullptr);
    }
};

// ---------------------------------------------------------------------------
// Page

class CVnCraft : public CVendorPage
{
  public:
    void OnDestroy() override { Destroy(); }

    bool issued = false;
    // The last answer received from the detail entry. It becomes true only through
    // VN_CRAFT_NOTIFY_CAN_CRAFT.
    bool detailCanCraft = false;
    // Set only when this page created the element cache. Destroy leaves a cache alone that existed
    // before the page.
    bool ownsCache = false;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t List() const { return CtlViewGetPage(Child(VN_CRAFT_LIST)); }
    // Must run after a change to either flag. Craft tests the button's state, so a double click in
    // the list obeys the same conditions.
    void UpdateCraft()
    {
        FrameEnable(Child(VN_CRAFT_BTN_CRAFT), detailCanCraft && !issued ? 1 : 0);
    }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_CRAFT,
                   "service.service == CHAR_TRANSACTION_CRAFT");
        for (uint32_t id : {VENDOR_UI_MSG_ERROR, VENDOR_UI_MSG_DONE, ITEM_UI_MSG_ITEM_PLACED,
                            ITEM_UI_MSG_ITEM_LEFT, ITEM_UI_MSG_ITEM_CHANGED})
            FrameRegisterMessage(m_frameId, id);
        // Done before any entry is created, since an entry given an item reads its element totals
        // at once.
        if (!VnElementCacheExists()) {
            VnElementCacheCreate();
            ownsCache = true;
        }
        FrameCreate(m_frameId, VNCRAFT_BTN_STYLES, VN_CRAFT_BTN_CRAFT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(972)), u"BtnCraft");
        FrameCreate(m_frameId, 0, VN_CRAFT_BTN_EXIT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_DONE)), u"BtnExit");
        CtlViewCreateRec page = {VNCRAFT_LIST_STYLES, CtlFrameListSelProc, nullptr};
        FrameCreate(m_frameId, VNCRAFT_VIEW_STYLES, VN_CRAFT_LIST, UiCtlViewProc, &page,
                    u"ListItems");
        FrameCreate(m_frameId, VNCRAFT_GOLD_STYLES, VN_CRAFT_GOLD, GoldDisplayProc, nullptr,
                    u"GoldInv");
        // Exists before the list is filled, because a selection in the list is carried over to it.
        // It gets no item here.
        const uint32_t detail = FrameCreate(m_frameId, VNCRAFT_DETAIL_STYLES, VN_CRAFT_DETAIL,
                                            VnCraftItemProc, nullptr, u"Detail");
        FrameShow(detail, 0);
        const uint32_t help =
            FrameCreate(m_frameId, 0, VN_CRAFT_TXT_HELP, CtlTextProc, nullptr, u"TxtHelp");
        CtlTextSetCoded(help, TextEncodeId(VNCRAFT_TEXT_HELP));
        const uint32_t gold =
            FrameCreate(m_frameId, 0, VN_CRAFT_TXT_GOLD, CtlTextProc, nullptr, u"TxtGold");
        CtlTextSetCoded(gold, TextEncodeId(VENDOR_TEXT_GOLD));
        CtlTextSetColor(gold, UI_COLOR_LABEL);
        const uint32_t list = List();
        // The item id is both the entry's code and its creation parameter. A null item array adds
        // nothing.
        for (uint32_t i = 0; i < offer.goods.itemCount && offer.goods.items; ++i) {
            uint32_t item = offer.goods.items[i];
            CtlFrameListAddItem(list, 0, item, VnCraftItemProc, &item);
        }
        // Defined once the children exist, since it places them by code.
        FrameDefineForm(m_frameId, u"VnCraft", VENDOR_FORM_DIMS,
                        sizeof(VNCRAFT_FORM) / sizeof(VNCRAFT_FORM[0]), VNCRAFT_FORM);
        UpdateCraft();
    }

    void Destroy()
    {
        if (ownsCache)
            VnElementCacheDestroy();
    }

    // Tells the entries that an element's amount changed.
    void ElementChanged(uint32_t element)
    {
        void* e = VncraftWord(element);
        // The detail is a child of the page and not of the list, so the walk below would miss it.
        FrameSendMessage(Child(VN_CRAFT_DETAIL), VN_CRAFT_ITEM_MSG_ELEMENT, e, nullptr);
        const uint32_t list = List();
        uint32_t code = 0;
        // Walks by code: each step asks for the entry after the code just returned, until no entry
        // comes back. The message leaves the list's entries in place, so the walk stays valid.
        for (uint32_t entry = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code);
             entry; entry = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code))
            FrameSendMessage(entry, VN_CRAFT_ITEM_MSG_ELEMENT, e, nullptr);
    }

    // Updates the cache first and the entries second, because an entry answers the message by
    // reading the cache's new totals. A changed item has its id in rec[0]; placed and left items
    // carry inventory, item and kind.
    void OnItem(uint32_t msgId, const uint32_t* rec)
    {
        if (msgId == ITEM_UI_MSG_ITEM_CHANGED) {
            // Nothing is sent when the cache reports no change, which spares the entries a
            // recompute for items that do not matter here.
            if (VnElementCacheUpdate(rec[0]))
                ElementChanged(std::min(ItemCliGetElement(rec[0]), VN_CRAFT_ELEMENT_ANY));
            return;
        }
        if (rec[0] != ItemCliGetInventoryId() || !ItemCliValidateKind(rec[2]))
            return;
        // The element first: a removed item may be gone already, and then
        // every entry is refreshed.
        const uint32_t element = std::min(ItemCliGetElement(rec[1]), VN_CRAFT_ELEMENT_ANY);
        const int changed = msgId == ITEM_UI_MSG_ITEM_PLACED ? VnElementCacheAdd(rec[1])
                                                             : VnElementCacheRemove(rec[1]);
        if (changed)
            ElementChanged(element);
    }

    // Sends the item and quantity of the detail. A double click on a list entry also lands here
    // and uses the detail, not the entry that was clicked.
    void Craft()
    {
        if (!FrameIsEnabled(Child(VN_CRAFT_BTN_CRAFT)) || issued)
            return;
        const uint32_t detail = Child(VN_CRAFT_DETAIL);
        const uint32_t item = FrameAsk<uint32_t>(detail, VN_ITEM_MSG_GET_ID);
        const uint32_t n = FrameAsk<uint32_t>(detail, VN_CRAFT_ITEM_MSG_GET_QUANTITY, 1);
        if (!item || !n)
            return;
        // The costs are worked out again from the item instead of being taken from the detail, so
        // the request rests on the formula alone.
        const VnCraftCosts costs = VnCraftGetCosts(item, false);
        if (!costs.valid)
            return;
        std::vector<uint32_t> stacks;
        // A false result means that the stacks exceed the item limit of one transaction. The
        // partly filled list is dropped and an error shown in place of an earlier one.
        if (!VnCraftChooseStacks(costs, n, &stacks)) {
            if (const uint32_t old = Child(VN_CRAFT_ERROR))
                FrameDestroy(old);
            UiErrorCreateFrame(m_frameId, VN_CRAFT_ERROR,
                               TextEncodeId(VN_CRAFT_TEXT_TOO_MANY_STACKS), false, false);
            return;
        }
        const uint64_t gold = uint64_t(n) * costs.gold;
        // Refused rather than clamped: the display may stop at UINT32_MAX, but a request must
        // carry the exact price.
        if (gold > UINT32_MAX)
            return;
        // No quantities accompany the stacks, unlike on the collector page; `n` belongs to the
        // crafted item. A nonzero result leaves the button usable.
        if (CharCliTransact(CHAR_TRANSACTION_CRAFT, uint32_t(gold), unsigned(stacks.size()),
                            stacks.data(), nullptr, 0, 1, &item, &n) != 0)
            return;
        issued = true;
        UpdateCraft();
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_CRAFT_LIST:
                // When the detail helper returns true the old answer is dropped, and the button
                // stays disabled until the detail next reports that its item can be crafted.
                if (DetailFollowsList(rec, VN_CRAFT_DETAIL)) {
                    detailCanCraft = false;
                    UpdateCraft();
                } else if (const FrameNotifyRec* inner = CtlFrameListItemNotify(rec)) {
                    if (inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                        Craft();
                }
                return;
            case VN_CRAFT_DETAIL:
                if (rec.notifyId == VN_CRAFT_NOTIFY_CAN_CRAFT) {
                    detailCanCraft = rec.param != 0;
                    UpdateCraft();
                }
                return;
            case VN_CRAFT_BTN_CRAFT:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Craft();
                return;
            case VN_CRAFT_BTN_EXIT:
                CloseOnClick(rec);
                return;
            default:
                return;
        }
    }

    // With no request out, the answer is ignored before TakeAnswer is called. The button is
    // renewed after `issued` is cleared, so it again depends on the detail alone.
    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        if (!issued ||
            !TakeAnswer(msgId, msg, CHAR_TRANSACTION_CRAFT, VN_CRAFT_ERROR, VN_CRAFT_SOUND_DONE))
            return;
        issued = false;
        UpdateCraft();
    }
};

} // namespace

// Gives the costs of one item. The result is usable only when `valid` is set, which happens last,
// after every material has passed the checks.
VnCraftCosts VnCraftGetCosts(uint32_t itemId, bool log)
{
    VnCraftCosts c;
    const uint32_t formula = ItemCliGetFormula(itemId);
    if (formula >= ITEM_FORMULAS) {
        if (log)
            LOG_AT(2, "Crafter: item %u has no formula; listed as not craftable", itemId);
        return c;
    }
    const ConstItemFormula* row = ConstItemGetFormula(formula);
    // Held in 64 bits so that the multiplication below is not done in 32. A multiplier of 5 and a
    // material amount of 10 give 50 units per item.
    const uint64_t k = ItemCliGetFormulaParam(itemId);
    c.gold = row->gold;
    c.skillPoints = row->skillPoints;
    // Bounds the loop to the slots used for display, whatever the row claims.
    c.elementCount = std::min<uint32_t>(row->materialCount, VN_CRAFT_FORMULA_SLOTS);
    for (uint32_t i = 0; i < c.elementCount; ++i) {
        const ConstItemFormulaMaterial& m = row->materials[i];
        c.elements[i] = m.element;
        c.amounts[i] = k * m.amount;
        // VnCraftLimit divides by these amounts, so a zero must not get through. An element
        // outside the cache's range is rejected too, as its total is looked up there.
        if (m.element >= VN_ELEMENT_CACHE_ELEMENTS || !c.amounts[i]) {
            if (log)
                LOG_AT(2,
                       "Crafter: item %u needs %llu of element %u (formula %u, multiplier %llu); "
                       "listed as not craftable",
                       itemId, (unsigned long long)c.amounts[i], m.element, formula,
                       (unsigned long long)k);
            // A fresh record is returned so that no partly filled costs leave the function.
            return VnCraftCosts();
        }
    }
    c.valid = true;
    return c;
}

int32_t VnCraftElementImage(uint32_t element)
{
    return GmItemElementImage(element);
}

// The smallest quotient wins. Gold 1000 at 200 allows 5, skill points 3 at 1 allow 3, and 120
// units of an element at 50 allow 2, so `c` ends at 2.
uint32_t VnCraftLimit(uint32_t itemId, const VnCraftCosts& costs, uint32_t gold,
                      uint32_t skillPoints)
{
    if (!costs.valid)
        return 0;
    // A cost of zero sets no bound, and the guards below also avoid dividing by it. Starting from
    // the largest value leaves an item without costs to the caps at the end.
    uint64_t c = UINT64_MAX;
    if (costs.gold)
        c = gold / costs.gold;
    if (costs.skillPoints)
        c = std::min<uint64_t>(c, skillPoints / costs.skillPoints);
    for (uint32_t i = 0; i < costs.elementCount; ++i)
        c = std::min<uint64_t>(c, VnElementCacheGetTotal(costs.elements[i]) / costs.amounts[i]);
    const ItemCliData* data = ItemCliGetData(itemId);
    const uint32_t flags = data ? data->flags : 0;
    if (flags & VNCRAFT_FLAG_SINGLE)
        return 1;
    // A `c` of 600 becomes 250 for a stackable item and 10 for another. The cap is applied in 64
    // bits, so the narrowing cannot lose anything.
    return uint32_t(std::min<uint64_t>(c, flags & VNCRAFT_FLAG_STACKABLE ? VNCRAFT_LIMIT_STACKABLE
                                                                         : VNCRAFT_LIMIT_SINGLE));
}

// Lists whole stacks per element until they cover the need. For 3 items at 50 units each, stacks
// of 100 and 80 are both listed, giving 180 for the 150 needed.
bool VnCraftChooseStacks(const VnCraftCosts& costs, uint32_t n, std::vector<uint32_t>* items)
{
    for (uint32_t i = 0; i < costs.elementCount; ++i) {
        const uint64_t needed = costs.amounts[i] * n;
        uint64_t have = 0;
        // Restarted for every element, since the position belongs to that element's stacks in the
        // cache.
        int32_t cursor = 0;
        while (have < needed) {
            const uint32_t item = VnElementCacheNext(costs.elements[i], &cursor);
            if (!item)
                break;
            // Tested before adding, so a list of exactly the maximum is accepted and one more
            // stack fails. The limit covers the stacks of all elements together.
            if (items->size() >= VN_TRANSACT_ITEMS_MAX)
                return false;
            items->push_back(item);
            have += ItemCliGetQuantity(item);
        }
    }
    return true;
}

int32_t VnCraftItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Until an instance is stored for the frame, the messages below would have no entry to work
    // on; the bound procedure takes them all.
    if (!hdr->param || !*hdr->param)
        return VnItemBoundProc<CVnCraftItem>(hdr, msg, out);
    auto* entry = UiCtlInstanceOf<CVnCraftItem>(hdr);
    switch (hdr->msgId) {
        case VN_CRAFT_ITEM_MSG_GET_QUANTITY:
            FrameAnswerValue<uint32_t>(out, entry->Quantity());
            return 0;
        case VN_CRAFT_ITEM_MSG_GET_LIMIT:
            if (out)
                *static_cast<uint32_t*>(out) = entry->m_itemId ? entry->Limit() : 0;
            return 0;
        case VN_CRAFT_ITEM_MSG_ELEMENT: {
            const uint32_t element = uint32_t(uintptr_t(msg));
            // Entries that do not use the element skip the work. VN_CRAFT_ELEMENT_ANY reaches
            // every entry that holds an item, for when the element could not be told.
            if (entry->m_itemId && (element == VN_CRAFT_ELEMENT_ANY || entry->UsesElement(element)))
                entry->Recompute(false);
            return 0;
        }
        case ITEM_UI_MSG_GOLD:
            if (entry->m_itemId && entry->IsDetail())
                entry->Recompute(false);
            return 0;
        case GM_MSG_STAT_CHANGED:
            // The message points at the number of the stat that changed; stats other than skill
            // points have no part in the costs.
            if (entry->m_itemId && msg &&
                *static_cast<const uint32_t*>(msg) == VNCRAFT_STAT_SKILL_POINTS)
                entry->Recompute(false);
            return 0;
        default:
            return VnItemBoundProc<CVnCraftItem>(hdr, msg, out);
    }
}

// Creates its slots once, hidden, with their index as code. Showing a formula then fills and
// places as many as it needs and hides the rest, so slots of an earlier item do not linger.
int32_t VnCraftFormulaProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            for (uint32_t i = 0; i < VN_CRAFT_FORMULA_SLOTS; ++i)
                FrameShow(FrameCreate(hdr->frameId, 0, i, VnCraftElementProc, nullptr, u"Element"),
                          0);
            break;
        case VN_CRAFT_FORMULA_MSG_SHOW: {
            const auto& show = *static_cast<const VnCraftShow*>(msg);
            const uint32_t count = show.costs->valid ? show.costs->elementCount : 0;
            FramePoint size{};
            FrameGetGeometry(hdr->frameId, nullptr, &size, nullptr, nullptr);
            for (uint32_t i = 0; i < VN_CRAFT_FORMULA_SLOTS; ++i) {
                const uint32_t slot = FrameGetChild(hdr->frameId, i);
                if (i >= count) {
                    FrameShow(slot, 0);
                    continue;
                }
                // The order is fixed by VnCraftElementProc, which reads element, units needed and
                // units available from the same three places.
                const uint64_t rec[3] = {show.costs->elements[i], show.costs->amounts[i] * show.n,
                                         VnElementCacheGetTotal(show.costs->elements[i])};
                FrameSendMessage(slot, VN_CRAFT_ELEMENT_MSG_SHOW, const_cast<uint64_t*>(rec),
                                 nullptr);
                // Packed against the right edge, slot 0 leftmost, and held
                // there through layout: the row may not have its size yet.
                const float x = size.x - float(count - i) * VNCRAFT_SLOT_WIDTH;
                // In a row 176 wide, three materials start at 44, 88 and 132, so the last one ends
                // at the right edge.
                FrameSetRectFlags(slot, FramePoint{x, 0}, FramePoint{VNCRAFT_SLOT_WIDTH, size.y},
                                  FRAME_PLACE_RIGHT | FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP);
                FrameShow(slot, 1);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// One material of a formula: an icon and the units needed, coloured by whether the cache holds
// enough, with a tooltip that spells it out.
int32_t VnCraftElementProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(hdr, {{&s_elementImageList, GM_ITEM_ELEMENT_IMAGE_ART}}))
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t count = FrameCreate(hdr->frameId, 0, VN_CRAFT_ELEMENT_COUNT, CtlTextProc,
                                               nullptr, u"Count");
            // The image starts without a valid index because no element is known until the show
            // message arrives.
            CtlImageRecord image{s_elementImageList, -1};
            const uint32_t icon = FrameCreate(hdr->frameId, 0, VN_CRAFT_ELEMENT_IMAGE,
                                              CtlImageListProc, &image, u"Image");
            FrameSetRect(icon, FramePoint{0, 2}, FramePoint{16, 16});
            FrameSetRect(count, FramePoint{18, 0}, FramePoint{VNCRAFT_SLOT_WIDTH - 18, 20});
            break;
        }
        case VN_CRAFT_ELEMENT_MSG_SHOW: {
            const uint64_t* rec = static_cast<const uint64_t*>(msg);
            const uint32_t element = uint32_t(rec[0]);
            // Clamped for the texts only. The colour and the tooltip's comparison use the full
            // 64-bit amounts.
            const uint32_t needed = VncraftShown(rec[1]);
            const int32_t index = VnCraftElementImage(element);
            const uint32_t icon = FrameGetChild(hdr->frameId, VN_CRAFT_ELEMENT_IMAGE);
            // A negative index means that the element has no image; the icon is then hidden
            // instead of keeping the previous element's picture.
            if (index >= 0)
                CtlImageListSetImage(icon, s_elementImageList, index);
            FrameShow(icon, index >= 0 ? 1 : 0);
            const uint32_t text = FrameGetChild(hdr->frameId, VN_CRAFT_ELEMENT_COUNT);
            CtlTextSetCoded(
                text, TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, needed, TEXT_PARAM_END));
            CtlTextSetColor(text, rec[2] < rec[1] ? UI_COLOR_WARNING : UI_COLOR_LABEL);
            const char16_t* name = ItemCliGetElementName(element);
            // Copied into a string so that the name stays unchanged through the further encoding
            // calls. A missing or empty name is replaced by the placeholder text.
            const std::u16string named = name && name[0] ? name : TextEncodeId(UI_TEXT_NONE);
            const std::u16string need =
                TextEncode(VNCRAFT_TEXT_NEED, TEXT_PARAM_NUMBER_1, needed, TEXT_PARAM_CODED_1,
                           named.c_str(), TEXT_PARAM_END);
            VncraftTooltip(hdr->frameId, VncraftCostTip(need.c_str(), rec[1], rec[2]));
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t VnCraftSkillPointProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(
            hdr, {{&s_pointImageList, UiCtlBlendedArt(GR_FORMAT_ARGB4444, {16, 16}, {16, 16},
                                                      VNCRAFT_ART_SKILL_POINT, 1)}}))
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The mark on the left, the number beside it.
            CtlImageRecord image{s_pointImageList, 0};
            const uint32_t icon = FrameCreate(hdr->frameId, 0, VNCRAFT_POINT_CHILD_ICON,
                                              CtlImageListProc, &image, u"Icon");
            FrameSetRectFlags(icon, FramePoint{0, 2},
                              FramePoint{VNCRAFT_POINT_ICON, VNCRAFT_POINT_ICON},
                              FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
            const uint32_t text = FrameCreate(hdr->frameId, 0, 0, CtlTextProc, nullptr, u"Points");
            FramePoint own{};
            // The number takes the width left of the frame after the icon: it starts at 16 + 2 =
            // 18 and is tied to both sides, so it follows a later resize.
            FrameGetGeometry(hdr->frameId, nullptr, &own, nullptr, nullptr);
            const float x = VNCRAFT_POINT_ICON + 2;
            FrameSetRectFlags(text, FramePoint{x, 0}, FramePoint{own.x - x, own.y},
                              FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT | FRAME_PLACE_BOTTOM |
                                  FRAME_PLACE_TOP);
            break;
        }
        case VN_CRAFT_SKILL_POINT_MSG_SHOW: {
            // The total arrives as the pointer value, already clamped by VncraftWord in ShowCosts.
            const uint32_t p = uint32_t(uintptr_t(msg));
            // Read when the cost is shown. A later change of the stat comes back here through the
            // entry's Recompute, which sends the cost again.
            const uint32_t s = CharCliGetStat(VNCRAFT_STAT_SKILL_POINTS);
            const uint32_t text = FrameGetChild(hdr->frameId, 0);
            CtlTextSetCoded(text,
                            TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, p, TEXT_PARAM_END));
            // Having exactly the points needed is enough; VncraftCostTip draws the line at the
            // same place.
            CtlTextSetColor(text, p > s ? VNCRAFT_COLOR_POINTS_SHORT : VNCRAFT_COLOR_POINTS);
            const std::u16string need =
                TextEncode(VNCRAFT_TEXT_NEED, TEXT_PARAM_NUMBER_1, p, TEXT_PARAM_CODED_1,
                           TextEncodeId(VNCRAFT_TEXT_SKILL_POINTS), TEXT_PARAM_END);
            VncraftTooltip(hdr->frameId, VncraftCostTip(need.c_str(), p, s));
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t VnCraftProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Creation has to pass through the shared page procedure first, as the cases below need the
    // page instance.
    if (!hdr->param || !*hdr->param)
        return VendorPageProc<CVnCraft>(hdr, msg, out);
    auto* page = UiCtlInstanceOf<CVnCraft>(hdr);
    switch (hdr->msgId) {
        case VN_CRAFT_MSG_IS_ISSUED:
            FrameAnswerValue<uint32_t>(out, page->issued);
            return 0;
        case ITEM_UI_MSG_ITEM_PLACED:
        case ITEM_UI_MSG_ITEM_LEFT:
        case ITEM_UI_MSG_ITEM_CHANGED:
            // OnItem reads the record without testing it, so a null message must stop here.
            if (msg)
                page->OnItem(hdr->msgId, static_cast<const uint32_t*>(msg));
            return 0;
        default:
            return VendorPageProc<CVnCraft>(hdr, msg, out);
    }
}
