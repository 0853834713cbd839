/*
 * Keeps a list of the items in one bag slot and mirrors it in a grid of child cells. Two
 * numberings meet here: the list, the item records and the move requests count by element, while
 * child codes and the grid count by the display position from the element table. Creation reads
 * the list and makes the cells; after that, item messages update the list and pass the new item to
 * the cell. Drops and store requests leave the list alone: they broadcast a move, and the list
 * changes once an item message reports it.
 */
#include "game/ui/game/inventory/invelementbag.h"

#include "base/rtl/rtllog.h"
#include "engine/event/evtinput.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invelementslot.h"
#include "game/ui/game/inventory/invslot.h"

#include <vector>

namespace {

// Element row flags: bit 1, the element is not kept in storage.
const uint32_t INVELEMBAG_ROW_NOT_STORED = 0x2;
const float INVELEMBAG_LEFT = 4;
const float INVELEMBAG_PITCH_X = 70;
const float INVELEMBAG_PITCH_Y = 20;
// Three columns take 4 + 2 * 70 + 60 = 204, which leaves a margin of 4 at the right, the same as
// at the left.
const float INVELEMBAG_WIDTH = 208;
const float INVELEMBAG_BOTTOM = 4;
// The bag's 3 x 3 border art (archive file id).
const uint32_t INVELEMBAG_ART_BORDER = 134720;
const unsigned INVELEMBAG_BORDER_LAYER = 7;

class CInvElementBag : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    // Answered in the procedure, outside the binding: it may end the window.
    void Notify(void* msg);
    void OnBuildContent(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_bagSlot = ITEM_BAG_SLOT_NONE;
    std::vector<uint32_t> m_slotItem; // one item id per element position
    // The element whose cell is lit by a drag; ITEM_ELEMENTS means none, and InvelembagCell
    // answers 0 for it.
    uint32_t m_highlighted = ITEM_ELEMENTS;
};

void InvelembagRead(CInvElementBag* bag)
{
    InvBagReadItems(bag->m_bagSlot, &bag->m_slotItem);
}

// The cell of element e (0 when it has none).
uint32_t InvelembagCell(const CInvElementBag& bag, uint32_t element)
{
    const uint32_t p = InvElementBagPosition(element);
    return p < ITEM_ELEMENTS ? FrameGetChild(bag.m_frameId, p + INV_ELEMENT_BAG_CHILD_FIRST_CELL)
                             : 0;
}

// Sends the cell its item from the list. An element beyond the end of the list counts as empty, so
// the cell is cleared rather than left with a stale item.
void InvelembagUpdateCell(const CInvElementBag& bag, uint32_t element)
{
    const uint32_t cell = InvelembagCell(bag, element);
    if (!cell)
        return;
    const uint32_t item = element < bag.m_slotItem.size() ? bag.m_slotItem[element] : 0;
    FrameSendMessage(cell, INV_ELEMENT_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>(uintptr_t(item)),
                     nullptr);
}

void InvelembagSetHighlight(CInvElementBag* bag, uint32_t element)
{
    // Drag messages can name the same element again and again; only a change reaches the cells.
    if (bag->m_highlighted == element)
        return;
    if (const uint32_t old = InvelembagCell(*bag, bag->m_highlighted))
        FrameSendMessage(old, INV_ELEMENT_SLOT_MSG_SET_HIGHLIGHT, nullptr, nullptr);
    bag->m_highlighted = element;
    if (const uint32_t cell = InvelembagCell(*bag, element))
        FrameSendMessage(cell, INV_ELEMENT_SLOT_MSG_SET_HIGHLIGHT,
                         reinterpret_cast<void*>(uintptr_t(1)), nullptr);
}

// The element an item goes to here, ITEM_ELEMENTS when this bag keeps no
// position for it.
uint32_t InvelembagTarget(const CInvElementBag& bag, uint32_t item)
{
    const uint32_t element = InvElementBagElementOf(item);
    return element < bag.m_slotItem.size() ? element : ITEM_ELEMENTS;
}

// Asks for the move to the item's own element position and does nothing for an item this bag has
// no position for. The position sent is the element, not the display position, because that is how
// the bag slot itself is ordered.
void InvelembagStore(CInvElementBag* bag, uint32_t item, bool split)
{
    const uint32_t element = InvelembagTarget(*bag, item);
    if (element >= ITEM_ELEMENTS)
        return;
    InvelembagSetHighlight(bag, ITEM_ELEMENTS);
    GmMsgMoveItemRec rec = {item, bag->m_bagSlot, element,
                            uint32_t(split && ItemCliGetQuantity(item) >= 2)};
    FrameBroadcastMessage(GM_MSG_MOVE_ITEM, &rec, nullptr);
}

void InvelembagCreateCells(const CInvElementBag& bag)
{
    for (uint32_t e = 0; e < bag.m_slotItem.size() && e < ITEM_ELEMENTS; ++e) {
        const uint32_t p = InvElementBagPosition(e);
        if (p >= ITEM_ELEMENTS)
            continue;
        // The element is the create parameter, which the cell copies in its OnCreate. The item is
        // not part of it, so it has to follow in a message of its own.
        FrameCreate(bag.m_frameId, 0, p + INV_ELEMENT_BAG_CHILD_FIRST_CELL, InvElementSlotProc, &e,
                    u"ElementSlot");
        InvelembagUpdateCell(bag, e);
    }
}

// Applies the same tests as InvelembagCreateCells, so the measured size matches the cells made
// there.
unsigned InvelembagCellCount(const CInvElementBag& bag)
{
    unsigned cells = 0;
    for (uint32_t e = 0; e < bag.m_slotItem.size() && e < ITEM_ELEMENTS; ++e)
        cells += InvElementBagPosition(e) < ITEM_ELEMENTS;
    return cells;
}

// Brings the list and the cells up to date with an item message. For placed and left items the
// record holds the item in word 1, the bag slot in word 2 and the position in word 3; for a
// compacted bag the bag slot is word 1.
void InvelembagOnUiMessage(CInvElementBag* bag, uint32_t msgId, const uint32_t* rec)
{
    if (!rec)
        return;
    switch (msgId) {
        case ITEM_UI_MSG_BAG_COMPACTED:
            if (InvBagRecordIsMine(rec, 1, bag->m_bagSlot)) {
                InvelembagRead(bag);
                // Runs over every element rather than the list, since the list may have become
                // shorter and the cells past its end must be emptied.
                for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e)
                    InvelembagUpdateCell(*bag, e);
            }
            break;
        case ITEM_UI_MSG_ITEM_PLACED:
        case ITEM_UI_MSG_ITEM_LEFT:
            if (!InvBagRecordIsMine(rec, 2, bag->m_bagSlot))
                break;
            // The position comes from the message and indexes the list directly, so it must be
            // checked first.
            if (rec[3] >= bag->m_slotItem.size()) {
                LOG_AT(2, "Material storage: position %u beyond its %zu; dropped", rec[3],
                       bag->m_slotItem.size());
                break;
            }
            bag->m_slotItem[rec[3]] = msgId == ITEM_UI_MSG_ITEM_PLACED ? rec[1] : 0;
            InvelembagUpdateCell(*bag, rec[3]);
            break;
        case ITEM_UI_MSG_ITEM_CHANGED:
            // Empty positions hold 0, so a changed item of 0 would match all of them; the test of
            // rec[0] prevents that.
            for (uint32_t e = 0; rec[0] && e < bag->m_slotItem.size(); ++e)
                if (bag->m_slotItem[e] == rec[0])
                    InvelembagUpdateCell(*bag, e);
            break;
        default:
            break;
    }
}

const uint32_t INVELEMBAG_UI_MESSAGES[] = {ITEM_UI_MSG_BAG_COMPACTED, ITEM_UI_MSG_ITEM_PLACED,
                                           ITEM_UI_MSG_ITEM_LEFT, ITEM_UI_MSG_ITEM_CHANGED};

// Cell positions are counted from the bottom edge, so a change of height moves every cell even
// though the grid stays the same.
void InvelembagPlace(const CInvElementBag& bag, float height)
{
    for (uint32_t e = 0; e < bag.m_slotItem.size() && e < ITEM_ELEMENTS; ++e) {
        const uint32_t p = InvElementBagPosition(e);
        if (const uint32_t cell = InvelembagCell(bag, e))
            FrameSetRect(cell, InvElementBagCellPosition(p, height),
                         FramePoint{INV_ELEMENT_CELL_W, INV_ELEMENT_CELL_H});
    }
}

} // namespace

// Everything that cannot be shown ends up as ITEM_ELEMENTS, so callers need one comparison to tell
// whether an element has a cell. A table value outside the range is treated the same way and never
// becomes a child code.
uint32_t InvElementBagPosition(uint32_t element)
{
    if (element >= ITEM_ELEMENTS)
        return ITEM_ELEMENTS;
    const ConstItemElement* row = ConstItemGetElement(element);
    if (row->kind & INVELEMBAG_ROW_NOT_STORED)
        return ITEM_ELEMENTS;
    return row->value < ITEM_ELEMENTS ? row->value : ITEM_ELEMENTS;
}

uint32_t InvElementBagElementOf(uint32_t item)
{
    const uint32_t element = ItemCliGetElement(item);
    return InvElementBagPosition(element) < ITEM_ELEMENTS ? element : ITEM_ELEMENTS;
}

FramePoint InvElementBagCellPosition(unsigned p, float height)
{
    // Position 4 is column 1, row 1: x = 4 + 70 = 74 and y = height - 20 - 20 = height - 40. Row 0
    // is at the top.
    const unsigned column = p % INV_ELEMENT_COLUMNS, row = p / INV_ELEMENT_COLUMNS;
    return FramePoint{INVELEMBAG_LEFT + INVELEMBAG_PITCH_X * float(column),
                      height - INVELEMBAG_PITCH_Y - INVELEMBAG_PITCH_Y * float(row)};
}

FramePoint InvElementBagMeasure(unsigned cells)
{
    // The division rounds up to whole rows: 7 cells give (7 + 2) / 3 = 3 rows and a height of 3 *
    // 20 + 4 = 64. Position 6, in the last row, then lies at y = 64 - 20 - 40 = 4, just above the
    // bottom margin. This fits only while the display positions in use run from 0 without gaps.
    return FramePoint{INVELEMBAG_WIDTH,
                      INVELEMBAG_PITCH_Y * float((cells + 2) / 3) + INVELEMBAG_BOTTOM};
}

// The order matters: the bag slot selects what is read, and the length of the list read decides
// which cells are created. A missing or out-of-range parameter leaves the bag without a slot.
void CInvElementBag::OnCreate(void* msg)
{
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
    const auto* slot = FrameCreateParam<uint32_t>(msg);
    m_bagSlot = slot && *slot < ITEM_BAG_SLOTS ? *slot : ITEM_BAG_SLOT_NONE;
    InvelembagRead(this);
    InvelembagCreateCells(*this);
    if (!FrameTestStyles(m_frameId, INV_ELEMENT_BAG_STYLE_NO_PANEL))
        FrameSubclass(m_frameId, UiCtlPanelArtProc, 0);
    for (uint32_t id : INVELEMBAG_UI_MESSAGES)
        FrameRegisterMessage(m_frameId, id);
}

void CInvElementBag::Notify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Only the end of a drag is passed on, and only from a cell; a click reported by a cell stops
    // here.
    if (rec && rec->notifyId == INV_ELEMENT_SLOT_NOTIFY_DRAG_ENDED &&
        rec->childCode >= INV_ELEMENT_BAG_CHILD_FIRST_CELL)
        FrameNotifyParent(m_frameId, INV_ELEMENT_BAG_NOTIFY_DRAG_ENDED, 0, 0);
}

void CInvElementBag::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    if (built && (built->invalidLayers & (1u << INVELEMBAG_BORDER_LAYER)))
        UiCtlDrawBorderArt(m_frameId, built->frameRect, INVELEMBAG_ART_BORDER, GrDims{32, 32},
                           INVELEMBAG_BORDER_LAYER, nullptr);
}

void CInvElementBag::OnSize(void* msg)
{
    if (msg)
        InvelembagPlace(*this, FrameRectChangedSize(msg).y);
}

void CInvElementBag::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, InvElementBagMeasure(InvelembagCellCount(*this)));
    KeepFromBase();
}

int32_t InvElementBagProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            UiCtlInstanceOf<CInvElementBag>(hdr)->Notify(msg);
            return 0;
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        // These go to the binding ahead of the instance lookup below, whose result the later cases
        // use without a null test.
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
        case FRAME_MSG_CREATE:
            return UiCtlBoundProc<CInvElementBag>(hdr, msg, out);
        default:
            break;
    }
    CInvElementBag* bag = UiCtlInstanceOf<CInvElementBag>(hdr);
    switch (hdr->msgId) {
        case INV_ELEMENT_BAG_MSG_STORE:
            if (const auto* rec = static_cast<const InvBagMoveRec*>(msg))
                InvelembagStore(bag, rec->item, rec->split != 0);
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (!drag || !drag->result)
                return 0;
            // Only item drags have a target here; a bag drag, or one without data, gets the answer
            // 0 and also clears the highlight left by an earlier item.
            const uint32_t element =
                drag->kind == INV_DRAG_ITEM && drag->data
                    ? InvelembagTarget(*bag, *static_cast<const uint32_t*>(drag->data))
                    : ITEM_ELEMENTS;
            *drag->result = element < ITEM_ELEMENTS ? INV_ELEMENT_BAG_DROP : 0;
            InvelembagSetHighlight(bag, element);
            return 0;
        }
        case FRAME_MSG_DROP_TARGET:
            // A null message ends the highlight. Otherwise it is left to the drag-over message,
            // which knows the item.
            if (!msg)
                InvelembagSetHighlight(bag, ITEM_ELEMENTS);
            return 0;
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (drag && drag->kind == INV_DRAG_ITEM && drag->data)
                InvelembagStore(bag, *static_cast<const uint32_t*>(drag->data),
                                (drag->modifiers & EVENT_MOD_SHIFT) != 0);
            else if (drag)
                LOG_AT(2, "Material storage: drop of drag kind %u refused", drag->kind);
            // InvelembagStore clears the highlight only when it finds a target, so this covers
            // refused drops; after a successful one it changes nothing.
            InvelembagSetHighlight(bag, ITEM_ELEMENTS);
            return 0;
        }
        default:
            // The messages registered in OnCreate arrive in this range and are not passed on to
            // the base.
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
                InvelembagOnUiMessage(bag, hdr->msgId, static_cast<const uint32_t*>(msg));
                return 0;
            }
            return UiCtlBoundProc<CInvElementBag>(hdr, msg, out);
    }
}
