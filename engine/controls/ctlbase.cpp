// Control base procedures: focus by click and Tab, dialogs.
#include "engine/controls/ctlbase.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"

namespace {

bool IsDialog(uint32_t frameId)
{
    return frameId && FrameHasClass(frameId, CtlDefDlgProc);
}

// The predicate is tested last because it may act: CtlFocusIfFocusable sets the focus as it
// accepts. It must not run for a disabled or hidden frame.
bool IsCandidate(uint32_t frameId, CtlNavPredicate predicate, void* userData)
{
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledEffective(frameId) &&
           FrameIsVisible(frameId) && predicate(frameId, userData);
}

// Post-order search of a subtree: children before their parent.
bool SearchSubtree(uint32_t frameId, uint32_t stopId, unsigned first, unsigned next,
                   CtlNavPredicate predicate, void* userData)
{
    // Meeting the stop frame reports success without asking the predicate, which ends the whole
    // walk once it has come full circle. A stop id of 0 matches no frame.
    if (frameId == stopId)
        return true;
    for (uint32_t child = FrameGetRelative(frameId, first, 0); child;
         child = FrameGetRelative(frameId, next, child)) {
        if (SearchSubtree(child, stopId, first, next, predicate, userData))
            return true;
    }
    return IsCandidate(frameId, predicate, userData);
}

// Searches only the children of a frame (in walk order).
bool SearchChildren(uint32_t frameId, uint32_t stopId, unsigned first, unsigned next,
                    CtlNavPredicate predicate, void* userData)
{
    // The frame itself is left out; CtlNavigateFocus tests it afterwards, which keeps children
    // ahead of their parent.
    for (uint32_t child = FrameGetRelative(frameId, first, 0); child;
         child = FrameGetRelative(frameId, next, child)) {
        if (SearchSubtree(child, stopId, first, next, predicate, userData))
            return true;
    }
    return false;
}

// The search starts at the parent, so a dialog is not its own ancestor. Returns 0 when no dialog
// encloses the frame.
uint32_t DialogAncestor(uint32_t frameId)
{
    for (uint32_t f = FrameGetParent(frameId); f; f = FrameGetParent(f)) {
        if (IsDialog(f))
            return f;
    }
    return 0;
}

// For a dialog without children the walk gets frame 0 and returns at once.
void WalkFromFirstChild(uint32_t dialogId)
{
    CtlNavigateFocus(FrameGetRelative(dialogId, FRAME_REL_FIRST_CHILD, 0), 0, CtlFocusIfFocusable,
                     nullptr);
}

} // namespace

// True means the focus was set, which ends the walk that uses this as its predicate.
bool CtlFocusIfFocusable(uint32_t frameId, void*)
{
    if (!FrameTestStyles(frameId, CTL_STYLE_FOCUSABLE))
        return false;
    FrameSetFocus(frameId);
    return true;
}

// After the optional search of the start frame's own subtree, the walk goes through the siblings
// that follow, climbs when they run out, and wraps at the innermost dialog. In a dialog with A, B
// and C, Tab from B tries C, then A, and stops on reaching B again.
void CtlNavigateFocus(uint32_t frameId, uint32_t flags, CtlNavPredicate predicate, void* userData)
{
    if (!frameId)
        return;
    const bool backward = (flags & CTL_NAV_BACKWARD) != 0;
    const unsigned first = backward ? FRAME_REL_LAST_CHILD : FRAME_REL_FIRST_CHILD;
    const unsigned next = backward ? FRAME_REL_PREV_SIBLING : FRAME_REL_NEXT_SIBLING;
    if (!(flags & CTL_NAV_SKIP_SELF) && SearchSubtree(frameId, 0, first, next, predicate, userData))
        return;
    uint32_t current = frameId;
    for (;;) {
        const uint32_t parent = FrameGetParent(current);
        if (!parent)
            return;
        uint32_t sibling = FrameGetRelative(parent, next, current);
        if (!sibling) {
            // Running out of siblings in an ordinary container continues with the container's own
            // siblings. A dialog is never left: the walk starts over at its first child in walk
            // order.
            if (!IsDialog(parent)) {
                current = parent;
                continue;
            }
            sibling = FrameGetRelative(parent, first, 0);
            ASSERT_MSG(sibling, "frameId");
        }
        // Full circle among the start frame's own siblings: nothing accepted, so the focus stays
        // where it was.
        if (sibling == frameId)
            return;
        // A start frame nested deeper is met here, as the stop id. If it sits in group G, the walk
        // climbs out of G, wraps, and ends when it finds the start frame among G's children.
        if (SearchChildren(sibling, frameId, first, next, predicate, userData))
            return;
        if (IsCandidate(sibling, predicate, userData))
            return;
        current = sibling;
    }
}

void CtlEnableDescendants(uint32_t frameId, uint32_t enabled)
{
    for (uint32_t child = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, child)) {
        // A popup root keeps its own enabled state, and its contents are not visited either.
        if (FrameTestStyles(child, FRAME_STYLE_POPUP_ROOT))
            continue;
        FrameEnable(child, enabled);
        // The child may be gone after the enable call, so it is checked before its own children
        // are visited.
        if (FrameIsValid(child))
            CtlEnableDescendants(child, enabled);
    }
}

int32_t CtlDefProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW:
            if (static_cast<const FrameDrawRec*>(msg)->element == 0)
                return 0; // no placeholder background
            break;
        case FRAME_MSG_GET_BASE:
            FrameAnswerBase(msg, FrameDefProc);
            break;
        case FRAME_MSG_CREATE:
            ASSERT_MSG(FrameHasClass(hdr->frameId, CtlDefProc),
                       "FrameHasClass(frameId, CtlDefProc)");
            break;
        case FRAME_MSG_KEY_DOWN: {
            const auto* key = static_cast<const FrameKeyRec*>(msg);
            // Outside a dialog Tab has no special effect here. The modifiers must match exactly:
            // Control with Shift gives 2 + 4 = 6, which moves the focus neither way.
            if (key->key != CTL_KEY_TAB || !DialogAncestor(hdr->frameId))
                break;
            if (key->modifiers == 0)
                CtlNavigateFocus(hdr->frameId, CTL_NAV_SKIP_SELF, CtlFocusIfFocusable, nullptr);
            else if (key->modifiers == CTL_MOD_SHIFT)
                CtlNavigateFocus(hdr->frameId, CTL_NAV_SKIP_SELF | CTL_NAV_BACKWARD,
                                 CtlFocusIfFocusable, nullptr);
            break;
        }
        case FRAME_MSG_BUTTON_DOWN:
            if (static_cast<const FrameMouseRec*>(msg)->button == 0 &&
                (hdr->styles & CTL_STYLE_FOCUSABLE))
                FrameSetFocus(hdr->frameId);
            break;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t CtlDefDlgProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_POPUP_ACTIVATE:
            // Only a non-null message, an activation, goes on to the focus check below.
            if (!msg)
                break;
            [[fallthrough]];
        case FRAME_MSG_BUTTON_DOWN:
            // A click or activation keeps the focus if it is already inside the dialog, so the
            // user's place is not lost.
            if (!FrameIsAncestor(frameId, FrameGetFocus()))
                WalkFromFirstChild(frameId);
            break;
        case FRAME_MSG_CREATE:
            ASSERT_MSG(FrameHasClass(frameId, CtlDefDlgProc),
                       "FrameHasClass(frameId, CtlDefDlgProc)");
            break;
        case FRAME_MSG_ENABLE:
            // The message pointer itself is the new state: non-null enables, null disables.
            CtlEnableDescendants(frameId, msg ? 1 : 0);
            break;
        case FRAME_MSG_FOCUS:
            // The dialog passes the focus on to its first focusable control. If none took it the
            // dialog would still hold it, so the focus is cleared. The validity test comes first
            // because focus handlers may destroy the dialog.
            if (uintptr_t(msg) == 1) {
                WalkFromFirstChild(frameId);
                if (FrameIsValid(frameId) && FrameGetFocus() == frameId)
                    FrameSetFocus(0);
            }
            break;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void CtlDrawSolid(uint32_t frameId, const FrameRect& rect, uint32_t color, unsigned layer,
                  HGrModel* modelOut)
{
    HGrMaterial material = GrBuildColorMaterialEx(color, GR_MATERIAL_FLAGS_SCREEN, 0);
    FrameSetLayerMaterial(frameId, rect, material, FramePoint{1, 1}, FramePoint{0, 0}, layer,
                          modelOut);
    // The material handle made here is released here, once the layer has been set.
    HandleClose(material);
}

// The value travels in the message pointer itself and must not be dereferenced by the receiver; 0
// arrives as null.
void CtlSendValue(uint32_t frameId, uint32_t msgId, uintptr_t value)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, msgId, reinterpret_cast<void*>(value), nullptr);
}

uint32_t CtlGetValue(uint32_t frameId, uint32_t msgId)
{
    ASSERT(frameId);
    return FrameAsk<uint32_t>(frameId, msgId);
}
