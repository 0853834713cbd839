// Frame timers and the state word. Timers count UI time and are advanced once
// per rendered frame; state changes are reported at once to the parts that
// care about them.
#include <cmath>

#include "base/rtl/blockpool.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

using IFrame::CTimer;

namespace {

// Frames that have at least one timer, most recently set first.
TList<CTimer> s_timerFrames(LINK_OFFSET(CTimer, m_globalLink));

// An infinite period tags a list node as a pass marker. FrameSetTimer asserts a finite period, so
// a real timer is not taken for one.
bool IsMarker(const CTimer::Node* node)
{
    return std::isinf(node->m_period);
}

// Timer nodes come from a pool: setting a timer does not reach the allocator.
CBlockPool s_nodePool;

CTimer::Node* AllocNode()
{
    void* block = BlockPoolAlloc(&s_nodePool, unsigned(sizeof(CTimer::Node)), "IFrame::CTimer::Node");
    return new (block) CTimer::Node();
}

void FrstateFreeNode(CTimer::Node* node)
{
    node->~Node();
    BlockPoolFree(&s_nodePool, node);
}

// Markers do not count: while AdvanceFrame runs, its marker is in the list even when the last
// timer has gone.
bool HasTimers(const CTimer* part)
{
    for (CTimer::Node* node = part->m_timers.Head(); node; node = part->m_timers.Next(node)) {
        if (!IsMarker(node))
            return true;
    }
    return false;
}

void LeaveGlobalListWhenEmpty(CTimer* part)
{
    if (!HasTimers(part))
        part->m_globalLink.Unlink();
}

// Advances one frame's timers; false when a timer handler destroyed the frame.
bool AdvanceFrame(CTimer* part, float seconds)
{
    // Read up front because a timer handler may destroy the frame, and this part with it; after
    // the send, validity is tested by id alone.
    const uint32_t frameId = part->m_owner->msg.m_frameId;
    CTimer::Node marker{0, INFINITY, 0, {}};
    part->m_timers.LinkHead(&marker);
    while (CTimer::Node* node = part->m_timers.Next(&marker)) {
        // The marker steps past the node before the node is handled, so the pass keeps its place
        // whatever a handler kills. Timers set by a handler go in at the head, behind the marker,
        // and are not counted in this pass; a timer of period 0 that sets itself again therefore
        // fires once per pass.
        part->m_timers.Link(&marker, LIST_LINK_AFTER, node);
        if (IsMarker(node))
            continue;
        node->m_elapsed += seconds;
        // With a period of 0.5 and steps of 0.2 the timer fires on the third step and reports
        // about 0.6, the time that really passed.
        if (node->m_elapsed < node->m_period)
            continue;
        // Timers fire once. The record copies what the handler needs, so the node can be freed and
        // the global list left before the send; afterwards the part may be gone, or linked again
        // by a new timer.
        FrameTimerRec rec{node->m_timerId, node->m_elapsed};
        node->m_link.Unlink();
        FrstateFreeNode(node);
        LeaveGlobalListWhenEmpty(part);
        part->m_owner->msg.Send(FRAME_MSG_TIMER, &rec, nullptr);
        // A destroyed frame's timer part took the marker out with its nodes.
        if (!FrameIsValid(frameId))
            return false;
    }
    marker.m_link.Unlink();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Timer part

CTimer::CTimer(Frame* frame) : m_timers(LINK_OFFSET(Node, m_link)), m_owner(frame)
{
}

CTimer::~CTimer()
{
    Release();
}

void CTimer::Release()
{
    while (Node* node = m_timers.Head()) {
        node->m_link.Unlink();
        // A marker found here lives on the stack of an AdvanceFrame that is still running, so it
        // is unlinked but not freed.
        if (!IsMarker(node))
            FrstateFreeNode(node);
    }
    m_globalLink.Unlink();
}

// Setting an id that is already running adds a second timer beside it, and both will fire.
void FrameSetTimer(uint32_t frameId, uint32_t timerId, float seconds)
{
    ASSERT(frameId);
    ASSERT_MSG(seconds >= 0, "seconds >= 0");
    ASSERT_MSG(seconds < (float)HUGE_VAL, "seconds < (float)HUGE_VAL");
    CTimer& part = FrameLookup(frameId)->timers;
    CTimer::Node* node = AllocNode();
    node->m_timerId = timerId;
    node->m_period = seconds;
    node->m_elapsed = 0;
    part.m_timers.LinkHead(node);
    s_timerFrames.LinkHead(&part);
}

void FrameKillTimer(uint32_t frameId, uint32_t timerId)
{
    ASSERT(frameId);
    CTimer& part = FrameLookup(frameId)->timers;
    CTimer::Node* node = part.m_timers.Head();
    while (node) {
        // The successor is fetched before the node is freed. The walk goes on after a match
        // because one id may have several timers.
        CTimer::Node* next = part.m_timers.Next(node);
        if (!IsMarker(node) && node->m_timerId == timerId) {
            node->m_link.Unlink();
            FrstateFreeNode(node);
        }
        node = next;
    }
    LeaveGlobalListWhenEmpty(&part);
}

void FrTimersAdvance(float seconds)
{
    // A timer part without an owner marks the place in the global list. The owner test below also
    // skips the marker of an outer pass.
    CTimer marker(nullptr);
    s_timerFrames.LinkHead(&marker);
    while (CTimer* part = s_timerFrames.Next(&marker)) {
        s_timerFrames.Link(&marker, LIST_LINK_AFTER, part);
        if (part->m_owner)
            AdvanceFrame(part, seconds);
    }
    marker.m_globalLink.Unlink();
}

// ---------------------------------------------------------------------------
// State word

void FrameStateChange(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle)
{
    const uint32_t oldState = frame->state.m_bits;
    // Clear, then set, then toggle: a bit in both clear and set ends up set. State 5 with clear 1,
    // set 2 and toggle 4 becomes 4, 6 and finally 2, and changed is 7.
    const uint32_t newState = ((oldState & ~clear) | set) ^ toggle;
    frame->state.m_bits = newState;
    const uint32_t changed = oldState ^ newState;

    FrCacheStateChanged(frame, newState, changed);
    FrContentStateChanged(frame, newState, changed);
    const FrPartHooks* hooks = FrGetPartHooks();
    if (hooks->gamepadState)
        hooks->gamepadState(frame, newState, changed);
    if (hooks->keyboardState)
        hooks->keyboardState(frame, newState, changed);
    if (hooks->mouseState)
        hooks->mouseState(frame, newState, changed);
    if (hooks->textState)
        hooks->textState(frame, newState, changed);
}

uint32_t FrameStateTest(const Frame* frame, uint32_t mask)
{
    return frame->state.Test(mask);
}

bool FrIsVisible(const Frame* frame)
{
    for (const Frame* f = frame; f; f = FrGetParent(const_cast<Frame*>(f))) {
        if (f->state.Test(FRAME_STATE_INVISIBLE))
            return false;
    }
    return true;
}

bool FrameIsVisible(uint32_t frameId)
{
    ASSERT(frameId);
    return FrIsVisible(FrameLookup(frameId));
}

bool FrameIsEnabledEffective(uint32_t frameId)
{
    ASSERT(frameId);
    for (Frame* f = FrameLookup(frameId); f; f = FrGetParent(f)) {
        if (f->state.Test(FRAME_STATE_DISABLED))
            return false;
        // A top-level frame's own bit counts, but the frames above it do not, so a disabled parent
        // leaves it enabled.
        if (f->styles & FRAME_STYLE_TOP_LEVEL)
            break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Single bits of the state word

namespace {

// The bits passed here mean "off", so a nonzero value wants the bit clear. FrameShow(id, 1) on a
// hidden frame flips the bit and returns the result of the message; on a shown frame it returns 1
// at once and sends nothing. The value itself travels in the pointer argument.
int32_t ToggleBit(uint32_t frameId, uint32_t bit, uint32_t value, uint32_t msgId)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    const bool clear = !frame->state.Test(bit);
    if ((value != 0) == clear)
        return clear ? 1 : 0;
    FrameStateChange(frame, 0, 0, bit);
    return frame->msg.Send(msgId, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}

// Unlike ToggleBit this sends no message and does not look at the old state: setting a bit twice
// runs the state hooks twice, the second time with changed at 0.
void SetBit(uint32_t frameId, uint32_t bit, bool on)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    if (on)
        FrameStateChange(frame, bit, 0, 0);
    else
        FrameStateChange(frame, 0, bit, 0);
}

} // namespace

int32_t FrameShow(uint32_t frameId, uint32_t show)
{
    return ToggleBit(frameId, FRAME_STATE_HIDDEN, show, FRAME_MSG_SHOW);
}

int32_t FrameEnable(uint32_t frameId, uint32_t enable)
{
    return ToggleBit(frameId, FRAME_STATE_DISABLED, enable, FRAME_MSG_ENABLE);
}

bool FrameIsShown(uint32_t frameId)
{
    ASSERT(frameId);
    return !FrameLookup(frameId)->state.Test(FRAME_STATE_HIDDEN);
}

bool FrameIsEnabled(uint32_t frameId)
{
    ASSERT(frameId);
    return !FrameLookup(frameId)->state.Test(FRAME_STATE_DISABLED);
}

bool FrameIsDestroying(uint32_t frameId)
{
    ASSERT(frameId);
    return FrameLookup(frameId)->state.Test(FRAME_STATE_DESTROYING) != 0;
}

void FrameSetNoDraw(uint32_t frameId, bool on)
{
    SetBit(frameId, FRAME_STATE_NO_DRAW, on);
}

void FrameSetDrawsOpacity(uint32_t frameId, bool on)
{
    SetBit(frameId, FRAME_STATE_DRAWS_OPACITY, on);
}

void FrameSetCustomOpacity(uint32_t frameId, bool enable)
{
    FrameSetDrawsOpacity(frameId, enable);
}

void FrameSetStateFlag4000(uint32_t frameId, uint32_t on)
{
    SetBit(frameId, FRAME_STATE_HIDEABLE, on != 0);
}

// Returns the matching bits, not 0 or 1: styles 3 with mask 6 gives 2.
uint32_t FrameTestStyles(uint32_t frameId, uint32_t mask)
{
    ASSERT(frameId);
    return FrameLookup(frameId)->styles & mask;
}
