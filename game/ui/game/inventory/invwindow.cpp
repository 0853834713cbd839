/*
 * Runs the window and its bag row as two frame procedures that meet in one value, the open bag
 * slot. Clicks, hotkeys, hovering drags and control messages end in InvwindowOpenBag, which swaps
 * the bag child, tells the row which button to mark, lays the window out and notifies the parent.
 * That function toggles, so callers that must not close an open bag go through
 * InvwindowOpenUnlessOpen. The row keeps its own copy of the bag items, updated from UI messages,
 * and reports to the window in bag slots. Row and panel must exist before a bag is opened or an
 * agent shown.
 */
#include "game/ui/game/inventory/invwindow.h"

#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/agents/gmheroroster.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invbags.h"
#include "game/ui/game/inventory/invequip.h"
#include "game/ui/game/inventory/invslot.h"
#include "game/ui/game/inventory/invtrash.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <iterator>

namespace {

const uint32_t INVWINDOW_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t INVWINDOW_BAGS = 5;
const uint32_t INVWINDOW_BAG_NONE = ITEM_BAG_SLOT_NONE;
const uint32_t INVWINDOW_BAG_EQUIPMENT = ITEM_BAG_SLOT_BASIC_LAST; // stays with the aggregate
// The preference holds a bag slot plus one, so this is the no-bag slot 21 plus one. A stored 0 is
// also treated as nothing to reopen.
const uint32_t INVWINDOW_PREF_NO_BAG = 22;
const uint32_t INVWINDOW_TEXT_TITLE = 849;
const uint32_t INVWINDOW_DRAG_STORAGE_GOLD = 4;
const int32_t INVWINDOW_DROP_GOLD = 5;
const uint32_t INVWINDOW_HOTKEY_FLAGS = 4;
const float INVWINDOW_GAP_ROSTER = 2;
const float INVWINDOW_GAP_BAGS = 5;
const float INVWINDOW_GAP_BAG = 8;
// The roster and the divider get these fixed heights; the other children are stacked at the height
// they measure.
const float INVWINDOW_ROSTER_HEIGHT = 40;
const float INVWINDOW_DIVIDER_HEIGHT = 8;

// The bag slot each bag button shows, and its background while closed.
const uint32_t INVWINDOW_BAG_MAP[INVWINDOW_BAGS] = {0, 1, 2, 3, 4};
// Indexed by button. INVWINDOW_BUTTON_OPEN takes the place of an entry while that button's bag is
// open.
const uint32_t INVWINDOW_BUTTON_BACKGROUND[INVWINDOW_BAGS] = {10, 12, 11, 11, 12};
const uint32_t INVWINDOW_BUTTON_OPEN = 13;
const uint32_t INVWINDOW_BUTTON_DISPLAY = 7;

// The first number of each entry is the child code: buttons 0-4 and the trash can 5. Columns step
// by 41, a width of 39 plus a gap of 2, and the last one ends at 207 + 37 = 244, which leaves 2 of
// the 246 as a margin.
const GrDims INVBAGS_FORM_SIZE = {246, 52};
const FrameFormControl INVBAGS_FORM[] = {
    {0, 2, 2, 39, 48, 0, 0, 0},   {1, 43, 2, 39, 48, 0, 0, 0},  {2, 84, 2, 39, 48, 0, 0, 0},
    {3, 125, 2, 39, 48, 0, 0, 0}, {4, 166, 2, 39, 48, 0, 0, 0}, {5, 207, 2, 37, 48, 0, 0, 0},
};

// The instance behind InventoryProc. Its methods check the message and hand over to the Invwindow
// functions, which take the window as an argument.
class CInventoryWindow : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    // Answered in the procedure, outside the binding: it may end the window.
    void Notify(void* msg);
    // A null message goes to the base procedure. A key record is answered with 0 even when its key
    // opens no bag.
    int32_t Hotkey(const FrameMsgHdr* hdr, void* msg, void* out);
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Set before the bag's child frame is created, so a basic slot here does not prove that the
    // child exists; users look the child up and test for 0.
    uint32_t m_openSlot = INVWINDOW_BAG_NONE;
};

// The backpack is a bag without a bag item: a slot holds a bag when the
// item client has one there, whether or not an item opens it.
bool InvwindowHasBag(uint32_t bagSlot)
{
    // The range test comes first so that the no-bag slot 21 never reaches the item client.
    return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST && ItemCliHasOwnInventory() &&
           (ItemCliBagGetItem(int(bagSlot)) != 0 || ItemCliBagGetSlotCount(int(bagSlot)) != 0);
}

// Asks the parent, which answers by writing through the pointer during the call. A parent that
// does not answer leaves 0, which reads as closed.
bool InvwindowAggregateOpen(const CInventoryWindow& window)
{
    uint32_t open = 0;
    FrameNotifyParent(window.m_frameId, INV_WINDOW_NOTIFY_AGGREGATE_OPEN, 0, uintptr_t(&open));
    return open != 0;
}

// The slot travels as the value of the message pointer, not as an address. With no bag open it is
// 21, which matches no button, so the row shows the closed backgrounds again.
void InvwindowSetRowOpen(const CInventoryWindow& window)
{
    if (const uint32_t row = FrameGetChild(window.m_frameId, INV_WINDOW_CHILD_BAGS))
        FrameSendMessage(row, INV_BAGS_MSG_SET_OPEN,
                         reinterpret_cast<void*>(uintptr_t(window.m_openSlot)), nullptr);
}

// Needed whenever the open bag or its size changes, because InvwindowLayout counts the open bag
// into the window's height.
void InvwindowRelayout(const CInventoryWindow& window)
{
    FrameInvalidate(window.m_frameId);
    FrameUpdateRect(window.m_frameId);
}

// Toggles: with slot 2 open, asking for 2 closes it, while asking for 3 destroys child 2 and opens
// 3. A slot without a bag also ends with nothing open.
void InvwindowOpenBag(CInventoryWindow* window, uint32_t bagSlot)
{
    // The old child goes first, whether the call closes or replaces it. A caller that wants to
    // keep it must set m_openSlot to none beforehand, as the hover case does.
    if (window->m_openSlot <= ITEM_BAG_SLOT_BASIC_LAST) {
        if (const uint32_t open = FrameGetChild(window->m_frameId, window->m_openSlot))
            FrameDestroy(open);
    }
    if (bagSlot == window->m_openSlot || !InvwindowHasBag(bagSlot)) {
        window->m_openSlot = INVWINDOW_BAG_NONE;
        InvwindowSetRowOpen(*window);
        InvwindowRelayout(*window);
        return;
    }
    window->m_openSlot = bagSlot;
    InvwindowSetRowOpen(*window);
    InvwindowRelayout(*window);
    // A child that was hidden during a drag still exists under this code. It is shown again, since
    // it may be the drag's source and a second child must not take the same code.
    if (const uint32_t kept = FrameGetChild(window->m_frameId, bagSlot)) {
        FrameShow(kept, 1);
    } else {
        uint32_t param = bagSlot;
        FrameCreate(window->m_frameId, INVWINDOW_STYLES, bagSlot, InvBagProc, &param, u"Bag");
    }
    FrameNotifyParent(window->m_frameId, INV_WINDOW_NOTIFY_BAG_OPENED, bagSlot, 0);
    // Written on opening only, so closing a bag keeps it as the one to reopen. The plus one leaves
    // 0 free: slot 0 is stored as 1.
    PrefSetValue(INV_WINDOW_PREF_LAST_BAG, bagSlot + 1);
    // The layout requested above ran without a visible child for this slot; this one gives the bag
    // its place.
    InvwindowRelayout(*window);
}

// Guards against the toggle: a click or hotkey for the bag that is already open leaves it open.
void InvwindowOpenUnlessOpen(CInventoryWindow* window, uint32_t bagSlot)
{
    if (bagSlot != window->m_openSlot)
        InvwindowOpenBag(window, bagSlot);
}

// The panel is told the agent even when it is 0. An agent without a name, like no agent, gets the
// plain window title.
void InvwindowShowAgent(const CInventoryWindow& window, uint32_t agent)
{
    if (const uint32_t panel = FrameGetChild(window.m_frameId, INV_WINDOW_CHILD_EQUIPMENT))
        FrameSendMessage(panel, INV_EQUIP_MSG_SELECT_AGENT,
                         reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    const char16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
    if (!name) {
        FrameSetTitle(window.m_frameId, TextEncodeId(INVWINDOW_TEXT_TITLE));
        return;
    }
    // The plain title becomes the first parameter of a second text that joins it with the agent's
    // name.
    CTextBuffer title;
    TextEncodeIdToBuffer(&title, INVWINDOW_TEXT_TITLE);
    FrameSetTitle(window.m_frameId, TextEncode(UI_TEXT_TITLE_AGENT, TEXT_PARAM_CODED_1, title.Ptr(),
                                               TEXT_PARAM_CODED_2, name, TEXT_PARAM_END));
}

// A bag child that is not the open one was kept for a running drag.
void InvwindowDropKeptBags(const CInventoryWindow& window)
{
    // The child codes of the bags equal their slots, so walking the slots finds each kept child.
    // With no bag open, none is spared.
    for (uint32_t slot = 0; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot) {
        if (slot == window.m_openSlot)
            continue;
        if (const uint32_t bag = FrameGetChild(window.m_frameId, slot))
            FrameDestroy(bag);
    }
}

void InvwindowOnNotify(CInventoryWindow* window, const FrameNotifyRec& rec)
{
    const uint32_t code = rec.childCode;
    // Codes 0-4 are bag children, and they are handled apart from the fixed children, whose codes
    // start at 6.
    if (code <= ITEM_BAG_SLOT_BASIC_LAST) {
        if (rec.notifyId == INV_BAG_NOTIFY_DRAG_ENDED)
            InvwindowDropKeptBags(*window);
        else if (rec.notifyId == INV_BAG_NOTIFY_RESIZED)
            InvwindowRelayout(*window);
        return;
    }
    switch (code) {
        case INV_WINDOW_CHILD_BAGS: {
            const uint32_t slot = uint32_t(rec.param);
            // Both notifications of the row carry a bag slot, so one range test covers them before
            // the slot is used.
            if (slot > ITEM_BAG_SLOT_BASIC_LAST)
                return;
            if (rec.notifyId == INV_BAGS_NOTIFY_CLICKED) {
                // The aggregate is closed before the bag opens. Slot 4 is the exception, as it may
                // stay open beside the aggregate.
                if (slot != INVWINDOW_BAG_EQUIPMENT)
                    FrameNotifyParent(window->m_frameId, INV_WINDOW_NOTIFY_CLOSE_AGGREGATE, 0, 0);
                InvwindowOpenUnlessOpen(window, slot);
            } else if (rec.notifyId == INV_BAGS_NOTIFY_HOVER) {
                // Hovering again over the open bag's button must do nothing, or the bag would be
                // hidden and reopened with each notification.
                if (slot == window->m_openSlot || !InvwindowHasBag(slot) ||
                    InvwindowAggregateOpen(*window))
                    return;
                // The open bag may be the source of the running drag: it is
                // hidden, not destroyed.
                if (window->m_openSlot <= ITEM_BAG_SLOT_BASIC_LAST) {
                    if (const uint32_t open = FrameGetChild(window->m_frameId, window->m_openSlot))
                        FrameShow(open, 0);
                }
                // Without this InvwindowOpenBag would destroy the hidden child. Example: with 1
                // open, hovering 3 hides child 1 and creates child 3; hovering 1 afterwards hides
                // 3 and shows child 1 again. The end of the drag drops whichever is not open.
                window->m_openSlot = INVWINDOW_BAG_NONE;
                InvwindowRelayout(*window);
                InvwindowOpenBag(window, slot);
            }
            return;
        }
        case INV_WINDOW_CHILD_EQUIPMENT:
            if (rec.notifyId == INV_EQUIP_NOTIFY_CONFIG_SETS)
                FrameNotifyParent(window->m_frameId, INV_WINDOW_NOTIFY_EQUIP_SETS, 0, 0);
            else if (rec.notifyId == INV_EQUIP_NOTIFY_PVP_ITEM)
                FrameNotifyParent(window->m_frameId, INV_WINDOW_NOTIFY_PVP_ITEM, 0, 0);
            return;
        case INV_WINDOW_CHILD_ROSTER:
            if (rec.notifyId == POSSE_ROSTER_NOTIFY_SELECTED)
                InvwindowShowAgent(*window, uint32_t(rec.param));
            return;
        default:
            return;
    }
}

// Builds the fixed children first, then restores the last bag and picks the agent; both later
// steps send messages to those children.
void InvwindowCreate(CInventoryWindow* window)
{
    const uint32_t frameId = window->m_frameId;
    FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
    FrameCreate(frameId, INVWINDOW_STYLES, INV_WINDOW_CHILD_BAGS, InvBagsProc, nullptr, u"Bags");
    FrameCreate(frameId, INVWINDOW_STYLES, INV_WINDOW_CHILD_EQUIPMENT, InvEquipmentProc, nullptr,
                u"Equipment");
    FrameCreate(frameId, INVWINDOW_STYLES, INV_WINDOW_CHILD_DIVIDER, UiCtlDividerProc, nullptr,
                u"Divider");
    // The roster starts from the player's character: without one (the
    // character not yet reported) there is nothing to choose from.
    if (CharCliPlayerGetAgent(MissionCliGetPlayerId()))
        FrameCreate(frameId, INVWINDOW_STYLES, INV_WINDOW_CHILD_ROSTER, PosseRosterProc, nullptr,
                    u"Roster");
    // A stored 3 reopens slot 2. A slot that no longer holds a bag is turned away by
    // InvwindowOpenBag.
    const uint32_t last = PrefGetValue(INV_WINDOW_PREF_LAST_BAG);
    const bool aggregate = InvwindowAggregateOpen(*window);
    if (last && last != INVWINDOW_PREF_NO_BAG && !aggregate)
        InvwindowOpenUnlessOpen(window, last - 1);
    else if (aggregate)
        InvwindowOpenUnlessOpen(window, INVWINDOW_BAG_EQUIPMENT);
    // The roster's selection wins. Without a roster, or with nothing selected in it, the
    // controlled agent is shown.
    uint32_t agent = 0;
    if (const uint32_t roster = FrameGetChild(frameId, INV_WINDOW_CHILD_ROSTER))
        agent = FrameAsk<uint32_t>(roster, POSSE_ROSTER_MSG_GET_SELECTED);
    if (!agent)
        agent = CharCliAgentGetControlled();
    InvwindowShowAgent(*window, agent);
    // The key actions 178-181 stand for slots 0-3; slot 4 has no hotkey.
    for (uint32_t key = INV_WINDOW_KEY_BAG_FIRST; key <= INV_WINDOW_KEY_BAG_LAST; ++key)
        FrameRegisterHotkey(frameId, key, INVWINDOW_HOTKEY_FLAGS);
    // These let InventoryProc close the open bag when its slot is swapped or emptied.
    FrameRegisterMessage(frameId, ITEM_UI_MSG_BAGS_SWAPPED);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_BAG_REMOVED);
}

// Places (or only measures) the children from the bottom up: the roster,
// the divider, the equipment panel, the bag row and the open bag.
FramePoint InvwindowLayout(const CInventoryWindow& window, float width, bool place)
{
    const uint32_t frameId = window.m_frameId;
    const uint32_t bags = FrameGetChild(frameId, INV_WINDOW_CHILD_BAGS);
    const uint32_t panel = FrameGetChild(frameId, INV_WINDOW_CHILD_EQUIPMENT);
    const uint32_t divider = FrameGetChild(frameId, INV_WINDOW_CHILD_DIVIDER);
    const uint32_t roster = FrameGetChild(frameId, INV_WINDOW_CHILD_ROSTER);
    const FramePoint unbounded = {width, 4096};
    // The row and the panel may widen the result beyond the width passed in. Measuring passes 0,
    // so the wider of the two sets the window's natural width; the open bag does not count here.
    for (uint32_t child : {bags, panel})
        if (child)
            width = std::max(width, FrameMeasure(child, unbounded).x);
    float y = 0;
    // Puts one child on top of those before it and advances y. A height of 0 means the measured
    // height, and a missing child takes no space.
    auto stack = [&](uint32_t child, float height, bool centre) {
        if (!child)
            return;
        const FramePoint size = FrameMeasure(child, FramePoint{width, 4096});
        const float h = height > 0 ? height : size.y;
        // A centred child keeps its own width up to the window's. In a width of 300 a child 246
        // wide starts at (300 - 246) / 2 = 27.
        const float w = centre ? std::min(width, size.x) : width;
        if (place)
            FrameSetRect(child, FramePoint{(width - w) / 2, y}, FramePoint{w, h});
        y += h;
    };
    stack(roster, INVWINDOW_ROSTER_HEIGHT, false);
    // The gaps are added even when the child before them is missing. With a roster the panel
    // starts at 40 + 2 + 8 = 50, without one at 10.
    y += INVWINDOW_GAP_ROSTER;
    stack(divider, INVWINDOW_DIVIDER_HEIGHT, false);
    stack(panel, 0, true);
    y += INVWINDOW_GAP_BAGS;
    stack(bags, 0, true);
    if (window.m_openSlot <= ITEM_BAG_SLOT_BASIC_LAST) {
        const uint32_t open = FrameGetChild(frameId, window.m_openSlot);
        // The slot can be set while its child is still missing or hidden; then neither the bag nor
        // its gap takes up height.
        if (open && FrameIsShown(open)) {
            y += INVWINDOW_GAP_BAG;
            stack(open, 0, true);
        }
    }
    return FramePoint{width, y};
}

// Key action 180 gives 180 - 178 = slot 2. Pressing it again does not close the bag.
void InvwindowOnKey(CInventoryWindow* window, const FrameKeyRec& key)
{
    if (key.key < INV_WINDOW_KEY_BAG_FIRST || key.key > INV_WINDOW_KEY_BAG_LAST)
        return;
    const uint32_t slot = key.key - INV_WINDOW_KEY_BAG_FIRST;
    // Checked before the parent is notified, so a key for an empty slot leaves the aggregate as it
    // is.
    if (!InvwindowHasBag(slot))
        return;
    FrameNotifyParent(window->m_frameId, INV_WINDOW_NOTIFY_CLOSE_AGGREGATE, 0, 0);
    InvwindowOpenUnlessOpen(window, slot);
}

// A bag slot from a control message: only the basic bags are the window's.
bool InvwindowSlotArg(const void* msg, uint32_t* slot)
{
    if (!msg)
        return false;
    *slot = *static_cast<const uint32_t*>(msg);
    // The slot has been written by now even if the answer is false, so callers may use it only
    // after true.
    if (*slot <= ITEM_BAG_SLOT_BASIC_LAST)
        return true;
    LOG_AT(2, "Inventory window: bag slot %u is no basic bag; ignored", *slot);
    return false;
}

// ---------------------------------------------------------------------------
// Bag row

class CInvBags : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnKeyRemap() override;
    void OnMeasure(void* msg) override;

    // The item of the bag behind each button, indexed by button and not by bag slot; 0 when there
    // is no bag item.
    uint32_t m_bagItem[INVWINDOW_BAGS] = {};
};

// Pushes the stored item to the button's frame. Each change to m_bagItem needs this call, because
// the button is not told otherwise.
void InvbagsShowButton(const CInvBags& row, unsigned button)
{
    const uint32_t slot = FrameGetChild(row.m_frameId, button);
    if (!slot)
        return;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM,
                     reinterpret_cast<void*>(uintptr_t(row.m_bagItem[button])), nullptr);
    FrameSendMessage(slot, INV_SLOT_MSG_SET_DISPLAY,
                     reinterpret_cast<void*>(uintptr_t(INVWINDOW_BUTTON_DISPLAY)), nullptr);
}

// The remap table leads from key to action, so it is inverted here: table[50] = 180 gives keys[2]
// = 50. If two keys share an action, the one with the higher code is shown.
void InvbagsUpdateKeys(const CInvBags& row)
{
    // Starts at 0 so that a button whose action has no key clears the key it showed before.
    uint32_t keys[INVWINDOW_BAGS] = {};
    uint32_t table[FRAME_KEY_CODES] = {};
    FrameGetKeyRemapTable(FRAME_KEY_CODES, table);
    for (uint32_t osKey = 0; osKey < FRAME_KEY_CODES; ++osKey) {
        const uint32_t action = table[osKey];
        if (action >= INV_WINDOW_KEY_BAG_FIRST && action <= INV_WINDOW_KEY_BAG_LAST)
            keys[action - INV_WINDOW_KEY_BAG_FIRST] = osKey;
    }
    // Button 5 (the equipment bag) has no key.
    for (unsigned button = 0; button < INVWINDOW_BAGS; ++button) {
        if (const uint32_t slot = FrameGetChild(row.m_frameId, button))
            FrameSendMessage(slot, INV_SLOT_MSG_SET_KEY,
                             reinterpret_cast<void*>(uintptr_t(keys[button])), nullptr);
    }
}

// The button showing a bag slot (5 when none).
unsigned InvbagsButtonOf(uint32_t bagSlot)
{
    for (unsigned button = 0; button < INVWINDOW_BAGS; ++button)
        if (INVWINDOW_BAG_MAP[button] == bagSlot)
            return button;
    // One past the last button; callers must compare with INVWINDOW_BAGS before using the result
    // as an index.
    return INVWINDOW_BAGS;
}

bool InvbagsIsOwn(const uint32_t* rec)
{
    // The first word of these records is the inventory id. Messages about other inventories must
    // not touch the row.
    return rec && rec[0] == ItemCliGetInventoryId();
}

void InvbagsOnUiMessage(CInvBags* row, uint32_t msgId, const uint32_t* rec)
{
    if (!InvbagsIsOwn(rec))
        return;
    // The words after the inventory id depend on the message: slot and item when attached, two
    // slots when swapped, one slot when removed.
    switch (msgId) {
        case ITEM_UI_MSG_BAG_ATTACHED: {
            const unsigned button = InvbagsButtonOf(rec[1]);
            if (button < INVWINDOW_BAGS) {
                row->m_bagItem[button] = rec[2];
                InvbagsShowButton(*row, button);
            }
            break;
        }
        case ITEM_UI_MSG_BAGS_SWAPPED: {
            const unsigned a = InvbagsButtonOf(rec[1]), b = InvbagsButtonOf(rec[2]);
            // Swapping needs a button for both slots; if one has none, the stored items stay as
            // they are.
            if (a < INVWINDOW_BAGS && b < INVWINDOW_BAGS) {
                std::swap(row->m_bagItem[a], row->m_bagItem[b]);
                InvbagsShowButton(*row, a);
                InvbagsShowButton(*row, b);
            }
            break;
        }
        case ITEM_UI_MSG_BAG_REMOVED: {
            const unsigned button = InvbagsButtonOf(rec[1]);
            if (button < INVWINDOW_BAGS) {
                row->m_bagItem[button] = 0;
                InvbagsShowButton(*row, button);
            }
            break;
        }
        default:
            break;
    }
}

void InvbagsCreate(CInvBags* row)
{
    const uint32_t frameId = row->m_frameId;
    FrameSetMouseFlags(frameId, 0, UI_CTL_MOUSE_ALL);
    static const char16_t* const names[INVWINDOW_BAGS] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4",
                                                          u"Slot5"};
    // The buttons are created with their index as child code, which the form, InvbagsShowButton
    // and the notifications rely on.
    for (unsigned button = 0; button < INVWINDOW_BAGS; ++button)
        FrameCreate(frameId, 0, button, InvSlotProc, nullptr, names[button]);
    FrameCreate(frameId, 0, INV_BAGS_CHILD_TRASH, InvTrashProc, nullptr, u"Trash");
    // The form is looked up by name first; the built-in table defines it when that fails.
    if (!FrameSetForm(frameId, u"Inventory-Bags"))
        FrameDefineForm(frameId, u"Inventory-Bags", INVBAGS_FORM_SIZE,
                        unsigned(std::size(INVBAGS_FORM)), INVBAGS_FORM);
    // Takes the starting state from the item client. Later changes arrive through the messages
    // registered below.
    for (unsigned button = 0; button < INVWINDOW_BAGS; ++button) {
        const uint32_t bagSlot = INVWINDOW_BAG_MAP[button];
        row->m_bagItem[button] = ItemCliHasOwnInventory() ? ItemCliBagGetItem(int(bagSlot)) : 0;
        InvbagsShowButton(*row, button);
        FrameSendMessage(FrameGetChild(frameId, button), INV_SLOT_MSG_SET_BACKGROUND,
                         reinterpret_cast<void*>(uintptr_t(InvBagsButtonBackground(button))),
                         nullptr);
    }
    InvbagsUpdateKeys(*row);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_BAG_ATTACHED);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_BAGS_SWAPPED);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_BAG_REMOVED);
    FrameRegisterMessage(frameId, FRAME_MSG_KEY_REMAP);
}

void InvbagsOnNotify(const CInvBags& row, const FrameNotifyRec& rec)
{
    // Leaves out the trash can, child 5, whose code would run past the end of the map.
    if (rec.childCode >= INVWINDOW_BAGS)
        return;
    const uint32_t bagSlot = INVWINDOW_BAG_MAP[rec.childCode];
    switch (rec.notifyId) {
        case INV_SLOT_NOTIFY_CLICK:
            FrameNotifyParent(row.m_frameId, INV_BAGS_NOTIFY_CLICKED, bagSlot, 0);
            break;
        case INV_SLOT_NOTIFY_HOVER:
            FrameNotifyParent(row.m_frameId, INV_BAGS_NOTIFY_HOVER, bagSlot, 0);
            break;
        case INV_SLOT_NOTIFY_DROP:
            // A drop is carried out here and not passed on to the window, unlike clicks and
            // hovers.
            if (const auto* drop = reinterpret_cast<const InvSlotDropRec*>(rec.param))
                InvBagsDropOnButton(drop->item, bagSlot, drop->split != 0);
            break;
        default:
            break;
    }
}

} // namespace

uint32_t InvBagsButtonBackground(unsigned button)
{
    // The range test lets callers pass a button index they have not checked.
    return button < INVWINDOW_BAGS ? INVWINDOW_BUTTON_BACKGROUND[button]
                                   : INV_SLOT_BACKGROUND_DEFAULT;
}

void CInvBags::OnCreate(void* /*msg*/)
{
    InvbagsCreate(this);
}

void CInvBags::OnChildNotify(void* msg)
{
    if (msg)
        InvbagsOnNotify(*this, *static_cast<const FrameNotifyRec*>(msg));
    KeepFromBase();
}

void CInvBags::OnKeyRemap()
{
    InvbagsUpdateKeys(*this);
}

void CInvBags::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{float(INVBAGS_FORM_SIZE.x), float(INVBAGS_FORM_SIZE.y)});
    KeepFromBase();
}

int32_t InvBagsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case INV_BAGS_MSG_SET_OPEN: {
            const uint32_t open = uint32_t(uintptr_t(msg));
            // Sets all five backgrounds, so the row need not remember which button was marked
            // before.
            for (unsigned button = 0; button < INVWINDOW_BAGS; ++button)
                FrameSendMessage(
                    FrameGetChild(frameId, button), INV_SLOT_MSG_SET_BACKGROUND,
                    reinterpret_cast<void*>(uintptr_t(INVWINDOW_BAG_MAP[button] == open
                                                          ? INVWINDOW_BUTTON_OPEN
                                                          : InvBagsButtonBackground(button))),
                    nullptr);
            return 0;
        }
        default:
            // Messages in this range end here, including those InvbagsOnUiMessage does not know;
            // they do not reach the binding.
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
                InvbagsOnUiMessage(UiCtlInstanceOf<CInvBags>(hdr), hdr->msgId,
                                   static_cast<const uint32_t*>(msg));
                return 0;
            }
            return UiCtlBoundProc<CInvBags, FrameDefProc>(hdr, msg, out);
    }
}

void CInventoryWindow::OnCreate(void* /*msg*/)
{
    InvwindowCreate(this);
}

int32_t CInventoryWindow::Hotkey(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!msg)
        return FrameCallBaseProc(hdr, msg, out);
    InvwindowOnKey(this, *static_cast<const FrameKeyRec*>(msg));
    return 0;
}

void CInventoryWindow::Notify(void* msg)
{
    if (msg)
        InvwindowOnNotify(this, *static_cast<const FrameNotifyRec*>(msg));
}

void CInventoryWindow::OnSize(void* msg)
{
    if (msg)
        InvwindowLayout(*this, FrameRectChangedSize(msg).x, true);
}

void CInventoryWindow::OnMeasure(void* msg)
{
    // Runs the same stacking without placing anything, so the measured size and the later
    // placement follow the same rules.
    FrameAnswerMeasure(msg, InvwindowLayout(*this, 0, false));
    KeepFromBase();
}

int32_t InventoryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    uint32_t slot = 0;
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            UiCtlInstanceOf<CInventoryWindow>(hdr)->Notify(msg);
            return 0;
        case FRAME_MSG_KEY_DOWN:
            return UiCtlInstanceOf<CInventoryWindow>(hdr)->Hotkey(hdr, msg, out);
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            // The result is written just for this kind of drag; for others it keeps what the
            // sender put there.
            if (drag && drag->result && drag->kind == INVWINDOW_DRAG_STORAGE_GOLD)
                *drag->result = INVWINDOW_DROP_GOLD;
            return 0;
        }
        case INV_WINDOW_MSG_OPEN_LAST: {
            auto* window = UiCtlInstanceOf<CInventoryWindow>(hdr);
            // The two slots differ here, so InvwindowOpenBag cannot act as a toggle. If slot 4
            // holds no bag, the open one is closed all the same.
            if (window->m_openSlot != INVWINDOW_BAG_EQUIPMENT &&
                window->m_openSlot <= ITEM_BAG_SLOT_BASIC_LAST)
                InvwindowOpenBag(window, INVWINDOW_BAG_EQUIPMENT);
            return 0;
        }
        case INV_WINDOW_MSG_REOPEN: {
            const uint32_t last = PrefGetValue(INV_WINDOW_PREF_LAST_BAG);
            // The stored no-bag value 22 becomes 21 and fails the range test.
            if (last && last - 1 <= ITEM_BAG_SLOT_BASIC_LAST)
                InvwindowOpenUnlessOpen(UiCtlInstanceOf<CInventoryWindow>(hdr), last - 1);
            return 0;
        }
        case INV_WINDOW_MSG_OPEN_BAG: {
            auto* window = UiCtlInstanceOf<CInventoryWindow>(hdr);
            // Opening and toggling from outside are refused while the aggregate is open; the
            // sender gets 0 either way.
            if (InvwindowSlotArg(msg, &slot) && !InvwindowAggregateOpen(*window))
                InvwindowOpenUnlessOpen(window, slot);
            return 0;
        }
        case INV_WINDOW_MSG_TOGGLE_BAG: {
            auto* window = UiCtlInstanceOf<CInventoryWindow>(hdr);
            if (InvwindowSlotArg(msg, &slot) && !InvwindowAggregateOpen(*window))
                InvwindowOpenBag(window, slot);
            return 0;
        }
        case INV_WINDOW_MSG_GET_OPEN_BAG:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CInventoryWindow>(hdr)->m_openSlot);
            return 0;
        case ITEM_UI_MSG_BAGS_SWAPPED:
        case ITEM_UI_MSG_BAG_REMOVED: {
            auto* window = UiCtlInstanceOf<CInventoryWindow>(hdr);
            const auto* rec = static_cast<const uint32_t*>(msg);
            // With no bag open there is nothing to close, and slot 21 must not be compared with
            // the record.
            if (!rec || rec[0] != ItemCliGetInventoryId() ||
                window->m_openSlot > ITEM_BAG_SLOT_BASIC_LAST)
                return 0;
            // The third word is a slot in the swap message alone, so the message id is tested
            // before it is read.
            const bool mine =
                rec[1] == window->m_openSlot ||
                (hdr->msgId == ITEM_UI_MSG_BAGS_SWAPPED && rec[2] == window->m_openSlot);
            // The open operation toggles: it closes the open bag.
            if (mine)
                InvwindowOpenBag(window, window->m_openSlot);
            return 0;
        }
        default:
            return UiCtlBoundProc<CInventoryWindow, FrameDefProc>(hdr, msg, out);
    }
}
