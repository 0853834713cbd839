/*
 * Turns the item image control into an inventory slot that starts drags and takes drops. A press
 * followed by enough movement begins a drag, or a message begins one for a tool. The slot under
 * the pointer writes the code from InvSlotDropCode into the drag record; the feedback picks its
 * cursor by that code, and on release InvslotDrop acts by the kind of drag. Outcomes leave as
 * notifications to the parent, broadcasts or item calls, so the slot does not change m_item by
 * itself. The picture depends on the display bits, highlight, trade mark, background and item
 * together, which is why InvslotRefresh follows a change to them.
 */
#include "game/ui/game/inventory/invslot.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtinput.h"
#include "engine/gr/grtexture.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/appearance/gmdye.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/uiurl.h"

namespace {

// Item data flags the drop rules read.
const uint32_t INVSLOT_DATA_UPGRADE_KIND0 = 0x10000;
const uint32_t INVSLOT_DATA_UPGRADE_KIND1 = 0x100000;
const uint32_t INVSLOT_DATA_NO_SALVAGE = 0x10000000;
const uint32_t INVSLOT_DATA_SALVAGE_ONLY_CRAFTED = 0x800000;
// The union of 0x10000, 0x100000 and 0x4000000, the three bits that InvslotUpgradeKind also tests.
// One of them is enough.
const uint32_t INVSLOT_DATA_SALVAGEABLE = 0x4110000;
// Two bits, of which either one counts.
const uint32_t INVSLOT_DATA_RARE = 0x420000;
const uint32_t INVSLOT_DATA_UNCRAFTED = 0x1100;
// Works as a pair with the next flag: a component with this bit goes only onto an item that has
// INVSLOT_DATA_TAKES_LIMITED.
const uint32_t INVSLOT_DATA_COMPONENT_LIMITED = 0x4000000;
const uint32_t INVSLOT_DATA_TAKES_LIMITED = 0x8000000;
const uint32_t INVSLOT_TOOL_KIND_SALVAGE_EXPERT = 3;
const uint32_t INVSLOT_TOOL_KIND_SALVAGE_PLAIN = 6;
const uint8_t INVSLOT_TYPE_DYE = 10;

// Compared with the squared distance, which saves a root. A move of (2, 2) gives 8 and is still a
// click; (3, 0) gives 9 and starts the drag.
const float INVSLOT_DRAG_SQUARED = 9.0f;
const float INVSLOT_HOVER_SECONDS = 0.5f;
const uint32_t INVSLOT_TIMER_HOVER = 0;
const FramePoint INVSLOT_DRAG_SIZE = {39, 48};
// Half of the drag size, so that the pointer holds the picture by its middle.
const FramePoint INVSLOT_DRAG_HOT = {19.5f, 24};
const GrPos INVSLOT_CURSOR_HOT = {7, 14};
// Cursor art (archive file ids): the item cursor, the accepting and
// refusing drag cursors, the no-drop cursor file, the tool cursor and the
// two salvage cursors.
const uint32_t INVSLOT_CURSOR_ITEM = 101990;
const uint32_t INVSLOT_CURSOR_ACCEPT = 101991;
const uint32_t INVSLOT_CURSOR_REFUSE = 101992;
const uint32_t INVSLOT_CURSOR_NO_DROP = 101993;
const uint32_t INVSLOT_CURSOR_TOOL = 101994;
const uint32_t INVSLOT_CURSOR_SALVAGE = 101995;
const uint32_t INVSLOT_CURSOR_SALVAGE_ALT = 101996;

// A drag by mouse carries both bits until the button is released, a tool drag only the second.
// Tests for equality with this one therefore mean pressed and not yet dragging.
const uint32_t INVSLOT_PRESSED = 0x1;
const uint32_t INVSLOT_DRAGGING = 0x2;

// State of one slot. It keeps the item id and not a pointer, so the item is looked up again at
// each use and may have disappeared in between.
class CInvSlot : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnMouseDown(void* msg) override;
    void OnMouseMove(void* msg) override;
    void OnMouseUp(void* msg) override;
    void OnTimer(void* msg) override;

    uint32_t m_background = INV_SLOT_BACKGROUND_DEFAULT;
    // Where the left button went down, in the slot's own coordinates; the drag distance is
    // measured from here.
    FramePoint m_press = {0, 0};
    uint32_t m_dragState = 0;
    // The slot's own duplicate of the tool's texture. It is released at the end of the drag or
    // with the slot, and while it is set a second tool drag is refused.
    HGrTexture m_overlay = nullptr;
    // With the default of 0 nothing can be equipped here, because the test needs a bit in common.
    uint32_t m_equipMask = 0;
    uint32_t m_item = 0;
    // Bits set by the owner, except INV_SLOT_SHOW_DRAGGED, which the slot sets and clears itself.
    uint32_t m_display = 0;
    bool m_highlighted = false;
    bool m_inTrade = false;
    // The dragged item as of the last drag-over, if dropping it here would move it; otherwise 0.
    uint32_t m_pending = 0;
};

const ItemCliItem* InvslotFind(uint32_t itemId)
{
    return itemId ? ItemCliFindItem(itemId) : nullptr;
}

// A missing item counts as having no flags, so callers can test bits without a null check.
uint32_t InvslotFlags(const ItemCliItem* item)
{
    return item ? item->data.flags : 0;
}

// The bag slot of the inventory that the bag item opens (21 when it opens
// none).
uint32_t InvslotOpenedSlot(const ItemCliItem* item)
{
    return item && item->openedBag ? item->openedBag->bagSlot : ITEM_BAG_SLOT_NONE;
}

// The item has to share at least one bit with the slot: a mask of 0x6 fits a slot of 0x4.
// InvslotDrop and InvSlotDropCode both use this test, so the cursor and the drop agree on it.
bool InvslotEquipFits(const ItemCliItem* dragged, uint32_t display, uint32_t equipMask)
{
    return dragged && !(display & INV_SLOT_SHOW_LOCKED) && ItemCliIsEquippable(dragged->itemId) &&
           (ItemCliGetEquipMask(dragged->itemId) & equipMask) != 0;
}

void InvslotNoDrop(uint32_t frameId)
{
    GmCursorFile(frameId, INVSLOT_CURSOR_NO_DROP);
}

void InvslotRefresh(CInvSlot* slot)
{
    const uint32_t flags = InvSlotImageFlags(slot->m_display, slot->m_highlighted, slot->m_inTrade,
                                             slot->m_background, slot->m_item != 0);
    FrameSendMessage(slot->m_frameId, UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<void*>(uintptr_t(flags)), nullptr);
    FrameInvalidateContent(slot->m_frameId);
}

// Drag-over messages call this again and again, so an unchanged state returns before the redraw.
void InvslotSetHighlight(CInvSlot* slot, bool on)
{
    if (slot->m_highlighted == on)
        return;
    slot->m_highlighted = on;
    InvslotRefresh(slot);
}

void InvslotNotify(const CInvSlot& slot, uint32_t notifyId, uintptr_t param)
{
    FrameNotifyParent(slot.m_frameId, notifyId, param, 0);
}

// Reports the position in the parent's coordinates. The parameter points to a local variable, so
// the parent may read it only during the notification.
void InvslotNotifyPoint(const CInvSlot& slot, uint32_t notifyId, const FrameMouseRec& mouse)
{
    const uint32_t parent = FrameGetParent(slot.m_frameId);
    const FramePoint point =
        FrameConvertPoint(slot.m_frameId, FramePoint{mouse.x, mouse.y}, parent);
    InvslotNotify(slot, notifyId, uintptr_t(&point));
}

void InvslotReleaseOverlay(CInvSlot* slot)
{
    UiCtlRelease(&slot->m_overlay);
}

// Also runs for a slot that was not dragging, where it changes little. The refresh comes last
// because the image flags are computed from the display bits cleared above.
void InvslotEndDragDisplay(CInvSlot* slot)
{
    slot->m_display &= ~INV_SLOT_SHOW_DRAGGED;
    slot->m_dragState = 0;
    InvslotReleaseOverlay(slot);
    InvslotRefresh(slot);
}

// An item that is gone or locked starts nothing, and the state then stays at pressed. Otherwise
// the slot is marked first, so its image shows the item as dragged.
void InvslotStartDrag(CInvSlot* slot)
{
    const ItemCliItem* item = InvslotFind(slot->m_item);
    if (!item || (slot->m_display & INV_SLOT_SHOW_LOCKED))
        return;
    // More than a lookup: the call also creates the picture that follows the pointer, so it stands
    // before FrameDragBegin.
    const uint32_t kind = InvSlotDragPicture(*item);
    slot->m_dragState |= INVSLOT_DRAGGING;
    slot->m_display |= INV_SLOT_SHOW_DRAGGED;
    InvslotRefresh(slot);
    const uint32_t data = slot->m_item;
    FrameDragBegin(slot->m_frameId, 0, 0, kind, &data, sizeof(data));
}

// Lets a tool act through the same drop path as a dragged item. The payload is again the id in the
// slot, while the kind comes from the sender.
void InvslotBeginToolDrag(CInvSlot* slot, const InvSlotToolDragRec& rec)
{
    if (slot->m_overlay) {
        LOG_AT(2, "Slot %u already runs a tool drag; the second one is dropped", slot->m_frameId);
        return;
    }
    if (!slot->m_item)
        return;
    // A duplicate, so the sender's handle stays its own; this one has to be released through
    // InvslotReleaseOverlay.
    slot->m_overlay = rec.texture ? GrTextureDuplicate(rec.texture) : nullptr;
    slot->m_display |= INV_SLOT_SHOW_DRAGGED;
    slot->m_dragState |= INVSLOT_DRAGGING;
    InvslotRefresh(slot);
    const uint32_t data = slot->m_item;
    // No button is held when a message starts the drag, so the drop is set to come with the next
    // press.
    FrameDragBegin(slot->m_frameId, 0, FRAME_DRAG_DROP_ON_PRESS, rec.kind, &data, sizeof(data));
}

// Picks the cursor from the result code of the slot under the pointer. A code of 0 adds the
// no-drop file on top of the cursor for the kind.
void InvslotDragFeedback(CInvSlot* slot, const FrameDragRec& drag)
{
    const uint32_t frameId = slot->m_frameId;
    const int32_t code = drag.resultValue;
    switch (drag.kind) {
        case INV_DRAG_ITEM:
        case INV_DRAG_BAG:
            InvSlotDragCursor(frameId, code != 0);
            if (!code)
                InvslotNoDrop(frameId);
            break;
        case INV_DRAG_COMPONENT:
        case INV_DRAG_DYE:
        case INV_DRAG_KIT:
        case INV_DRAG_TOOL15:
            GmCursorArt(frameId, INVSLOT_CURSOR_TOOL, GrPos{0, 0});
            // The tool's own texture, if it brought one, takes the place of the general tool
            // cursor set just before.
            if (slot->m_overlay)
                FrameSetCursorTexture(frameId, slot->m_overlay);
            if (!code)
                InvslotNoDrop(frameId);
            break;
        case INV_DRAG_SALVAGE:
            // The alternative cursor is for a full salvage alone. Materials only and a bag that
            // would open keep the plain one, and other codes, 0 included, add the no-drop file.
            if (code == INV_DROP_SALVAGE) {
                GmCursorArt(frameId, INVSLOT_CURSOR_SALVAGE_ALT, GrPos{0, 0});
            } else {
                GmCursorArt(frameId, INVSLOT_CURSOR_SALVAGE, GrPos{0, 0});
                if (code != INV_DROP_OPEN_BAG && code != INV_DROP_SALVAGE_MATERIALS)
                    InvslotNoDrop(frameId);
            }
            break;
        default:
            LOG_AT(2, "Item drag of kind %u has no cursor; ignored", drag.kind);
            break;
    }
}

// The first matching bit wins, so the order matters: 0x4010000 carries two of the bits and gives
// 0, not 2. Without any of them the kind is 3.
uint32_t InvslotUpgradeKind(uint32_t componentFlags)
{
    if (componentFlags & INVSLOT_DATA_UPGRADE_KIND0)
        return 0;
    if (componentFlags & INVSLOT_DATA_UPGRADE_KIND1)
        return 1;
    if (componentFlags & INVSLOT_DATA_COMPONENT_LIMITED)
        return 2;
    return 3;
}

// Carries out the drop by kind. It looks the items up again instead of relying on the earlier
// code, since either may have gone between the last drag-over and the release.
void InvslotDrop(CInvSlot* slot, const FrameDragRec& drag)
{
    const bool split = (drag.modifiers & EVENT_MOD_SHIFT) != 0;
    uint32_t dragged = 0;
    // Has to come before the id is read, because a page brings a record of its own and its first
    // word is not an item id.
    if (drag.kind == INV_DRAG_PAGE) {
        if (drag.data)
            InvslotNotify(*slot, INV_SLOT_NOTIFY_PAGE, uintptr_t(drag.data));
        return;
    }
    if (drag.data)
        dragged = *static_cast<const uint32_t*>(drag.data);
    const uint32_t shown = slot->m_item;
    // Both items still exist and are not the same one. The kinds that use one item on another need
    // this.
    const bool pair = InvslotFind(shown) && InvslotFind(dragged) && shown != dragged;
    switch (drag.kind) {
        case INV_DRAG_ITEM:
            // Equipping goes before moving, in the same order as in InvSlotDropCode, so an item
            // that fits is worn even where the slot also accepts moves.
            if (InvslotEquipFits(InvslotFind(dragged), slot->m_display, slot->m_equipMask)) {
                InvslotNotify(*slot, INV_SLOT_NOTIFY_EQUIP, dragged);
            } else if (slot->m_display & INV_SLOT_SHOW_ACCEPT_ITEM) {
                // A local record, valid only while the parent handles the notification.
                const InvSlotDropRec rec = {dragged, split};
                InvslotNotify(*slot, INV_SLOT_NOTIFY_DROP, uintptr_t(&rec));
            }
            break;
        case INV_DRAG_BAG: {
            const InvSlotDropRec rec = {dragged, split};
            InvslotNotify(*slot, INV_SLOT_NOTIFY_DROP, uintptr_t(&rec));
            break;
        }
        case INV_DRAG_COMPONENT:
            if (pair) {
                InvSlotUpgradeRec rec = {0, InvslotUpgradeKind(InvslotFlags(InvslotFind(dragged))),
                                         shown, dragged};
                UiPlaySoundFile(GM_ITEM_SOUND_APPLY);
                FrameBroadcastMessage(INV_UI_MSG_UPGRADE, &rec, nullptr);
            }
            break;
        case INV_DRAG_DYE:
            if (pair) {
                // Dye on dye mixes the two at once. On other items the drop only announces the
                // pair by broadcast, and nothing is applied here.
                if (InvslotFind(shown)->data.type == INVSLOT_TYPE_DYE) {
                    ItemCliDyeMix(shown, 1, &dragged);
                    UiPlaySoundFile(GM_ITEM_SOUND_APPLY);
                } else {
                    InvSlotDyeRec rec = {dragged, shown};
                    FrameBroadcastMessage(INV_UI_MSG_DYE, &rec, nullptr);
                }
            }
            break;
        case INV_DRAG_KIT:
            if (pair) {
                ItemCliApplyItem(dragged, shown);
                UiPlaySoundFile(GM_ITEM_SOUND_APPLY);
            }
            break;
        case INV_DRAG_SALVAGE:
            if (pair) {
                InvSlotSalvageRec rec = {shown, dragged};
                // Announces target and kit before the transfer is asked for, so that listeners
                // already know the pending salvage when its effects arrive.
                FrameBroadcastMessage(INV_UI_MSG_SALVAGE, &rec, nullptr);
                ItemCliTransferItem(ItemCliGetContainer(shown), dragged, shown);
                UiPlaySoundFile(GM_ITEM_SOUND_APPLY);
            }
            break;
        default:
            break;
    }
}

// A page dragged out of a book carries its own record, every other kind an
// item id.
uint32_t InvslotDraggedItem(const FrameDragRec& drag)
{
    return drag.kind != INV_DRAG_PAGE && drag.data ? *static_cast<const uint32_t*>(drag.data) : 0;
}

// Asks for drops and for the two item messages that InvSlotProc answers, then sets the image flags
// for the first time.
void CInvSlot::OnCreate(void* /*msg*/)
{
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_LEFT);
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_CHANGED);
    InvslotRefresh(this);
}

void CInvSlot::OnDestroy()
{
    InvslotReleaseOverlay(this);
}

// Reacts to button 0 only. A double click is reported at once and does not set the pressed bit, so
// it cannot turn into a drag or a click.
void CInvSlot::OnMouseDown(void* msg)
{
    const auto* mouse = static_cast<const FrameMouseRec*>(msg);
    if (!mouse || mouse->button != 0)
        return;
    if (mouse->doubleClick) {
        if (m_item)
            InvslotNotifyPoint(*this, INV_SLOT_NOTIFY_DOUBLE, *mouse);
    } else {
        m_press = FramePoint{mouse->x, mouse->y};
        m_dragState |= INVSLOT_PRESSED;
    }
}

void CInvSlot::OnMouseMove(void* msg)
{
    const auto* mouse = static_cast<const FrameMouseRec*>(msg);
    // Once the drag has begun the state is no longer just pressed, so further moves do not start
    // it again.
    if (!mouse || m_dragState != INVSLOT_PRESSED)
        return;
    const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
    if (dx * dx + dy * dy >= INVSLOT_DRAG_SQUARED)
        InvslotStartDrag(this);
}

void CInvSlot::OnMouseUp(void* msg)
{
    const auto* mouse = static_cast<const FrameMouseRec*>(msg);
    // A click needs a press in this slot, no drag since, and the pointer still over the slot at
    // release.
    if (mouse && mouse->button == 0 && m_dragState == INVSLOT_PRESSED && mouse->over)
        InvslotNotifyPoint(*this, INV_SLOT_NOTIFY_CLICK, *mouse);
    m_dragState &= ~INVSLOT_PRESSED;
    // While the drag display is on, the dragging bit stays until the drag ends: 0x3 becomes 0x2
    // here, and FRAME_MSG_DRAG_END brings it to 0.
    if (!(m_display & INV_SLOT_SHOW_DRAGGED))
        m_dragState = 0;
}

void CInvSlot::OnTimer(void* msg)
{
    const auto* timer = static_cast<const FrameTimerRec*>(msg);
    if (!timer || timer->timerId != INVSLOT_TIMER_HOVER)
        return;
    // Killed at its first tick, so one stay over the slot reports the hover once.
    FrameKillTimer(m_frameId, INVSLOT_TIMER_HOVER);
    const bool equipmentBag = InvslotOpenedSlot(InvslotFind(m_item)) == ITEM_BAG_SLOT_BASIC_LAST;
    if (!(equipmentBag && InvslotFind(m_pending) && !ItemCliIsEquippable(m_pending)))
        InvslotNotify(*this, INV_SLOT_NOTIFY_HOVER, m_item);
    KeepFromBase();
}

} // namespace

// Judges a kit on an item by refusals first and then by what is left. The result is a full
// salvage, materials only or INV_DROP_NONE.
int32_t InvSlotSalvageCode(uint32_t kit, uint32_t shown)
{
    const ItemCliItem* target = InvslotFind(shown);
    if (!target || !InvslotFind(kit))
        return INV_DROP_NONE;
    const uint32_t tool = ItemCliGetModifier606(kit);
    if (tool >= ITEM_TOOLS) {
        LOG_AT(2, "Salvage kit %u with tool kind %u (out of range); refused", kit, tool);
        return INV_DROP_NONE;
    }
    const uint32_t flags = target->data.flags;
    const uint8_t type = target->data.type;
    if (flags & INVSLOT_DATA_NO_SALVAGE)
        return INV_DROP_NONE;
    if (type == 29 || type == 9 || type == 31 || type == 18 || type == ITEM_TYPE_BAG)
        return INV_DROP_NONE;
    if (ItemCliGetUpgradeType(shown) != ITEM_TYPES)
        return INV_DROP_NONE;
    // Materials can come out only with a formula, a kit other than kind 6 and neither of the
    // 0x1100 bits.
    const bool crafted = target->formula != ITEM_FORMULAS &&
                         tool != INVSLOT_TOOL_KIND_SALVAGE_PLAIN &&
                         !(flags & INVSLOT_DATA_UNCRAFTED);
    // Two gates: an item with this flag needs crafted whatever else it has, and one without a
    // salvageable bit needs it too.
    if ((flags & INVSLOT_DATA_SALVAGE_ONLY_CRAFTED) && !crafted)
        return INV_DROP_NONE;
    if (!(flags & INVSLOT_DATA_SALVAGEABLE) && !crafted)
        return INV_DROP_NONE;
    // A kit of kind 3 gets materials from whatever passed the gates. With kind 2, a crafted item
    // with flags 0 gives materials only, 0x20000 makes it a full salvage through the rare bits,
    // and 0x10000 gives a full salvage even without a formula.
    if (tool == INVSLOT_TOOL_KIND_SALVAGE_EXPERT ||
        (crafted && !(flags & INVSLOT_DATA_SALVAGEABLE) && !(flags & INVSLOT_DATA_RARE)))
        return INV_DROP_SALVAGE_MATERIALS;
    return INV_DROP_SALVAGE;
}

// Decides what a drop would do, without doing it. An item that opens a bag starts with
// INV_DROP_OPEN_BAG, and that stays unless the kind below finds something better.
int32_t InvSlotDropCode(uint32_t kind, uint32_t dragged, uint32_t shown, uint32_t display,
                        uint32_t equipMask)
{
    const ItemCliItem* d = InvslotFind(dragged);
    const ItemCliItem* s = InvslotFind(shown);
    int32_t code = INV_DROP_NONE;
    if (InvslotOpenedSlot(s) != ITEM_BAG_SLOT_NONE)
        code = INV_DROP_OPEN_BAG;
    switch (kind) {
        case INV_DRAG_PAGE:
            // A page goes only into an empty slot.
            if (!shown)
                code = INV_DROP_MOVE;
            break;
        case INV_DRAG_ITEM:
            // The move needs a slot that accepts items and a different item. If
            // INV_SLOT_SHOW_NO_EQUIPPED_ONTO is set, a worn item is also refused on an occupied
            // slot, while an empty one still takes it.
            if (InvslotEquipFits(d, display, equipMask)) {
                code = INV_DROP_EQUIP;
            } else if (d && (display & INV_SLOT_SHOW_ACCEPT_ITEM) && dragged != shown &&
                       !(s && (display & INV_SLOT_SHOW_NO_EQUIPPED_ONTO) &&
                         ItemCliGetEquipSlot(dragged) != ITEM_EQUIP_SLOT_NONE)) {
                code = INV_DROP_MOVE;
            }
            break;
        case INV_DRAG_BAG:
            if (d && dragged != shown) {
                const ItemCliBag* bag = d->openedBag;
                // A bag item with no opened bag counts as empty. The two display bits are separate
                // permissions, so a slot may take empty bags, full ones or both.
                const bool empty = !bag || bag->count == 0;
                if (((display & INV_SLOT_SHOW_ACCEPT_EMPTY_BAG) && empty) ||
                    ((display & INV_SLOT_SHOW_ACCEPT_FULL_BAG) && !empty))
                    code = INV_DROP_MOVE;
            }
            break;
        case INV_DRAG_COMPONENT:
            // The limited rule adds to the general check: a component without the limited bit
            // passes on ItemCliCanApplyComponent alone.
            if (s && d && dragged != shown && ItemCliCanApplyComponent(shown, dragged) &&
                (!(d->data.flags & INVSLOT_DATA_COMPONENT_LIMITED) ||
                 (s->data.flags & INVSLOT_DATA_TAKES_LIMITED)))
                code = INV_DROP_UPGRADE;
            break;
        case INV_DRAG_DYE:
            if (s && GmItemIsDyeable(shown))
                code = INV_DROP_DYE;
            break;
        case INV_DRAG_KIT:
            if (s && d && dragged != shown)
                code = INV_DROP_KIT;
            break;
        case INV_DRAG_SALVAGE:
            if (s && d && dragged != shown) {
                const int32_t salvage = InvSlotSalvageCode(dragged, shown);
                // A refusal does not overwrite the code. A kit held over a bag item is refused by
                // type, yet the bag can still open under it.
                if (salvage)
                    code = salvage;
            }
            break;
        default:
            break;
    }
    // Bag slot 4 takes only equipment.
    if (code == INV_DROP_MOVE && (kind == INV_DRAG_ITEM || kind == INV_DRAG_BAG) &&
        InvslotOpenedSlot(s) == ITEM_BAG_SLOT_BASIC_LAST && !ItemCliIsEquippable(dragged))
        code = INV_DROP_NONE;
    return code;
}

// Translates the slot's state into the image control's bits, which are numbered differently. A
// highlighted slot whose item is in a trade gives 0x1800.
uint32_t InvSlotImageFlags(uint32_t display, bool highlighted, bool inTrade, uint32_t background,
                           bool hasItem)
{
    uint32_t image = 0;
    if (display & INV_SLOT_SHOW_IMAGE_0x800)
        image |= 0x20;
    if (display & INV_SLOT_SHOW_IMAGE_0x20)
        image |= 0x40;
    if (display & INV_SLOT_SHOW_IMAGE_0x40)
        image |= 0x80;
    if (display & INV_SLOT_SHOW_IMAGE_0x80)
        image |= 0x100;
    if (highlighted || (display & INV_SLOT_SHOW_HIGHLIGHT))
        image |= 0x800;
    if ((display & INV_SLOT_SHOW_DRAGGED) || inTrade)
        image |= 0x1000;
    // Tested after the dragged and trade cases have set 0x1000, since such a slot gets no
    // background bits. Among the backgrounds the first match wins: the no-background display bit
    // gives 0x6 even for background 13, which alone gives 0x3 with or without an item.
    if (!(image & 0x1000)) {
        if (display & INV_SLOT_SHOW_NO_BACKGROUND)
            image |= 0x6;
        else if (background == 13 || background == 16)
            image |= 0x3;
        else if (!hasItem && background != INV_SLOT_BACKGROUND_DEFAULT)
            image |= 0x1;
    }
    return image;
}

void InvSlotItemCursor(uint32_t frameId, bool hasItem)
{
    if (hasItem)
        GmCursorArt(frameId, INVSLOT_CURSOR_ITEM, INVSLOT_CURSOR_HOT);
    else
        FrameClearCursor(frameId);
}

void InvSlotDragCursor(uint32_t frameId, bool accepted)
{
    GmCursorArt(frameId, accepted ? INVSLOT_CURSOR_ACCEPT : INVSLOT_CURSOR_REFUSE, GrPos{0, 0});
}

// Creates the drag frame and returns the kind that goes with it. Bags get a kind of their own
// because their drop rules depend on whether they are empty.
uint32_t InvSlotDragPicture(const ItemCliItem& item)
{
    UiCtlItemImageCreate picture = {UI_CTL_ITEM_IMAGE_FLAG_COUNT | UI_CTL_ITEM_IMAGE_FLAG_NO_TIP, 0,
                                    item.itemId, GM_CTL_ITEM_TYPE_ITEM};
    FrameCreateDragFrame(0, UiCtlItemImageProc, &picture, INVSLOT_DRAG_SIZE, INVSLOT_DRAG_HOT);
    return item.data.type == ITEM_TYPE_BAG ? INV_DRAG_BAG : INV_DRAG_ITEM;
}

uint32_t InvSlotGetItem(uint32_t frameId)
{
    // The class is checked first, so a frame of another kind is not asked and gives 0, the same
    // answer as an empty slot.
    if (frameId && FrameHasClass(frameId, InvSlotProc))
        return FrameAsk<uint32_t>(frameId, UI_CTL_ITEM_IMAGE_MSG_GET_ITEM);
    return 0;
}

// Works in two steps. Base, class and creation messages are answered first, because no instance
// can be relied on yet; the rest look up the slot and fall back to the binding at the end.
int32_t InvSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlItemImageProc);
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
        case FRAME_MSG_CREATE:
            return UiCtlBoundProc<CInvSlot>(hdr, msg, out);
        default:
            break;
    }
    CInvSlot* slot = UiCtlInstanceOf<CInvSlot>(hdr);
    switch (hdr->msgId) {
        case INV_SLOT_MSG_BEGIN_TOOL_DRAG:
            if (msg)
                InvslotBeginToolDrag(slot, *static_cast<const InvSlotToolDragRec*>(msg));
            return 0;
        case INV_SLOT_MSG_SET_BACKGROUND:
            slot->m_background = uint32_t(uintptr_t(msg));
            InvslotRefresh(slot);
            return 0;
        case INV_SLOT_MSG_SET_EQUIP_MASK:
            slot->m_equipMask = uint32_t(uintptr_t(msg));
            return 0;
        case INV_SLOT_MSG_SET_DISPLAY:
            // The owner's bits replace the old ones, but the dragged bit is carried over, so a
            // display update in the middle of a drag does not end its look.
            slot->m_display = uint32_t(uintptr_t(msg)) | (slot->m_display & INV_SLOT_SHOW_DRAGGED);
            InvslotRefresh(slot);
            return 0;
        case INV_SLOT_MSG_SET_KEY:
            FrameSendMessage(frameId, UI_CTL_ITEM_IMAGE_MSG_SET_KEY, msg, nullptr);
            FrameInvalidateContent(frameId);
            return 0;
        case INV_SLOT_MSG_SET_ITEM: {
            // Stored before the cursor and the refresh, which both depend on whether the slot
            // holds an item. The trade mark belonged to the former item and is dropped with it.
            slot->m_item = uint32_t(uintptr_t(msg));
            const UiCtlItemImageItem image = {0, slot->m_item, GM_CTL_ITEM_TYPE_ITEM};
            FrameSendMessage(frameId, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                             const_cast<UiCtlItemImageItem*>(&image), nullptr);
            slot->m_inTrade = false;
            InvSlotItemCursor(frameId, slot->m_item != 0);
            InvslotRefresh(slot);
            return 0;
        }
        case INV_SLOT_MSG_SET_IN_TRADE:
            slot->m_inTrade = msg != nullptr;
            InvslotRefresh(slot);
            return 0;
        case FRAME_MSG_DRAG_END:
            FrameDestroyDragFrame();
            FrameSetSystemCursor(frameId, 0);
            // The slot is back in its resting state before the parent hears of the end, so the
            // parent finds it ready for changes.
            InvslotEndDragDisplay(slot);
            InvslotNotify(*slot, INV_SLOT_NOTIFY_DRAG_ENDED, 0);
            return 0;
        case FRAME_MSG_DRAG_MOVE:
            if (msg)
                InvslotDragFeedback(slot, *static_cast<const FrameDragRec*>(msg));
            return 0;
        case FRAME_MSG_DROP_TARGET:
            // A message value means that a drag has come over the slot, null that it has left.
            // Leaving stops the hover timer and takes back the highlight.
            if (msg) {
                FrameSetTimer(frameId, INVSLOT_TIMER_HOVER, INVSLOT_HOVER_SECONDS);
            } else {
                FrameKillTimer(frameId, INVSLOT_TIMER_HOVER);
                InvslotSetHighlight(slot, false);
            }
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (!drag)
                return 0;
            const uint32_t dragged = InvslotDraggedItem(*drag);
            const int32_t code = InvSlotDropCode(drag->kind, dragged, slot->m_item, slot->m_display,
                                                 slot->m_equipMask);
            // Kept for the hover timer, which sees no drag record of its own.
            slot->m_pending =
                code == INV_DROP_MOVE && (drag->kind == INV_DRAG_ITEM || drag->kind == INV_DRAG_BAG)
                    ? dragged
                    : 0;
            if (drag->result)
                *drag->result = code;
            // Lights up for each code but 0, so also for a bag that would merely open.
            InvslotSetHighlight(slot, code != 0);
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            // A release over a bag that can only open moves nothing; opening is left to the hover.
            if (drag && drag->resultValue != INV_DROP_OPEN_BAG)
                InvslotDrop(slot, *drag);
            InvslotSetHighlight(slot, false);
            return 0;
        }
        default:
            // The item left while being dragged from here, so the slot returns to rest and the
            // drag is cancelled. The test of m_item keeps an empty slot from matching id 0.
            if (hdr->msgId == ITEM_UI_MSG_ITEM_LEFT && msg) {
                const auto* rec = static_cast<const uint32_t*>(msg);
                if (rec[1] == slot->m_item && slot->m_item &&
                    (slot->m_display & INV_SLOT_SHOW_DRAGGED)) {
                    InvslotEndDragDisplay(slot);
                    FrameCancelDrag();
                }
                return 0;
            }
            if (hdr->msgId == ITEM_UI_MSG_ITEM_CHANGED && msg) {
                // The id is the same and only the item's data changed, so a redraw is enough and
                // the flags stay.
                if (*static_cast<const uint32_t*>(msg) == slot->m_item && slot->m_item)
                    FrameInvalidateContent(frameId);
                return 0;
            }
            break;
    }
    return UiCtlBoundProc<CInvSlot>(hdr, msg, out);
}
