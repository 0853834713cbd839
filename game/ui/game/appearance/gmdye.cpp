// The dye window, its dye slots and its preview.
#include "game/ui/game/appearance/gmdye.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "base/services/color.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
#include "game/const/programmer/constcolor.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/appearance/gmappearbtn.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/ui/uitip.h"
#include "game/ui/uiurl.h"

#include <algorithm>

namespace {

const uint32_t DYE_TEXT_APPLY = 56283;
const uint32_t DYE_TEXT_NO_ITEM = 56451, DYE_TEXT_NO_DYE = 56450, DYE_TEXT_MIXED_KINDS = 56400,
               DYE_TEXT_ONE_COLOUR = 56453, DYE_TEXT_SAME = 56452;
// The type decides which half of the window takes an item: DyeSlotTakes asks for it and
// GmItemIsDyeable refuses it, so no item fits both a slot and the preview.
const uint8_t DYE_ITEM_TYPE = 10;
// A locked item is refused outright, while the dyed flag only lets DyeGetWarning compare the
// item's present colours with the mix.
const uint32_t DYE_ITEM_FLAG_LOCKED = 0x200, DYE_ITEM_FLAG_DYED = 0x20000000;
const uint32_t DYE_SOUND_APPLY = 0x010167EF;
const float DYE_MAX_WIDTH = 400, DYE_MAX_HEIGHT = 600;
// The costume slots show only while the display flags let them.
const uint32_t DYE_SLOT_COSTUME = 7, DYE_SLOT_HEADGEAR = 8;
const uint32_t DYE_PREVIEW_CHILD_DOLL = 0;
const uint32_t DYE_PREVIEW_NOTIFY_ITEM = 8;
const uint32_t DYE_DRAG_ITEM = 5; // an inventory item
const int32_t DYE_DROP_ACCEPT = 3;
const uint32_t DYE_PREVIEW_MOUSE = FRAME_MOUSE_LEFT | FRAME_MOUSE_DROP;
const unsigned DYE_TINT_COLOURS = 4;

// The item of an inventory's "item left its bag" message ({inventory, item,
// bag slot, slot}), 0 without one.
uint32_t DyeLeftItem(const void* msg)
{
    return msg ? static_cast<const uint32_t*>(msg)[1] : 0;
}

// The value travels in the message pointer itself, not behind it, and the receivers cast it back.
// A zero frame is skipped, so callers can pass the result of FrameGetChild straight in.
void DyeShowMessage(uint32_t frame, uint32_t msgId, uint32_t value)
{
    if (frame)
        FrameSendMessage(frame, msgId, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}

// The word starts at 0, so an empty slot gives 0, the value DyeMixColours skips.
uint32_t DyeColourWord(uint32_t dye)
{
    uint32_t colours = 0;
    if (dye)
        ItemCliGetDye(dye, &colours);
    return colours;
}

} // namespace

// Each dye's word is read from its low nibble and each colour is pushed in at the low end of the
// mix, so the first colour ends up highest. The words {0x21, 0, 3, 0} give the word 0x123 with
// three colours; both flags are set, since 0x21 holds two colours and 3 holds one.
DyeMix DyeMixColours(const uint32_t colourWords[ITEM_DYE_MIX_MAX])
{
    DyeMix mix{0, 0, false, false};
    for (unsigned slot = 0; slot < ITEM_DYE_MIX_MAX; ++slot) {
        uint32_t word = colourWords[slot];
        // Zero has to be skipped before the test against 16, or an empty slot would count as a dye
        // with one colour.
        if (!word)
            continue;
        (word < 16 ? mix.single : mix.multiple) = true;
        for (; word; word >>= 4) {
            // Colours past the eighth are counted but do not enter the word.
            if (mix.colours < DYE_MIX_MAX_COLOURS)
                mix.word = mix.word << 4 | (word & 15);
            // The count runs on past the eighth colour so that DyeGetWarning can tell a full word
            // from a mix that did not fit.
            ++mix.colours;
        }
    }
    return mix;
}

// Two words are compared by their counts, not their order: 0x12 and 0x21 both give 0x14, one count
// for colour 1 at bit 2 and one for colour 2 at bit 4. Three of one colour carry, so 0x111 goes
// through 0x4 and 0x8 to 0x10.
uint64_t DyeCountColours(uint32_t word)
{
    uint64_t counts = 0;
    for (; word; word >>= 4) {
        // Colour 15 counts at bits 30 and 31 and carries into bit 32, which is why the counts need
        // 64 bits.
        const unsigned shift = 2 * (word & 15);
        const uint64_t counter = ((counts >> shift) & 3) + 1;
        counts &= ~(uint64_t(3) << shift);
        if (counter == 3)
            counts |= uint64_t(1) << (shift + 2);
        else
            counts |= counter << shift;
    }
    return counts;
}

// The tests run from the most basic lack to the finest one and the first that fails gives the
// text, so later tests can rely on an item and a mix that is not empty.
uint32_t DyeGetWarning(bool hasItem, bool itemDyed, uint32_t itemColours, const DyeMix& mix)
{
    if (!hasItem)
        return DYE_TEXT_NO_ITEM;
    if (!mix.word)
        return DYE_TEXT_NO_DYE;
    // Dyes with one colour may be combined with each other, and so may dyes with several, but not
    // one kind with the other.
    if (mix.single && mix.multiple)
        return DYE_TEXT_MIXED_KINDS;
    // More colours than the word holds cannot be sent.
    if (mix.colours > DYE_MIX_MAX_COLOURS)
        return DYE_TEXT_ONE_COLOUR;
    // A word below 16 is one dye of one colour and needs no partner. From two colours on, at least
    // one neighbouring pair must differ: 0x33 is refused, while 0x112 passes because its low pair
    // is 1 and 2.
    if (mix.word >= 16) {
        bool differs = false;
        for (uint32_t w = mix.word; w >= 16; w >>= 4) {
            const uint32_t lower = w & 15, higher = (w >> 4) & 15;
            if (higher && higher != lower)
                differs = true;
        }
        if (!differs)
            return DYE_TEXT_ONE_COLOUR;
    }
    // The item's colours count only when it carries the dyed flag. An item dyed 0x12 then refuses
    // a mix of 0x21, since both have the signature 0x14.
    if (itemDyed && DyeCountColours(itemColours) == DyeCountColours(mix.word))
        return DYE_TEXT_SAME;
    return 0;
}

// The new slot counts as the first use and the others keep the dye in slot order while the stack
// lasts. With two of dye A, {A, A, 0, 0} and A placed in slot 2, slot 0 stays as the second use
// and slot 1 is emptied: the array becomes {A, 0, A, 0} and the result is 2. A quantity of 0
// empties every other use but still keeps the new one.
uint32_t DyePlace(uint32_t dyes[ITEM_DYE_MIX_MAX], unsigned slot, uint32_t dye, uint32_t quantity)
{
    ASSERT_MSG(slot < ITEM_DYE_MIX_MAX, "slot < arrsize(m_dyeId)");
    uint32_t emptied = 0;
    // Placing what the slot already holds changes nothing, so the other slots are not looked at.
    if (dye == dyes[slot])
        return 0;
    // Taking a dye out (0) cannot exceed a stack, so it only clears the slot.
    if (dye) {
        unsigned uses = 1; // the new slot is the first use
        for (unsigned other = 0; other < ITEM_DYE_MIX_MAX; ++other) {
            if (other == slot || dyes[other] != dye)
                continue;
            if (uses >= quantity) {
                dyes[other] = 0;
                emptied |= 1u << other;
            } else {
                ++uses;
            }
        }
    }
    dyes[slot] = dye;
    return emptied;
}

// An id without client data is refused like a locked item or a dye. Slots do not use this test;
// the preview runs it both for a drop and for DYE_MSG_SET_ID.
bool GmItemIsDyeable(uint32_t itemId)
{
    if (!itemId)
        return false;
    const ItemCliData* data = ItemCliGetData(itemId);
    if (!data || (data->flags & DYE_ITEM_FLAG_LOCKED) || data->type == DYE_ITEM_TYPE)
        return false;
    // Ownership goes from the item's container to the agent of that inventory, which must be the
    // agent controlled at this moment.
    return GmItemGetInventoryAgent(ItemCliGetContainer(itemId)) == CharCliAgentGetControlled();
}

// ---------------------------------------------------------------- slot

const char16_t* DyeSlotTipText(uint32_t dye)
{
    const uint32_t word = DyeColourWord(dye);
    const char16_t* text = nullptr;
    for (uint32_t rest = word; rest; rest >>= 4) {
        const unsigned colour = rest & 0xF;
        // The range is tested before the lookup, and colour 0 is left out as well, so
        // ConstItemGetColor is asked only for codes from 1 to ITEM_COLORS - 1.
        const uint32_t name = colour && colour < ITEM_COLORS ? ConstItemGetColor(colour) : 0;
        if (!name)
            continue; // a code without a colour (a server's word)
        // The separator is added only once there is a text to follow, so a skipped code leaves no
        // stray separator at the start or between two names.
        text = text ? TextEncodeAppendId(TextEncodeAppendId(text, UI_TEXT_LIST_SEPARATOR), name)
                    : TextEncodeId(name);
    }
    return text;
}

namespace {

// This kind differs from DYE_DRAG_ITEM so that the preview, which takes inventory items only,
// passes over a dye pulled out of a slot.
const uint32_t DYE_DRAG_SLOT = 2; // a dye taken out of another slot
const uint32_t DYE_SLOT_MOUSE = FRAME_MOUSE_LEFT | FRAME_MOUSE_DROP | FRAME_MOUSE_HOVER;
// The dye's picture: its tip names the colours, not the item.
const uint32_t DYE_SLOT_IMAGE_FLAGS = UI_CTL_ITEM_IMAGE_FLAG_NO_TIP;
// The dragged picture has the slot's own size, and the hot spot at half of it, 26 and 32, holds it
// by the middle.
const FramePoint DYE_SLOT_DRAG_SIZE = {52, 64};
const FramePoint DYE_SLOT_DRAG_HOT = {26, 32};
// The colour names' tip stands on the slot's top right corner, moved 20
// left and down over it.
const uint32_t DYE_SLOT_TIP_ANCHOR = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
const uint32_t DYE_SLOT_TIP_ALIGN = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT;
const FramePoint DYE_SLOT_TIP_OFFSET = {-20, -20};

// One dye and its picture, which is child 0. Changes go through DyeSlotShow, which keeps the
// field, the picture and the tip in step and tells the window unless the window itself asked for
// the change.
class CDyeSlot : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // The dye's item id, 0 while the slot is empty.
    uint32_t m_dye = 0;
};

// A dye item with colours.
bool DyeSlotTakes(uint32_t dye)
{
    const ItemCliData* data = dye ? ItemCliGetData(dye) : nullptr;
    return data && data->type == DYE_ITEM_TYPE && DyeColourWord(dye);
}

// A dye dragged from the inventory or from another slot.
uint32_t DyeSlotDragged(const FrameDragRec& rec)
{
    // Both kinds carry a pointer to an item id. The kind has to be known before the data is read
    // that way.
    if ((rec.kind != DYE_DRAG_ITEM && rec.kind != DYE_DRAG_SLOT) || !rec.data)
        return 0;
    const uint32_t dye = *static_cast<const uint32_t*>(rec.data);
    return DyeSlotTakes(dye) ? dye : 0;
}

// The message sets the whole flag word, so DYE_SLOT_IMAGE_FLAGS goes along each time; sending the
// highlight alone would drop the flag that keeps the item's own tip away.
void DyeSlotHighlight(const CDyeSlot& slot, bool on)
{
    if (const uint32_t image = FrameGetChild(slot.m_frameId, 0))
        FrameSendMessage(image, UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                         reinterpret_cast<void*>(uintptr_t(
                             DYE_SLOT_IMAGE_FLAGS | (on ? UI_CTL_ITEM_IMAGE_FLAG_HIGHLIGHT : 0))),
                         nullptr);
}

// A filled slot's tip names the dye's colours; an empty slot has none.
void DyeSlotUpdateTooltip(const CDyeSlot& slot)
{
    // The picture is what the pointer finds.
    const uint32_t image = FrameGetChild(slot.m_frameId, 0);
    if (!image)
        return;
    const char16_t* text = DyeSlotTipText(slot.m_dye);
    // Without the clearing, the tip of a dye that was taken out would stay on the empty picture.
    if (!text) {
        FrameClearTooltip(image);
        return;
    }
    UiTipSetText(image, text);
    FrameSetTooltipPlacement(image, DYE_SLOT_TIP_ANCHOR, DYE_SLOT_TIP_ALIGN, DYE_SLOT_TIP_OFFSET);
}

// The field is set first because DyeSlotUpdateTooltip reads it. Pass notify as false only when the
// window already knows of the change, as for DYE_SLOT_MSG_CLEAR; otherwise its m_dyes would no
// longer match what the slot shows.
void DyeSlotShow(CDyeSlot* slot, uint32_t dye, bool notify)
{
    slot->m_dye = dye;
    if (const uint32_t image = FrameGetChild(slot->m_frameId, 0)) {
        const UiCtlItemImageItem item{0, dye, 0};
        FrameSendMessage(image, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<UiCtlItemImageItem*>(&item),
                         nullptr);
    }
    DyeSlotUpdateTooltip(*slot);
    if (notify)
        FrameNotifyParent(slot->m_frameId, DYE_SLOT_NOTIFY_DYE, dye, 0);
}

// A press on a filled slot takes its dye out: the dye goes with the mouse
// and the slot is empty.
void DyeSlotStartDrag(CDyeSlot* slot)
{
    // The picture and the drag data are filled from this local, not from m_dye, which DyeSlotShow
    // sets to 0 at the end.
    const uint32_t dye = slot->m_dye;
    if (!dye)
        return;
    UiCtlItemImageCreate picture = {UI_CTL_ITEM_IMAGE_FLAG_NO_TIP, 0, dye, 0};
    FrameCreateDragFrame(0, UiCtlItemImageProc, &picture, DYE_SLOT_DRAG_SIZE, DYE_SLOT_DRAG_HOT);
    FrameDragBegin(slot->m_frameId, 0, 0, DYE_DRAG_SLOT, &dye, sizeof(dye));
    // The window hears of the empty slot before the dye can land elsewhere. Moving a stack of one
    // from slot 0 to slot 1 therefore finds no second use in DyePlace, and a drop that no slot
    // takes leaves the dye out of the mix.
    DyeSlotShow(slot, 0, true);
}

} // namespace

// The picture is made before anything else refers to child 0. Registering for
// ITEM_UI_MSG_ITEM_LEFT lets the slot drop a dye that is no longer in the bags.
void CDyeSlot::OnCreate(void*)
{
    UiCtlItemImageCreate picture = {DYE_SLOT_IMAGE_FLAGS, 0, 0, 0};
    FrameCreate(m_frameId, 0, 0, UiCtlItemImageProc, &picture, nullptr);
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_LEFT);
    FrameSetMouseFlags(m_frameId, DYE_SLOT_MOUSE, 0);
}

void CDyeSlot::OnMouseDown(void* msg)
{
    const auto* mouse = static_cast<const FrameMouseRec*>(msg);
    if (mouse && mouse->button == 0 && !mouse->doubleClick)
        DyeSlotStartDrag(this);
}

// The picture fills the slot (see OnSize), so a press can arrive as the child's notice instead of
// the slot's own mouse message; both lead to DyeSlotStartDrag.
void CDyeSlot::OnChildNotify(void* msg)
{
    // A press on the dye's picture.
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // The parameter is read as a mouse record only for a button-down notice. For other notices the
    // pointer stays null and nothing is read through it.
    const auto* mouse = rec && rec->notifyId == FRAME_NOTIFY_BUTTON_DOWN
                            ? reinterpret_cast<const FrameMouseRec*>(rec->param)
                            : nullptr;
    if (mouse && mouse->button == 0 && !mouse->doubleClick)
        DyeSlotStartDrag(this);
    KeepFromBase();
}

void CDyeSlot::OnSize(void* msg)
{
    FrameSetRect(FrameGetChild(m_frameId, 0), FramePoint{0, 0}, FrameRectChangedSize(msg));
}

void CDyeSlot::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{52, 64});
    KeepFromBase();
}

int32_t DyeSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // At creation, or while no object is bound, there is no slot to work on, so the base handles
    // the message alone.
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CDyeSlot>(hdr, msg, out);
    auto* slot = UiCtlInstanceOf<CDyeSlot>(hdr);
    switch (hdr->msgId) {
        case DYE_SLOT_MSG_CLEAR:
            // Silent, because the window sends this after DyePlace has already cleared its own
            // entry; a notice would make it work through the same change again.
            DyeSlotShow(slot, 0, false);
            return 0;
        case DYE_MSG_SET_ID: {
            // A dye with colours only.
            const uint32_t dye = uint32_t(uintptr_t(msg));
            // A refused id leaves the present dye in place, while 0 passes and empties the slot.
            if (dye && !DyeSlotTakes(dye))
                return 0;
            DyeSlotShow(slot, dye, true);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (!rec)
                return 0;
            const bool takes = DyeSlotDragged(*rec) != 0;
            if (takes && rec->result)
                *rec->result = DYE_DROP_ACCEPT;
            DyeSlotHighlight(*slot, takes);
            return 0;
        }
        case FRAME_MSG_DROP_TARGET:
            if (!msg) // the drag left the slot
                DyeSlotHighlight(*slot, false);
            return 0;
        case FRAME_MSG_DROP: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            // The highlight goes out before the dye is tested, so a refused drop does not leave
            // the slot lit.
            DyeSlotHighlight(*slot, false);
            if (const uint32_t dye = rec ? DyeSlotDragged(*rec) : 0)
                DyeSlotShow(slot, dye, true);
            return 0;
        }
        case FRAME_MSG_DRAG_END:
            // Ends the picture that DyeSlotStartDrag made.
            FrameDestroyDragFrame();
            return 0;
        case DYE_MSG_GET_ID:
            FrameAnswerValue<uint32_t>(out, slot->m_dye);
            return 0;
        case ITEM_UI_MSG_ITEM_LEFT:
            // The own dye is tested first because DyeLeftItem gives 0 without a message, which
            // would otherwise match an empty slot.
            if (slot->m_dye && DyeLeftItem(msg) == slot->m_dye)
                DyeSlotShow(slot, 0, true);
            return 0;
        default:
            return UiCtlBoundProc<CDyeSlot>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------- preview

uint32_t DyeGetPlayerAppearance()
{
    CompositeSummary summary;
    // The composite comes first; the player's class record is read only when there is no summary,
    // and without a player id or a record the answer is 0.
    if (CompositeGetSummary(nullptr, &summary))
        return summary.appearance;
    const uint32_t player = CharCliGetLocalPlayerId();
    const CharCliClassRec* rec = player ? CharCliPlayerGetRecord(player) : nullptr;
    return rec ? rec->word[CHAR_CLASS_WORD_APPEARANCE] : 0;
}

void DyeGetVisibleEquipment(uint32_t items[ITEM_EQUIP_SLOTS])
{
    const uint32_t inventory = ItemCliGetInventoryId(); // the controlled character's
    const uint32_t display = CharCliGetStoragePanes();
    for (unsigned slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        bool visible = false;
        const uint32_t item = inventory ? ItemCliGetEquipped(inventory, slot, &visible) : 0;
        // These two slots need two consents: the item must be reported visible and its display
        // flag must be set. Without CHAR_DISPLAY_COSTUME_OUTPOST, slot 7 gives 0 even while a
        // costume is worn.
        const bool hidden =
            (slot == DYE_SLOT_COSTUME && !(display & CHAR_DISPLAY_COSTUME_OUTPOST)) ||
            (slot == DYE_SLOT_HEADGEAR && !(display & CHAR_DISPLAY_HEADGEAR_OUTPOST));
        items[slot] = visible && !hidden ? item : 0;
    }
}

uint32_t DyeGetViewForSlot(uint32_t slot)
{
    // Indexed by equipment slot. The costume in slot 7 shares view 9 with slot 2, and the headgear
    // in slot 8 shares view 11 with slot 4.
    static const uint32_t s_views[ITEM_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
    return slot < ITEM_EQUIP_SLOTS ? s_views[slot] : GM_DOLL_VIEW_NONE;
}

GmDollColor DyeGetMixTint(uint32_t mix)
{
    uint8_t triples[DYE_TINT_COLOURS][3];
    unsigned count = 0;
    // Reading starts at the low nibble and ends at four usable colours, so the highest colours of
    // a longer word have no part in the tint.
    for (uint32_t word = mix; word && count < DYE_TINT_COLOURS; word >>= 4) {
        const unsigned colour = word & 15;
        if (colour >= ITEM_COLORS) {
            // A dye's colours come from the server.
            LOG_AT(2, "CDye: colour %u of mix 0x%x has no colour record", colour, mix);
            // The skipped colour does not raise the count, so it neither takes one of the four
            // places nor pulls the average.
            continue;
        }
        ConstColorAdjustToRgb(ConstItemGetColorMaterial(colour, 0), triples[count++]);
    }
    // Grey is returned before the average, which would otherwise be taken over no colours from an
    // array that was never filled.
    if (!count)
        return GmDollColor{0x80, 0x80, 0x80, 0xFF};
    uint8_t average[3];
    ColorAverageInverted(count, triples[0], average);
    // The colour records convert to blue, green, red.
    return GmDollColor{average[2], average[1], average[0], 0xFF};
}

namespace {

// The item and the mix reach the preview by separate messages and in either order, so both are
// kept and DyePreviewShowItem puts them together on the doll.
class CDyePreview : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;

    uint32_t m_item = 0;
    uint32_t m_mix = 0;
};

uint32_t DyePreviewDoll(const CDyePreview& preview)
{
    return FrameGetChild(preview.m_frameId, DYE_PREVIEW_CHILD_DOLL);
}

// Without an item or its data this gives ITEM_EQUIP_SLOTS, one past the last slot.
// DyePreviewEquipDoll then skips nothing and DyePreviewShowItem does nothing.
uint32_t DyeItemSlot(uint32_t item)
{
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data ? ItemTypeGetEquipSlot(data->type) : ITEM_EQUIP_SLOTS;
}

void DyeDollEquip(uint32_t doll, uint32_t slot, uint32_t item, uint32_t colours)
{
    GmDollEquip rec{item, 0, colours};
    FrameSendMessage(doll, GM_DOLL_MSG_EQUIP, &rec, reinterpret_cast<void*>(uintptr_t(slot)));
}

// The character as it stands, but for the slot the item goes into.
void DyePreviewEquipDoll(const CDyePreview& preview)
{
    const uint32_t doll = DyePreviewDoll(preview);
    uint32_t items[ITEM_EQUIP_SLOTS];
    DyeGetVisibleEquipment(items);
    const uint32_t skip = DyeItemSlot(preview.m_item);
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        if (slot != skip)
            DyeDollEquip(doll, slot, items[slot], 0);
}

// The item in the mix's colours, the doll turned to where it is worn.
void DyePreviewShowItem(const CDyePreview& preview)
{
    const uint32_t slot = DyeItemSlot(preview.m_item);
    // An item that is not worn in an equipment slot can still be the preview's item, but the doll
    // and its view stay as they were.
    if (!preview.m_item || slot >= ITEM_EQUIP_SLOTS)
        return;
    const uint32_t doll = DyePreviewDoll(preview);
    DyeDollEquip(doll, slot, preview.m_item, preview.m_mix);
    const uint32_t view = DyeGetViewForSlot(slot);
    GmDollRotate rotate{1, 1, view};
    FrameSendMessage(doll, GM_DOLL_MSG_ROTATE, &rotate, nullptr);
    GmDollViewRequest request{view, 0};
    FrameSendMessage(doll, GM_DOLL_MSG_VIEW, &request, nullptr);
}

// The order matters. With the new item set, DyePreviewEquipDoll gives the previous item's slot its
// own equipment back, then the new item is put on. The notice comes last; the window answers it
// with DYE_PREVIEW_MSG_MIX, which sends no notice back, so the exchange ends there.
void DyePreviewSetItem(CDyePreview* preview, uint32_t item)
{
    preview->m_item = item;
    DyePreviewEquipDoll(*preview);
    DyePreviewShowItem(*preview);
    FrameNotifyParent(preview->m_frameId, DYE_PREVIEW_NOTIFY_ITEM, item, 0);
}

void DyePreviewCreate(CDyePreview* preview)
{
    const uint32_t doll = FrameCreate(preview->m_frameId, DOLL_STYLE_BACKGROUND,
                                      DYE_PREVIEW_CHILD_DOLL, GmDollProc, nullptr, u"Doll");
    GmDollSetPin(doll, "dye preview");
    const uint32_t appearance = DyeGetPlayerAppearance();
    // An appearance of 0 means none was found, and no message is sent for it.
    if (appearance)
        FrameSendMessage(doll, GM_DOLL_MSG_APPEARANCE, const_cast<uint32_t*>(&appearance), nullptr);
    const GmDollColor tint = DyeGetMixTint(0);
    FrameSendMessage(doll, GM_DOLL_MSG_BACK_COLOR, const_cast<GmDollColor*>(&tint),
                     reinterpret_cast<void*>(1));
    DyePreviewEquipDoll(*preview);
}

// The kind is tested before the data is read as an item id. A dye from the inventory passes that
// test but fails GmItemIsDyeable.
bool DyePreviewAccepts(const FrameDragRec& rec)
{
    return rec.kind == DYE_DRAG_ITEM && rec.data &&
           GmItemIsDyeable(*static_cast<const uint32_t*>(rec.data));
}

} // namespace

void CDyePreview::OnCreate(void*)
{
    DyePreviewCreate(this);
    FrameSetMouseFlags(m_frameId, DYE_PREVIEW_MOUSE, 0);
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_LEFT);
}

void CDyePreview::OnSize(void* msg)
{
    FrameSetRect(DyePreviewDoll(*this), FramePoint{0, 0}, FrameRectChangedSize(msg));
}

int32_t DyePreviewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CDyePreview>(hdr, msg, out);
    auto* preview = UiCtlInstanceOf<CDyePreview>(hdr);
    switch (hdr->msgId) {
        case DYE_MSG_SET_ID: {
            const uint32_t item = uint32_t(uintptr_t(msg));
            // An item that may not be dyed leaves the present one standing; 0 is let through and
            // takes the item off the doll.
            if (item && !GmItemIsDyeable(item))
                return 0;
            DyePreviewSetItem(preview, item);
            return 0;
        }
        case DYE_MSG_GET_ID:
            FrameAnswerValue<uint32_t>(out, preview->m_item);
            return 0;
        case DYE_PREVIEW_MSG_MIX: {
            preview->m_mix = uint32_t(uintptr_t(msg));
            // Without an item this returns at once, so a mix made before an item is chosen changes
            // only the background.
            DyePreviewShowItem(*preview);
            const GmDollColor tint = DyeGetMixTint(preview->m_mix);
            FrameSendMessage(DyePreviewDoll(*preview), GM_DOLL_MSG_BACK_COLOR,
                             const_cast<GmDollColor*>(&tint), nullptr);
            return 0;
        }
        case ITEM_UI_MSG_ITEM_LEFT:
            // Taking the item out goes through DyePreviewSetItem, so the window also loses it and
            // turns Apply off.
            if (preview->m_item && DyeLeftItem(msg) == preview->m_item)
                DyePreviewSetItem(preview, 0);
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (rec && rec->result && DyePreviewAccepts(*rec))
                *rec->result = DYE_DROP_ACCEPT;
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (rec && DyePreviewAccepts(*rec))
                DyePreviewSetItem(preview, *static_cast<const uint32_t*>(rec->data));
            return 0;
        }
        default:
            return UiCtlBoundProc<CDyePreview>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------- window

namespace {

// The window keeps its own copy of what its children hold. Slots and preview report a change with
// a notice, DyeProc stores it in m_dyes or m_item, and DyeUpdate works out the mix anew and sends
// it down to the preview, the warning and the Apply button.
class CDye : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_dyes[ITEM_DYE_MIX_MAX] = {};
    uint32_t m_item = 0;
    DyeMix m_mix{};
};

// Everything here is derived from m_dyes and m_item, so it has to run after a change to either,
// once DyePlace has settled which slots keep their dye.
void DyeUpdate(CDye* dye)
{
    uint32_t words[ITEM_DYE_MIX_MAX];
    for (unsigned slot = 0; slot < ITEM_DYE_MIX_MAX; ++slot)
        words[slot] = DyeColourWord(dye->m_dyes[slot]);
    dye->m_mix = DyeMixColours(words);
    DyeShowMessage(FrameGetChild(dye->m_frameId, DYE_CHILD_PREVIEW), DYE_PREVIEW_MSG_MIX,
                   dye->m_mix.word);
    const ItemCliData* data = dye->m_item ? ItemCliGetData(dye->m_item) : nullptr;
    const bool dyed = data && (data->flags & DYE_ITEM_FLAG_DYED);
    // The presence of an item is judged by its data, not its id, so an id the client has no data
    // for reads as no item.
    const uint32_t warning =
        DyeGetWarning(data != nullptr, dyed, data ? data->word1 : 0, dye->m_mix);
    if (const uint32_t text = FrameGetChild(dye->m_frameId, DYE_CHILD_WARNING))
        CtlTextSetCoded(text, warning ? TextEncodeId(warning) : TextEncodeId(UI_TEXT_EMPTY));
    // Apply is enabled exactly when there is no warning. DyeApply counts on this and does not test
    // the mix again.
    FrameEnable(FrameGetChild(dye->m_frameId, DYE_CHILD_APPLY), warning == 0);
}

// The children are made before the pair is sent, because the notice that follows runs DyeUpdate,
// which looks up the preview, the warning and Apply by their codes.
void DyeCreate(CDye* dye, const uint32_t* pair)
{
    const uint32_t frame = dye->m_frameId;
    GmAppearButton(frame, DYE_CHILD_APPLY, DYE_TEXT_APPLY);
    GmAppearButton(frame, DYE_CHILD_CANCEL, UI_TEXT_CANCEL);
    for (unsigned slot = 0; slot < ITEM_DYE_MIX_MAX; ++slot)
        FrameCreate(frame, 0, DYE_CHILD_SLOT_FIRST + slot, DyeSlotProc, nullptr, nullptr);
    // 0x1000: a class bit the preview does not read.
    FrameCreate(frame, 0x1000 | FRAME_STYLE_OWN_PROJECTION, DYE_CHILD_PREVIEW, DyePreviewProc,
                nullptr, nullptr);
    const uint32_t warning = FrameCreate(frame, 0, DYE_CHILD_WARNING, CtlTextProc, nullptr, nullptr);
    CtlTextSetColor(warning, UI_COLOR_WARNING);
    // Each id still passes the test of the child it is sent to, so an unsuitable one leaves that
    // place empty.
    if (pair) {
        DyeShowMessage(FrameGetChild(frame, DYE_CHILD_SLOT_FIRST), DYE_MSG_SET_ID, pair[0]);
        DyeShowMessage(FrameGetChild(frame, DYE_CHILD_PREVIEW), DYE_MSG_SET_ID, pair[1]);
    }
    // Needed even without a pair: it puts up the first warning and disables Apply in a window that
    // opens empty.
    DyeUpdate(dye);
}

void DyeApply(CDye* dye)
{
    if (!dye->m_item) // Apply is disabled without an item
        return;
    uint32_t dyes[ITEM_DYE_MIX_MAX] = {};
    unsigned count = 0;
    // The request takes the dyes without gaps, so {0, A, 0, B} becomes {A, B} with a count of 2.
    for (uint32_t d : dye->m_dyes)
        if (d)
            dyes[count++] = d;
    if (!count)
        return;
    ItemCliDyeMix(dye->m_item, count, dyes);
    UiPlaySoundFile(DYE_SOUND_APPLY);
    // This deletes the object behind dye, so nothing may use it afterwards.
    FrameDestroy(dye->m_frameId);
}

} // namespace

void CDye::OnCreate(void* msg)
{
    const auto* pair = FrameCreateParam<uint32_t>(msg);
    DyeCreate(this, pair);
}

void CDye::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // The floor of 1 keeps the rows from collapsing onto each other when the font gives no height.
    const float line = std::max(FrameGetFontHeight(m_frameId), 1.0f);
    const float buttons = line * 2;
    const uint32_t row[2] = {DYE_CHILD_APPLY, DYE_CHILD_CANCEL};
    GmAppearButtonRow(m_frameId, row, 2, size.x, buttons);
    FrameSetRect(FrameGetChild(m_frameId, DYE_CHILD_WARNING), FramePoint{0, buttons},
                 FramePoint{size.x, line * 2});
    // The rows stack up from y 0. With a line of 18 in a window of 400 by 600, the warning starts
    // at 36 and the slots at 72; each slot has a column of 100 and stands 24 in from its edge.
    const float slotTop = buttons + line * 2;
    const float slotWidth = size.x / ITEM_DYE_MIX_MAX;
    for (unsigned slot = 0; slot < ITEM_DYE_MIX_MAX; ++slot)
        FrameSetRect(FrameGetChild(m_frameId, DYE_CHILD_SLOT_FIRST + slot),
                     FramePoint{slot * slotWidth + (slotWidth - 52) / 2, slotTop},
                     FramePoint{52, 64});
    // The 68 is the slot's height of 64 and a gap of 4. The floor of 0 keeps the preview's height
    // from going negative in a very low window.
    FrameSetRect(FrameGetChild(m_frameId, DYE_CHILD_PREVIEW), FramePoint{0, slotTop + 68},
                 FramePoint{size.x, std::max(size.y - slotTop - 68, 0.0f)});
}

// The offered size is held between 300 by 400 and 400 by 600: an offer of 1000 by 500 gives 400 by
// 500.
void CDye::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, FramePoint{std::min(std::max(rec->maxWidth, 300.0f), DYE_MAX_WIDTH),
                                       std::min(std::max(rec->maxHeight, 400.0f), DYE_MAX_HEIGHT)});
    KeepFromBase();
}

int32_t DyeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Apply and Cancel close the window (and delete its object), so the
    // notices end here rather than in an operation.
    if (hdr->msgId != FRAME_MSG_NOTIFY || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CDye>(hdr, msg, out);
    auto* dye = UiCtlInstanceOf<CDye>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == DYE_CHILD_APPLY && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
                DyeApply(dye);
            } else if (rec->childCode == DYE_CHILD_CANCEL &&
                       rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
                FrameDestroy(hdr->frameId);
            } else if (rec->childCode >= DYE_CHILD_SLOT_FIRST &&
                       rec->childCode < DYE_CHILD_SLOT_FIRST + ITEM_DYE_MIX_MAX &&
                       rec->notifyId == DYE_SLOT_NOTIFY_DYE) {
                const unsigned slot = rec->childCode - DYE_CHILD_SLOT_FIRST;
                const uint32_t d = uint32_t(rec->param);
                // DyePlace has already cleared the entries it names, so the loop after it only has
                // to bring the slots' pictures into line before DyeUpdate reads m_dyes.
                const uint32_t emptied =
                    DyePlace(dye->m_dyes, slot, d, d ? ItemCliGetQuantity(d) : 0);
                for (unsigned other = 0; other < ITEM_DYE_MIX_MAX; ++other)
                    if (emptied & (1u << other))
                        DyeShowMessage(FrameGetChild(hdr->frameId, DYE_CHILD_SLOT_FIRST + other),
                                       DYE_SLOT_MSG_CLEAR, 0);
                DyeUpdate(dye);
            } else if (rec->childCode == DYE_CHILD_PREVIEW &&
                       rec->notifyId == DYE_PREVIEW_NOTIFY_ITEM) {
                dye->m_item = uint32_t(rec->param);
                DyeUpdate(dye);
            }
            return 0;
        }
        default:
            return 0;
    }
}
