// The weapon-set bar and its slots.
#include "game/ui/game/gmweaponbar.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constkey.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/gmchat.h"
#include "game/ui/game/gmeffectsvc.h"
#include "game/ui/game/gmmsg.h"
#include "game/ui/game/gmtipitem.h"
#include "game/ui/uiicon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Shows the weapon sets as a grid of overlapping slots and turns clicks, drops and bar messages
// into set switches. A slot does not switch sets itself but notifies the bar, whose WpnbarSwitchTo
// marks the slots, records the pending set and sends the request. Further switches are refused
// until an active-set message confirms the pending one or ITEM_UI_MSG_E8 clears it. The bar passes
// the selection to its slots with the same active-set message, and each slot then fades towards
// its new size on timer messages until it settles.
const uint32_t WPNBAR_UI_MSG_PREF = 0x1000013f;
const uint32_t WPNBAR_SLOT_UNIT = 52;
// Share of the full slot size that an unselected slot shrinks to.
const float WPNBAR_FADE_UNSELECTED = 0.75f;
// Change of the fade per second, so the way from 0.75 to 1 takes an eighth of a second.
const float WPNBAR_FADE_RATE = 2.0f;
const uint32_t WPNBAR_ART_BACKGROUND = 144758;
// The actions of the sets follow one another: set 2 is action 131.
const uint32_t WPNBAR_KEY_ACTION_FIRST_SET = 129;
const uint32_t WPNBAR_NO_KEY = 117;
const uint32_t WPNBAR_DRAG_ITEM = 5;
const int32_t WPNBAR_DROP_EQUIP = 6;
const uint32_t WPNBAR_NOTIFY_SWITCH = 6;
// Code of the weapon's image; the off-hand's is one higher.
const uint32_t WPNBAR_ITEM_CHILD_FIRST = 1;
const uint32_t WPNBAR_MOUSE_DROP_TARGET = 8;

// State of the bar, owned by its frame from create to destroy.
struct WpnbarBar
{
    uint32_t frameId;
    // The last confirmed set. After creation it changes only when the pending switch is confirmed,
    // so it is what a cancelled switch returns to.
    uint32_t current;
    // While a set is pending, WpnbarSwitchTo returns at once.
    int32_t pending; // -1 none
};

// State of one slot, owned by the slot's frame and separate from the bar's.
struct WpnbarSlot
{
    uint32_t frameId;
    uint32_t set;
    bool selected;
    // Runs from 0.75 to 1 and drives the size of the square, the hit area and the opacity
    // together.
    float fade;
    // The weapon, then the off-hand; 0 for an empty place.
    uint32_t items[2];
    // Position in the key remap table, or WPNBAR_NO_KEY.
    uint32_t keyIndex;
    // Taken from the last rect change; zero until then, so a layout before it gives the images no
    // area.
    FramePoint size;
};

void* WpnbarWord(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

uint32_t WpnbarMsgWord(const void* msg)
{
    return uint32_t(reinterpret_cast<uintptr_t>(msg));
}

bool WpnbarSetShown(unsigned set)
{
    return PrefGetFlag(WEAPON_BAR_PREF_FIRST_SET + set) != 0;
}

// Bit n stands for set n: with sets 0 and 2 shown the mask is 5.
uint32_t WpnbarShownMask()
{
    uint32_t mask = 0;
    for (unsigned set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
        if (WpnbarSetShown(set))
            mask |= 1u << set;
    return mask;
}

// The set number goes in as the create parameter and also fixes the child code, so the bar can
// turn a code back into a set. Set 0 is named Slot1.
void WpnbarCreateSlot(uint32_t bar, unsigned set)
{
    char16_t name[8];
    const char16_t digit = char16_t(u'1' + set);
    const char16_t text[] = {u'S', u'l', u'o', u't', digit, 0};
    std::copy(std::begin(text), std::end(text), name);
    FrameCreate(bar, 0, WEAPON_BAR_SLOT_FIRST + set, WeaponSlotProc, WpnbarWord(set), name);
}

// Each slot compares the set in the record's second word with its own, so one call selects one
// slot and deselects the rest. Hidden sets have no child and are passed over.
void WpnbarSelect(uint32_t bar, unsigned set)
{
    uint32_t rec[2] = {0, set};
    for (unsigned i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i)
        if (const uint32_t slot = FrameGetChild(bar, WEAPON_BAR_SLOT_FIRST + i))
            FrameSendMessage(slot, ITEM_UI_MSG_ACTIVE_SET, rec, nullptr);
}

// Asks for a switch; does nothing while another is pending or when the set is hidden.
void WpnbarSwitchTo(WpnbarBar* bar, unsigned set)
{
    ASSERT_MSG(set < ITEM_PLAYER_EQUIP_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    if (bar->pending >= 0 || !WpnbarSetShown(set))
        return;
    const uint32_t controlled = CharCliAgentGetControlled();
    if (set != bar->current) {
        // The slots show the new set before it is confirmed; if the switch is cancelled, the bar
        // selects the current set again.
        WpnbarSelect(bar->frameId, set);
        // Set before the request goes out, so that a confirmation arriving during that call is
        // matched and not ignored.
        bar->pending = int32_t(set);
        CharCliSwitchWeaponSet(set);
    } else if (controlled && CharCliAgentGetHeldItem(controlled)) {
        // Pressing the active set while carrying a bundle drops the bundle.
        CharCliControlledRequest();
    }
    // Also reached when the pressed set is already active. A set with neither item sends nothing.
    if (GmChatIsInputActive() && controlled) {
        uint32_t items[2] = {};
        ItemCliGetWeaponSet(set, items);
        if (items[0] || items[1])
            CharCliSendWeaponSet(controlled, items[0], items[1]);
    }
}

// ---------------------------------------------------------------------------
// Slots

uint32_t WpnbarKeyIndex(unsigned set)
{
    uint32_t table[CONST_INPUT_KEYS];
    FrameGetKeyRemapTable(CONST_INPUT_KEYS, table);
    for (uint32_t i = 0; i < CONST_INPUT_KEYS; ++i)
        if (table[i] == WPNBAR_KEY_ACTION_FIRST_SET + set)
            return i;
    return WPNBAR_NO_KEY;
}

// Two items are compared, a single one in either hand gets the plain item tooltip, and an empty
// slot loses its tooltip.
void WpnbarSlotTooltip(WpnbarSlot* s)
{
    if (s->items[0] && s->items[1]) {
        GmTipItemCompare rec{s->items[0], s->items[1], 255};
        FrameSetTooltip(s->frameId, 0, GmTipItemCompareProc, &rec, sizeof(rec));
    } else if (s->items[0] || s->items[1]) {
        GmTipItemInfo rec{s->items[0] ? s->items[0] : s->items[1], 255};
        FrameSetTooltip(s->frameId, 0, GmTipItemInfoProc, &rec, sizeof(rec));
    } else {
        FrameClearTooltip(s->frameId);
    }
}

// The items as item images inside the square the fade leaves, the weapon
// over the left part, the off-hand over the right; dimmer while unselected.
void WpnbarSlotLayout(WpnbarSlot* s)
{
    // A slot of 100 by 80 at fade 0.75 gives a side of 60, centred at x0 = 20 and y0 = 10.
    const float side = std::min(s->size.x, s->size.y) * s->fade;
    const float x0 = (s->size.x - side) / 2, y0 = (s->size.y - side) / 2;
    for (unsigned i = 0; i < 2; ++i) {
        const uint32_t child = FrameGetChild(s->frameId, WPNBAR_ITEM_CHILD_FIRST + i);
        if (!child)
            continue;
        // With an off-hand item both images take 0.6 of the side: for a side of 60 they are 36
        // wide, the second starts 24 further right, and they overlap by 12. Without one the weapon
        // fills the square.
        const float w = s->items[1] ? side * 0.6f : side;
        FrameSetRect(child, FramePoint{x0 + (i ? side - w : 0), y0}, FramePoint{w, side});
    }
    // Maps fade 0.75 to opacity 0.5 and fade 1 to opacity 1.
    FrameSetOpacity(s->frameId, 0.5f + (s->fade - WPNBAR_FADE_UNSELECTED) * 2.0f);
}

// Brings the image children in line with the set's current items: it destroys the image of an
// emptied place, creates one where needed and reuses the others. It can be repeated after any
// change.
void WpnbarSlotReadItems(WpnbarSlot* s)
{
    ItemCliGetWeaponSet(s->set, s->items);
    for (unsigned i = 0; i < 2; ++i) {
        const uint32_t code = WPNBAR_ITEM_CHILD_FIRST + i;
        uint32_t child = FrameGetChild(s->frameId, code);
        if (!s->items[i]) {
            if (child)
                FrameDestroy(child);
            continue;
        }
        if (!child) {
            child = FrameCreate(s->frameId, 0, code, UiCtlItemImageProc, nullptr, nullptr);
            if (!child)
                continue;
            FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        }
        UiCtlItemImageItem item{0, s->items[i], 0};
        FrameSendMessage(child, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
        // The key index is sent plus one, so that 0 can mean no key while index 0 is still usable.
        // Only the weapon's image gets it.
        FrameSendMessage(child, UI_CTL_ITEM_IMAGE_MSG_SET_KEY,
                         WpnbarWord(i == 0 && s->keyIndex != WPNBAR_NO_KEY ? s->keyIndex + 1 : 0),
                         nullptr);
    }
    // Follows the loop because the tooltip needs the new items and the layout places only children
    // that exist.
    WpnbarSlotTooltip(s);
    WpnbarSlotLayout(s);
    FrameInvalidateContent(s->frameId);
}

// Sets the goal and leaves the movement to WpnbarSlotFade, which runs on the timer message
// registered here. The greater depth sets the selected slot apart from the neighbours it overlaps.
void WpnbarSlotSelect(WpnbarSlot* s, bool selected)
{
    s->selected = selected;
    FrameSetDepth(s->frameId, selected ? 1 : 0);
    FrameRegisterMessage(s->frameId, FRAME_MSG_TIME);
}

// One step of the fade; false once it reached its end.
bool WpnbarSlotFade(WpnbarSlot* s, float seconds)
{
    // A step of 0.05 seconds adds 0.1, so the fade goes 0.75, 0.85, 0.95 and then stops at 1
    // instead of passing it.
    if (s->selected)
        s->fade = std::min(1.0f, s->fade + WPNBAR_FADE_RATE * seconds);
    else
        s->fade = std::max(WPNBAR_FADE_UNSELECTED, s->fade - WPNBAR_FADE_RATE * seconds);
    WpnbarSlotLayout(s);
    return s->selected ? s->fade < 1.0f : s->fade > WPNBAR_FADE_UNSELECTED;
}

// An item counts when it is equippable and its set mask has at least one of the two lowest bits.
bool WpnbarIsWeapon(uint32_t item)
{
    return item && ItemCliIsEquippable(item) && (ItemCliGetWeaponSetMask(item) & 0x3);
}

} // namespace

// Picks 1, 2 or 4 columns for four slots, whichever shape comes closest to the given one, and the
// largest slot that fits. No height gives size 0 and avoids the division.
WeaponBarGrid WeaponBarGetGrid(float width, float height)
{
    if (height <= 0)
        return {4, 1, 0};
    unsigned best = 1;
    float bestError = std::fabs(width / height - 0.25f);
    for (unsigned c : {2u, 4u}) {
        // With c columns and 4 / c rows the shape is c * c / 4, so 1, 2 and 4 columns give 0.25, 1
        // and 4. An area of 200 by 100 has 2, which is nearest to 1, so two columns win.
        const float error = std::fabs(width / height - float(c * c) / 4.0f);
        if (error < bestError) {
            best = c;
            bestError = error;
        }
    }
    const unsigned rows = 4 / best;
    // Neighbours overlap by a quarter, so n slots in a line take n - 0.25 * (n - 1) sizes: 1.75
    // for two, 3.25 for four.
    const float size = std::min(width / (float(best) - 0.25f * float(best - 1)),
                                height / (float(rows) - 0.25f * float(rows - 1)));
    return {best, rows, size};
}

// Walks round the sets to the next shown one: forward from 0 with only 0 and 3 shown, it skips 1
// and 2 and returns 3. It returns the current set when no other is shown.
unsigned WeaponBarCycleFrom(unsigned current, bool next, uint32_t shownMask)
{
    unsigned set = current % ITEM_PLAYER_EQUIP_SETS;
    for (unsigned i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i) {
        // Going back adds the count less one instead of subtracting 1, which would wrap the
        // unsigned number below 0.
        set = (set + (next ? 1 : ITEM_PLAYER_EQUIP_SETS - 1)) % ITEM_PLAYER_EQUIP_SETS;
        if (set == current || (shownMask & (1u << set)))
            return set;
    }
    return current;
}

// Create and destroy are handled apart from the rest, since the second switch needs the bar's
// state; without it messages go to the base procedure.
int32_t WeaponBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!obj");
            auto* bar = MEM_NEW(WpnbarBar);
            *bar = WpnbarBar{hdr->frameId, ItemCliHasOwnInventory() ? ItemCliGetActiveWeaponSet() : 0,
                             -1};
            // The set is used later as a slot number, so an active set out of range starts as 0.
            if (bar->current >= ITEM_PLAYER_EQUIP_SETS)
                bar->current = 0;
            *hdr->param = bar;
            FrameRegisterMessage(hdr->frameId, WPNBAR_UI_MSG_PREF);
            FrameRegisterMessage(hdr->frameId, ITEM_UI_MSG_ACTIVE_SET);
            FrameRegisterMessage(hdr->frameId, ITEM_UI_MSG_E8);
            FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
            // Hidden sets get no slot; the preference message creates one when the set is shown.
            for (unsigned set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
                if (WpnbarSetShown(set))
                    WpnbarCreateSlot(hdr->frameId, set);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (auto* bar = static_cast<WpnbarBar*>(*hdr->param))
                MEM_DELETE(bar);
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    auto* bar = hdr->param ? static_cast<WpnbarBar*>(*hdr->param) : nullptr;
    if (!bar)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        // Slots step by three quarters of their size, and rows count from the far end of y. In an
        // area of 175 by 175 the size is 100, set 0 lies at (0, 75) and set 3 at (75, 0).
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            const WeaponBarGrid g = WeaponBarGetGrid(size[0], size[1]);
            for (unsigned i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i)
                if (const uint32_t slot = FrameGetChild(hdr->frameId, WEAPON_BAR_SLOT_FIRST + i))
                    FrameSetRect(slot,
                                 FramePoint{0.75f * g.size * float(i % g.columns),
                                            size[1] - 0.75f * g.size * float(i / g.columns) - g.size},
                                 FramePoint{g.size, g.size});
            return FrameCallBaseProc(hdr, msg, out);
        }
        // Reports the area the slots really cover, overlaps included: two columns of size 100 are
        // 175 wide.
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            const WeaponBarGrid g = WeaponBarGetGrid(rec->maxWidth, rec->maxHeight);
            if (rec->size)
                *rec->size = FramePoint{g.size * float(g.columns) - 0.25f * g.size * float(g.columns - 1),
                                        g.size * float(g.rows) - 0.25f * g.size * float(g.rows - 1)};
            return 0;
        }
        // No message means set 0. The range is tested here because WpnbarSwitchTo asserts it.
        case WEAPON_BAR_MSG_SWITCH_TO: {
            const uint32_t set = msg ? *static_cast<const uint32_t*>(msg) : 0;
            if (set < ITEM_PLAYER_EQUIP_SETS)
                WpnbarSwitchTo(bar, set);
            return 0;
        }
        // A nonzero word goes forward; zero or no message goes back.
        case WEAPON_BAR_MSG_CYCLE: {
            const bool next = msg && *static_cast<const uint32_t*>(msg);
            const unsigned set = WeaponBarCycleFrom(bar->current, next, WpnbarShownMask());
            WpnbarSwitchTo(bar, set);
            return 0;
        }
        // Clicks and drops on a slot arrive here, and the child code gives the set.
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyRec*>(msg);
            if (n->notifyId == WPNBAR_NOTIFY_SWITCH && n->childCode >= WEAPON_BAR_SLOT_FIRST &&
                n->childCode < WEAPON_BAR_SLOT_FIRST + ITEM_PLAYER_EQUIP_SETS)
                WpnbarSwitchTo(bar, n->childCode - WEAPON_BAR_SLOT_FIRST);
            return 0;
        }
        case ITEM_UI_MSG_ACTIVE_SET: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // Only the answer to the bar's own pending request is taken; an active-set message for
            // another set, or with nothing pending, changes nothing.
            if (rec && bar->pending >= 0 && rec[1] == uint32_t(bar->pending)) {
                bar->current = rec[1];
                WpnbarSelect(hdr->frameId, bar->current);
                bar->pending = -1;
            }
            return 0;
        }
        // Gives up the pending switch and puts the selection back on the last confirmed set.
        case ITEM_UI_MSG_E8:
            bar->pending = -1;
            WpnbarSelect(hdr->frameId, bar->current);
            return 0;
        case WPNBAR_UI_MSG_PREF: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (!rec || rec[0] < WEAPON_BAR_PREF_FIRST_SET ||
                rec[0] >= WEAPON_BAR_PREF_FIRST_SET + ITEM_PLAYER_EQUIP_SETS)
                return 0;
            const unsigned set = rec[0] - WEAPON_BAR_PREF_FIRST_SET;
            // Comparing the preference with the child that exists makes a repeated message
            // harmless: a slot is not created twice or destroyed when absent.
            const uint32_t slot = FrameGetChild(hdr->frameId, WEAPON_BAR_SLOT_FIRST + set);
            if (WpnbarSetShown(set) && !slot)
                WpnbarCreateSlot(hdr->frameId, set);
            else if (!WpnbarSetShown(set) && slot)
                FrameDestroy(slot);
            // Slots get their rectangles only in the bar's rect-changed case, so a slot created
            // above is not placed until that runs.
            FrameUpdateRect(hdr->frameId);
            FrameInvalidate(hdr->frameId);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t WeaponSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!obj");
            // The set number comes in the create parameter's pointer value, as WpnbarCreateSlot
            // packed it.
            const uint32_t set = msg ? WpnbarMsgWord(*static_cast<void* const*>(msg)) : 0;
            ASSERT_MSG(set < ITEM_PLAYER_EQUIP_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
            auto* s = MEM_NEW(WpnbarSlot);
            *s = WpnbarSlot{hdr->frameId, set, false, WPNBAR_FADE_UNSELECTED, {0, 0},
                            WpnbarKeyIndex(set), {0, 0}};
            *hdr->param = s;
            FrameSetMouseFlags(hdr->frameId, WPNBAR_MOUSE_DROP_TARGET, 0);
            FrameSetTooltipPlacement(hdr->frameId, 10, 3, FramePoint{0, 0});
            FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_ICON_CHANGED);
            FrameRegisterMessage(hdr->frameId, ITEM_UI_MSG_SET_CHANGED);
            FrameRegisterMessage(hdr->frameId, FRAME_MSG_KEY_REMAP);
            // Without an inventory set 0 counts as active and the items stay empty.
            const uint32_t active = ItemCliHasOwnInventory() ? ItemCliGetActiveWeaponSet() : 0;
            s->selected = active == set;
            // Starts at the end of its fade, so a new slot needs no timer.
            s->fade = s->selected ? 1.0f : WPNBAR_FADE_UNSELECTED;
            FrameSetDepth(hdr->frameId, s->selected ? 1 : 0);
            if (ItemCliHasOwnInventory())
                WpnbarSlotReadItems(s);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (auto* s = static_cast<WpnbarSlot*>(*hdr->param))
                MEM_DELETE(s);
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    auto* s = hdr->param ? static_cast<WpnbarSlot*>(*hdr->param) : nullptr;
    if (!s)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        // Draws the background in the same centred square that WpnbarSlotLayout uses for the
        // images.
        case FRAME_MSG_CONTENT_BUILT: {
            const auto& built = *static_cast<const FrameContentBuiltRec*>(msg);
            const float side = std::min(built.clientWidth, built.clientHeight) * s->fade;
            const FrameRect rect{(built.clientWidth - side) / 2, (built.clientHeight - side) / 2,
                                 (built.clientWidth + side) / 2, (built.clientHeight + side) / 2};
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(WPNBAR_ART_BACKGROUND, name);
            FrameSetLayerArt(hdr->frameId, rect, name, GrDims{64, 64}, GrPos{0, 0},
                             GrDims{64, 64}, 7, 0, 0, nullptr);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            s->size = FramePoint{size[0], size[1]};
            WpnbarSlotLayout(s);
            return FrameCallBaseProc(hdr, msg, out);
        }
        // Only the faded square takes the mouse. At 100 by 100 and fade 0.75 half the side is
        // 37.5, so a point at x = 10, 40 from the centre, misses.
        case FRAME_MSG_HIT_CLIENT: {
            const auto* hit = static_cast<const FrameHitRec*>(msg);
            const float half = std::min(hit->width, hit->height) * s->fade / 2;
            const float dx = std::fabs(hit->x - hit->width / 2), dy = std::fabs(hit->y - hit->height / 2);
            if (hit->result)
                *hit->result = dx < half && dy < half ? 1 : 0;
            return 0;
        }
        case FRAME_MSG_BUTTON_DOWN:
            if (static_cast<const FrameMouseRec*>(msg)->button == 0)
                FrameNotifyParent(hdr->frameId, WPNBAR_NOTIFY_SWITCH, s->set, 0);
            return 0;
        // Both messages pass the same tests; dragging over only reports what a drop would do, and
        // the drop carries it out.
        case FRAME_MSG_DRAG_OVER:
        case FRAME_MSG_DROP: {
            auto* drag = static_cast<FrameDragRec*>(msg);
            if (drag->kind != WPNBAR_DRAG_ITEM || !drag->data)
                return 0;
            const uint32_t item = *static_cast<const uint32_t*>(drag->data);
            if (!WpnbarIsWeapon(item))
                return 0;
            if (hdr->msgId == FRAME_MSG_DRAG_OVER) {
                if (drag->result)
                    *drag->result = WPNBAR_DROP_EQUIP;
                return 0;
            }
            const uint32_t frameId = hdr->frameId;
            if (!s->selected) {
                // The bar marks this slot selected within this call if it accepts the switch. If
                // it refuses, because one is pending for instance, the drop ends here.
                FrameNotifyParent(frameId, WPNBAR_NOTIFY_SWITCH, s->set, 0);
                // The frame is tested first, because the slot's state goes away with it.
                if (!FrameIsValid(frameId) || !s->selected)
                    return 0;
            }
            uint32_t rec[2] = {item, CharCliAgentGetControlled()};
            FrameBroadcastMessage(GM_MSG_ITEM_ON_AGENT, rec, nullptr);
            return 0;
        }
        case FRAME_MSG_TIME: {
            const float seconds = msg ? *static_cast<const float*>(msg) : 0;
            // A finished fade drops the timer message, so resting slots are not called for it.
            if (!WpnbarSlotFade(s, seconds))
                FrameUnregisterMessage(hdr->frameId, FRAME_MSG_TIME);
            return 0;
        }
        // The items are read again because that also sends the new key to the weapon's image.
        case FRAME_MSG_KEY_REMAP:
            s->keyIndex = WpnbarKeyIndex(s->set);
            if (ItemCliHasOwnInventory())
                WpnbarSlotReadItems(s);
            return 0;
        // Sent by the bar through WpnbarSelect; the second word is the selected set.
        case ITEM_UI_MSG_ACTIVE_SET: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (rec)
                WpnbarSlotSelect(s, rec[1] == s->set);
            return 0;
        }
        case ITEM_UI_MSG_SET_CHANGED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (rec && rec[1] == s->set && ItemCliHasOwnInventory())
                WpnbarSlotReadItems(s);
            return 0;
        }
        // The message value is the item id itself, not a pointer to it; only a slot holding that
        // item reads its set again.
        case UI_MSG_ITEM_ICON_CHANGED: {
            const uint32_t item = WpnbarMsgWord(msg);
            if (item && (item == s->items[0] || item == s->items[1]) && ItemCliHasOwnInventory())
                WpnbarSlotReadItems(s);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
