// The vendor's player-inventory panel.
#include "game/ui/game/vendor/vnplayerinventory.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/uicolor.h"

#include <string>
#include <vector>

namespace {

// Builds and runs a panel that lists the player's equipped and bagged items by kind, for a parent
// that supplies a filter and an entry procedure. Creation fills an outer frame list with
// alternating headings and sub-lists, then loads the inventory through the same AddItem that later
// item broadcasts use. Clicks climb from entry to sub-list to outer list before OnNotify turns
// them into a selection. Selection changes go through Select, which also tells the parent.
// Entries, headings and selection have to be kept in step whenever an item comes, goes or changes.
const uint32_t VNINV_TXT_GOLD_STYLES = CTLTEXT_STYLE_BOTTOM;
const uint32_t VNINV_GOLD_STYLES = GOLD_DISPLAY_STYLE_NO_DRAG | GOLD_DISPLAY_STYLE_CHARACTER;
const uint32_t VNINV_LIST_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t VNINV_HEADER_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER;
const uint32_t VNINV_TEXT_EMPTY = 1041;
const uint32_t VNINV_NAME_FLAGS = 2;
// Items whose data has this type get no entry at all, unlike filtered items, which are listed but
// hidden.
const uint8_t VNINV_TYPE_UNLISTED = 6;
// Paired with selItem 0 while nothing is selected, and also BagKindOf's answer for an item found
// in none of the bags.
const uint32_t VNINV_NO_KIND = 0xFFFFFFFF;
// The kinds in list order.
const uint32_t VNINV_KINDS[] = {VN_BAG_KIND_EQUIPPED, 0, 1, 2, 3, 4};
const unsigned VNINV_KIND_COUNT = 6;

const GrDims VNINV_FORM_SIZE = {320, 400};
const FrameFormControl VNINV_FORM[] = {
    {VN_INV_CHILD_TXT_GOLD, 4, 4, 60, 20, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {VN_INV_CHILD_GOLD, 64, 4, 150, 20, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {VN_INV_CHILD_BAG_SELECT, 4, 28, 192, 32, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {VN_INV_CHILD_LIST, 4, 64, 312, 332,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
};

// Gives a kind's position in VNINV_KINDS: equipped is 0 and bag 3 is 4. The formula and the table
// must stay in step, because the list codes are built from this index and OnNotify reads the table
// to turn a code back into a kind.
unsigned VninvIndex(uint32_t kind)
{
    return kind == VN_BAG_KIND_EQUIPPED ? 0 : kind + 1;
}
uint32_t VninvHeaderCode(uint32_t kind)
{
    return VninvIndex(kind);
}
// Headings take codes 0 to 5 and sub-lists 7 to 12, so the two cannot collide in the outer list.
// Bag 1, for example, has heading 2 and sub-list 9.
uint32_t VninvSubListCode(uint32_t kind)
{
    return VninvIndex(kind) + 7;
}

class CVnPlayerInventory : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* rec = FrameCreateParam<VnPlayerInventoryCreate>(msg);
        ASSERT_MSG(rec, "msg.createParam");
        Create(*rec);
    }
    void OnChildNotify(void* msg) override
    {
        OnNotify(*static_cast<const FrameNotifyRec*>(msg));
        KeepFromBase();
    }

    VnInventoryFilter filter = nullptr;
    uint32_t filterArg = 0;
    // Frame procedure of the item entries, which are created with a pointer to their item id.
    FrameProc entryProc = nullptr;
    // selKind and selItem are written only by Select, and together: they either name an entry or
    // hold VNINV_NO_KIND and 0.
    uint32_t selKind = VNINV_NO_KIND;
    uint32_t selItem = 0;

    // The frame list is the page inside the scrolling view, so list calls need this frame and not
    // the view's own.
    uint32_t Outer() const
    {
        return CtlViewGetPage(FrameGetChild(m_frameId, VN_INV_CHILD_LIST));
    }
    uint32_t SubList(uint32_t kind) const
    {
        return CtlFrameListGetItemFrameId(Outer(), VninvSubListCode(kind));
    }
    // Sub-lists use the item id as the item code, so an id leads straight to its entry. The answer
    // is 0 when the list or the entry does not exist.
    uint32_t Entry(uint32_t kind, uint32_t item) const
    {
        const uint32_t list = SubList(kind);
        return list ? CtlFrameListGetItemFrameId(list, item) : 0;
    }
    bool KindSelected(uint32_t kind) const
    {
        return VnBagSelectIsSelected(FrameGetChild(m_frameId, VN_INV_CHILD_BAG_SELECT), kind);
    }
    bool Shown(uint32_t kind, uint32_t item) const
    {
        const uint32_t list = SubList(kind);
        return list && CtlFrameListGetItemFrameId(list, item) &&
               CtlFrameListIsItemShown(list, item);
    }

    // Sets a kind's heading to its name, or to the name wrapped in the "empty" text when the
    // sub-list has no shown item. A bag whose items are all filtered out therefore reads as empty
    // too. Call it after the entries or their shown state change, since it looks at the list as it
    // stands.
    void UpdateHeader(uint32_t kind)
    {
        const uint32_t header = CtlFrameListGetItemFrameId(Outer(), VninvHeaderCode(kind));
        std::u16string name;
        if (kind == VN_BAG_KIND_EQUIPPED) {
            name = TextEncodeId(VENDOR_TEXT_EQUIPPED);
        } else {
            // With no bag in this slot there is no name to show, and the heading keeps its text.
            const uint32_t bag = ItemCliBagGetItem(int(kind));
            if (!bag)
                return;
            name = ItemCliGetName(bag, VNINV_NAME_FLAGS, 0);
        }
        uint32_t first = 0;
        const uint32_t list = SubList(kind);
        const bool any =
            list && CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_FIRST, 0, &first);
        CtlTextSetCoded(header, any ? name.c_str()
                                    : TextEncode(VNINV_TEXT_EMPTY, TEXT_PARAM_CODED_1,
                                                 name.c_str(), TEXT_PARAM_END));
    }

    // Heading and sub-list are switched together. The entries inside are not touched, so what the
    // filter decided for them still holds when the kind comes back.
    void ShowKind(uint32_t kind, bool shown)
    {
        const uint32_t outer = Outer();
        CtlFrameListShowItem(outer, VninvHeaderCode(kind), shown);
        CtlFrameListShowItem(outer, VninvSubListCode(kind), shown);
    }

    // Moves the highlight and reports the new selection to the parent; item 0 clears it. Selecting
    // the current entry again does nothing, so the parent hears only of real changes.
    void Select(uint32_t kind, uint32_t item)
    {
        if (kind == selKind && item == selItem)
            return;
        // The old entry is looked up before the fields change, and may already be gone, in which
        // case there is nothing to unhighlight.
        if (const uint32_t old = selItem ? Entry(selKind, selItem) : 0)
            FrameSendMessage(old, VN_ITEM_MSG_UNHIGHLIGHT, nullptr, nullptr);
        if (!item) {
            selKind = VNINV_NO_KIND;
            selItem = 0;
            FrameNotifyParent(m_frameId, VN_INV_NOTIFY_SELECTION, 0, 0);
            return;
        }
        selKind = kind;
        selItem = item;
        const uint32_t entry = Entry(kind, item);
        FrameSendMessage(entry, VN_ITEM_MSG_HIGHLIGHT, nullptr, nullptr);
        // The parent receives the address of this local, so it has to read the id before the
        // notification returns.
        uint32_t id = FrameAsk<uint32_t>(entry, VN_ITEM_MSG_GET_INFO);
        FrameNotifyParent(m_frameId, VN_INV_NOTIFY_SELECTION, uintptr_t(&id), 0);
    }

    // The first (or last) shown item of a kind after (before) an item, or
    // from the start (end).
    uint32_t ShownNear(uint32_t kind, uint32_t after, bool forward) const
    {
        const uint32_t list = SubList(kind);
        if (!list)
            return 0;
        uint32_t code = 0;
        const uint32_t relation = after ? (forward ? CTLFRAMELIST_AFTER : CTLFRAMELIST_BEFORE)
                                        : (forward ? CTLFRAMELIST_FIRST : CTLFRAMELIST_LAST);
        return CtlFrameListGetRelativeShownItem(list, relation, after, &code) ? code : 0;
    }

    // Moves the selection to the nearest shown item in a selected kind: first forward from the
    // current item, then backward, and to nothing if both fail. From index 2 the forward pass
    // tries kinds 2, 3, 4, 5 and the backward pass 2, 1, 0, 5, 4, 3. With no selection it simply
    // takes the first shown item.
    void ChooseAnother()
    {
        const bool had = selItem != 0;
        const unsigned start = had ? VninvIndex(selKind) : 0;
        for (unsigned i = start; i < VNINV_KIND_COUNT; ++i) {
            const uint32_t kind = VNINV_KINDS[i];
            if (!KindSelected(kind))
                continue;
            // Only the starting kind is searched relative to the selected item; later kinds are
            // searched from their first item.
            const uint32_t item = ShownNear(kind, i == start ? selItem : 0, true);
            if (item) {
                Select(kind, item);
                return;
            }
        }
        // Nothing was selected and nothing was found, so the parent needs no notification.
        if (!had) {
            return;
        }
        for (unsigned step = 0; step < VNINV_KIND_COUNT; ++step) {
            // VNINV_KIND_COUNT is added before subtracting so the unsigned index wraps instead of
            // underflowing: start 0 at step 1 gives (0 + 6 - 1) % 6 = 5.
            const unsigned i = (start + VNINV_KIND_COUNT - step) % VNINV_KIND_COUNT;
            if (step && i == start)
                break;
            const uint32_t kind = VNINV_KINDS[i];
            if (!KindSelected(kind))
                continue;
            const uint32_t item = ShownNear(kind, step == 0 ? selItem : 0, false);
            if (item) {
                Select(kind, item);
                return;
            }
        }
        Select(VNINV_NO_KIND, 0);
    }

    bool Hidden(uint32_t item) const { return filter && filter(item, filterArg); }

    // Adds an entry and brings heading and selection up to date. The parent hears of the addition
    // last, by which time the entry exists and can be asked for, even if the filter hides it.
    void AddItem(uint32_t kind, uint32_t item)
    {
        const ItemCliData* data = ItemCliGetData(item);
        if (!data || data->type == VNINV_TYPE_UNLISTED)
            return;
        const uint32_t list = SubList(kind);
        if (!list)
            return;
        // An item already listed in this kind is taken out first, so its entry is rebuilt and not
        // duplicated. If it was selected, the selection moves on.
        if (CtlFrameListGetItemFrameId(list, item))
            RemoveItem(kind, item);
        uint32_t id = item;
        CtlFrameListAddItem(list, 0, item, entryProc, &id);
        // A hidden item stays in the list, so a later change of the item can reveal it without a
        // new entry.
        if (Hidden(item))
            CtlFrameListShowItem(list, item, false);
        UpdateHeader(kind);
        if (!selItem && KindSelected(kind) && CtlFrameListIsItemShown(list, item))
            Select(kind, item);
        FrameNotifyParent(m_frameId, VN_INV_NOTIFY_ADDED, item, 0);
    }

    // Items that are not listed in the kind are ignored, so a repeated removal does no harm.
    void RemoveItem(uint32_t kind, uint32_t item)
    {
        const uint32_t list = SubList(kind);
        if (!list || !CtlFrameListGetItemFrameId(list, item))
            return;
        // The selection moves before the entry goes, because the search for a neighbour starts
        // from this item's place in the list.
        if (selItem == item && selKind == kind)
            ChooseAnother();
        if (selItem == item && selKind == kind)
            Select(VNINV_NO_KIND, 0);
        CtlFrameListRemoveItem(list, item);
        UpdateHeader(kind);
    }

    // The bag kind holding the item among the five bags, or VNINV_NO_KIND.
    uint32_t BagKindOf(uint32_t item) const
    {
        for (uint32_t kind = 0; kind < VN_BAG_KIND_SLOTS; ++kind)
            if (Entry(kind, item))
                return kind;
        return VNINV_NO_KIND;
    }

    // Builds the children, then the empty kinds, then the items. The filter and entry procedure
    // are stored first because AddItem uses them, and the bag selector must exist before
    // KindSelected is asked. Notifications for the loaded items reach the parent while this is
    // still running.
    void Create(const VnPlayerInventoryCreate& rec)
    {
        static const uint32_t s_msgs[] = {ITEM_UI_MSG_ITEM_PLACED, ITEM_UI_MSG_ITEM_EQUIPPED,
                                          ITEM_UI_MSG_ITEM_LEFT, ITEM_UI_MSG_ITEM_UNEQUIPPED,
                                          ITEM_UI_MSG_ITEM_CHANGED};
        for (uint32_t id : s_msgs)
            FrameRegisterMessage(m_frameId, id);
        filter = rec.filter;
        filterArg = rec.filterArg;
        entryProc = rec.entryProc;
        const uint32_t label = FrameCreate(m_frameId, VNINV_TXT_GOLD_STYLES, VN_INV_CHILD_TXT_GOLD,
                                           CtlTextProc, nullptr, u"TxtGold");
        CtlTextSetCoded(label, TextEncodeId(VENDOR_TEXT_GOLD));
        CtlTextSetColor(label, UI_COLOR_LABEL);
        FrameCreate(m_frameId, VNINV_GOLD_STYLES, VN_INV_CHILD_GOLD, GoldDisplayProc, nullptr,
                    u"GoldInv");
        FrameCreate(m_frameId, rec.bagSelectStyles, VN_INV_CHILD_BAG_SELECT, VnBagSelectProc,
                    nullptr, u"BagSelect");
        CtlViewCreateRec page = {0, CtlFrameListProc, nullptr};
        const uint32_t view = FrameCreate(m_frameId, VNINV_LIST_STYLES, VN_INV_CHILD_LIST,
                                          UiCtlViewProc, &page, u"ListItems");
        (void)view;
        const uint32_t outer = Outer();
        // Adding heading and sub-list in turn, in table order, puts each heading directly above
        // its own items.
        for (uint32_t kind : VNINV_KINDS) {
            CtlFrameListAddItem(outer, VNINV_HEADER_STYLES, VninvHeaderCode(kind), CtlTextProc,
                                nullptr);
            CtlFrameListAddItem(outer, 0, VninvSubListCode(kind), CtlFrameListProc, nullptr);
        }
        for (uint32_t kind : VNINV_KINDS) {
            const bool shown = KindSelected(kind);
            ShowKind(kind, shown);
            if (shown) {
                UpdateHeader(kind);
                if (!selItem)
                    ChooseAnother();
            }
        }
        // An inventory id of 0 leaves the kinds empty; later broadcasts can still fill them.
        const uint32_t inventory = ItemCliGetInventoryId();
        for (unsigned slot = 0; inventory && slot < ITEM_EQUIP_SLOTS; ++slot) {
            bool visible = false;
            if (const uint32_t item = ItemCliGetEquipped(inventory, slot, &visible))
                AddItem(VN_BAG_KIND_EQUIPPED, item);
        }
        for (uint32_t kind = 0; inventory && kind < VN_BAG_KIND_SLOTS; ++kind) {
            std::vector<uint32_t> ids;
            ItemCliBagEnumItems(int(kind), &ids);
            for (uint32_t item : ids)
                AddItem(kind, item);
        }
        FrameDefineForm(m_frameId, u"VnPlayerInventory", VNINV_FORM_SIZE,
                        sizeof(VNINV_FORM) / sizeof(VNINV_FORM[0]), VNINV_FORM);
    }

    void OnNotify(const FrameNotifyRec& rec)
    {
        if (rec.childCode == VN_INV_CHILD_BAG_SELECT) {
            const uint32_t kind = uint32_t(rec.param);
            if (rec.notifyId == VN_BAG_SELECT_NOTIFY_SELECTED) {
                ShowKind(kind, true);
                UpdateHeader(kind);
                if (!selItem)
                    ChooseAnother();
            } else if (rec.notifyId == VN_BAG_SELECT_NOTIFY_DESELECTED) {
                ShowKind(kind, false);
                // ChooseAnother asks the selector again, so the kind must already read as
                // deselected there when this notification arrives.
                if (selItem && selKind == kind)
                    ChooseAnother();
            }
            return;
        }
        if (rec.childCode != VN_INV_CHILD_LIST)
            return;
        // The outer list passes on a sub-list's notification, which passes on
        // an entry's.
        const FrameNotifyRec* fromSub = CtlFrameListItemNotify(rec);
        if (!fromSub)
            return;
        const FrameNotifyRec* fromEntry = CtlFrameListItemNotify(*fromSub);
        if (!fromEntry)
            return;
        // Undoes VninvSubListCode: code 9 gives index 2, which is bag 1. The subtraction is
        // unsigned, so codes below 7 are turned away by the test that follows.
        const uint32_t index = fromSub->childCode - 7;
        if (fromSub->childCode < 7 || index >= VNINV_KIND_COUNT)
            return;
        const uint32_t kind = VNINV_KINDS[index];
        const uint32_t item = fromEntry->childCode;
        if (fromEntry->notifyId == VN_ITEM_NOTIFY_CLICKED) {
            Select(kind, item);
        } else if (fromEntry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED) {
            Select(kind, item);
            FrameNotifyParent(m_frameId, VN_INV_NOTIFY_ACTIVATED, item, 0);
        }
    }

    // The record's layout depends on the message. For a changed item rec[0] is the item; for the
    // others rec[0] is the inventory, rec[1] the item and, for placed and left, rec[2] the bag.
    void OnItemMessage(uint32_t msgId, const uint32_t* rec)
    {
        if (msgId == ITEM_UI_MSG_ITEM_CHANGED) {
            const uint32_t kind = BagKindOf(rec[0]);
            if (kind == VNINV_NO_KIND)
                return;
            // The item's new state may change the filter's answer, so its entry is shown or hidden
            // afresh and the heading follows. Equipped items are not found by BagKindOf and keep
            // the state they were added with.
            const bool hide = Hidden(rec[0]);
            CtlFrameListShowItem(SubList(kind), rec[0], !hide);
            if (hide && selItem == rec[0])
                ChooseAnother();
            UpdateHeader(kind);
            return;
        }
        if (rec[0] != ItemCliGetInventoryId())
            return;
        const uint32_t item = rec[1];
        switch (msgId) {
            case ITEM_UI_MSG_ITEM_PLACED:
                // Places outside the five bags have no sub-list here.
                if (rec[2] < VN_BAG_KIND_SLOTS)
                    AddItem(rec[2], item);
                break;
            case ITEM_UI_MSG_ITEM_EQUIPPED:
                AddItem(VN_BAG_KIND_EQUIPPED, item);
                break;
            case ITEM_UI_MSG_ITEM_LEFT:
                if (rec[2] < VN_BAG_KIND_SLOTS)
                    RemoveItem(rec[2], item);
                break;
            case ITEM_UI_MSG_ITEM_UNEQUIPPED:
                RemoveItem(VN_BAG_KIND_EQUIPPED, item);
                break;
            default:
                break;
        }
    }
};


} // namespace

uint32_t VnPlayerInventoryGetEntry(uint32_t panel, uint32_t itemId)
{
    return FrameAsk<uint32_t>(panel, VN_INV_MSG_GET_ENTRY, 0,
                              reinterpret_cast<void*>(uintptr_t(itemId)));
}

int32_t VnPlayerInventoryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_INV_MSG_GET_ENTRY:
        case VN_INV_MSG_IS_SHOWN: {
            // The item id travels in the message pointer itself. Both questions search the bags
            // only, so an equipped item answers 0 even while it is listed.
            const uint32_t item = uint32_t(reinterpret_cast<uintptr_t>(msg));
            ASSERT_MSG(item, "itemId");
            ASSERT_MSG(out, hdr->msgId == VN_INV_MSG_GET_ENTRY ? "itemFrame" : "itemIsShown");
            const CVnPlayerInventory* p = UiCtlInstanceOf<CVnPlayerInventory>(hdr);
            const uint32_t kind = p->BagKindOf(item);
            uint32_t answer = 0;
            if (kind != VNINV_NO_KIND)
                answer = hdr->msgId == VN_INV_MSG_GET_ENTRY ? p->Entry(kind, item)
                                                            : p->Shown(kind, item);
            *static_cast<uint32_t*>(out) = answer;
            return 0;
        }
        case VN_INV_MSG_GET_SELECTED:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CVnPlayerInventory>(hdr)->selItem);
            return 0;
        case ITEM_UI_MSG_ITEM_PLACED:
        case ITEM_UI_MSG_ITEM_EQUIPPED:
        case ITEM_UI_MSG_ITEM_LEFT:
        case ITEM_UI_MSG_ITEM_UNEQUIPPED:
        case ITEM_UI_MSG_ITEM_CHANGED:
            if (msg)
                UiCtlInstanceOf<CVnPlayerInventory>(hdr)->OnItemMessage(hdr->msgId, static_cast<const uint32_t*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CVnPlayerInventory>(hdr, msg, out);
    }
}
