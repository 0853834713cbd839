// The weapon-set bar and its slots.
#include "game/ui/game/hud/gmweaponbar.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constkey.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/hud/gmeffectsvc.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/tips/gmtipitem.h"
#include "game/ui/uiicon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Draws the player's weapon sets as overlapping square slots and lets a click, a key command or a
// dropped weapon change the active set. Slots never switch by themselves: they notify the bar,
// which marks the new set at once, asks the character client for it and then waits. The active-set
// message confirms the request, and ITEM_UI_MSG_E8 takes the marking back to the last confirmed
// set. Each slot reads its own two items, and its fade value sets its size, its opacity and its
// clickable area together.
const uint32_t WPNBAR_SLOT_UNIT = 52;
// Lower end of the fade, which runs from here to 1. The value is a scale: an unselected slot is
// drawn at three quarters of its square.
const float WPNBAR_FADE_UNSELECTED = 0.75f;
// Fade units per second, so the way from 0.75 to 1 takes an eighth of a second.
const float WPNBAR_FADE_RATE = 2.0f;
const uint32_t WPNBAR_ART_BACKGROUND = 144758;
const uint32_t WPNBAR_KEY_ACTION_FIRST_SET = 129;
const uint32_t WPNBAR_NO_KEY = CONST_INPUT_KEYS;
const uint32_t WPNBAR_DRAG_ITEM = 5;
const int32_t WPNBAR_DROP_EQUIP = 6;
// Sent by a slot to the bar, both for a click and for a weapon dropped on an unselected slot.
const uint32_t WPNBAR_NOTIFY_SWITCH = 6;
const uint32_t WPNBAR_ITEM_CHILD_FIRST = 1;
const uint32_t WPNBAR_MOUSE_DROP_TARGET = 8;

class CWpnbarBar : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnChildNotify(void* msg) override;

    // The last confirmed set. It changes only when the active-set message answers a request, not
    // when the request is made.
    uint32_t m_current = 0;
    // The set asked for and not yet confirmed. While it is 0 or more, further switches are
    // ignored.
    int32_t m_pending = -1; // -1 none
};

class CWpnbarSlot : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnBuildContent(void* msg) override;
    void OnSize(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnKeyRemap() override;

    uint32_t m_set = 0;
    bool m_selected = false;
    // Stays between 0.75 and 1 once the slot is created; the formula for the opacity relies on
    // this range.
    float m_fade = 0;
    // Index 0 is the weapon and index 1 the off-hand; 0 means that the place is empty.
    uint32_t m_items[2] = {0, 0};
    uint32_t m_keyIndex = 0;
    // The size last reported by OnSize, kept because the layout also runs on fade steps and item
    // changes, which bring no size.
    FramePoint m_size{0, 0};
};

// Packs a small number into the pointer argument of a message or a create call; the receiver takes
// it back out and never follows it.
void* WpnbarWord(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

bool WpnbarSetShown(unsigned set)
{
    return PrefGetFlag(WEAPON_BAR_PREF_FIRST_SET + set) != 0;
}

uint32_t WpnbarShownMask()
{
    // Bit n stands for set n: with the first and third sets shown the mask is 0x5.
    uint32_t mask = 0;
    for (unsigned set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
        if (WpnbarSetShown(set))
            mask |= 1u << set;
    return mask;
}

void WpnbarCreateSlot(uint32_t bar, unsigned set)
{
    char16_t name[8];
    // Names run from "Slot1" for set 0. One digit is enough for the few sets there are, and the
    // name with its terminator takes 6 of the 8 places.
    const char16_t digit = char16_t(u'1' + set);
    const char16_t text[] = {u'S', u'l', u'o', u't', digit, 0};
    std::copy(std::begin(text), std::end(text), name);
    FrameCreate(bar, 0, WEAPON_BAR_SLOT_FIRST + set, WeaponSlotProc, WpnbarWord(set), name);
}

// Sends every slot the same record the client's active-set message carries, so one slot lights up
// and the others go dark. The slots do not register for that message, so the bar has to pass it
// on.
void WpnbarSelect(uint32_t bar, unsigned set)
{
    uint32_t rec[2] = {0, set};
    for (unsigned i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i)
        if (const uint32_t slot = FrameGetChild(bar, WEAPON_BAR_SLOT_FIRST + i))
            FrameSendMessage(slot, ITEM_UI_MSG_ACTIVE_SET, rec, nullptr);
}

void WpnbarSwitchTo(CWpnbarBar* bar, unsigned set)
{
    ASSERT_MSG(set < ITEM_PLAYER_EQUIP_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    // Covers key commands as well as clicks, so a set hidden by its preference cannot be chosen at
    // all.
    if (bar->m_pending >= 0 || !WpnbarSetShown(set))
        return;
    const uint32_t controlled = CharCliAgentGetControlled();
    if (set != bar->m_current) {
        WpnbarSelect(bar->m_frameId, set);
        // Set before the request goes out, because an answer is accepted only if it matches the
        // pending set.
        bar->m_pending = int32_t(set);
        CharCliSwitchWeaponSet(set);
    } else if (controlled && CharCliAgentGetHeldItem(controlled)) {
        // Pressing the active set while carrying a bundle drops the bundle.
        CharCliControlledRequest();
    }
    // While the chat input is active, choosing a set also sends its items, and this holds for the
    // set already active too. An empty set sends nothing.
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
    // The key actions of the sets follow one another, so the first set's action plus the index is
    // enough.
    return GmKeyFirstBound(WPNBAR_KEY_ACTION_FIRST_SET + set);
}

void WpnbarSlotTooltip(CWpnbarSlot* s)
{
    // Two items give a comparison and a single one its own tip, whichever hand it is in. An empty
    // slot must clear the tip, or the one of the removed item would stay.
    if (s->m_items[0] && s->m_items[1]) {
        GmTipItemCompare rec{s->m_items[0], s->m_items[1], 255};
        FrameSetTooltip(s->m_frameId, 0, GmTipItemCompareProc, &rec, sizeof(rec));
    } else if (s->m_items[0] || s->m_items[1]) {
        GmTipItemInfo rec{s->m_items[0] ? s->m_items[0] : s->m_items[1], 255};
        FrameSetTooltip(s->m_frameId, 0, GmTipItemInfoProc, &rec, sizeof(rec));
    } else {
        FrameClearTooltip(s->m_frameId);
    }
}

// The items as item images inside the square the fade leaves, the weapon
// over the left part, the off-hand over the right; dimmer while unselected.
void WpnbarSlotLayout(CWpnbarSlot* s)
{
    // A slot of 52 by 40 at fade 0.75 has a side of 30, centred at 11 and 5. With an off-hand item
    // each image is 18 wide, the weapon at x 11 and the off-hand at x 23, so they overlap by 6.
    // Without one the weapon takes the full side.
    const float side = std::min(s->m_size.x, s->m_size.y) * s->m_fade;
    const float x0 = (s->m_size.x - side) / 2, y0 = (s->m_size.y - side) / 2;
    for (unsigned i = 0; i < 2; ++i) {
        const uint32_t child = FrameGetChild(s->m_frameId, WPNBAR_ITEM_CHILD_FIRST + i);
        if (!child)
            continue;
        const float w = s->m_items[1] ? side * 0.6f : side;
        FrameSetRect(child, FramePoint{x0 + (i ? side - w : 0), y0}, FramePoint{w, side});
    }
    // Maps the fade range onto the opacity: 0.75 gives 0.5 and 1 gives 1.
    FrameSetOpacity(s->m_frameId, 0.5f + (s->m_fade - WPNBAR_FADE_UNSELECTED) * 2.0f);
}

// Brings the item images in line with the set: a filled place creates or reuses its child, an
// emptied one destroys it. It can be called again at any time, which is how item, icon and key
// changes are all handled.
void WpnbarSlotReadItems(CWpnbarSlot* s)
{
    ItemCliGetWeaponSet(s->m_set, s->m_items);
    for (unsigned i = 0; i < 2; ++i) {
        const uint32_t code = WPNBAR_ITEM_CHILD_FIRST + i;
        uint32_t child = FrameGetChild(s->m_frameId, code);
        if (!s->m_items[i]) {
            if (child)
                FrameDestroy(child);
            continue;
        }
        if (!child) {
            child = FrameCreate(s->m_frameId, 0, code, UiCtlItemImageProc, nullptr, nullptr);
            if (!child)
                continue;
            FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
        }
        UiCtlItemImageItem item{0, s->m_items[i], 0};
        FrameSendMessage(child, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
        // Only the weapon's image carries the key. The key index is sent plus one, because 0 has
        // to mean no key.
        FrameSendMessage(
            child, UI_CTL_ITEM_IMAGE_MSG_SET_KEY,
            WpnbarWord(i == 0 && s->m_keyIndex != WPNBAR_NO_KEY ? s->m_keyIndex + 1 : 0), nullptr);
    }
    WpnbarSlotTooltip(s);
    WpnbarSlotLayout(s);
    FrameInvalidateContent(s->m_frameId);
}

void WpnbarSlotSelect(CWpnbarSlot* s, bool selected)
{
    s->m_selected = selected;
    // Neighbouring slots overlap by a quarter, so the selected one is raised above them.
    FrameSetDepth(s->m_frameId, selected ? 1 : 0);
    // Registered even if the fade is already at its end; the first time message then finds nothing
    // left to do and unregisters it.
    FrameRegisterMessage(s->m_frameId, FRAME_MSG_TIME);
}

// One step of the fade; false once it reached its end.
bool WpnbarSlotFade(CWpnbarSlot* s, float seconds)
{
    // The clamp makes the last step land exactly on the end value, which the comparison below
    // needs. Steps of 0.05 seconds take a selected slot from 0.75 through 0.85 and 0.95 to 1.
    if (s->m_selected)
        s->m_fade = std::min(1.0f, s->m_fade + WPNBAR_FADE_RATE * seconds);
    else
        s->m_fade = std::max(WPNBAR_FADE_UNSELECTED, s->m_fade - WPNBAR_FADE_RATE * seconds);
    WpnbarSlotLayout(s);
    return s->m_selected ? s->m_fade < 1.0f : s->m_fade > WPNBAR_FADE_UNSELECTED;
}

bool WpnbarIsWeapon(uint32_t item)
{
    // Either of the two low bits of the mask is enough, so weapons and off-hand items both count.
    return item && ItemCliIsEquippable(item) && (ItemCliGetWeaponSetMask(item) & 0x3);
}

void CWpnbarBar::OnCreate(void* /*msg*/)
{
    // Without an inventory of the player's own, or with an index out of range, the bar starts on
    // the first set, so m_current is always a valid set.
    m_current = ItemCliHasOwnInventory() ? ItemCliGetActiveWeaponSet() : 0;
    if (m_current >= ITEM_PLAYER_EQUIP_SETS)
        m_current = 0;
    FrameRegisterMessage(m_frameId, PREF_MSG_FLAG_CHANGED);
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ACTIVE_SET);
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_E8);
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    for (unsigned set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
        if (WpnbarSetShown(set))
            WpnbarCreateSlot(m_frameId, set);
    KeepFromBase();
}

void CWpnbarBar::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const WeaponBarGrid g = WeaponBarGetGrid(size.x, size.y);
    // The place depends on the set's index and not on how many slots are shown, so a hidden set
    // leaves its cell empty. Steps are 0.75 of the size, and rows go down from the top as y points
    // up. Four columns of size 50 start at 0, 37.5, 75 and 112.5 and end at 162.5.
    for (unsigned i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i)
        if (const uint32_t slot = FrameGetChild(m_frameId, WEAPON_BAR_SLOT_FIRST + i))
            FrameSetRect(slot,
                         FramePoint{0.75f * g.size * float(i % g.columns),
                                    size.y - 0.75f * g.size * float(i / g.columns) - g.size},
                         FramePoint{g.size, g.size});
}

void CWpnbarBar::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const WeaponBarGrid g = WeaponBarGetGrid(rec->maxWidth, rec->maxHeight);
    // Each slot after the first adds only 0.75 of the size, so two by two slots of 40 measure 70
    // by 70. The sums must agree with the steps in OnSize.
    FrameAnswerMeasure(msg,
                       FramePoint{g.size * float(g.columns) - 0.25f * g.size * float(g.columns - 1),
                                  g.size * float(g.rows) - 0.25f * g.size * float(g.rows - 1)});
    KeepFromBase();
}

void CWpnbarBar::OnChildNotify(void* msg)
{
    const auto* n = static_cast<const FrameNotifyRec*>(msg);
    // The set comes from the child code and not from the notice's data; the range check keeps the
    // subtraction from wrapping.
    if (n->notifyId == WPNBAR_NOTIFY_SWITCH && n->childCode >= WEAPON_BAR_SLOT_FIRST &&
        n->childCode < WEAPON_BAR_SLOT_FIRST + ITEM_PLAYER_EQUIP_SETS)
        WpnbarSwitchTo(this, n->childCode - WEAPON_BAR_SLOT_FIRST);
    KeepFromBase();
}

void CWpnbarSlot::OnCreate(void* msg)
{
    const uint32_t set = msg ? FrameWordOf(*static_cast<void* const*>(msg)) : 0;
    ASSERT_MSG(set < ITEM_PLAYER_EQUIP_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    m_set = set;
    m_fade = WPNBAR_FADE_UNSELECTED;
    m_keyIndex = WpnbarKeyIndex(set);
    FrameSetMouseFlags(m_frameId, WPNBAR_MOUSE_DROP_TARGET, 0);
    FrameSetTooltipPlacement(m_frameId, 10, 3, FramePoint{0, 0});
    FrameRegisterMessage(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_SET_CHANGED);
    FrameRegisterMessage(m_frameId, FRAME_MSG_KEY_REMAP);
    const uint32_t active = ItemCliHasOwnInventory() ? ItemCliGetActiveWeaponSet() : 0;
    m_selected = active == set;
    // Starts at the end value that fits its state, so a new slot does not play the fade.
    m_fade = m_selected ? 1.0f : WPNBAR_FADE_UNSELECTED;
    FrameSetDepth(m_frameId, m_selected ? 1 : 0);
    if (ItemCliHasOwnInventory())
        WpnbarSlotReadItems(this);
    KeepFromBase();
}

void CWpnbarSlot::OnBuildContent(void* msg)
{
    const auto& built = *static_cast<const FrameContentBuiltRec*>(msg);
    // The same square as in WpnbarSlotLayout, so the background stays under the items while the
    // slot grows or shrinks.
    const float side = std::min(built.clientWidth, built.clientHeight) * m_fade;
    const FrameRect rect{(built.clientWidth - side) / 2, (built.clientHeight - side) / 2,
                         (built.clientWidth + side) / 2, (built.clientHeight + side) / 2};
    UiCtlDrawArt(m_frameId, rect, WPNBAR_ART_BACKGROUND, GrDims{64, 64}, GrPos{0, 0},
                 GrDims{64, 64}, 0, nullptr);
    KeepFromBase();
}

void CWpnbarSlot::OnSize(void* msg)
{
    m_size = FrameRectChangedSize(msg);
    WpnbarSlotLayout(this);
}

void CWpnbarSlot::OnMouseDown(void* msg)
{
    // Only asks. The bar decides whether to switch, and marks the slots itself.
    if (static_cast<const FrameMouseRec*>(msg)->button == 0)
        FrameNotifyParent(m_frameId, WPNBAR_NOTIFY_SWITCH, m_set, 0);
    KeepFromBase();
}

void CWpnbarSlot::OnFrameTime(void* msg)
{
    const float seconds = msg ? *static_cast<const float*>(msg) : 0;
    // The time message is wanted only while a fade runs; WpnbarSlotSelect registers it again for
    // the next one.
    if (!WpnbarSlotFade(this, seconds))
        FrameUnregisterMessage(m_frameId, FRAME_MSG_TIME);
    KeepFromBase();
}

void CWpnbarSlot::OnKeyRemap()
{
    m_keyIndex = WpnbarKeyIndex(m_set);
    // The key is sent along with the items, so reading them again is what brings the new key to
    // the image.
    if (ItemCliHasOwnInventory())
        WpnbarSlotReadItems(this);
    KeepFromBase();
}

} // namespace

WeaponBarGrid WeaponBarGetGrid(float width, float height)
{
    // Avoids the division by zero below; the size of 0 makes the slots vanish.
    if (height <= 0)
        return {4, 1, 0};
    unsigned best = 1;
    // One, two or four columns of the four cells have width to height ratios of 0.25, 1 and 4,
    // which is the square of the columns over 4. The nearest one wins and a tie keeps fewer
    // columns. For 200 by 100 the ratio is 2, so two by two is chosen, with a size of about 57.
    float bestError = std::fabs(width / height - 0.25f);
    for (unsigned c : {2u, 4u}) {
        const float error = std::fabs(width / height - float(c * c) / 4.0f);
        if (error < bestError) {
            best = c;
            bestError = error;
        }
    }
    const unsigned rows = 4 / best;
    // The largest size that fits in both directions, counting each slot after the first as 0.75.
    const float size = std::min(width / (float(best) - 0.25f * float(best - 1)),
                                height / (float(rows) - 0.25f * float(rows - 1)));
    return {best, rows, size};
}

unsigned WeaponBarCycleFrom(unsigned current, bool next, uint32_t shownMask)
{
    unsigned set = current % ITEM_PLAYER_EQUIP_SETS;
    for (unsigned i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i) {
        // Going back adds one less than the number of sets instead of subtracting, so the unsigned
        // value never drops below 0. With four sets, mask 0x5 and current 0, going back tries 3,
        // which is hidden, and returns 2.
        set = (set + (next ? 1 : ITEM_PLAYER_EQUIP_SETS - 1)) % ITEM_PLAYER_EQUIP_SETS;
        if (set == current || (shownMask & (1u << set)))
            return set;
    }
    // Reached only if current is not a valid set and no set is shown; a valid one is met again
    // within the loop.
    return current;
}

int32_t WeaponBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case WEAPON_BAR_MSG_SWITCH_TO:
        case WEAPON_BAR_MSG_CYCLE:
        case ITEM_UI_MSG_ACTIVE_SET:
        case ITEM_UI_MSG_E8:
        case PREF_MSG_FLAG_CHANGED:
            break;
        default:
            return UiCtlBoundProc<CWpnbarBar>(hdr, msg, out);
    }
    CWpnbarBar* bar = UiCtlInstanceOf<CWpnbarBar>(hdr);
    switch (hdr->msgId) {
        case WEAPON_BAR_MSG_SWITCH_TO: {
            const uint32_t set = msg ? *static_cast<const uint32_t*>(msg) : 0;
            if (set < ITEM_PLAYER_EQUIP_SETS)
                WpnbarSwitchTo(bar, set);
            return 0;
        }
        case WEAPON_BAR_MSG_CYCLE: {
            // A missing argument counts as 0 and cycles backwards.
            const bool next = msg && *static_cast<const uint32_t*>(msg);
            const unsigned set = WeaponBarCycleFrom(bar->m_current, next, WpnbarShownMask());
            // If no other set is shown this is the current set again, and the call then acts like
            // pressing the active set.
            WpnbarSwitchTo(bar, set);
            return 0;
        }
        case ITEM_UI_MSG_ACTIVE_SET: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // Accepts only the answer to the bar's own pending request; a message for another set,
            // or without a request, changes nothing here.
            if (rec && bar->m_pending >= 0 && rec[1] == uint32_t(bar->m_pending)) {
                bar->m_current = rec[1];
                WpnbarSelect(hdr->frameId, bar->m_current);
                bar->m_pending = -1;
            }
            return 0;
        }
        case ITEM_UI_MSG_E8:
            // Ends the wait, so switching works again, and moves the marking from the requested
            // set back to the confirmed one.
            bar->m_pending = -1;
            WpnbarSelect(hdr->frameId, bar->m_current);
            return 0;
        case PREF_MSG_FLAG_CHANGED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (!rec || rec[0] < WEAPON_BAR_PREF_FIRST_SET ||
                rec[0] >= WEAPON_BAR_PREF_FIRST_SET + ITEM_PLAYER_EQUIP_SETS)
                return 0;
            const unsigned set = rec[0] - WEAPON_BAR_PREF_FIRST_SET;
            const uint32_t slot = FrameGetChild(hdr->frameId, WEAPON_BAR_SLOT_FIRST + set);
            // Compares the preference with the slot that is really there, so a repeated message
            // neither creates a second slot nor destroys one twice.
            if (WpnbarSetShown(set) && !slot)
                WpnbarCreateSlot(hdr->frameId, set);
            else if (!WpnbarSetShown(set) && slot)
                FrameDestroy(slot);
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
        case FRAME_MSG_HIT_CLIENT:
        case FRAME_MSG_DRAG_OVER:
        case FRAME_MSG_DROP:
        case ITEM_UI_MSG_ACTIVE_SET:
        case ITEM_UI_MSG_SET_CHANGED:
        case UI_MSG_ITEM_ICON_CHANGED:
            break;
        default:
            return UiCtlBoundProc<CWpnbarSlot>(hdr, msg, out);
    }
    CWpnbarSlot* s = UiCtlInstanceOf<CWpnbarSlot>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_HIT_CLIENT: {
            const auto* hit = static_cast<const FrameHitRec*>(msg);
            // Only the faded square takes the mouse, not the whole frame. In a slot of 40 by 40 at
            // fade 0.75 it reaches 15 from the centre: x 34 is inside and x 36 is not. This also
            // leaves more of the overlap to the selected slot.
            const float half = std::min(hit->width, hit->height) * s->m_fade / 2;
            const float dx = std::fabs(hit->x - hit->width / 2),
                        dy = std::fabs(hit->y - hit->height / 2);
            if (hit->result)
                *hit->result = dx < half && dy < half ? 1 : 0;
            return 0;
        }
        case FRAME_MSG_DRAG_OVER:
        case FRAME_MSG_DROP: {
            auto* drag = static_cast<FrameDragRec*>(msg);
            // Hover and drop share these checks, so a slot never offers a drop that it would then
            // turn down for its kind or item.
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
            // Copied because the notice below may end with the slot destroyed, after which neither
            // the object nor its members may be used.
            const uint32_t frameId = hdr->frameId;
            if (!s->m_selected) {
                FrameNotifyParent(frameId, WPNBAR_NOTIFY_SWITCH, s->m_set, 0);
                // The bar marks the slot during the notice, so a slot still unselected means that
                // the switch was refused, for example because another is pending. The drop is then
                // given up rather than applied to the wrong set. The frame must be tested before
                // the object is read.
                if (!FrameIsValid(frameId) || !s->m_selected)
                    return 0;
            }
            uint32_t rec[2] = {item, CharCliAgentGetControlled()};
            FrameBroadcastMessage(GM_MSG_ITEM_ON_AGENT, rec, nullptr);
            return 0;
        }
        case ITEM_UI_MSG_ACTIVE_SET: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (rec)
                WpnbarSlotSelect(s, rec[1] == s->m_set);
            return 0;
        }
        case ITEM_UI_MSG_SET_CHANGED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // The second word is the set that changed, so the other slots do not read their items
            // again.
            if (rec && rec[1] == s->m_set && ItemCliHasOwnInventory())
                WpnbarSlotReadItems(s);
            return 0;
        }
        case UI_MSG_ITEM_ICON_CHANGED: {
            // The item id is the message word itself. A slot that does not hold this item has
            // nothing to redraw.
            const uint32_t item = FrameWordOf(msg);
            if (item && (item == s->m_items[0] || item == s->m_items[1]) &&
                ItemCliHasOwnInventory())
                WpnbarSlotReadItems(s);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
