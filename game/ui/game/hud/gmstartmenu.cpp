// The start menu's item table and rules, and its desktop icons: placed from
// the window preferences, snapped to the nearest edges when dropped.
#include "game/ui/game/hud/gmstartmenu.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlmodelview.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/text.h"
#include "game/char/charcliscore.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uitip.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"

#include <cmath>

namespace {

// Visibility bits.
const uint32_t SM_GAME_ONLY = 0x10;
// The bits from SM_GAME_ONLY to here, with the next two, are read by StartMenuItemIsShown, and
// each can only hide an item.
const uint32_t SM_OUTPOST_ONLY = 0x200;
const uint32_t SM_OBSERVER_ONLY = 0x100;
const uint32_t SM_NOT_OBSERVER = 0x80;
// Enable bits.
const uint32_t SM_USE_OUTPOST_ONLY = 0x400;
const uint32_t SM_USE_NOT_OBSERVER = 0x40;
const uint32_t SM_USE_NOT_GUILD_HALL = 0x4;
const uint32_t SM_USE_NOT_MAP_FLAG = 0x1000;
const uint32_t SM_USE_SCORES = 0x2000;
const uint32_t SM_USE_NOT_PVP_GAME = 0x8;

const uint32_t SM_MAP_FLAG_NO_USE = 0x80000;
// These two numbers are indexes into SM_ITEMS, so moving or inserting a row there means changing
// them as well.
const uint32_t SM_ITEM_DECK = 2;
const uint32_t SM_ITEM_PARTY_SEARCH = 14;
const uint32_t SM_TEXT_DECK_PVP = 78943;

// An item has no number field: its index in SM_ITEMS is its identity, used for the desktop icon's
// child code and as the drag data.
struct StartmenuItem
{
    uint32_t text;
    uint32_t action;
    unsigned window;
    uint32_t flags;
    unsigned icon; // the item's four images start at 4 x icon
};

// Two pairs share a key action and a window: items 10 and 11 (194, 45) and items 13 and 14 (191,
// 47). Their visibility bits exclude each other, observer against not observer and game against
// outpost, so at most one of a pair is listed at a time. Their desktop icon records are shared
// too.
const StartmenuItem SM_ITEMS[START_MENU_ITEMS] = {
    {843, 184, 35, 0x48, 2}, {844, 138, 36, 0x48, 0},     {35893, 143, 37, 0x40, 3},
    {846, 135, 38, 0, 9},    {847, 185, 39, 0, 8},        {848, 186, 40, 0, 7},
    {69098, 228, 41, 0, 17}, {849, 139, 42, 0x48, 1},     {850, 140, 43, 0, 6},
    {851, 182, 44, 0x4, 12}, {852, 194, 45, 0x480, 14},   {853, 194, 45, 0x100, 15},
    {854, 141, 46, 0, 11},   {855, 191, 47, 0x10, 13},    {47732, 191, 47, 0x1200, 13},
    {856, 142, 49, 0x40, 5}, {1151, 189, 50, 0x2000, 10},
};

// The icons' art, shared by every live icon.
const unsigned SM_ICON_FORMAT = GR_FORMAT_ARGB1555;
const unsigned SM_ICON_STAGE = GR_TEXOP_LOAD_ALPHA_TEST;
const GrDims SM_ICON_DIMS = {24, 24};
const GrDims SM_ICON_ART_DIMS = {256, 256};
const unsigned SM_ICON_LAYER = 5;
const float SM_ICON_DRAG_SQUARED = 64;
// Each icon acquires this in SmIconCreate and releases it in OnDestroy, so the two calls must stay
// paired for the list to live as long as its users.
UiCtlSharedImages s_icons = {{SM_ICON_FORMAT, SM_ICON_STAGE, 0, SM_ICON_DIMS, SM_ICON_ART_DIMS,
                              START_MENU_ICON_ART, START_MENU_ICON_IMAGES}};

class CSmIcon : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnDraw(void* /*msg*/) override { KeepFromBase(); }      // no button face
    void OnGetBorder(void* /*out*/) override { KeepFromBase(); } // no margins
    void OnMeasure(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnMouseDown(void* msg) override;
    // Only the press ends here; m_dragging is reset by the drag's end or by the next press.
    void OnMouseUp(void* /*msg*/) override { m_pressed = false; }
    void OnMouseMove(void* msg) override;
    void OnMove(void* msg) override;

    // Out of range until SmIconCreate copies the create parameter.
    uint32_t m_item = START_MENU_ITEMS;
    unsigned m_firstImage = 0;
    // Any value but 0 draws the icon as hot, even without mouse or keyboard focus.
    uint32_t m_highlight = 0;
    FramePoint m_press = {0, 0};
    bool m_pressed = false;
    // Keeps one press from starting a second drag while the first is running.
    bool m_dragging = false;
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

// Asks for the first score column only; an enumeration that yields nothing from position 0 means
// there are no scores.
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
    // A child code holds one icon, so an older one under the same code goes first. This makes
    // creating and dropping an icon double as replacing it.
    SmDestroyChild(parent, code);
    const uint32_t icon = FrameCreate(parent, 0, code, StartMenuIconProc, &item, nullptr);
    if (icon)
        FrameSetTitle(icon, StartMenuGetText(item));
    return icon;
}

// Window record values are the position record's first, fourth, third and
// second.
void SmStoreRecord(unsigned window, uint32_t flags, const FramePosition& position)
{
    // StartMenuCreateIcon applies the matching reorder when it reads the record back. Changing the
    // order in one place alone would restore icons at swapped coordinates.
    PrefSetWindow(window,
                  PrefWindow{flags, position.left, position.top, position.right, position.bottom});
}

} // namespace

unsigned StartMenuGetWindowId(uint32_t item)
{
    return SmItem(item).window;
}

const char16_t* StartMenuGetText(uint32_t item)
{
    // Only the deck's name changes on PvP maps; its key action, window and picture stay those of
    // the table.
    const uint32_t text =
        item == SM_ITEM_DECK && MissionCliIsMapPvp() ? SM_TEXT_DECK_PVP : SmItem(item).text;
    return TextEncodeId(text);
}

// Every set bit must pass, and an item without visibility bits, such as item 12 with flags 0, is
// listed everywhere. Item 10 (0x480) carries SM_NOT_OBSERVER and item 11 (0x100) SM_OBSERVER_ONLY,
// so an observer gets 11 and others get 10.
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

// Judges use only, not visibility: an item can be enabled here and still be hidden. Item 0 has
// 0x48, which is SM_USE_NOT_OBSERVER with SM_USE_NOT_PVP_GAME, so it refuses observers and PvP
// maps in play.
bool StartMenuItemIsEnabled(uint32_t item)
{
    const uint32_t flags = SmItem(item).flags;
    if ((flags & SM_USE_OUTPOST_ONLY) && MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return false;
    if ((flags & SM_USE_NOT_OBSERVER) && MissionCliIsObserver())
        return false;
    if ((flags & SM_USE_NOT_GUILD_HALL) && MissionCliGetMapType() == MISSION_MAP_TYPE_GUILD_HALL)
        return false;
    if ((flags & SM_USE_NOT_MAP_FLAG) && (MissionCliGetMapFlags() & SM_MAP_FLAG_NO_USE))
        return false;
    // Either condition is enough: being in a game whose map has MISSION_FLAG_40000, or having at
    // least one score column. The columns are asked for only when the first fails.
    if ((flags & SM_USE_SCORES) &&
        !(SmInGame() && (MissionCliGetMapFlags() & MISSION_FLAG_40000)) && !SmHasScores())
        return false;
    // The map's PvP state counts only in a game, so such an item stays usable in a PvP outpost.
    return !((flags & SM_USE_NOT_PVP_GAME) && SmInGame() && MissionCliIsMapPvp());
}

bool StartMenuItemIsAvailable(uint32_t item)
{
    if (!StartMenuItemIsShown(item) || !StartMenuItemIsEnabled(item))
        return false;
    // Party search needs a party on top of the table's rules; this test stands here because no
    // flag bit expresses it.
    return item != SM_ITEM_PARTY_SEARCH || PartyCliGetPlayerPartyId() != 0;
}

void StartMenuGetKey(uint32_t item, uint32_t* action, uint32_t* key)
{
    const uint32_t bound = SmItem(item).action;
    // Either output may be null, and a caller that wants only the action skips the key lookup.
    if (action)
        *action = bound;
    if (!key)
        return;
    // Starting from position 0 gives the first binding; further keys bound to the same action are
    // not reported.
    unsigned position = 0;
    if (!FrameEnumKeyRemap(bound, &position, key))
        *key = START_MENU_NO_KEY;
}

bool StartMenuHasIcon(uint32_t item)
{
    PrefWindow record;
    PrefGetWindow(StartMenuGetWindowId(item), &record);
    // Only the explicit "none" bit counts, so a record without START_MENU_ICON_STORED can still
    // mean that there is an icon.
    return !(record.flags & START_MENU_ICON_NONE);
}

// Start with *position at 0 and pass it back unchanged between calls. For action 191 the first
// call returns item 13 and sets it to 1; the second skips 13, returns 14 and sets it to 2; the
// third returns START_MENU_ITEMS and leaves it at 2.
uint32_t StartMenuFindByKeyAction(uint32_t action, unsigned* position)
{
    unsigned matched = 0;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (SM_ITEMS[item].action != action)
            continue;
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
    FramePosition position = {0, record.first, record.fourth, record.third, record.second};
    // The record's edge bits are separate from the frame's placement flags, so they are translated
    // one by one. An axis with neither of its bits set is placed from the middle, as
    // StartMenuDropIcon stores it.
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

// The view comes first here, while the other overload takes the item first. All the parameters are
// uint32_t, so the compiler does not catch swapped arguments.
void StartMenuCreateIcon(uint32_t view, uint32_t item)
{
    StartMenuCreateIcon(item, view, GM_CONTROL_START_MENU_ICON_FIRST + item);
}

void StartMenuDropIcon(uint32_t item, uint32_t parent, uint32_t code, FramePoint point)
{
    // The icon must exist before the edges are chosen, because its measured size enters the
    // distances.
    const uint32_t icon = SmNewIcon(item, parent, code);
    if (!icon)
        return;
    FramePoint parentSize = {0, 0};
    FrameGetGeometry(parent, nullptr, &parentSize, nullptr, nullptr);
    const FramePoint size = FrameMeasure(icon, parentSize);
    // The nearest edge of each axis wins (ties: left, bottom); the middle
    // only when strictly nearer than that edge.
    auto snap = [](float at, float extent, float whole, uint32_t low, uint32_t high) {
        // Distances for one axis. With a 24 wide icon in an 800 wide parent, a drop at 100 is 100
        // from the left, 676 from the right and 288 from the middle, so it goes left. At 194 left
        // and middle tie and left wins; at 195 the middle is nearer, 193 against 195. Absolute
        // values keep this working for points outside the parent.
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
    // Anchoring comes before reading the position back: the record must hold the values that
    // belong to the chosen anchors, not the raw drop point.
    FrameSetAnchor(icon, point, size, anchors);
    FramePosition position;
    FrameGetPosition(icon, &position);
    // The flags are built afresh, which also drops a START_MENU_ICON_NONE left by an earlier
    // removal, so StartMenuHasIcon is true again.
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
    // The old place is overwritten with zeros, so it cannot be recovered from the record later.
    SmStoreRecord(StartMenuGetWindowId(item), START_MENU_ICON_STORED | START_MENU_ICON_NONE,
                  FramePosition{0, 0, 0, 0, 0});
}

void StartMenuBarToggle(uint32_t bar)
{
    FrameSendMessage(bar, START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
}

unsigned StartMenuGetIconImage(uint32_t item)
{
    // Item 6 has icon 17, which gives images 68 to 71, the last of the 72. A larger icon number
    // needs START_MENU_ICON_IMAGES raised.
    return 4 * SmItem(item).icon;
}

namespace {

void SmIconCreate(CSmIcon* icon, const uint32_t* item, uint32_t styles)
{
    ASSERT_MSG(item && *item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
    // The parameter points to the caller's variable, so the value is copied and the pointer is not
    // kept.
    icon->m_item = *item;
    icon->m_firstImage = StartMenuGetIconImage(icon->m_item);
    FrameSetUserData(icon->m_frameId, icon->m_item);
    FrameSetMouseFlags(icon->m_frameId, 8, 0);
    UiCtlSharedImagesAcquire(&s_icons);
    FrameInvalidateContent(icon->m_frameId);
    if (!(styles & START_MENU_ICON_STYLE_NO_TIP))
        UiTipSetText(icon->m_frameId, StartMenuGetText(icon->m_item));
}

void SmIconDraw(const CSmIcon& icon, const FrameContentBuiltRec& built)
{
    // Nothing is drawn without the image list, or when the picture's layer, bit 5 of the mask, is
    // still valid.
    if (!s_icons.list || !(built.invalidLayers & (1u << SM_ICON_LAYER)))
        return;
    const bool hot = FrameHasMouseFocus(icon.m_frameId) || FrameHasFocus(icon.m_frameId) ||
                     icon.m_highlight != 0;
    // The offset follows the art's order. Item 0 has icon 2, so its images start at 8: hot is 9,
    // pushed 10, pushed and hot 11.
    const unsigned image =
        icon.m_firstImage + (CtlBtnIsPushed(icon.m_frameId) ? 2 : 0) + (hot ? 1 : 0);
    const float w = built.clientWidth, h = built.clientHeight;
    // The picture takes 21 of the cell's 24 columns, so the rectangle is widened by 24/21. For a
    // client 24 wide it is about 27.4, which puts the cell's empty columns outside and lets the
    // picture span the client.
    FrameSetLayerImage(icon.m_frameId, FrameRect{0, -3, w * 24 / 21, h}, s_icons.list, image,
                       SM_ICON_LAYER, nullptr);
}

void SmIconMove(CSmIcon* icon, const FrameMouseRec& rec)
{
    // The button state is tested as well as m_pressed, so a move with the button already up starts
    // no drag.
    if (!icon->m_pressed || icon->m_dragging || !(rec.buttonState & 1))
        return;
    // The distance is compared squared, 64 being 8 units. A move of (5, 6) gives 61 and is still a
    // click; (6, 6) gives 72 and starts the drag.
    const float dx = rec.x - icon->m_press.x, dy = rec.y - icon->m_press.y;
    if (dx * dx + dy * dy < SM_ICON_DRAG_SQUARED)
        return;
    icon->m_dragging = true;
    StartMenuIconDragBegin(icon->m_frameId, icon->m_item, START_MENU_DRAG_ICON);
}

// Any result other than place or remove only resets the state, and the icon stays where it was.
// The parent is notified last because an answer through StartMenuDropIcon or StartMenuRemoveIcon
// can destroy this icon, so it must not be used afterwards.
void SmIconDragEnd(CSmIcon* icon, const FrameDragRec& rec)
{
    icon->m_dragging = false;
    icon->m_pressed = false;
    StartMenuIconDragEnd(icon->m_frameId);
    if (rec.resultValue == int32_t(START_MENU_DRAG_RESULT_PLACE)) {
        // The pointer holds the icon by its middle, so half its size is taken off to get the
        // corner: a pointer at (100, 60) gives (88, 48), then converted to the parent's
        // coordinates. The parent receives a pointer to this local and must read it during the
        // notification.
        const FramePoint at = FrameConvertPoint(
            icon->m_frameId, FramePoint{rec.x - START_MENU_ICON_HALF, rec.y - START_MENU_ICON_HALF},
            FrameGetParent(icon->m_frameId));
        FrameNotifyParent(icon->m_frameId, START_MENU_NOTIFY_MOVED, 0,
                          reinterpret_cast<uintptr_t>(&at));
    } else if (rec.resultValue == int32_t(START_MENU_DRAG_RESULT_REMOVE)) {
        FrameNotifyParent(icon->m_frameId, START_MENU_NOTIFY_REMOVE, 0, 0);
    }
}

void SmIconPlaced(uint32_t frame, const float* r)
{
    // The tooltip opens towards the screen's middle.
    const uint32_t c = r[0] <= r[4] / 2 ? 10 : 12;
    // The pair depends on both halves: r[0] in the lower half gives 10 and 3, otherwise 12 and 5,
    // and r[1] decides which of the two is passed first.
    if (r[1] <= r[5] / 2)
        FrameSetTooltipPlacement(frame, c, c - 7, FramePoint{0, 0});
    else
        FrameSetTooltipPlacement(frame, c - 7, c, FramePoint{0, 0});
}

void CSmIcon::OnCreate(void* msg)
{
    // Testing against all bits yields the whole style word, in which SmIconCreate looks for
    // START_MENU_ICON_STYLE_NO_TIP.
    SmIconCreate(this, FrameCreateParam<uint32_t>(msg),
                 FrameTestStyles(m_frameId, 0xFFFFFFFF));
}

void CSmIcon::OnDestroy()
{
    UiCtlSharedImagesRelease(&s_icons);
}

void CSmIcon::OnMeasure(void* msg)
{
    // The size is fixed, whatever the space offered, and the button must not replace it with a
    // measure of its own.
    FrameAnswerMeasure(msg, FramePoint{START_MENU_ICON_SIZE, START_MENU_ICON_SIZE});
    KeepFromBase();
}

void CSmIcon::OnMouseHover(void* msg)
{
    // The same message reports both directions: a record when the pointer enters, null when it
    // leaves.
    const bool entered = msg != nullptr;
    if (FrameTestStyles(m_frameId, START_MENU_ICON_STYLE_ROW)) {
        if (entered)
            GmCursorHand(m_frameId);
        else
            GmCursorPlain(m_frameId);
    }
    // Whether the icon is hot is decided at drawing time, so both entering and leaving need a
    // redraw.
    FrameInvalidateContent(m_frameId);
    FrameNotifyParent(m_frameId, START_MENU_NOTIFY_HOVER, entered, 0);
}

void CSmIcon::OnMouseDown(void* msg)
{
    const auto* rec = static_cast<const FrameMouseRec*>(msg);
    // Only button 0 arms a drag. The position is kept as the origin from which SmIconMove
    // measures.
    if (rec && rec->button == 0) {
        m_press = FramePoint{rec->x, rec->y};
        m_pressed = true;
        m_dragging = false;
    }
}

void CSmIcon::OnMouseMove(void* msg)
{
    // Icons in rows move with their row.
    if (msg && !FrameTestStyles(m_frameId, START_MENU_ICON_STYLE_ROW))
        SmIconMove(this, *static_cast<const FrameMouseRec*>(msg));
}

void CSmIcon::OnMove(void* msg)
{
    SmIconPlaced(m_frameId, static_cast<const float*>(msg));
}

} // namespace

HGrModel StartMenuIconBuildDragModel(unsigned image, FramePoint dims, FramePoint offset)
{
    // The image list is shared by the live icons, so at least one of them must hold it while the
    // picture is copied.
    ASSERT_MSG(s_icons.users, "s_icons.users");
    ASSERT_MSG(s_icons.list, "s_icons.list");
    // The image as a texture of its own; the 21 x 21 picture fills the
    // 24 x 24 cell.
    FramePoint extent{0, 0}, origin{0, 0};
    HGrTexture texture = FrameImageListGetImageArgb(s_icons.list, image, &extent, &origin);
    const float uvOrigin[2] = {origin.x, origin.y};
    // 0.875 is 21/24: only the picture's part of the cell is mapped onto the quad, without the
    // empty margin.
    const float uvSize[2] = {extent.x * 0.875f, extent.y * 0.875f};
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t stage = UI_CTL_IMAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, GR_MATERIAL_FLAGS_SCREEN, 9);
    const float rect[4] = {0, 0, dims.x, dims.y};
    HGrModel model = material
                         ? Controls::SkillImage::CreateQuadModel(rect, material, uvOrigin, uvSize)
                         : nullptr;
    if (model) {
        // The quad starts at its own origin, so it is moved back by the offset. With (12, 12) a 24
        // x 24 picture is centred on the pointer.
        GrTransformIdentity(2);
        GrTransformTranslate(2, GrVec3{-offset.x, -offset.y, 0});
        GrModelSetTransform(model, 0);
    }
    // Both local handles are closed on every path, also when no material or model came out; only
    // the model passes to the caller.
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
    return model;
}

void StartMenuIconDragBegin(uint32_t source, uint32_t item, uint32_t kind)
{
    // The picture that follows the pointer: the item's first image.
    HGrModel model = StartMenuIconBuildDragModel(
        StartMenuGetIconImage(item), FramePoint{START_MENU_ICON_SIZE, START_MENU_ICON_SIZE},
        FramePoint{START_MENU_ICON_HALF, START_MENU_ICON_HALF});
    // The drag frame receives the model by address while it is created, so this function's own
    // handle is closed only after that call.
    FrameCreateDragFrame(0, CtlDragModelProc, &model,
                         FramePoint{START_MENU_ICON_SIZE, START_MENU_ICON_SIZE}, FramePoint{0, 0});
    HandleCloseSafe(model);
    uint32_t dragged = item;
    FrameDragBegin(source, 0, 0, kind, &dragged, sizeof(dragged));
}

void StartMenuIconDragEnd(uint32_t source)
{
    FrameDestroyDragFrame();
    FrameClearCursor(source);
}

// A desktop icon: a game button with the item's picture that its parent
// activates when clicked; dragged, it moves, or goes when dropped on the bar.
int32_t StartMenuIconProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            // The button's layers first, the picture over them.
            const int32_t result = UiCtlBoundProc<CSmIcon, UiCtlBtnProc>(hdr, msg, out);
            // Drawn after the bound procedure, which has handled the message for the button by
            // then; its result is still what the caller gets.
            SmIconDraw(*UiCtlInstanceOf<CSmIcon>(hdr),
                       *static_cast<const FrameContentBuiltRec*>(msg));
            return result;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            // A moved icon may be dropped over another icon and is then placed. Other drag kinds
            // leave the result untouched.
            if (rec && rec->result && rec->kind == START_MENU_DRAG_ICON)
                *rec->result = int32_t(START_MENU_DRAG_RESULT_PLACE);
            return 0;
        }
        case FRAME_MSG_DRAG_MOVE: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            // A result of 0 means that no target has accepted the drag so far, and the cursor is
            // told so.
            if (rec)
                GmCursorDragMove(hdr->frameId, rec->resultValue != 0);
            return 0;
        }
        case FRAME_MSG_DRAG_END:
            if (msg)
                SmIconDragEnd(UiCtlInstanceOf<CSmIcon>(hdr),
                              *static_cast<const FrameDragRec*>(msg));
            return 0;
        case START_MENU_ICON_MSG_HIGHLIGHT:
            // The message argument is the number itself, not a pointer, and must not be
            // dereferenced.
            UiCtlInstanceOf<CSmIcon>(hdr)->m_highlight = uint32_t(reinterpret_cast<uintptr_t>(msg));
            FrameInvalidateContent(hdr->frameId);
            return 0;
        default:
            return UiCtlBoundProc<CSmIcon, UiCtlBtnProc>(hdr, msg, out);
    }
}
