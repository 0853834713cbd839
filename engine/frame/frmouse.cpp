// The mouse part: hit testing in drawing order, the mouse focus, buttons
// captured by the frame that got their press, wheel turns, the open pop-up
// and drag and drop. It runs on the interactive context's thread.
#include "engine/frame/frame.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Turns mouse events into messages to frames. A hit test walks the drawing order from the top, and
// its result moves the mouse focus, the non-client focus or, during a drag, the drop target. A
// press is recorded as a node in s_buttons and in the focus frame's own list, so its release
// reaches that frame wherever the mouse is. Handlers can re-enter this code and destroy frames,
// which is why ids are taken before a message and checked with FrameIsValid after it. Changes to
// frames set HOVER_DIRTY, and FrameMouseUpdate then repeats the hover at the last position.
const uint32_t HOVER_DIRTY = 0x1;
// Stops the ordinary hover in HoverUpdate; a running drag is still followed.
const uint32_t HOVER_SUSPENDED = 0x2;
const unsigned EXTRA_BUTTON_KEY = 107; // buttons 3 and 4 are keys 110 and 111

// The buttons held by frames, in order of their presses. Each node is also on its frame's
// m_dispatchList, and the loops that delete nodes rely on deletion unlinking them.
FrButtonGlobalList s_buttons;
Frame* s_frmouseFocus;
Frame* s_nonclientFocus;
// The innermost open pop-up; when it is released, its nearest pop-up ancestor takes its place.
Frame* s_ephemeral;
// Non-null exactly while a drag is running, apart from the clean-up in DragEnd.
Frame* s_dragSource;
Frame* s_dragTarget;
uint32_t s_dragButton;
uint32_t s_dragFlags;
uint32_t s_dragKind;
const void* s_dragData;
// The drag's own copy of the data, freed by DragEnd. It stays null when FrameDragBegin got 0 bytes
// and s_dragData is the caller's pointer.
void* s_dragCopy;
// The target's answer, written through the pointer in its drag record: non-zero accepts the drop.
// It is set to 0 before the target is asked, so a target that does not answer refuses.
int32_t s_dropResult;
uint32_t s_hoverFlags = HOVER_DIRTY;
// The last move event. Until the first move its position is infinite, which HitTest treats as no
// hit.
FrameMouseEvent s_last = {
    0, 0, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0, 0};

uint32_t FrmouseIdOf(Frame* frame)
{
    return frame ? frame->msg.m_frameId : 0;
}

// A disabled ancestor disables the frame too. The walk ends at a top-level frame, after testing
// it, so what lies above does not count.
bool IsEnabled(Frame* frame)
{
    for (Frame* f = frame; f; f = FrGetParent(f)) {
        if (f->state.Test(FRAME_STATE_DISABLED))
            return false;
        if (f->styles & FRAME_STYLE_TOP_LEVEL)
            break;
    }
    return true;
}

// Event positions are fractions of the screen: x 0.5 on a screen 800 wide gives 400.
FramePoint ScreenPoint(const FrameMouseEvent& evt)
{
    const FramePoint screen = FrameGetScreenSize();
    return FramePoint{evt.x * screen.x, evt.y * screen.y};
}

// The position in the frame's client coordinates, normalised for a frame
// that draws its own projection.
FramePoint FramePointOf(Frame* frame, const FrameMouseEvent& evt)
{
    const FramePoint p = ScreenPoint(evt);
    const FrameRect& c = frame->rect.m_client;
    FramePoint local{p.x - c.left, p.y - c.bottom};
    // Maps the client area to -1 to 1. With left 100, right 300 and the mouse at 250, local.x is 2
    // * 150 / 200 - 1 = 0.5; an area without size gives 0 instead of a division by zero.
    if (frame->styles & FRAME_STYLE_OWN_PROJECTION) {
        const float w = c.right - c.left, h = c.top - c.bottom;
        local.x = w > 0 ? 2 * local.x / w - 1 : 0;
        local.y = h > 0 ? 2 * local.y / h - 1 : 0;
    }
    return local;
}

// Returns the topmost visible frame that has all the requested flags and reports a hit, with the
// element hit. Whether the frame is enabled is left to the caller, so a disabled frame still
// covers those below it.
Frame* HitTest(const FrameMouseEvent& evt, uint32_t flags, uint32_t* element)
{
    *element = 0;
    if (std::isinf(evt.x) || std::isinf(evt.y) || std::isnan(evt.x) || std::isnan(evt.y))
        return nullptr;
    const FramePoint p = ScreenPoint(evt);
    unsigned count = 0;
    Frame* const* order = FrCacheGetOrder(&count);
    // The order runs from bottom to top, so it is read backwards; a count of 0 skips the loop.
    for (unsigned i = count; i--;) {
        Frame* frame = order[i];
        if ((frame->mouse.m_flags & flags) == flags && FrIsVisible(frame)) {
            if (uint32_t hit = FrRectHitTest(frame, p)) {
                *element = hit;
                return frame;
            }
        }
        // Nothing below a modal frame is hit.
        if (frame->styles & FRAME_STYLE_MODAL)
            break;
    }
    return nullptr;
}

void SendMouse(Frame* frame, uint32_t msgId, const FrameMouseEvent& evt, uint32_t over)
{
    const FramePoint p = FramePointOf(frame, evt);
    FrameMouseRec rec{evt.button,   evt.flags & 1, p.x, p.y, over, frame->mouse.m_buttonState,
                      evt.modifiers};
    frame->msg.Send(msgId, &rec, nullptr);
}

// Moves a focus pointer marked by a state bit and announced by a message.
void SetPointer(Frame** pointer, Frame* next, uint32_t stateBit, uint32_t msgId)
{
    ASSERT_MSG(*pointer != next, "currFocus[0] != nextFocus");
    Frame* old = *pointer;
    const uint32_t oldId = FrmouseIdOf(old);
    const uint32_t nextId = FrmouseIdOf(next);
    *pointer = nullptr;
    if (old) {
        FrameStateChange(old, 0, stateBit, 0);
        old->msg.Send(msgId, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    }
    // The old frame's handler may have moved the pointer or destroyed the next frame. In both
    // cases the outcome of the handler stands and this move is given up.
    if (old && next && (*pointer || !FrameIsValid(nextId)))
        return;
    *pointer = next;
    if (next) {
        FrameStateChange(next, stateBit, 0, 0);
        next->msg.Send(msgId, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    }
    // Only the mouse focus is broadcast and changes the cursor; the drop target shares the rest of
    // the steps. An old frame that died on the way is reported as 0.
    if (pointer == &s_frmouseFocus) {
        uint32_t ids[2] = {nextId, FrameIsValid(oldId) ? oldId : 0};
        FrMsgBroadcast(FRAME_MSG_MOUSE_FOCUS_CHANGED, ids, nullptr);
        FrCursorActivate(s_frmouseFocus);
    }
}

// The comparison is needed because SetPointer asserts a real change.
void FrmouseSetFocus(Frame* frame)
{
    if (frame != s_frmouseFocus)
        SetPointer(&s_frmouseFocus, frame, FRAME_STATE_MOUSE_FOCUS, FRAME_MSG_MOUSE_FOCUS);
}

// The frame whose non-client elements the mouse is over or pressed.
void SetNonClientFocus(Frame* frame)
{
    if (frame == s_nonclientFocus)
        return;
    Frame* old = s_nonclientFocus;
    // Stored before the old frame is told, so code run by FrNonClientLeave already sees the new
    // one.
    s_nonclientFocus = frame;
    if (old)
        FrNonClientLeave(old);
}

void SetTarget(Frame* frame)
{
    if (frame != s_dragTarget)
        SetPointer(&s_dragTarget, frame, FRAME_STATE_DROP_TARGET, FRAME_MSG_DROP_TARGET);
}

// The ids of the frames holding one of the event's held buttons, each once.
void CollectHolders(const FrameMouseEvent& evt, TArray<uint32_t>* ids)
{
    for (FrButtonNode* node = s_buttons.Head(); node; node = s_buttons.Next(node)) {
        if (!(evt.buttonState & (1u << node->button)))
            continue;
        const uint32_t id = FrmouseIdOf(node->frame);
        bool already = false;
        for (unsigned i = 0; i < ids->Count(); ++i)
            already = already || (*ids)[i] == id;
        if (!already)
            ids->Push(id);
    }
}

// Each frame holding one of the held buttons gets the message once.
void SendToHolders(uint32_t msgId, const FrameMouseEvent& evt, Frame* found)
{
    TArray<uint32_t> sent;
    CollectHolders(evt, &sent);
    for (unsigned i = 0; i < sent.Count(); ++i) {
        if (!FrameIsValid(sent[i]))
            continue;
        Frame* frame = FrameLookup(sent[i]);
        SendMouse(frame, msgId, evt, msgId == FRAME_MSG_MOUSE_DELTA ? 0 : frame == found);
    }
}

// The target gets a pointer to write its answer; the source gets null there and reads the current
// answer from the value in the record.
void SendDrag(Frame* frame, uint32_t msgId, const FrameMouseEvent& evt, bool resultPointer)
{
    const FramePoint p = FramePointOf(frame, evt);
    FrameDragRec rec{p.x,
                     p.y,
                     s_dragKind,
                     s_dragData,
                     resultPointer ? &s_dropResult : nullptr,
                     s_dropResult,
                     evt.modifiers,
                     evt.flags & 1};
    frame->msg.Send(msgId, &rec, nullptr);
}

// Ends a drag, or does nothing of note when none is running. Callers set s_dropResult first,
// because the source reads it in its end message.
void DragEnd()
{
    if (Frame* source = s_dragSource) {
        // Cleared before the message, so a handler that ends the drag again does not cause a
        // second one. The data is freed after the message because the record still points to it.
        s_dragSource = nullptr;
        SendDrag(source, FRAME_MSG_DRAG_END, s_last, false);
    }
    if (s_dragCopy) {
        MEM_FREE(s_dragCopy);
        s_dragCopy = nullptr;
    }
    s_dragData = nullptr;
    FrameDestroyDragFrame();
    SetTarget(nullptr);
    s_hoverFlags |= HOVER_DIRTY;
}

void HoverUpdate(const FrameMouseEvent& evt)
{
    // Cleared first, so a request made by a handler during this update survives until the next
    // one.
    s_hoverFlags &= ~HOVER_DIRTY;
    uint32_t element;
    if (s_dragSource) {
        Frame* found = HitTest(evt, FRAME_MOUSE_DROP, &element);
        // The tooltip gets the frame before the enabled test, so a disabled frame can still be
        // passed to it.
        FrTooltipSetActive(found);
        if (found && !IsEnabled(found))
            found = nullptr;
        SetTarget(found);
        // The target is asked afresh on each update, and the source then hears the answer in its
        // move message; without a target that answer is 0.
        s_dropResult = 0;
        if (s_dragTarget)
            SendDrag(s_dragTarget, FRAME_MSG_DRAG_OVER, evt, true);
        // Tested again because the target's handler may have ended the drag.
        if (s_dragSource)
            SendDrag(s_dragSource, FRAME_MSG_DRAG_MOVE, evt, false);
        return;
    }
    if (s_hoverFlags & HOVER_SUSPENDED)
        return;
    Frame* found = HitTest(evt, FRAME_MOUSE_HOVER, &element);
    FrTooltipSetActive(found);
    if (found && !IsEnabled(found))
        found = nullptr;
    const uint32_t foundId = FrmouseIdOf(found);
    // While a frame holds a button the mouse focus does not move; the holders get the move, with a
    // flag telling whether the mouse is over them.
    if (s_buttons.Head()) {
        SendToHolders(FRAME_MSG_MOUSE_MOVE, evt, found);
    } else {
        // A button pressed on a non-client element keeps its frame until the
        // release, wherever a quick drag takes the mouse.
        if (!evt.buttonState)
            SetNonClientFocus(found);
        if (found && !FrameIsValid(foundId))
            found = nullptr;
        // Only element 1 gives the mouse focus. Over another element the focus is cleared and the
        // frame is served by the non-client calls.
        FrmouseSetFocus(found && element == 1 ? found : nullptr);
        if (s_frmouseFocus)
            SendMouse(s_frmouseFocus, FRAME_MSG_MOUSE_MOVE, evt, 1);
    }
    if (Frame* nc = s_nonclientFocus)
        FrNonClientMove(nc, evt, found && FrameIsValid(foundId) && nc == found ? element : 0);
}

// During a drag, a press or release of the drag button may drop.
bool DropCheck(const FrameMouseEvent& evt)
{
    const bool held = (evt.buttonState & (1u << s_dragButton)) != 0;
    const bool pressMode = (s_dragFlags & FRAME_DRAG_DROP_ON_PRESS) != 0;
    // Without the press flag the drop happens once the drag button is up, with the flag once it is
    // down. For button 0, a buttonState of 0 drops in the first mode and 1 in the second.
    if (held != pressMode)
        return false;
    s_dropResult = 0;
    if (Frame* target = s_dragTarget) {
        const uint32_t targetId = FrmouseIdOf(target);
        // The target is asked once more at the drop position and gets the drop only if it accepts
        // and still exists. The drag ends in either case.
        SendDrag(target, FRAME_MSG_DRAG_OVER, evt, true);
        if (s_dropResult && FrameIsValid(targetId))
            SendDrag(target, FRAME_MSG_DROP, evt, true);
    }
    DragEnd();
    return true;
}

// Takes away what the frame holds of the mouse, for a frame that is released or disabled. Held
// buttons are ended with a release message at the last position, marked as not over the frame; if
// a handler destroys the frame, the rest is skipped.
void ReleaseMouseState(Frame* frame)
{
    const uint32_t frameId = FrmouseIdOf(frame);
    while (FrButtonNode* node = frame->mouse.m_dispatchList.Head()) {
        const uint32_t bit = 1u << node->button;
        // The node and its bit go before the message, so the handler sees the button as up and a
        // nested call does not release it twice.
        MEM_DELETE(node);
        ASSERT_MSG(frame->mouse.m_buttonState & bit, "m_buttonState & (1 << evt.button)");
        frame->mouse.m_buttonState &= ~bit;
        SendMouse(frame, FRAME_MSG_BUTTON_UP, s_last, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    if (frame == s_dragSource) {
        s_dropResult = 0;
        DragEnd();
    }
    if (frame == s_dragTarget)
        SetTarget(nullptr);
    if (frame == s_frmouseFocus)
        FrmouseSetFocus(nullptr);
    if (frame == s_nonclientFocus) {
        s_nonclientFocus = nullptr;
        FrNonClientLeave(frame);
    }
}

// Starts at the parent, so a pop-up does not find itself.
Frame* NearestPopupAncestor(Frame* frame)
{
    for (Frame* f = FrGetParent(frame); f; f = FrGetParent(f))
        if (f->styles & FRAME_STYLE_POPUP)
            return f;
    return nullptr;
}

// A frame counts as its own ancestor; FrameOnMouseDown needs this for a press on the pop-up
// itself.
bool IsAncestorOf(Frame* ancestor, Frame* frame)
{
    for (Frame* f = frame; f; f = FrGetParent(f))
        if (f == ancestor)
            return true;
    return false;
}

void MouseCreate(Frame* frame)
{
    s_hoverFlags |= HOVER_DIRTY;
    if (!(frame->styles & FRAME_STYLE_POPUP))
        return;
    // A pop-up inside the open one leaves it open; one elsewhere closes it. The new frame is
    // stored after the call because freeing the old one moves s_ephemeral in MouseRelease.
    if (s_ephemeral && !IsAncestorOf(s_ephemeral, frame))
        FrameFree(s_ephemeral);
    s_ephemeral = frame;
}

void MouseRelease(Frame* frame)
{
    if (frame == s_ephemeral)
        s_ephemeral = NearestPopupAncestor(frame);
    ReleaseMouseState(frame);
}

// Checks that MouseRelease ran first and that no handler gave the frame mouse state again; a
// pointer left here would dangle.
void MouseDestroy(Frame* frame)
{
    ASSERT_MSG(!frame->mouse.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_MSG(frame != s_dragSource, "Frame::FromMouse(this) != s_dragSource");
    ASSERT_MSG(frame != s_dragTarget, "Frame::FromMouse(this) != s_dragTarget");
    ASSERT_MSG(frame != s_ephemeral, "Frame::FromMouse(this) != s_ephemeral");
    ASSERT_MSG(frame != s_frmouseFocus, "Frame::FromMouse(this) != s_frmouseFocus");
    ASSERT_MSG(frame != s_nonclientFocus, "Frame::FromMouse(this) != s_nonclientFocus");
    ASSERT_MSG(!frame->mouse.m_buttonState, "!m_buttonState");
    s_hoverFlags |= HOVER_DIRTY;
}

void MouseState(Frame* frame, uint32_t newState, uint32_t changed)
{
    if (FrStateVisibilityChanged(newState, changed))
        s_hoverFlags |= HOVER_DIRTY;
    // Acts on the change to disabled, not on re-enabling. Frames below a disabled one are sorted
    // out by IsEnabled at the next hit.
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED))
        ReleaseMouseState(frame);
}

void RequestHover()
{
    s_hoverFlags |= HOVER_DIRTY;
}

// Escape cancels a drag, or else closes the open pop-up.
bool Escape()
{
    if (s_dragSource) {
        s_dropResult = 0;
        DragEnd();
        return true;
    }
    if (s_ephemeral) {
        FrameFree(s_ephemeral);
        return true;
    }
    return false;
}

bool FrmouseInstallHooks()
{
    FrPartHooks* hooks = FrGetPartHooks();
    hooks->mouseCreate = MouseCreate;
    hooks->mouseRelease = MouseRelease;
    hooks->mouseDestroy = MouseDestroy;
    hooks->mouseState = MouseState;
    hooks->requestHoverUpdate = RequestHover;
    FrameSetEscapeHandler(Escape);
    return true;
}
// Its initialiser installs the hooks before main code uses the mouse part.
const bool s_frmouseHooksInit = FrmouseInstallHooks();

uint32_t ButtonFlag(int32_t button)
{
    return button == 1 ? FRAME_MOUSE_MIDDLE : button == 2 ? FRAME_MOUSE_RIGHT : FRAME_MOUSE_LEFT;
}

} // namespace

uint32_t FrameSetMouseFlags(uint32_t frameId, uint32_t set, uint32_t clear)
{
    (void)s_frmouseHooksInit;
    ASSERT(frameId);
    CFrMouse& mouse = FrameLookup(frameId)->mouse;
    // Clearing comes before setting, so a bit in both masks ends up set: flags 3 with clear 1 and
    // set 5 become 7.
    mouse.m_flags = set | (mouse.m_flags & ~clear);
    return mouse.m_flags;
}

uint32_t FrameGetMouseFocus()
{
    if (FrameIsGamepadMode())
        return FrmouseIdOf(FrGamepadGetFocus());
    return FrmouseIdOf(s_frmouseFocus);
}

void FrMouseSetHoverSuspended(bool suspended)
{
    if (suspended)
        s_hoverFlags |= HOVER_SUSPENDED;
    else
        s_hoverFlags = (s_hoverFlags & ~HOVER_SUSPENDED) | HOVER_DIRTY;
}

// The position is given in fractions of the screen, as in mouse events. The element pointer may be
// null.
uint32_t FrameHitTest(float x, float y, uint32_t flags, uint32_t* element)
{
    FrameMouseEvent evt{0, 0, x, y, 0, 0};
    uint32_t hit = 0;
    Frame* frame = HitTest(evt, flags, &hit);
    if (element)
        *element = hit;
    return FrmouseIdOf(frame);
}

void FrameDragBegin(uint32_t sourceFrameId, uint32_t button, uint32_t flags, uint32_t kind,
                    const void* data, unsigned bytes)
{
    ASSERT_MSG(sourceFrameId, "sourceFrame");
    Frame* source = FrameLookup(sourceFrameId);
    // A running drag is ended as not dropped. Its source's handler may destroy the new source,
    // hence the check.
    if (s_dragSource) {
        s_dropResult = 0;
        DragEnd();
        if (!FrameIsValid(sourceFrameId))
            return;
    }
    s_dragButton = button;
    s_dragFlags = flags;
    s_dragSource = source;
    s_dragKind = kind;
    s_dropResult = -1;
    // With a size the data is copied and the caller may let go of it; with 0 bytes the pointer is
    // kept as it is and must stay valid until the drag ends.
    if (bytes) {
        s_dragCopy = MEM_ALLOC(bytes);
        std::memcpy(s_dragCopy, data, bytes);
        s_dragData = s_dragCopy;
    } else {
        s_dragData = data;
    }
    if (source != s_frmouseFocus)
        FrmouseSetFocus(source);
    // Finds a target at once instead of waiting for the next move.
    HoverUpdate(s_last);
}

void FrameCancelDrag()
{
    s_dropResult = 0;
    DragEnd();
}

void FrameOnMouseDown(const FrameMouseEvent& evt)
{
    FrameSetGamepadMode(0);
    if (evt.button == 3 || evt.button == 4) {
        FrameOnKeyDown({uint32_t(evt.button) + EXTRA_BUTTON_KEY, 0, evt.modifiers});
        return;
    }
    if (evt.button < 0 || evt.button > 4)
        return;
    // A press that ends the drag is used up and reaches no frame.
    if (s_dragSource && DropCheck(evt))
        return;
    uint32_t element;
    Frame* found = HitTest(evt, ButtonFlag(evt.button), &element);
    uint32_t foundId = FrmouseIdOf(found);
    if (found) {
        for (Frame* f = found; f; f = FrGetParent(f)) {
            if (f->styles & FRAME_STYLE_POPUP_ROOT) {
                FrRelationActivatePopup(f);
                break;
            }
        }
        // Activating the pop-up root can destroy the frame that was hit.
        found = FrameIsValid(foundId) ? found : nullptr;
    }
    // A press outside the open pop-up closes it. A press on its direct parent does not, which
    // leaves the choice to the parent's own handler.
    if (s_ephemeral &&
        !(found && (IsAncestorOf(s_ephemeral, found) || found == FrGetParent(s_ephemeral)))) {
        FrameFree(s_ephemeral);
        found = found && FrameIsValid(foundId) ? found : nullptr;
    }
    // The focus is chosen by the first button only. For button 2 the mask is 4: a buttonState of 4
    // passes, while 5, with the left button held too, keeps the present focus.
    if (evt.buttonState == (1u << evt.button)) {
        if (found && !IsEnabled(found))
            found = nullptr;
        SetNonClientFocus(found);
        found = found && FrameIsValid(foundId) ? found : nullptr;
        FrmouseSetFocus(found && element == 1 ? found : nullptr);
    }
    if (Frame* focus = s_frmouseFocus) {
        const uint32_t focusId = FrmouseIdOf(focus);
        FrButtonNode* node = MEM_NEW(FrButtonNode);
        node->button = uint32_t(evt.button);
        node->frame = focus;
        // The node and the bit are in place before the message, so a handler that disables or
        // destroys the frame finds a complete press for ReleaseMouseState to undo.
        focus->mouse.m_dispatchList.LinkTail(node);
        s_buttons.LinkTail(node);
        focus->mouse.m_buttonState |= 1u << evt.button;
        const FramePoint p = FramePointOf(focus, evt);
        FrameMouseRec rec{evt.button,   evt.flags & 1, p.x, p.y, 1, focus->mouse.m_buttonState,
                          evt.modifiers};
        focus->msg.Send(FRAME_MSG_BUTTON_DOWN, &rec, nullptr);
        if (FrameIsValid(focusId))
            focus->msg.Notify(FRAME_NOTIFY_BUTTON_DOWN, uintptr_t(&rec), 0);
    }
    if (Frame* nc = s_nonclientFocus)
        FrNonClientPress(nc, evt, nc == found && FrameIsValid(foundId) ? element : 0);
}

void FrameOnMouseUp(const FrameMouseEvent& evt)
{
    FrameSetGamepadMode(0);
    s_dropResult = 0;
    if (evt.button == 3 || evt.button == 4) {
        FrameOnKeyUp({uint32_t(evt.button) + EXTRA_BUTTON_KEY, 0, evt.modifiers});
        return;
    }
    if (evt.button < 0 || evt.button > 4)
        return;
    // The result is ignored: even after a drop, the frame that got the press must still get its
    // release below.
    if (s_dragSource)
        DropCheck(evt);
    uint32_t element;
    Frame* found = HitTest(evt, ButtonFlag(evt.button), &element);
    const uint32_t foundId = FrmouseIdOf(found);
    if (Frame* nc = s_nonclientFocus)
        FrNonClientRelease(nc, evt, nc == found ? element : 0);
    // Ends the captures of this button, wherever the mouse is now. Starting again from the head is
    // sure to finish because the node just handled is gone.
    for (FrButtonNode* node = s_buttons.Head(); node;) {
        FrButtonNode* next = s_buttons.Next(node);
        if (node->button != uint32_t(evt.button)) {
            node = next;
            continue;
        }
        Frame* frame = node->frame;
        MEM_DELETE(node);
        ASSERT_MSG(frame->mouse.m_buttonState & (1u << evt.button),
                   "m_buttonState & (1 << evt.button)");
        frame->mouse.m_buttonState &= ~(1u << evt.button);
        SendMouse(frame, FRAME_MSG_BUTTON_UP, evt, FrameIsValid(foundId) && frame == found);
        // Handlers may have changed the list: start again from its head.
        next = s_buttons.Head();
        node = next;
    }
}

void FrameOnMouseMove(const FrameMouseEvent& evt)
{
    FrameSetGamepadMode(0);
    FrCursorMouseMoved(evt);
    // Handlers called here still find the previous event in s_last, which is replaced afterwards.
    HoverUpdate(evt);
    s_last = evt;
}

void FrameOnMouseDelta(const FrameMouseEvent& evt)
{
    FrameSetGamepadMode(0);
    if (!evt.buttonState)
        return; // a relative move without a held button comes from damaged input
    // The relative move is scaled to screen units (0.01 of 800 is 8) but not made local to a
    // client area, so SendMouse cannot be used.
    FrameMouseEvent delta = evt;
    const FramePoint screen = FrameGetScreenSize();
    delta.x *= screen.x;
    delta.y *= screen.y;
    TArray<uint32_t> sent;
    CollectHolders(evt, &sent);
    for (unsigned i = 0; i < sent.Count(); ++i) {
        if (!FrameIsValid(sent[i]))
            continue;
        Frame* frame = FrameLookup(sent[i]);
        FrameMouseRec rec{
            evt.button,   evt.flags & 1, delta.x, delta.y, 0, frame->mouse.m_buttonState,
            evt.modifiers};
        frame->msg.Send(FRAME_MSG_MOUSE_DELTA, &rec, nullptr);
    }
}

void FrameOnMouseWheel(const FrameMouseEvent& evt)
{
    FrameSetGamepadMode(0);
    uint32_t element;
    // The wheel goes to the frame under the mouse, not to the focus. A disabled frame swallows the
    // turn.
    Frame* found = HitTest(evt, FRAME_MOUSE_WHEEL, &element);
    if (found && IsEnabled(found))
        SendMouse(found, FRAME_MSG_WHEEL, evt, 1);
}

void FrameOnMouseLeave()
{
    FrameSetGamepadMode(0);
    // Captured buttons stay in s_buttons, so their holders still get the release.
    FrmouseSetFocus(nullptr);
}

void FrameMouseUpdate()
{
    // Lets a mouse at rest notice frames that appear, vanish or request an update under it.
    if (s_hoverFlags & HOVER_DIRTY)
        HoverUpdate(s_last);
}
