// The start menu's item table and rules, and its desktop icons: placed from
// the window preferences, snapped to the nearest edges when dropped.
#include "game/ui/game/gmstartmenu.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"
#include "game/char/charcliscore.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/gmview.h"

#include <cmath>

namespace {

// Visibility bits.
const uint32_t SM_GAME_ONLY = 0x10;
// Visibility bits decide whether an item is shown at all, enable bits whether a shown item can be
// used. An item may carry both: 0x480 is shown to non-observers and usable in outposts only.
const uint32_t SM_OUTPOST_ONLY = 0x200;
const uint32_t SM_OBSERVER_ONLY = 0x100;
const uint32_t SM_NOT_OBSERVER = 0x80;
// Enable bits.
const uint32_t SM_USE_OUTPOST_ONLY = 0x400;
const uint32_t SM_USE_NOT_OBSERVER = 0x40;
const uint32_t SM_USE_NOT_MAP_TYPE_4 = 0x4;
const uint32_t SM_USE_NOT_MAP_FLAG = 0x1000;
// Unlike the other enable bits, this one is met by either of two conditions; see
// StartMenuItemIsEnabled.
const uint32_t SM_USE_SCORES = 0x2000;
const uint32_t SM_USE_NOT_PVP_GAME = 0x8;

const uint32_t SM_MAP_FLAG_NO_USE = 0x80000;
const uint32_t SM_MAP_FLAG_SCORES = 0x40000;
const uint32_t SM_MAP_TYPE_NO_USE = 4;
// Items are known by their index in SM_ITEMS, so this and the party search index must follow any
// change to the table's order.
const uint32_t SM_ITEM_DECK = 2;
const uint32_t SM_ITEM_PARTY_SEARCH = 14;
const uint32_t SM_TEXT_DECK_PVP = 78943;
const float SM_ICON_SIZE = 24;

// One row of the table: text id, key action, preference window and rule bits.
struct StartmenuItem
{
    uint32_t text;
    uint32_t action;
    unsigned window;
    uint32_t flags;
};

// Items 10 and 11 share an action and window, as do 13 and 14. Their visibility bits exclude each
// other: 10 is for non-observers and 11 for observers, 13 for games and 14 for outposts. Shared
// windows also mean a shared icon record.
const StartmenuItem SM_ITEMS[START_MENU_ITEMS] = {
    {843, 184, 35, 0x48},    {844, 138, 36, 0x48}, {35893, 143, 37, 0x40},   {846, 135, 38, 0},
    {847, 185, 39, 0},       {848, 186, 40, 0},    {69098, 228, 41, 0},      {849, 139, 42, 0x48},
    {850, 140, 43, 0},       {851, 182, 44, 0x4},  {852, 194, 45, 0x480},    {853, 194, 45, 0x100},
    {854, 141, 46, 0},       {855, 191, 47, 0x10}, {47732, 191, 47, 0x1200}, {856, 142, 49, 0x40},
    {1151, 189, 50, 0x2000},
};

const StartmenuItem& SmItem(uint32_t item)
{
    ASSERT_MSG(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
    return SM_ITEMS[item];
}

bool SmInGame()
{
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// Asks for the first score column only, which is enough to know whether there are any.
bool SmHasScores()
{
    unsigned position = 0;
    return CharCliScoreEnumColumns(&position) != 0;
}

void SmDestroyChild(uint32_t parent, uint32_t code)
{
    if (const uint32_t child = FrameGetChild(parent, code))
        FrameDestroy(child);
}

// The icon keeps its item as its user value and shows the item's name.
uint32_t SmNewIcon(uint32_t item, uint32_t parent, uint32_t code)
{
    ASSERT_MSG(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
    // Removes an icon already under this code, so creating or dropping an item again doesn't leave
    // two.
    SmDestroyChild(parent, code);
    const uint32_t icon = FrameCreate(parent, 0, code, StartMenuIconProc, nullptr, nullptr);
    if (icon) {
        FrameSetUserData(icon, item);
        FrameSetTitle(icon, StartMenuGetText(item));
    }
    return icon;
}

// Window record values are the position record's first, fourth, third and
// second.
void SmStoreRecord(unsigned window, uint32_t flags, const FramePosition& position)
{
    PrefSetWindow(window,
                  PrefWindow{flags, position.left, position.top, position.right, position.bottom});
}

} // namespace

// The window id is also the key under which the item's icon is stored in the preferences.
unsigned StartMenuGetWindowId(uint32_t item)
{
    return SmItem(item).window;
}

const char16_t* StartMenuGetText(uint32_t item)
{
    // The deck item has a second name on PvP maps; other items use the table's text.
    const uint32_t text =
        item == SM_ITEM_DECK && MissionCliIsMapPvp() ? SM_TEXT_DECK_PVP : SmItem(item).text;
    return TextEncodeId(text);
}

// Tests the visibility bits one after another, and each bit that is set must be met. An item
// without any of them is shown everywhere.
bool StartMenuItemIsShown(uint32_t item)
{
    const uint32_t flags = SmItem(item).flags;
    const bool observer = MissionCliIsObserver();
    if ((flags & SM_GAME_ONLY) && !SmInGame())
        return false;
    if ((flags & SM_OUTPOST_ONLY) && MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return false;
    if ((flags & SM_OBSERVER_ONLY) && !observer)
        return false;
    return !((flags & SM_NOT_OBSERVER) && observer);
}

// Tests the enable bits alone. It doesn't check visibility, so callers who need both use
// StartMenuItemIsAvailable.
bool StartMenuItemIsEnabled(uint32_t item)
{
    const uint32_t flags = SmItem(item).flags;
    if ((flags & SM_USE_OUTPOST_ONLY) && MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return false;
    if ((flags & SM_USE_NOT_OBSERVER) && MissionCliIsObserver())
        return false;
    if ((flags & SM_USE_NOT_MAP_TYPE_4) && MissionCliGetMapType() == SM_MAP_TYPE_NO_USE)
        return false;
    if ((flags & SM_USE_NOT_MAP_FLAG) && (MissionCliGetMapFlags() & SM_MAP_FLAG_NO_USE))
        return false;
    // Passes in a game whose map has the scores flag, and anywhere else as long as there is a
    // score column.
    if ((flags & SM_USE_SCORES) &&
        !(SmInGame() && (MissionCliGetMapFlags() & SM_MAP_FLAG_SCORES)) && !SmHasScores())
        return false;
    return !((flags & SM_USE_NOT_PVP_GAME) && SmInGame() && MissionCliIsMapPvp());
}

bool StartMenuItemIsAvailable(uint32_t item)
{
    if (!StartMenuItemIsShown(item) || !StartMenuItemIsEnabled(item))
        return false;
    // Party search needs a party id as well, a condition the table has no bit for.
    return item != SM_ITEM_PARTY_SEARCH || PartyCliGetPlayerPartyId() != 0;
}

// Either output may be null if the caller doesn't want it.
void StartMenuGetKey(uint32_t item, uint32_t* action, uint32_t* key)
{
    const uint32_t bound = SmItem(item).action;
    if (action)
        *action = bound;
    if (!key)
        return;
    unsigned position = 0;
    // Only the first key bound to the action is reported, and an action without a key gives
    // START_MENU_NO_KEY.
    if (!FrameEnumKeyRemap(bound, &position, key))
        *key = START_MENU_NO_KEY;
}

bool StartMenuHasIcon(uint32_t item)
{
    PrefWindow record;
    PrefGetWindow(StartMenuGetWindowId(item), &record);
    // Only the NONE bit counts, so a record that has neither it nor the stored bit still means an
    // icon.
    return !(record.flags & START_MENU_ICON_NONE);
}

// Lists the items bound to an action, one per call, with position starting at 0. For action 191 it
// returns 13, then 14, then START_MENU_ITEMS as the end mark.
uint32_t StartMenuFindByKeyAction(uint32_t action, unsigned* position)
{
    unsigned matched = 0;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (SM_ITEMS[item].action != action)
            continue;
        // Skips the matches earlier calls returned. Position advances only on a hit, so calling
        // again after the end gives the end mark again.
        if (matched++ == *position) {
            ++*position;
            return item;
        }
    }
    return START_MENU_ITEMS;
}

void StartMenuCreateIcon(uint32_t item, uint32_t parent, uint32_t code)
{
    const uint32_t icon = SmNewIcon(item, parent, code);
    if (!icon)
        return;
    PrefWindow record;
    PrefGetWindow(StartMenuGetWindowId(item), &record);
    // Undoes the order used by SmStoreRecord, where the second and fourth values trade places.
    FramePosition position = {0, record.first, record.fourth, record.third, record.second};
    // Stored edge bits are translated one by one into placement bits. StartMenuDropIcon does the
    // reverse, so the two lists must stay matched. An axis without a bit was snapped to the
    // middle.
    if (record.flags & START_MENU_ICON_LEFT)
        position.flags |= FRAME_PLACE_LEFT;
    if (record.flags & START_MENU_ICON_BOTTOM)
        position.flags |= FRAME_PLACE_BOTTOM;
    if (record.flags & START_MENU_ICON_RIGHT)
        position.flags |= FRAME_PLACE_RIGHT;
    if (record.flags & START_MENU_ICON_TOP)
        position.flags |= FRAME_PLACE_TOP;
    FrameSetPosition(icon, position);
}

// Gives each item its own child code in the view, so one item's icon doesn't replace another's.
void StartMenuCreateIcon(uint32_t view, uint32_t item)
{
    StartMenuCreateIcon(item, view, GM_CONTROL_START_MENU_ICON_FIRST + item);
}

// Creates the icon at the drop point, anchors it and stores the result, so that
// StartMenuCreateIcon can place it there again.
void StartMenuDropIcon(uint32_t item, uint32_t parent, uint32_t code, FramePoint point)
{
    const uint32_t icon = SmNewIcon(item, parent, code);
    if (!icon)
        return;
    FramePoint parentSize = {0, 0};
    FrameGetGeometry(parent, nullptr, &parentSize, nullptr, nullptr);
    const FramePoint size = FrameMeasure(icon, parentSize);
    // The nearest edge of each axis wins (ties: left, bottom); the middle
    // only when strictly nearer than that edge.
    auto snap = [](float at, float extent, float whole, uint32_t low, uint32_t high) {
        // With a 24 wide icon in a width of 100, a drop at 30 is 30 from the low edge, 46 from the
        // high and 8 from the middle, so the middle wins. At 19 the low edge and the middle are
        // both 19 away, and the edge wins.
        const float toLow = std::fabs(at), toHigh = std::fabs(at + extent - whole);
        const float toMiddle = std::fabs(at + extent / 2 - whole / 2);
        const float nearest = std::min(toLow, toHigh);
        if (toMiddle < nearest)
            return 0u;
        return toHigh < toLow ? high : low;
    };
    const uint32_t anchors =
        snap(point.x, size.x, parentSize.x, FRAME_PLACE_LEFT, FRAME_PLACE_RIGHT) |
        snap(point.y, size.y, parentSize.y, FRAME_PLACE_BOTTOM, FRAME_PLACE_TOP);
    FrameSetAnchor(icon, point, size, anchors);
    // Read back after anchoring, because the stored values must be those that belong to the chosen
    // anchors, not the raw drop point.
    FramePosition position;
    FrameGetPosition(icon, &position);
    uint32_t flags = START_MENU_ICON_STORED;
    if (anchors & FRAME_PLACE_LEFT)
        flags |= START_MENU_ICON_LEFT;
    if (anchors & FRAME_PLACE_BOTTOM)
        flags |= START_MENU_ICON_BOTTOM;
    if (anchors & FRAME_PLACE_RIGHT)
        flags |= START_MENU_ICON_RIGHT;
    if (anchors & FRAME_PLACE_TOP)
        flags |= START_MENU_ICON_TOP;
    SmStoreRecord(StartMenuGetWindowId(item), flags, position);
}

void StartMenuRemoveIcon(uint32_t item, uint32_t parent, uint32_t code)
{
    SmDestroyChild(parent, code);
    // The record is overwritten rather than left alone, since without the NONE bit
    // StartMenuHasIcon would still report an icon.
    SmStoreRecord(StartMenuGetWindowId(item), START_MENU_ICON_STORED | START_MENU_ICON_NONE,
                  FramePosition{0, 0, 0, 0, 0});
}

void StartMenuBarToggle(uint32_t bar)
{
    FrameSendMessage(bar, START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
}

// A desktop icon: a game button with the item's name that its parent
// activates when clicked.
int32_t StartMenuIconProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // Names the button procedure as the base, so messages not handled here get a button's
        // behaviour.
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = UiCtlBtnProc;
            return 0;
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            *rec->size = FramePoint{SM_ICON_SIZE, SM_ICON_SIZE};
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
