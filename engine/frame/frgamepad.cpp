// Gamepad navigation: gamepad buttons mapped to keys, frames listening to the
// sticks and buttons, and a gamepad focus moved between focusable frames by
// the direction buttons, marked by an indicator image.
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlimage.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Turns gamepad input into moves of a focus between frames, messages to listening frames and key
// presses from per-modifier maps. A button press tries these in that order, and s_keyOf keeps the
// outcome so that the release can match it. MoveFocus and EndFocusMode tell the frames concerned,
// broadcast the change and place or hide the indicator. Handlers of those messages may destroy
// frames or change the focus, so ids and static state are checked again in several places after
// sending.
enum : uint32_t
{
    ACTION_NONE = 0,
    ACTION_ENTER = 1,
    ACTION_BACK = 2,
    ACTION_LEFT = 3,
    ACTION_RIGHT = 4,
    ACTION_UP = 5,
    ACTION_DOWN = 6,
};

// A zero entry has no navigation meaning, so such a button can still reach the listeners and key
// maps in focus mode. Buttons 13 to 16 move down, left, up and right.
const uint32_t ACTION_MAPPING[GAMEPAD_BUTTON_COUNT] = {
    0,           ACTION_ENTER, ACTION_BACK,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ACTION_DOWN,
    ACTION_LEFT, ACTION_UP,    ACTION_RIGHT,
};

const uint32_t BUTTON_FOCUS_MODE = 6;
const uint32_t BUTTON_MODIFIER_A = 9;
const uint32_t BUTTON_MODIFIER_B = 10;
const int32_t KEY_CONSUMED = -1;
const int32_t INDICATOR_ORDER = 0x7fffffff;

typedef LIST_DECLARE(Frame, gamepadLink) ListenerList;
ListenerList s_listeners;

bool s_mode;
bool s_focusMode;
Frame* s_focus;
// Bounds the navigation: going back stops here, and directional moves search no wider than this
// frame.
Frame* s_navRoot;
uint32_t s_indicator; // frame id, 0 for none
FramePoint s_indicatorOffset;
FramePoint s_indicatorSize;
// What the press of each held button led to: 0 for no key, KEY_CONSUMED, or the key code sent
// down. The release reads this rather than the maps, because the modifiers or maps may have
// changed in between.
int32_t s_keyOf[GAMEPAD_BUTTON_COUNT];
bool s_modA, s_modB;
uint32_t s_maps[3][GAMEPAD_BUTTON_COUNT];

uint32_t IdOf(const Frame* frame)
{
    return frame ? frame->msg.m_frameId : 0;
}

FramePoint Point(const Frame* frame)
{
    const FrameRect& r = frame->rect.m_frame;
    // One coordinate of zero or more is enough to select the anchor, measured from the bottom-left
    // corner. The centre is used when both are negative.
    if (frame->gamepadAnchor.x >= 0 || frame->gamepadAnchor.y >= 0)
        return FramePoint{r.left + frame->gamepadAnchor.x, r.bottom + frame->gamepadAnchor.y};
    return FramePoint{(r.left + r.right) * 0.5f, (r.bottom + r.top) * 0.5f};
}

bool Focusable(const Frame* frame)
{
    return (frame->gamepadFlags & FRAME_GAMEPAD_ENABLE_FOCUS) != 0;
}

Frame* FirstChild(Frame* parent)
{
    return FrRelationGetRelative(parent, FRAME_REL_FIRST_CHILD, nullptr);
}

Frame* NextChild(Frame* parent, Frame* child)
{
    return FrRelationGetRelative(parent, FRAME_REL_NEXT_SIBLING, child);
}

// The focusable frame inside `parent` nearest the screen's top-left corner.
Frame* Nearest(Frame* parent, float* bestScore)
{
    // y grows upwards, so the distance to the top is the height minus r.bottom. On a screen 600
    // high, a frame with left 30 and bottom 560 scores 30 * 30 + 40 * 40 = 2500, and the smallest
    // score wins.
    const float height = std::nearbyint(FrameGetScreenSize().y);
    Frame* best = nullptr;
    for (Frame* child = FirstChild(parent); child; child = NextChild(parent, child)) {
        float score;
        Frame* found;
        // A focusable child stands for its whole subtree. The search descends only through
        // children that cannot take the focus, so nested focusable frames are reached by entering
        // their parent first.
        if (Focusable(child)) {
            const FrameRect& r = child->rect.m_frame;
            score = r.left * r.left + (height - r.bottom) * (height - r.bottom);
            found = child;
        } else {
            found = Nearest(child, &score);
        }
        if (found && (!best || score < *bestScore)) {
            best = found;
            *bestScore = score;
        }
    }
    return best;
}

Frame* NearestInside(Frame* parent)
{
    float score = 0;
    return Nearest(parent, &score);
}

// Finds the best focusable frame towards `dir`, or null; here the highest score wins, unlike in
// Nearest. `exclude` is skipped with everything below it, so the current focus cannot find itself
// or its contents.
Frame* Directional(Frame* parent, Frame* exclude, FramePoint start, FramePoint dir,
                   float* bestScore)
{
    const FramePoint screen = FrameGetScreenSize();
    const float w = std::nearbyint(screen.x), h = std::nearbyint(screen.y);
    Frame* best = nullptr;
    for (Frame* child = FirstChild(parent); child; child = NextChild(parent, child)) {
        if (child == exclude || !FrIsVisible(child))
            continue;
        float score = 0;
        Frame* found = nullptr;
        if (Focusable(child)) {
            const FramePoint p = Point(child);
            const FramePoint v{p.x - start.x, p.y - start.y};
            const float len = std::sqrt(v.x * v.x + v.y * v.y);
            // Cosine of the angle between `dir` and the way to the candidate. Zero or less means
            // sideways, behind or the same point, which rules it out.
            const float along = len > 0 ? (v.x * dir.x + v.y * dir.y) / len : 0;
            if (along > 0) {
                // Adds closeness on each axis to the cosine. On a 1000 by 500 screen, moving right
                // from (100, 100), a frame at (200, 100) gets 1 + 0.9 + 1 = 2.9 and one at (200,
                // 200) about 0.71 + 0.9 + 0.8 = 2.41, so the straight one wins.
                score = along + (w > 0 ? 1 - std::fabs(v.x) / w : 1) +
                        (h > 0 ? 1 - std::fabs(v.y) / h : 1);
                found = child;
            }
        } else {
            found = Directional(child, exclude, start, dir, &score);
        }
        if (found && (!best || score > *bestScore)) {
            best = found;
            *bestScore = score;
        }
    }
    return best;
}

void PlaceIndicator(FramePoint point)
{
    if (!s_indicator || !FrameIsValid(s_indicator) || !FrameIsValid(0))
        return;
    const FrameRect& rc = FrGetRoot()->rect.m_client;
    FrameSetRect(s_indicator,
                 FramePoint{point.x + s_indicatorOffset.x - rc.left,
                            point.y + s_indicatorOffset.y - rc.bottom},
                 s_indicatorSize);
}

void ShowIndicator(bool show)
{
    if (s_indicator && FrameIsValid(s_indicator))
        FrameShow(s_indicator, show ? 1 : 0);
}

void SendFocus(Frame* frame, uintptr_t value)
{
    frame->msg.Send(FRAME_MSG_MOUSE_FOCUS, reinterpret_cast<void*>(value), nullptr);
}

// The old frame is told first, then the new one, then everyone by broadcast. Ids are taken up
// front because a handler may destroy either frame, after which its pointer must not be used.
void MoveFocus(Frame* next)
{
    Frame* old = s_focus;
    const uint32_t oldId = IdOf(old);
    const uint32_t nextId = IdOf(next);
    if (old)
        SendFocus(old, 0);
    if (!FrameIsValid(nextId))
        return;
    s_focus = next;
    SendFocus(next, 1);
    // The handler may have destroyed the frame or moved the focus on. A nested move has then
    // placed the indicator and broadcast by itself, and this older one must not override it.
    if (!FrameIsValid(nextId) || s_focus != next)
        return;
    PlaceIndicator(Point(next));
    FrTooltipSetActive(next);
    uint32_t ids[2] = {nextId, FrameIsValid(oldId) ? oldId : 0};
    FrMsgBroadcast(FRAME_MSG_MOUSE_FOCUS_CHANGED, ids, nullptr);
}

void EndFocusMode()
{
    Frame* old = s_focus;
    const uint32_t oldId = IdOf(old);
    // Cleared before any message goes out, so a handler that calls back in finds no focus and the
    // frame is not told twice.
    s_focus = nullptr;
    if (old && FrameIsValid(oldId) && !old->tearingDown)
        SendFocus(old, 0);
    FrTooltipSetActive(nullptr);
    if (s_focusMode) {
        uint32_t ids[2] = {0, FrameIsValid(oldId) ? oldId : 0};
        FrMsgBroadcast(FRAME_MSG_MOUSE_FOCUS_CHANGED, ids, nullptr);
    }
    s_focusMode = false;
    s_navRoot = nullptr;
    ShowIndicator(false);
}

void StartFocusMode(Frame* root)
{
    s_focusMode = true;
    s_navRoot = root;
    Frame* target = Focusable(root) ? root : NearestInside(root);
    if (!target) {
        EndFocusMode();
        return;
    }
    MoveFocus(target);
    // Handlers run by MoveFocus may have ended focus mode; showing the indicator then would leave
    // it without a focus.
    if (s_focusMode)
        ShowIndicator(true);
}

// Needs a focus. Returns true for every known action even when nothing moves, so a direction
// button with no target is not passed on as a key press.
bool PerformAction(uint32_t action)
{
    Frame* focus = s_focus;
    ASSERT_MSG(focus, "s_focus != NULL");
    switch (action) {
        case ACTION_ENTER:
            if (Frame* inside = NearestInside(focus))
                MoveFocus(inside);
            return true;
        case ACTION_BACK: {
            for (Frame* a = FrGetParent(focus); a; a = FrGetParent(a)) {
                // Tested before the root check, so a focusable root can still take the focus.
                // Without a focusable ancestor up to the root, going back leaves focus mode.
                if (Focusable(a)) {
                    MoveFocus(a);
                    return true;
                }
                if (a == s_navRoot)
                    break;
            }
            EndFocusMode();
            return true;
        }
        case ACTION_LEFT:
        case ACTION_RIGHT:
        case ACTION_UP:
        case ACTION_DOWN: {
            // The order must follow ACTION_LEFT to ACTION_DOWN, as the action is the index:
            // ACTION_UP gives 5 - 3 = 2, which is (0, 1), upwards.
            static const FramePoint DIRS[] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
            const FramePoint dir = DIRS[action - ACTION_LEFT];
            if (focus == s_navRoot)
                return true;
            Frame* scope = FrGetParent(focus);
            // Climbs past plain containers to the nearest focusable ancestor or the root. A move
            // thus stays inside the group that was entered, and ACTION_BACK is the way out.
            while (scope && scope != s_navRoot && !Focusable(scope))
                scope = FrGetParent(scope);
            if (!scope)
                return true;
            float score = 0;
            if (Frame* target = Directional(scope, focus, Point(focus), dir, &score)) {
                ASSERT_MSG(Focusable(target),
                           "target.frame->gamepad.TestFlags(FRAME_GAMEPAD_ENABLE_FOCUS)");
                MoveFocus(target);
            }
            return true;
        }
        default:
            return false;
    }
}

// Sends to the listeners with the flag, highest order value first (among
// equal values the one promoted last first), until one handles it.
void SendToListeners(uint32_t flag, uint32_t msgId, void* msg)
{
    // Ids are collected before sending, because a handler may destroy frames or relink the list
    // during the walk.
    TArray<uint32_t> ids;
    TArray<int32_t> orders;
    for (Frame* frame = s_listeners.Tail(); frame; frame = s_listeners.Prev(frame)) {
        if (!(frame->gamepadFlags & flag))
            continue;
        const int32_t order = FrRelationGetOrder(frame);
        unsigned at = 0;
        // Keeps descending order and passes equal values, so they stay in the order of the walk.
        // Orders met as 1, 3, 3 become 3, 3, 1, with the first 3 still ahead.
        while (at < orders.Count() && orders[at] >= order)
            ++at;
        ids.Insert(at, IdOf(frame));
        orders.Insert(at, order);
    }
    for (unsigned i = 0; i < ids.Count(); ++i) {
        if (!FrameIsValid(ids[i]))
            continue;
        uint32_t handled = 0;
        FrameLookup(ids[i])->msg.Send(msgId, msg, &handled);
        if (handled)
            return;
    }
}

void GamepadState(Frame* frame, uint32_t newState, uint32_t changed)
{
    if (!s_focus || !((newState | changed) & FRAME_STATE_RESOLVED))
        return;
    bool inside = false;
    for (Frame* f = frame; f; f = FrGetParent(f))
        inside = inside || f == s_focus;
    if (!inside)
        return;
    if (!(newState & FRAME_STATE_RESOLVED)) {
        EndFocusMode();
        return;
    }
    const FrameRect& r = s_focus->rect.m_frame;
    PlaceIndicator(FramePoint{(r.left + r.right) * 0.5f, (r.bottom + r.top) * 0.5f});
}

void GamepadDestroy(Frame* frame)
{
    if (frame->gamepadLink.IsLinked())
        s_listeners.Unlink(frame);
    if (IdOf(frame) == s_indicator)
        s_indicator = 0;
    if (frame == s_focus) {
        // Cleared first so that EndFocusMode sends nothing to the frame being destroyed and names
        // no old frame in its broadcast.
        s_focus = nullptr;
        EndFocusMode();
    } else if (frame == s_navRoot) {
        EndFocusMode();
    }
}

} // namespace

void FrGamepadInstallHooks()
{
    FrPartHooks* hooks = FrGetPartHooks();
    hooks->gamepadDestroy = GamepadDestroy;
    hooks->gamepadState = GamepadState;
}

Frame* FrGamepadGetFocus()
{
    return s_focus;
}

void FrGamepadReset()
{
    s_focus = nullptr;
    s_focusMode = false;
    s_navRoot = nullptr;
    if (s_indicator && FrameIsValid(s_indicator))
        FrameDestroy(s_indicator);
    s_indicator = 0;
    s_listeners.UnlinkAll();
    std::memset(s_keyOf, 0, sizeof(s_keyOf));
    s_modA = s_modB = false;
    if (s_mode) {
        s_mode = false;
        FrMouseSetHoverSuspended(false);
        FrameShowCursor(1);
    }
}

void FrameSetGamepadFlags(uint32_t frameId, uint32_t set, uint32_t clear)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    // The clear bits are applied last and win: flags 4 with set 3 and clear 1 give 6.
    frame->gamepadFlags = (frame->gamepadFlags | set) & ~clear;
}

// This is also how a frame joins the listeners at all. The tail is where SendToListeners starts,
// so the frame comes first among those of equal order.
void FrameGamepadPromote(uint32_t frameId)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    if (frame->gamepadLink.IsLinked())
        s_listeners.Unlink(frame);
    s_listeners.LinkTail(frame);
}

void FrameSetGamepadAnchor(uint32_t frameId, FramePoint anchor)
{
    ASSERT(frameId);
    FrameLookup(frameId)->gamepadAnchor = anchor;
}

void FrameSetGamepadFocus(uint32_t frameId)
{
    Frame* frame = FrameLookup(frameId);
    if (!s_mode)
        return;
    if (s_focusMode)
        EndFocusMode();
    StartFocusMode(frame);
}

uint32_t FrameGetGamepadFocus()
{
    return IdOf(s_focus);
}

void FrameSetGamepadIndicator(const char16_t* artFilename, GrDims imageSize, GrPos hotSpot)
{
    if (s_indicator) {
        const uint32_t old = s_indicator;
        s_indicator = 0;
        if (FrameIsValid(old))
            FrameDestroy(old);
    }
    if (!artFilename)
        return;
    HGrMaterial material = FrModelArtMaterial(artFilename, GR_TEXOP_BLEND_ALPHA, 0);
    const uint32_t id = FrameCreateInternal(FrGetRoot(), FRAME_STYLE_OVERLAY_ROOT, 0, CtlImgProc,
                                            nullptr, nullptr);
    if (!FrameIsValid(id)) {
        HandleClose(material);
        return;
    }
    s_indicator = id;
    s_indicatorSize = FramePoint{float(imageSize.x), float(imageSize.y)};
    // Leads from the target point to the image's bottom-left corner, with the hot spot measured
    // from the top-left. A 32 by 32 image with hot spot (4, 6) gets (-4, -26), so its top edge
    // lies 6 above the point.
    s_indicatorOffset = FramePoint{-float(hotSpot.x), float(hotSpot.y) - float(imageSize.y)};
    FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
    FrameSetDepth(id, INDICATOR_ORDER);
    FrameSetOffset(id, s_indicatorSize);
    CtlImgSetImage(id, material, s_indicatorSize, FramePoint{1, 1}, FramePoint{0, 0});
    HandleClose(material);
    if (!FrameIsValid(id))
        return;
    FrameShow(id, s_focusMode ? 1 : 0);
    if (s_focus)
        PlaceIndicator(Point(s_focus));
}

void FrameSetGamepadButtonMap(uint32_t modifier, unsigned buttonsCount, const uint32_t* keys)
{
    ASSERT_MSG(modifier == 0 || modifier == BUTTON_MODIFIER_A || modifier == BUTTON_MODIFIER_B,
               "IsValidModifier(modifier)");
    ASSERT_MSG(buttonsCount == GAMEPAD_BUTTON_COUNT, "buttonsCount == GAMEPAD_BUTTON_COUNT");
    ASSERT(keys);
    const unsigned map = modifier == 0 ? 0 : modifier == BUTTON_MODIFIER_A ? 1 : 2;
    std::memcpy(s_maps[map], keys, sizeof(s_maps[map]));
}

void FrameSetGamepadMode(uint32_t on)
{
    // Axis and button input calls this every time, so a repeated call must not redo the cursor,
    // hover and tooltip changes.
    if (bool(on) == s_mode)
        return;
    s_mode = on != 0;
    if (s_mode) {
        FrameShowCursor(0);
        FrMouseSetHoverSuspended(true);
        FrTooltipSetActive(nullptr);
    } else {
        FrameShowCursor(1);
        EndFocusMode();
        FrMouseSetHoverSuspended(false);
    }
}

bool FrameIsGamepadMode()
{
    return s_mode;
}

void FrameOnGamepadConnect(uint32_t index, bool connected)
{
    FrMsgBroadcast(connected ? FRAME_MSG_GAMEPAD_CONNECTED : FRAME_MSG_GAMEPAD_DISCONNECTED, &index,
                   nullptr);
}

void FrameOnGamepadAxes(const void* record, unsigned bytes)
{
    FrameSetGamepadMode(1);
    // Listeners get 28 bytes whatever the record's length: shorter ones are padded with zeros,
    // longer ones cut.
    uint8_t copy[28] = {};
    std::memcpy(copy, record, std::min<unsigned>(bytes, sizeof(copy)));
    SendToListeners(FRAME_GAMEPAD_STICKS, FRAME_MSG_GAMEPAD_FIRST + 1, copy);
}

void FrameOnGamepadButton(uint32_t index, uint32_t button, bool down)
{
    if (button >= GAMEPAD_BUTTON_COUNT) {
        LOG_AT(2, "Frame: gamepad button %u dropped", button);
        return;
    }
    FrameSetGamepadMode(1);
    if (!down) {
        if (button == BUTTON_FOCUS_MODE) {
            s_keyOf[button] = 0;
            return;
        }
        if (button == BUTTON_MODIFIER_A || button == BUTTON_MODIFIER_B) {
            (button == BUTTON_MODIFIER_A ? s_modA : s_modB) = false;
            s_keyOf[button] = 0;
            return;
        }
        // If a button went down as key 65 while a modifier was held, it still sends key 65 up when
        // the modifier was let go first, so no key stays stuck.
        const int32_t key = s_keyOf[button];
        s_keyOf[button] = 0;
        if (key == KEY_CONSUMED)
            return;
        FrameGamepadRec rec{index, button};
        SendToListeners(FRAME_GAMEPAD_BUTTONS, FRAME_MSG_GAMEPAD_LAST, &rec);
        if (key)
            FrameOnKeyUp(FrameKeyRec{uint32_t(key), 0, 0});
        return;
    }

    if (button == BUTTON_FOCUS_MODE) {
        s_keyOf[button] = KEY_CONSUMED;
        if (s_focusMode)
            EndFocusMode();
        else if (FrameIsValid(0))
            StartFocusMode(FrGetRoot());
        return;
    }
    if (button == BUTTON_MODIFIER_A || button == BUTTON_MODIFIER_B) {
        (button == BUTTON_MODIFIER_A ? s_modA : s_modB) = true;
        s_keyOf[button] = KEY_CONSUMED;
        return;
    }
    const uint32_t action = ACTION_MAPPING[button];
    if (s_focusMode && action) {
        Frame* focus = s_focus;
        ASSERT_MSG(focus, "s_focus != NULL");
        uint32_t handled = 0;
        if (focus->gamepadFlags & FRAME_GAMEPAD_ACTIONS) {
            FrameGamepadRec rec{index, action};
            focus->msg.Send(FRAME_MSG_GAMEPAD_FIRST, &rec, &handled);
        }
        // The frame's own handler may have ended focus mode or dropped the focus, which
        // PerformAction needs, so both are looked at again.
        if (!handled && s_focusMode && s_focus)
            handled = PerformAction(action);
        if (handled) {
            s_keyOf[button] = KEY_CONSUMED;
            return;
        }
    }
    // A listener that handles this stops the other listeners only; the mapped key is sent
    // regardless.
    FrameGamepadRec rec{index, button};
    SendToListeners(FRAME_GAMEPAD_BUTTONS, FRAME_MSG_GAMEPAD_FIRST + 2, &rec);
    const unsigned map = s_modB ? 2 : s_modA ? 1 : 0;
    const uint32_t key = s_maps[map][button];
    s_keyOf[button] = int32_t(key);
    if (key)
        FrameOnKeyDown(FrameKeyRec{key, 0, 0});
}
