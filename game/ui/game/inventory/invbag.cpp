/*
 * Shows one bag as a grid of slot controls, one child per position, from a list of item ids.
 * Creation reads the bag and makes the slots; item and bag messages later bring the list and the
 * slots up to date or end the control. Clicks and drops come up from the slots as notifications
 * and go out as broadcasts, tool drags or client requests, without touching the list. Measuring
 * and placing both start from InvBagGetGrid, so they agree on columns and rows; in the continuous
 * style the grid also depends on the bags before this one.
 */
#include "game/ui/game/inventory/invbag.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grtexture.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/trade/tradecli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/inventory/invslot.h"
#include "game/ui/uiurl.h"
#include "game/pref/pref.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const uint32_t INVBAG_DATA_USABLE = 0x1000000;
const uint32_t INVBAG_NAME_FLAGS = 2;
// Sent in place of a position when an item is moved into the bag as a whole.
const uint32_t INVBAG_POSITION_ANY = 255;
const float INVBAG_TOP_INSET = 4;
const float INVBAG_CONTINUOUS_TOP_INSET = 2;
const float INVBAG_LEFT = 4;
const float INVBAG_BORDER = 6;
// Art of the drags that using an item starts (archive file ids).
const uint32_t INVBAG_ART_COMPONENT = 101997;
const uint32_t INVBAG_ART_KIT = 101998;
const uint32_t INVBAG_ART_DYE = 101999;
const uint32_t INVBAG_ART_TYPE21 = 102000;
// Tool kinds of type 29.
const uint32_t INVBAG_TOOL_KIT = 1;
const uint32_t INVBAG_TOOL_USE_AT_ONCE = 7;

class CInvBag : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    // Answered in the procedure, outside the binding: it may end the window.
    void Notify(void* msg);
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_bagSlot = ITEM_BAG_SLOT_NONE;
    // The size is the number of positions the slot controls were made for; position i belongs to
    // child i + INV_BAG_CHILD_FIRST_SLOT.
    std::vector<uint32_t> m_slotItem; // one item id per position (0 empty)
};

// The positions of a bag slot of the player's own inventory (0 without
// one).
uint32_t InvbagPositions(uint32_t bagSlot)
{
    return ItemCliHasOwnInventory() && bagSlot < ITEM_BAG_SLOTS
               ? ItemCliBagGetSlotCount(int(bagSlot))
               : 0;
}

void InvbagRead(CInvBag* bag)
{
    InvBagReadItems(bag->m_bagSlot, &bag->m_slotItem);
}

uint32_t InvbagSlotFrame(const CInvBag& bag, size_t position)
{
    return FrameGetChild(bag.m_frameId, uint32_t(position) + INV_BAG_CHILD_FIRST_SLOT);
}

// Sends one list entry to its slot control. An empty position sends item 0, and an item without
// data gets the plain display flags.
void InvbagUpdateSlot(const CInvBag& bag, size_t position)
{
    const uint32_t slot = InvbagSlotFrame(bag, position);
    if (!slot)
        return;
    const uint32_t item = bag.m_slotItem[position];
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>(uintptr_t(item)),
                     nullptr);
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    const uint32_t display =
        data && data->byte1 ? INV_BAG_SLOT_DISPLAY_BOUND : INV_BAG_SLOT_DISPLAY;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_DISPLAY, reinterpret_cast<void*>(uintptr_t(display)),
                     nullptr);
}

void InvbagUpdateAll(const CInvBag& bag)
{
    for (size_t i = 0; i < bag.m_slotItem.size(); ++i)
        InvbagUpdateSlot(bag, i);
}

void InvbagCreateSlots(const CInvBag& bag)
{
    for (size_t i = 0; i < bag.m_slotItem.size(); ++i)
        FrameCreate(bag.m_frameId, 0, uint32_t(i) + INV_BAG_CHILD_FIRST_SLOT, InvSlotProc, nullptr,
                    u"InvSlot");
    InvbagUpdateAll(bag);
}

// Item 0 is refused, since it would match each empty position.
void InvbagMarkTrade(const CInvBag& bag, uint32_t item, bool inTrade)
{
    for (size_t i = 0; i < bag.m_slotItem.size(); ++i) {
        if (item && bag.m_slotItem[i] == item)
            FrameSendMessage(InvbagSlotFrame(bag, i), INV_SLOT_MSG_SET_IN_TRADE,
                             reinterpret_cast<void*>(uintptr_t(inTrade)), nullptr);
    }
}

// The control follows additions to a trade only from its creation on, so items offered earlier are
// marked from the offer here.
void InvbagMarkOffer(const CInvBag& bag)
{
    uint32_t gold = 0, count = 0;
    const TradeCliItem* items = nullptr;
    TradeCliGetOffer(&gold, &count, &items);
    for (uint32_t i = 0; items && i < count; ++i)
        InvbagMarkTrade(bag, items[i].itemId, true);
}

// Only basic bags get a title, taken from the item that is the bag; without such an item the title
// is left as it is.
void InvbagSetTitle(const CInvBag& bag)
{
    if (bag.m_bagSlot > ITEM_BAG_SLOT_BASIC_LAST || !ItemCliHasOwnInventory())
        return;
    const uint32_t bagItem = ItemCliBagGetItem(int(bag.m_bagSlot));
    if (bagItem)
        FrameSetTitle(bag.m_frameId, ItemCliGetName(bagItem, INVBAG_NAME_FLAGS, 1));
}

// A position of a record that lies outside the bag is the server's fault:
// logged and dropped.
bool InvbagCheckPosition(const CInvBag& bag, uint32_t position)
{
    if (position < bag.m_slotItem.size())
        return true;
    LOG_AT(2, "Bag slot %u: position %u beyond its %zu positions; dropped", bag.m_bagSlot, position,
           bag.m_slotItem.size());
    return false;
}

// Only asks for the move; m_slotItem changes when the placed and left messages arrive. A split
// needs a quantity of at least 2: a split drop of a single item goes out with 0, as a plain move.
void InvbagMoveIn(const CInvBag& bag, uint32_t item, uint32_t position, bool split)
{
    GmMsgMoveItemRec rec = {item, bag.m_bagSlot, position,
                            uint32_t(split && ItemCliGetQuantity(item) >= 2)};
    FrameBroadcastMessage(GM_MSG_MOVE_ITEM, &rec, nullptr);
}

// An artFile of 0 starts the drag without a texture. The record lives on the stack and the texture
// handle is closed after the send, so this function holds both only for the length of the message.
void InvbagToolDrag(uint32_t slot, uint32_t artFile, uint32_t kind)
{
    HGrTexture texture = artFile ? UiCtlArtTexture(artFile) : nullptr;
    const InvSlotToolDragRec rec = {texture, kind};
    FrameSendMessage(slot, INV_SLOT_MSG_BEGIN_TOOL_DRAG, const_cast<InvSlotToolDragRec*>(&rec),
                     nullptr);
    HandleCloseSafe(texture);
}

// The item's type decides how it is used: either a tool drag begins at the slot, or the item is
// sent at once through ItemCliSendItem63. Types not listed do nothing.
void InvbagBeginUse(const CInvBag& bag, size_t position, uint32_t item)
{
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return;
    const uint32_t slot = InvbagSlotFrame(bag, position);
    switch (data->type) {
        case 8:
            InvbagToolDrag(slot, INVBAG_ART_COMPONENT, INV_DRAG_COMPONENT);
            break;
        case 9:
        case 31:
        case 33:
        case 34:
        case 43:
            ItemCliSendItem63(item);
            break;
        case 10:
            InvbagToolDrag(slot, INVBAG_ART_DYE, INV_DRAG_DYE);
            UiPlaySoundFile(GM_ITEM_SOUND_APPLY);
            break;
        case 21:
            InvbagToolDrag(slot, INVBAG_ART_TYPE21, INV_DRAG_TOOL15);
            break;
        case 29: {
            const uint32_t tool = ItemCliGetModifier606(item);
            if (tool >= ITEM_TOOLS) {
                LOG_AT(2, "Tool %u with tool kind %u (out of range); not used", item, tool);
                return;
            }
            // Kind 1 has its own art, kinds 2, 3 and 6 drag without art, and kind 7 starts no
            // drag. What remains, such as kind 0, takes the component art but still drags as a
            // kit.
            if (tool == INVBAG_TOOL_KIT)
                InvbagToolDrag(slot, INVBAG_ART_KIT, INV_DRAG_KIT);
            else if (tool == 2 || tool == 3 || tool == 6)
                InvbagToolDrag(slot, 0, INV_DRAG_SALVAGE);
            else if (tool == INVBAG_TOOL_USE_AT_ONCE)
                ItemCliSendItem63(item);
            else
                InvbagToolDrag(slot, INVBAG_ART_COMPONENT, INV_DRAG_KIT);
            UiPlaySoundFile(GM_ITEM_SOUND_APPLY);
            break;
        }
        default:
            break;
    }
}

// The tests run in order of precedence: an item with the usable flag is used even if it could also
// be equipped, and only an item that is neither is checked for being a bag.
void InvbagDoubleClick(const CInvBag& bag, size_t position)
{
    const uint32_t item = bag.m_slotItem[position];
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    if (!data)
        return;
    if (data->flags & INVBAG_DATA_USABLE) {
        InvbagBeginUse(bag, position, item);
    } else if (ItemCliIsEquippable(item)) {
        // Stays 0 when nothing answers the broadcast.
        uint32_t agent = 0;
        FrameBroadcastMessage(INV_UI_MSG_SELECTED_AGENT, &agent, nullptr);
        GmMsgItemAgentRec rec = {item, agent};
        FrameBroadcastMessage(GM_MSG_ITEM_ON_AGENT, &rec, nullptr);
    } else if (data->type == ITEM_TYPE_BAG) {
        ItemCliEquipBag(item, uint32_t(-1));
    }
}

void InvbagOnNotify(CInvBag* bag, const FrameNotifyRec& rec)
{
    if (rec.notifyId == INV_SLOT_NOTIFY_DRAG_ENDED) {
        FrameNotifyParent(bag->m_frameId, INV_BAG_NOTIFY_DRAG_ENDED, 0, 0);
        return;
    }
    // Tested before the subtraction, which is unsigned and would wrap to a huge position for a
    // lower code.
    if (rec.childCode < INV_BAG_CHILD_FIRST_SLOT)
        return;
    const uint32_t position = rec.childCode - INV_BAG_CHILD_FIRST_SLOT;
    if (position >= bag->m_slotItem.size())
        return;
    switch (rec.notifyId) {
        case INV_SLOT_NOTIFY_PAGE:
            if (const auto* page = reinterpret_cast<const InvSlotPageRec*>(rec.param))
                ItemCliSendItemPage(page->bookItem, page->page, int(bag->m_bagSlot),
                                    uint8_t(position));
            break;
        case INV_SLOT_NOTIFY_DOUBLE:
            InvbagDoubleClick(*bag, position);
            break;
        case INV_SLOT_NOTIFY_DROP:
            if (const auto* drop = reinterpret_cast<const InvSlotDropRec*>(rec.param))
                InvbagMoveIn(*bag, drop->item, position, drop->split != 0);
            break;
        default:
            break;
    }
}

// Item and bag records start with the inventory id. The bag slot follows at index 1 in bag
// messages; in placed and left messages it is at index 2, between the item id and the position.
// Trade, item change and flag messages have the item or flag at index 0 instead.
void InvbagOnUiMessage(CInvBag* bag, uint32_t msgId, const uint32_t* rec)
{
    if (!rec)
        return;
    switch (msgId) {
        case ITEM_UI_MSG_BAG_COMPACTED:
            if (InvBagRecordIsMine(rec, 1, bag->m_bagSlot)) {
                InvbagRead(bag);
                InvbagUpdateAll(*bag);
            }
            break;
        case ITEM_UI_MSG_BAGS_SWAPPED:
            // Either side of the swap ends this control, as its slot now holds another bag. The
            // aggregate window creates new controls on its next rebuild.
            if (rec[0] == ItemCliGetInventoryId() &&
                (rec[1] == bag->m_bagSlot || rec[2] == bag->m_bagSlot))
                FrameDestroy(bag->m_frameId);
            break;
        case ITEM_UI_MSG_BAG_REMOVED:
            if (InvBagRecordIsMine(rec, 1, bag->m_bagSlot))
                FrameDestroy(bag->m_frameId);
            break;
        case ITEM_UI_MSG_BAG_RESIZED:
            if (InvBagRecordIsMine(rec, 1, bag->m_bagSlot)) {
                // The old count is kept before the read replaces the list. When a bag shrinks from
                // 10 positions to 5, destroying by the new count would leave the slots of
                // positions 5 to 9 behind.
                const size_t old = bag->m_slotItem.size();
                InvbagRead(bag);
                for (size_t i = 0; i < old; ++i)
                    FrameDestroy(InvbagSlotFrame(*bag, i));
                InvbagCreateSlots(*bag);
                FrameUpdateRect(bag->m_frameId);
                FrameNotifyParent(bag->m_frameId, INV_BAG_NOTIFY_RESIZED, 0, 0);
            }
            break;
        case ITEM_UI_MSG_ITEM_PLACED:
            if (InvBagRecordIsMine(rec, 2, bag->m_bagSlot) && InvbagCheckPosition(*bag, rec[3])) {
                bag->m_slotItem[rec[3]] = rec[1];
                InvbagUpdateSlot(*bag, rec[3]);
            }
            break;
        case ITEM_UI_MSG_ITEM_LEFT:
            if (InvBagRecordIsMine(rec, 2, bag->m_bagSlot) && InvbagCheckPosition(*bag, rec[3])) {
                bag->m_slotItem[rec[3]] = 0;
                InvbagUpdateSlot(*bag, rec[3]);
            }
            break;
        case TRADE_UI_MSG_ITEM_ADDED:
        case TRADE_UI_MSG_ITEM_REMOVED:
            InvbagMarkTrade(*bag, rec[0], msgId == TRADE_UI_MSG_ITEM_ADDED);
            break;
        case ITEM_UI_MSG_ITEM_CHANGED:
            // The search comes first, so a change to an item held elsewhere costs no read. The
            // test of rec[0] keeps 0 from matching empty positions.
            if (std::find(bag->m_slotItem.begin(), bag->m_slotItem.end(), rec[0]) !=
                    bag->m_slotItem.end() &&
                rec[0]) {
                InvbagRead(bag);
                for (size_t i = 0; i < bag->m_slotItem.size(); ++i)
                    if (bag->m_slotItem[i] == rec[0])
                        InvbagUpdateSlot(*bag, i);
            }
            break;
        case PREF_MSG_FLAG_CHANGED:
            if (rec[0] == 88)
                for (size_t i = 0; i < bag->m_slotItem.size(); ++i)
                    FrameInvalidateContent(InvbagSlotFrame(*bag, i));
            break;
        default:
            break;
    }
}

// The ids registered at creation. Each has a case in InvbagOnUiMessage, and a new case needs its
// id here as well.
const uint32_t INVBAG_UI_MESSAGES[] = {
    ITEM_UI_MSG_BAG_COMPACTED, ITEM_UI_MSG_BAGS_SWAPPED,  ITEM_UI_MSG_BAG_REMOVED,
    ITEM_UI_MSG_BAG_RESIZED,   ITEM_UI_MSG_ITEM_PLACED,   ITEM_UI_MSG_ITEM_LEFT,
    TRADE_UI_MSG_ITEM_ADDED,   TRADE_UI_MSG_ITEM_REMOVED, ITEM_UI_MSG_ITEM_CHANGED,
    PREF_MSG_FLAG_CHANGED,
};

void InvbagPlace(const CInvBag& bag, uint32_t styles, FramePoint size)
{
    const float width = size.x, height = size.y;
    const InvBagGrid grid = InvBagGetGrid(styles, width, InvBagPositionsBefore(bag.m_bagSlot),
                                          unsigned(bag.m_slotItem.size()));
    for (size_t i = 0; i < bag.m_slotItem.size(); ++i) {
        const uint32_t slot = InvbagSlotFrame(bag, i);
        if (slot)
            FrameSetRect(slot, InvBagSlotPosition(styles, grid, height, unsigned(i)),
                         FramePoint{INV_BAG_SLOT_W, INV_BAG_SLOT_H});
    }
}

void CInvBag::OnCreate(void* msg)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    const auto* slot = FrameCreateParam<uint32_t>(msg);
    if (slot)
        m_bagSlot = *slot;
    if (m_bagSlot >= ITEM_BAG_SLOTS) {
        LOG_AT(2, "Bag control for bag slot %u (out of range); it stays empty", m_bagSlot);
        m_bagSlot = ITEM_BAG_SLOT_NONE;
    }
    // The order matters: the read sizes the list, the slots are made from that size, and the offer
    // is marked last because it sends messages to existing slots.
    InvbagRead(this);
    InvbagCreateSlots(*this);
    InvbagSetTitle(*this);
    for (uint32_t id : INVBAG_UI_MESSAGES)
        FrameRegisterMessage(m_frameId, id);
    InvbagMarkOffer(*this);
}

void CInvBag::Notify(void* msg)
{
    if (msg)
        InvbagOnNotify(this, *static_cast<const FrameNotifyRec*>(msg));
}

void CInvBag::OnSize(void* msg)
{
    if (msg)
        InvbagPlace(*this, FrameTestStyles(m_frameId, ~0u), FrameRectChangedSize(msg));
}

void CInvBag::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, InvBagMeasure(FrameTestStyles(m_frameId, ~0u), rec->maxWidth,
                                          InvBagPositionsBefore(m_bagSlot),
                                          unsigned(m_slotItem.size())));
    KeepFromBase();
}

} // namespace

// The list gets one entry per position, all 0 at first, and the copy stops at the shorter of the
// two sizes. Without an inventory or bag data the zeros stay.
void InvBagReadItems(uint32_t bagSlot, std::vector<uint32_t>* items)
{
    items->assign(InvbagPositions(bagSlot), 0);
    const ItemCliInventory* own = ItemCliFindInventory(ItemCliGetInventoryId());
    const ItemCliBag* data = own && bagSlot < ITEM_BAG_SLOTS ? own->bag[bagSlot] : nullptr;
    if (!data)
        return;
    for (size_t i = 0; i < data->slots.size() && i < items->size(); ++i)
        (*items)[i] = data->slots[i] ? data->slots[i]->itemId : 0;
}

bool InvBagRecordIsMine(const uint32_t* rec, unsigned index, uint32_t bagSlot)
{
    return rec && rec[0] == ItemCliGetInventoryId() && rec[index] == bagSlot;
}

unsigned InvBagPositionsBefore(uint32_t bagSlot)
{
    unsigned sum = 0;
    for (uint32_t slot = 0; slot < bagSlot && slot < ITEM_BAG_SLOTS; ++slot)
        sum += InvbagPositions(slot);
    return sum;
}

// With 5 columns, 22 positions before and 10 in the bag, start is 22 % 5 = 2, so 3 positions fill
// up the previous bag's last row; the other 7 take (7 + 4) / 5 = 2 rows. With only 3 positions in
// the bag nothing is left over and rows is 0.
InvBagGrid InvBagGetGrid(uint32_t styles, float width, unsigned positionsBefore, unsigned positions)
{
    InvBagGrid grid = {INV_BAG_COLUMNS_MIN, 0, 0};
    // The limit of 0 comes before the conversion, as turning a negative float into unsigned is
    // undefined; a narrow width falls back to the minimum column count.
    if (styles & INV_BAG_STYLE_WIDTH_COLUMNS)
        grid.columns = std::max(INV_BAG_COLUMNS_MIN,
                                unsigned(std::max(0.0f, std::floor(width / INV_BAG_PITCH_X))));
    if (styles & INV_BAG_STYLE_CONTINUOUS)
        grid.start = positionsBefore % grid.columns;
    const unsigned partial = grid.start ? grid.columns - grid.start : 0;
    const unsigned rest = positions > partial ? positions - partial : 0;
    grid.rows = (rest + grid.columns - 1) / grid.columns;
    return grid;
}

FramePoint InvBagMeasure(uint32_t styles, float width, unsigned positionsBefore, unsigned positions)
{
    const InvBagGrid grid = InvBagGetGrid(styles, width, positionsBefore, positions);
    float height = INV_BAG_PITCH_Y * float(grid.rows);
    if (!(styles & INV_BAG_STYLE_CONTINUOUS))
        height += INVBAG_BORDER;
    // Set after the border is added, so a bag with no rows is exactly 1 high in both styles;
    // InvAggregateItemHeight recognises such a bag by this height.
    if (grid.rows == 0)
        height = 1;
    return FramePoint{INV_BAG_PITCH_X * float(grid.columns) + INVBAG_BORDER, height};
}

FramePoint InvBagSlotPosition(uint32_t styles, const InvBagGrid& grid, float height, unsigned index)
{
    float top = INVBAG_TOP_INSET;
    if (styles & INV_BAG_STYLE_CONTINUOUS)
        top = grid.start ? 0 : INVBAG_CONTINUOUS_TOP_INSET;
    // A bag that starts inside a row puts its first row at y = height, just above its own
    // rectangle, where the previous bag's last row lies. With start 2 and 5 columns, index 2 is
    // cell 4 in that row, and index 3 is cell 5, in column 0 one pitch lower.
    const float firstRow = grid.start ? height : height - top - INV_BAG_SLOT_H;
    const unsigned cell = grid.start + index;
    const unsigned column = cell % grid.columns;
    const unsigned row = cell / grid.columns;
    return FramePoint{INVBAG_LEFT + INV_BAG_PITCH_X * float(column),
                      firstRow - INV_BAG_PITCH_Y * float(row)};
}

int32_t InvBagProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        UiCtlInstanceOf<CInvBag>(hdr)->Notify(msg);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == INV_BAG_MSG_MOVE_IN) {
        if (const auto* rec = static_cast<const InvBagMoveRec*>(msg))
            InvbagMoveIn(*UiCtlInstanceOf<CInvBag>(hdr), rec->item, INVBAG_POSITION_ANY,
                         rec->split != 0);
        return 0;
    }
    // A swap or removal destroys the control, so UI messages too are handled outside the binding.
    // The whole range ends here, including ids without a case.
    if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
        InvbagOnUiMessage(UiCtlInstanceOf<CInvBag>(hdr), hdr->msgId,
                          static_cast<const uint32_t*>(msg));
        return 0;
    }
    return UiCtlBoundProc<CInvBag>(hdr, msg, out);
}
