// Frame rectangles and anchors: how a frame hangs in its parent's client area,
// the lazy resolution of the frame, client and clip rectangles once per
// rendered frame (parents before children), measuring, hit testing, and the
// screen size in frame units with the UI scale.
#include <algorithm>
#include <cmath>

#include "base/rtl/rtlmath.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

namespace {

// Rectangles closer than this in every coordinate count as equal, so that
// float noise causes no messages and no rebuilds.
const float RECT_TOLERANCE = 0.1f;
// Stands in for a size limit of zero or less in Measure, where no limit was given.
const float UNBOUNDED = 100000.0f;

// Screen size in frame units, not pixels; both stay zero until FrRectComputeScale has run.
float s_frrectScreenWidth;
float s_frrectScreenHeight;
// Frame units per UI pixel step, the inverse of the UI scale. It starts at 1 because the snapping
// functions divide by it.
float s_pixelUnit = 1.0f;
unsigned s_lastPixelWidth;
unsigned s_lastPixelHeight;

// Rectangle parts waiting for resolution, in the order they were queued.
TList<CFrRect> s_updateQueue(LINK_OFFSET(CFrRect, m_queueLink));

float Width(const FrameRect& r)
{
    return r.right - r.left;
}

float Height(const FrameRect& r)
{
    return r.top - r.bottom;
}

// Each edge is tested on its own, so a shift of 0.1 or more in a single coordinate already makes
// the rectangles different.
bool NearlyEqual(const FrameRect& a, const FrameRect& b)
{
    return std::fabs(a.left - b.left) < RECT_TOLERANCE &&
           std::fabs(a.bottom - b.bottom) < RECT_TOLERANCE &&
           std::fabs(a.right - b.right) < RECT_TOLERANCE &&
           std::fabs(a.top - b.top) < RECT_TOLERANCE;
}

// Tells a move from a resize once the rectangles are known to differ: 0..50 and 20..70 have the
// same size.
bool SameSize(const FrameRect& a, const FrameRect& b)
{
    return std::fabs(Width(a) - Width(b)) < RECT_TOLERANCE &&
           std::fabs(Height(a) - Height(b)) < RECT_TOLERANCE;
}

FrameRect ScreenRect()
{
    return FrameRect{0, 0, s_frrectScreenWidth, s_frrectScreenHeight};
}

// Collapses an inverted axis to zero extent on its right or bottom-most value. A frame 0..10 wide
// with margins of 6 on both sides gives 6..4, which becomes 4..4.
void FixInverted(FrameRect* r)
{
    if (r->right < r->left)
        r->left = r->right;
    if (r->top < r->bottom)
        r->bottom = r->top;
}

bool IsTopLevel(const Frame* frame)
{
    return (frame->styles & FRAME_STYLE_TOP_LEVEL) != 0;
}

// The rectangle within which the frame itself is visible: its parent's clip
// rectangle, or the screen for a popup, an overlay and the root.
FrameRect ParentClip(Frame* frame)
{
    Frame* parent = FrGetParent(frame);
    // Top-level frames escape the clipping of their parent, so only the screen bounds them.
    if (!parent || IsTopLevel(frame))
        return ScreenRect();
    return parent->rect.m_clip;
}

// One axis of a position record against the parent's client extent.
void ResolveAxis(bool low, bool high, float lowValue, float highValue, float extent,
                 float* a, float* b)
{
    // With both ends anchored the values are insets: 10 and 20 in an extent of 200 give 10..180.
    // With one end anchored both values are distances from that end: low gives 10..60 for 10 and
    // 60, high gives 140..190 for 60 and 10. With none they are distances outward from the centre,
    // so their sum is the size.
    if (low && high) {
        *a = lowValue;
        *b = std::max(lowValue, extent - highValue);
    } else if (low) {
        *a = lowValue;
        *b = highValue;
    } else if (high) {
        *a = extent - lowValue;
        *b = extent - highValue;
    } else {
        *a = extent * 0.5f - lowValue;
        *b = extent * 0.5f + highValue;
    }
    // The result is never inverted; crossed values collapse onto the higher edge and leave a zero
    // size, which ComputeFrameRect takes as "no size given".
    if (*b < *a)
        *a = *b;
}

// The position record resolved against the parent's client size, relative to
// the parent's client bottom-left.
FrameRect ResolvePosition(const Frame* frame, float w, float h)
{
    const FramePosition& p = frame->rect.m_position;
    FrameRect r;
    ResolveAxis(p.flags & FRAME_PLACE_LEFT, p.flags & FRAME_PLACE_RIGHT, p.left, p.right, w,
                &r.left, &r.right);
    // The vertical axis points up, so the bottom is the low end and the top the high end.
    ResolveAxis(p.flags & FRAME_PLACE_BOTTOM, p.flags & FRAME_PLACE_TOP, p.bottom, p.top, h,
                &r.bottom, &r.top);
    return r;
}

FramePoint ParentClientSize(Frame* frame)
{
    Frame* parent = FrGetParent(frame);
    if (!parent)
        return FramePoint{s_frrectScreenWidth, s_frrectScreenHeight};
    return FramePoint{Width(parent->rect.m_client), Height(parent->rect.m_client)};
}

// A zero stored dimension means unset, and the form's minimum fills just that dimension. When both
// are stored the form hook isn't asked at all.
FramePoint MinSize(Frame* frame)
{
    const CFrRect& rect = frame->rect;
    FramePoint m{float(rect.m_minWidth), float(rect.m_minHeight)};
    if (rect.m_minWidth && rect.m_minHeight)
        return m;
    FramePoint form{0, 0};
    const FrPartHooks* hooks = FrGetPartHooks();
    if (hooks->formMinSize)
        hooks->formMinSize(frame, &form);
    if (!rect.m_minWidth)
        m.x = form.x;
    if (!rect.m_minHeight)
        m.y = form.y;
    return m;
}

// A dimension that stays zero, because no hook is installed or it gave nothing, tells the callers
// to look further for a size.
FramePoint FrrectFormDefaultSize(Frame* frame, FramePoint parentSize)
{
    FramePoint size{0, 0};
    const FrPartHooks* hooks = FrGetPartHooks();
    if (hooks->formDefaultSize)
        hooks->formDefaultSize(frame, parentSize, &size);
    return size;
}

// The frame's own class answers through the out pointer; a frame that doesn't answer has zero
// margins. The message runs a handler, so callers check the frame id before they touch the frame
// again.
FrameRect GetMargins(Frame* frame)
{
    FrameRect margins{0, 0, 0, 0};
    frame->msg.Send(FRAME_MSG_GET_MARGINS, nullptr, &margins);
    return margins;
}

// The desired size; (0, 0) when the frame is destroyed while measured.
FramePoint Measure(Frame* frame, FramePoint maxSize)
{
    // The id is kept apart because any message below may destroy the frame; after that only the id
    // can be tested, not the record.
    const uint32_t frameId = frame->msg.m_frameId;
    const FramePoint m = MinSize(frame);
    // The limit is raised to the minimum size, so a frame with a minimum of 80 measured against 50
    // is offered 80.
    const float mx = maxSize.x <= 0 ? UNBOUNDED : std::max(maxSize.x, m.x);
    const float my = maxSize.y <= 0 ? UNBOUNDED : std::max(maxSize.y, m.y);
    const FrameRect margins = GetMargins(frame);
    if (!FrameIsValid(frameId))
        return FramePoint{0, 0};
    // Handlers and layout work in client space: a limit of 200 with margins 5 and 5 offers 190,
    // and an answer of 100 is returned as 110.
    const float innerW = std::max(0.0f, mx - margins.left - margins.right);
    const float innerH = std::max(0.0f, my - margins.bottom - margins.top);
    FramePoint answer{0, 0};
    FrameMeasureRec rec{innerW, innerH, &answer};
    frame->msg.Send(FRAME_MSG_MEASURE, &rec, nullptr);
    if (!FrameIsValid(frameId))
        return FramePoint{0, 0};
    // Zero in a dimension means it is unanswered. The sources are tried in order for that
    // dimension alone: the measure message, the form's default capped to the inner limit, then the
    // layout items.
    if (!answer.x || !answer.y) {
        const FramePoint form = FrrectFormDefaultSize(frame, ParentClientSize(frame));
        if (!answer.x)
            answer.x = std::min(innerW, form.x);
        if (!answer.y)
            answer.y = std::min(innerH, form.y);
        if (!answer.x || !answer.y) {
            const FramePoint laid = FrLayoutMeasure(frame, FramePoint{innerW, innerH});
            if (!FrameIsValid(frameId))
                return FramePoint{0, 0};
            if (!answer.x)
                answer.x = laid.x;
            if (!answer.y)
                answer.y = laid.y;
        }
    }
    return FramePoint{answer.x + margins.left + margins.right,
                      answer.y + margins.bottom + margins.top};
}

// Computes the frame rectangle in screen coordinates; false when the frame
// was destroyed by a handler meanwhile.
bool ComputeFrameRect(Frame* frame, FrameRect* out)
{
    Frame* parent = FrGetParent(frame);
    if (!parent) {
        *out = ScreenRect();
        return true;
    }
    // A filling frame copies the parent's client rectangle and so ignores its own position, its
    // minimum size and the parent's scroll origin.
    if (frame->styles & FRAME_STYLE_FILL_PARENT) {
        *out = parent->rect.m_client;
        return true;
    }
    const uint32_t frameId = frame->msg.m_frameId;
    const FrameRect& client = parent->rect.m_client;
    const float pw = Width(client);
    const float ph = Height(client);
    const FrameRect resolved = ResolvePosition(frame, pw, ph);
    float w0 = Width(resolved);
    float h0 = Height(resolved);
    // A zero extent means the position record sets no size. The form's default is tried first, and
    // the costlier measuring only for what is still missing.
    if (!w0 || !h0) {
        const FramePoint form = FrrectFormDefaultSize(frame, FramePoint{pw, ph});
        if (!w0)
            w0 = form.x;
        if (!h0)
            h0 = form.y;
        if (!w0 || !h0) {
            // A known dimension is passed as the limit for measuring the other, as for text
            // wrapped to a given width; an unknown one is limited by the screen.
            const FramePoint measured = Measure(
                frame, FramePoint{w0 ? w0 : s_frrectScreenWidth, h0 ? h0 : s_frrectScreenHeight});
            if (!FrameIsValid(frameId))
                return false;
            if (!w0)
                w0 = measured.x;
            if (!h0)
                h0 = measured.y;
        }
    }
    // The minimum is applied last, so it also overrides an explicit size in the position record.
    const FramePoint m = MinSize(frame);
    w0 = std::max(w0, m.x);
    h0 = std::max(h0, m.y);

    const uint32_t flags = frame->rect.m_position.flags;
    float x0 = 0, y0 = 0;
    if (!(flags & FRAME_PLACE_FORM)) {
        x0 = resolved.left;
        y0 = resolved.bottom;
        // A top-anchored frame without a height resolves to a line at its top edge, so the found
        // height must hang below it. In a parent 100 high with both values 10 the line is at 90; a
        // height of 20 gives y0 = 70 and keeps the top at 90.
        if ((flags & (FRAME_PLACE_TOP | FRAME_PLACE_BOTTOM)) == FRAME_PLACE_TOP &&
            !Height(resolved))
            y0 = resolved.bottom - h0;
    } else if (FrGetPartHooks()->formPlace) {
        // Forms work top-down in whole units.
        const FramePoint parentTopLeft{std::nearbyint(client.left),
                                       std::nearbyint(s_frrectScreenHeight - client.top)};
        // The form answers with a top-left corner measured downward from the parent's top, while
        // y0 is measured upward to the frame's bottom: 300 high, an answer of 20 and a height of
        // 50 give 230. Without an answer the frame stays at the parent's bottom-left.
        const FramePoint parentSize{std::nearbyint(pw), std::nearbyint(ph)};
        const FramePoint size{std::nearbyint(w0), std::nearbyint(h0)};
        FramePoint topLeft{0, 0};
        if (FrGetPartHooks()->formPlace(frame, parentTopLeft, parentSize, size, &topLeft)) {
            x0 = topLeft.x;
            y0 = ph - topLeft.y - h0;
        }
    }

    FrameRect r;
    // A modal popup root is centred on the screen, whatever its position record, parent or scroll
    // origin say.
    if ((frame->styles & FRAME_STYLE_MODAL) && (frame->styles & FRAME_STYLE_POPUP_ROOT)) {
        r.left = s_frrectScreenWidth * 0.5f - w0 * 0.5f;
        r.bottom = s_frrectScreenHeight * 0.5f - h0 * 0.5f;
    } else {
        // The parent's scroll origin shifts its children here, not its own client rectangle, which
        // is why a scroll change has to queue the children.
        r.left = parent->rect.m_scrollX + client.left + x0;
        r.bottom = parent->rect.m_scrollY + client.bottom + y0;
    }
    r.right = r.left + w0;
    r.top = r.bottom + h0;
    FixInverted(&r);
    *out = r;
    return true;
}

// Direct children only. Deeper frames follow when resolving a child changes that child's client or
// clip rectangle.
void QueueChildren(Frame* frame)
{
    for (Frame* child = FrRelationGetRelative(frame, FRAME_REL_FIRST_CHILD, nullptr); child;
         child = FrRelationGetRelative(frame, FRAME_REL_NEXT_SIBLING, child))
        FrRectQueue(child, false);
}

void SetStateBit(Frame* frame, uint32_t bit, bool on)
{
    // Test returns the masked bits, so both sides are negated to compare them as truth values.
    // Returning early keeps an unchanged bit from going through FrameStateChange, which tells the
    // parts.
    if (!frame->state.Test(bit) == !on)
        return;
    if (on)
        FrameStateChange(frame, bit, 0, 0);
    else
        FrameStateChange(frame, 0, bit, 0);
}

// Applies a computed frame rectangle; false when a handler destroyed the frame.
bool ApplyFrameRect(Frame* frame, FrameRect r)
{
    ASSERT_MSG(FrRectIsValid(r), "MathRectIsValid(rect)");
    const uint32_t frameId = frame->msg.m_frameId;
    CFrRect& rect = frame->rect;
    Frame* parent = FrGetParent(frame);

    // A popup is kept on the screen.
    if (frame->styles & FRAME_STYLE_POPUP_ROOT) {
        // The popup is shifted before it is cut, so it keeps its size if it fits: on a screen 800
        // wide, 700..900 becomes 600..800. One that is too large, such as 50..1050, shifts to
        // -200..800 and is then cut to 0..800.
        float dx = 0, dy = 0;
        if (r.left < 0)
            dx = -r.left;
        else if (r.right > s_frrectScreenWidth)
            dx = s_frrectScreenWidth - r.right;
        if (r.bottom < 0)
            dy = -r.bottom;
        else if (r.top > s_frrectScreenHeight)
            dy = s_frrectScreenHeight - r.top;
        r.left += dx;
        r.right += dx;
        r.bottom += dy;
        r.top += dy;
        r.left = std::max(r.left, 0.0f);
        r.bottom = std::max(r.bottom, 0.0f);
        r.right = std::min(r.right, s_frrectScreenWidth);
        r.top = std::min(r.top, s_frrectScreenHeight);
    }

    // The comparison is with the stored rectangle, which is replaced only on a real change. Small
    // steps therefore add up against it and get through once they reach the tolerance.
    const bool frameChanged = !NearlyEqual(r, rect.m_frame);
    const bool frameResized = frameChanged && !SameSize(r, rect.m_frame);
    if (frameChanged)
        rect.m_frame = r;

    // Outside: no overlap with the rectangle the frame is seen through.
    const FrameRect view = ParentClip(frame);
    // Frames that merely touch the view's edge, and empty ones, count as outside because the
    // comparison includes equality.
    const bool outside = std::min(r.right, view.right) <= std::max(r.left, view.left) ||
                         std::min(r.top, view.top) <= std::max(r.bottom, view.bottom);
    SetStateBit(frame, FRAME_STATE_OUTSIDE, outside);

    const FrameRect margins = GetMargins(frame);
    if (!FrameIsValid(frameId))
        return false;
    // The margins cut the client rectangle out of the new frame rectangle, in screen coordinates;
    // margins larger than the frame collapse it below.
    FrameRect c{r.left + margins.left, r.bottom + margins.bottom, r.right - margins.right,
                r.top - margins.top};
    FixInverted(&c);
    const bool clientChanged = !NearlyEqual(c, rect.m_client);
    const bool clientResized = clientChanged && !SameSize(c, rect.m_client);
    if (clientChanged)
        rect.m_client = c;

    FrameRect k;
    // An ordinary frame hands on its parent's clip unchanged, so its children may reach beyond its
    // client area. Only a frame with its own projection or a scroll origin also clips to its
    // client rectangle.
    if (!parent) {
        k = ScreenRect();
    } else if (!(frame->styles & FRAME_STYLE_OWN_PROJECTION) &&
               !frame->state.Test(FRAME_STATE_SCROLL_ORIGIN)) {
        k = IsTopLevel(frame) ? ScreenRect() : parent->rect.m_clip;
    } else {
        const FrameRect pk = IsTopLevel(frame) ? ScreenRect() : parent->rect.m_clip;
        k = FrameRect{std::max(c.left, pk.left), std::max(c.bottom, pk.bottom),
                      std::min(c.right, pk.right), std::min(c.top, pk.top)};
    }
    // Rectangles that don't overlap intersect to an inverted one, which becomes empty here.
    FixInverted(&k);
    const bool clipChanged = !NearlyEqual(k, rect.m_clip);
    if (clipChanged)
        rect.m_clip = k;

    // This is sent even when the rectangle did not change; the kind then reads as moved.
    FrContentRectChanged(frame, frameResized ? FR_CONTENT_FRAME_RESIZED : FR_CONTENT_FRAME_MOVED,
                         0);
    if (clientResized) {
        // A resized frame has had all its layers invalidated already.
        if (!frameResized)
            FrContentRectChanged(frame, FR_CONTENT_CLIENT_RESIZED, 0);
    } else if (clientChanged || clipChanged)
        FrContentRectChanged(frame, FR_CONTENT_CLIENT_MOVED, 0);

    // Children are placed against the client rectangle and cut by the clip rectangle, so a change
    // of either invalidates them. They join the queue's tail and are reached after this frame is
    // marked resolved.
    if (clientChanged || clipChanged)
        QueueChildren(frame);

    // The bit is cleared before the message goes out, so a handler that forces another update sets
    // it anew and isn't overruled afterwards.
    if (clientResized || frame->state.Test(FRAME_STATE_FORCE_UPDATE)) {
        SetStateBit(frame, FRAME_STATE_FORCE_UPDATE, false);
        // The client size, then the frame's edges relative to the client's bottom-left. A frame
        // 100 wide with margins of 5 gives a width of 90, a left of -5 and a right of 95.
        float msg[6] = {Width(c), Height(c), r.left - c.left, r.bottom - c.bottom,
                        r.right - c.left, r.top - c.bottom};
        frame->msg.Send(FRAME_MSG_RECT_CHANGED, msg, nullptr);
        if (!FrameIsValid(frameId))
            return false;
    }

    // The first resolution also sends this, even if the rectangle equals the emptied one, so that
    // every placed frame with a parent hears its position once.
    if (parent && (frameChanged || !frame->state.Test(FRAME_STATE_RESOLVED))) {
        const FrameRect& pc = parent->rect.m_client;
        float msg[6] = {r.left - pc.left, r.bottom - pc.bottom, Width(r), Height(r), Width(pc),
                        Height(pc)};
        frame->msg.Send(FRAME_MSG_MOVED, msg, nullptr);
        if (!FrameIsValid(frameId))
            return false;
    }
    return true;
}

// Forgets the rectangles of the frame and its descendants and queues the
// frame, and its descendants too with `queueDescendants`. Without, a
// descendant is queued when its parent is resolved, which needs the parent's
// clip or client rectangle to change from the emptied one; a descendant
// queued here would have been met before its parent was resolved again and
// dropped from the queue unplaced, so leaving it out saves the pass touching
// every frame record twice.
void ResolveAllFrom(Frame* frame, bool queue, bool queueDescendants)
{
    // With emptied rectangles the next resolution sees a change and sends its messages and layer
    // changes, as long as the new rectangle isn't itself about empty.
    frame->rect.m_client = FrameRect{};
    frame->rect.m_clip = FrameRect{};
    frame->rect.m_frame = FrameRect{};
    SetStateBit(frame, FRAME_STATE_RESOLVED, false);
    if (queue)
        FrRectQueue(frame, false);
    for (Frame* child = FrRelationGetRelative(frame, FRAME_REL_FIRST_CHILD, nullptr); child;
         child = FrRelationGetRelative(frame, FRAME_REL_NEXT_SIBLING, child)) {
        FrPrefetchRecord(FrRelationGetRelative(frame, FRAME_REL_NEXT_SIBLING, child));
        // The queueDescendants argument also becomes the children's queue argument, so without it
        // the whole subtree is cleared but only the starting frame is queued.
        ResolveAllFrom(child, queueDescendants, queueDescendants);
    }
}

// One dimension of the position record, keeping the axis' anchoring.
void SetExtent(bool low, bool high, float* lowValue, float* highValue, float v)
{
    if (v < 0)
        v = 1;
    // With both ends anchored the extent follows from the parent, so setting it has no effect.
    if (low && high)
        return;
    if (low) {
        *highValue = *lowValue + v;
    } else if (high) {
        *lowValue = *highValue + v;
    } else {
        // d is the offset of the frame's middle from the parent's centre and stays as it was.
        // Values 10 and 30 give d = 10; an extent of 100 then gives 40 and 60, which sum to 100
        // and still differ by 20.
        const float d = (*highValue - *lowValue) * 0.5f;
        *lowValue = v * 0.5f - d;
        *highValue = v * 0.5f + d;
    }
}

// Tells the parent and the frame's classes that the content changed, and queues the frame only if
// its size has to be measured. A size set by the position record or the form's default doesn't
// depend on the content.
void UpdateRect(Frame* frame)
{
    const uint32_t frameId = frame->msg.m_frameId;
    FrRectParentStep(frame);
    if (!FrameIsValid(frameId))
        return;
    frame->msg.Notify(FRAME_NOTIFY_RECT, 0, 0);
    if (!FrameIsValid(frameId))
        return;
    const FramePoint parentSize = ParentClientSize(frame);
    const FrameRect resolved = ResolvePosition(frame, parentSize.x, parentSize.y);
    // Here a form-placed frame counts as having no size of its own, so only the form's default can
    // spare it the queue.
    const bool formPlaced = (frame->rect.m_position.flags & FRAME_PLACE_FORM) != 0;
    const float w = formPlaced ? 0 : Width(resolved);
    const float h = formPlaced ? 0 : Height(resolved);
    const FramePoint form =
        (!w || !h) ? FrrectFormDefaultSize(frame, parentSize) : FramePoint{1, 1};
    if ((!w && !form.x) || (!h && !form.y))
        FrRectQueue(frame, false);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction, queue and destruction

CFrRect::CFrRect(Frame* frame) : m_owner(frame)
{
    // A new frame is queued from construction, so the next update pass places it without a request
    // from its creator.
    s_updateQueue.LinkTail(this);
}

CFrRect::~CFrRect() = default;

void FrRectQueue(Frame* frame, bool forced)
{
    // The forced bit makes ApplyFrameRect send the rectangle message even if the client size turns
    // out the same.
    if (forced && !frame->state.Test(FRAME_STATE_FORCE_UPDATE))
        FrameStateChange(frame, FRAME_STATE_FORCE_UPDATE, 0, 0);
    s_updateQueue.LinkTail(&frame->rect);
}

void FrRectParentStep(Frame* frame)
{
    Frame* parent = FrGetParent(frame);
    if (!parent)
        return;
    // UpdateRect starts with this same step for the parent, so the update climbs the tree for as
    // long as the ancestors carry the style.
    if (frame->styles & FRAME_STYLE_PARENT_UPDATE)
        UpdateRect(parent);
    if ((frame->styles & FRAME_STYLE_PARENT_QUEUE) && FrameIsValid(parent->msg.m_frameId))
        FrRectQueue(parent, true);
}

void FrRectDestroy(Frame* frame)
{
    // The parent step can run handlers that queue this frame again, so the link is dropped only
    // after it.
    FrRectParentStep(frame);
    frame->rect.m_queueLink.Unlink();
}

// ---------------------------------------------------------------------------
// The update pass

void FrRectUpdatePass()
{
    while (CFrRect* rect = s_updateQueue.Head()) {
        // The frame leaves the queue before it is resolved, so that a handler can queue it again.
        // The pass runs until the queue is empty, and such a request is served in the same pass.
        rect->m_queueLink.Unlink();
        Frame* frame = rect->m_owner;
        // The records two ahead in the queue are asked for, and the class
        // array of the next one, whose record was asked for a step ago.
        if (const CFrRect* next = s_updateQueue.Head()) {
            // The rectangle part lies at one offset in every record.
            const ptrdiff_t offset =
                reinterpret_cast<const char*>(rect) - reinterpret_cast<const char*>(frame);
            if (const CFrRect* after = s_updateQueue.Next(next))
                FrPrefetchRecord(
                    reinterpret_cast<const Frame*>(reinterpret_cast<const char*>(after) - offset));
            __builtin_prefetch(next->m_owner->msg.m_classes.Ptr());
        }
        const uint32_t frameId = frame->msg.m_frameId;
        Frame* parent = FrGetParent(frame);
        if (parent && !parent->state.Test(FRAME_STATE_RESOLVED))
            continue; // queued again when its parent is resolved
        FrameRect r;
        if (!ComputeFrameRect(frame, &r) || !FrameIsValid(frameId))
            continue;
        // From here on handlers may have destroyed the frame; each step ends the turn on that,
        // since the record can't be read any more.
        if (!ApplyFrameRect(frame, r))
            continue;
        const FrameRect& c = frame->rect.m_client;
        ASSERT_MSG(FrRectIsValid(c), "MathRectIsValid(rect)");
        // The layout runs once the client rectangle is final, because its items are arranged
        // within that size.
        FrLayoutApply(frame, FramePoint{Width(c), Height(c)});
        if (!FrameIsValid(frameId))
            continue;
        // Set last, so that the children queued during this turn find their parent resolved when
        // they come up.
        SetStateBit(frame, FRAME_STATE_RESOLVED, true);
    }
}

void FrRectResolveAll()
{
    // The root has id 0; without it there is no tree to resolve.
    if (!FrameIsValid(0))
        return;
    // The root's clip rectangle is the screen, so it changes unless the
    // screen is empty.
    ResolveAllFrom(FrameLookup(0), true, NearlyEqual(ScreenRect(), FrameRect{}));
}

// ---------------------------------------------------------------------------
// Screen size and UI scale

void FrRectComputeScale(unsigned pixelWidth, unsigned pixelHeight)
{
    float w = float(pixelWidth);
    float h = float(pixelHeight);
    const FrPartHooks* hooks = FrGetPartHooks();
    float s = hooks->fontScale ? hooks->fontScale() : 1.0f;
    if (pixelWidth < 792 || pixelHeight < 536) {
        // Small screens are enlarged in frame units until both dimensions reach 792 by 536. For
        // 640 by 480, k is min(0.896, 0.808) = 0.808, which gives 792 by 594 before the UI scale.
        const float k = std::min(h / 536.0f, w / 792.0f);
        // A zero dimension makes k zero, which can't be divided by; the raw size is kept.
        if (k > 0) {
            w /= k;
            h /= k;
        }
    } else {
        const float d = w * w + h * h;
        if (d < 913936.0f) {
            const float f = MathFastSqrt(913936.0f / d);
            w *= f;
            h *= f;
        }
        // At 800 by 600, d is 1000000, so a font scale of 1 drops to 0.9 and the screen measures
        // about 889 by 667 units. At 1024 by 768, d is exactly 1638400 and the scale stays.
        if (d < 1638400.0f)
            s *= 0.9f;
    }
    s_pixelUnit = 1.0f / s;
    s_frrectScreenWidth = w * s_pixelUnit;
    s_frrectScreenHeight = h * s_pixelUnit;
    // Only a new pixel size is broadcast. A changed font scale alters the unit and the screen size
    // without this message; queueing the frames is left to FrRectResolveAll.
    if (pixelWidth != s_lastPixelWidth || pixelHeight != s_lastPixelHeight) {
        s_lastPixelWidth = pixelWidth;
        s_lastPixelHeight = pixelHeight;
        FrMsgBroadcast(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    }
}

FramePoint FrameGetScreenSize()
{
    return FramePoint{s_frrectScreenWidth, s_frrectScreenHeight};
}

float FrameGetPixelUnit()
{
    return s_pixelUnit;
}

float FrRectSnapToPixel(float value)
{
    // Rounds up, but lets a hundredth of a pixel of float noise pass: with a unit of 1, 10.005
    // gives 10 and 10.02 gives 11.
    return std::ceil(value / s_pixelUnit - 0.01f) * s_pixelUnit;
}

float FrameSnapToPixel(float value)
{
    return FrRectSnapToPixel(value);
}

FrameRect FrRectSnapOutward(const FrameRect& r)
{
    const float u = s_pixelUnit;
    // Edges move outward to whole pixels, with the same slack of a hundredth. With a unit of 1,
    // 10.3..20.3 becomes 10..21, while 10.995..20.005 becomes 11..20.
    return FrameRect{std::floor(r.left / u + 0.01f) * u, std::floor(r.bottom / u + 0.01f) * u,
                     std::ceil(r.right / u - 0.01f) * u, std::ceil(r.top / u - 0.01f) * u};
}

bool FrRectIsValid(const FrameRect& r)
{
    // Empty rectangles are valid; only inverted ones fail.
    return r.left <= r.right && r.bottom <= r.top;
}

bool FrRectIsEmpty(const FrameRect& r)
{
    return !(r.left < r.right) || !(r.bottom < r.top);
}

// ---------------------------------------------------------------------------
// Hit test and coordinates

uint32_t FrRectHitTest(Frame* frame, FramePoint p)
{
    const FrameRect v = ParentClip(frame);
    // The right and top edges are excluded, so a point on the border between two neighbours
    // belongs to just one of them.
    if (!(v.left <= p.x && p.x < v.right && v.bottom <= p.y && p.y < v.top))
        return 0;
    const uint32_t frameId = frame->msg.m_frameId;
    const FrameRect& r = frame->rect.m_frame;
    // The geometric answer is only a starting value. The handler gets a pointer to it and may turn
    // a hit into a miss or a non-client element, or claim a point outside the frame rectangle.
    uint32_t result = (r.left <= p.x && p.x < r.right && r.bottom <= p.y && p.y < r.top) ? 1 : 0;
    FrameHitRec hit{p.x - r.left, p.y - r.bottom, Width(r), Height(r), &result};
    frame->msg.Send(FRAME_MSG_HIT_FRAME, &hit, nullptr);
    // The client message is sent only while the answer is still the plain client hit, so a
    // non-client element chosen above stands.
    if (result == 1 && FrameIsValid(frameId)) {
        const FrameRect& c = frame->rect.m_client;
        FrameHitRec client{p.x - c.left, p.y - c.bottom, Width(c), Height(c), &result};
        frame->msg.Send(FRAME_MSG_HIT_CLIENT, &client, nullptr);
    }
    return result;
}

FramePoint FrRectClientToScreen(const Frame* frame, FramePoint p)
{
    return FramePoint{p.x + frame->rect.m_client.left, p.y + frame->rect.m_client.bottom};
}

FramePoint FrRectScreenToClient(const Frame* frame, FramePoint p)
{
    return FramePoint{p.x - frame->rect.m_client.left, p.y - frame->rect.m_client.bottom};
}

FramePoint FrRectClientToDevice(const Frame* frame, FramePoint p)
{
    // Maps the client rectangle to -1..1 on both axes: x = 50 in a width of 200 gives -0.5. The
    // client rectangle must not be empty, since its size is the divisor.
    const FrameRect& c = frame->rect.m_client;
    return FramePoint{p.x / Width(c) * 2 - 1, p.y / Height(c) * 2 - 1};
}

FramePoint FrRectDeviceToClient(const Frame* frame, FramePoint p)
{
    const FrameRect& c = frame->rect.m_client;
    return FramePoint{(p.x + 1) * 0.5f * Width(c), (p.y + 1) * 0.5f * Height(c)};
}

FrameRect FrRectGetContentRect(const Frame* frame, bool clientLayers)
{
    return clientLayers ? FrRectSnapOutward(frame->rect.m_clip)
                        : ParentClip(const_cast<Frame*>(frame));
}

void FrRectSetContentTransforms(const Frame* frame, bool clientLayers)
{
    const FrameRect k = FrRectGetContentRect(frame, clientLayers);
    // An empty rectangle spans no projection, so the transforms set earlier stay in force.
    if (FrRectIsEmpty(k))
        return;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{k.left, k.bottom, k.right, k.top}, 1);
    const float u = s_pixelUnit;
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // The origin is rounded to the nearest pixel, so that content drawn at whole pixels stays on
    // the grid even where the client edge falls between two.
    GrTransformTranslate(GR_TRANSFORM_VIEW,
                         GrVec3{std::nearbyint(frame->rect.m_client.left / u) * u,
                                std::nearbyint(frame->rect.m_client.bottom / u) * u, 0});
}

FramePoint FrRectGetTopLeftOffset(const Frame* frame)
{
    Frame* parent = FrGetParent(const_cast<Frame*>(frame));
    const FrameRect pc = parent ? parent->rect.m_client : ScreenRect();
    return FramePoint{frame->rect.m_frame.left - pc.left, pc.top - frame->rect.m_frame.top};
}

void FrRectSetTopLeftOffset(Frame* frame, FramePoint offset)
{
    Frame* parent = FrGetParent(frame);
    if (!parent)
        return;
    const FrameRect& r = frame->rect.m_frame;
    const float ph = Height(parent->rect.m_client);
    // Converts the downward offset to the upward one that FrameSetRectFlags takes: a parent 400
    // high, an offset of 30 and a frame height of 100 give 270. The size comes from the last
    // resolved rectangle.
    FrameSetRectFlags(frame->msg.m_frameId,
                      FramePoint{offset.x, ph - offset.y - Height(r)},
                      FramePoint{Width(r), Height(r)}, FRAME_PLACE_LEFT | FRAME_PLACE_TOP);
}

// ---------------------------------------------------------------------------
// Public operations

void FrameSetPosition(uint32_t frameId, const FramePosition& position)
{
    // Id 0 is the root, whose rectangle is the screen whatever its position record holds.
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    frame->rect.m_position = position;
    FrRectQueue(frame, false);
}

void FrameGetPosition(uint32_t frameId, FramePosition* position)
{
    ASSERT(frameId);
    ASSERT(position);
    *position = FrameLookup(frameId)->rect.m_position;
}

// Takes a rectangle relative to the parent's client bottom-left and stores it in the form the
// anchors need. It reads the parent's last resolved client size, so values for a high, double or
// centre anchor are only as current as that.
void FrameSetRectFlags(uint32_t frameId, FramePoint pos, FramePoint size, uint32_t flags)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    Frame* parent = FrGetParent(frame);
    if (!parent)
        return;
    const float w = Width(parent->rect.m_client);
    const float h = Height(parent->rect.m_client);
    FramePosition& p = frame->rect.m_position;
    p.flags = flags;
    auto axis = [](bool low, bool high, float x, float sw, float extent, float* lv, float* rv) {
        // The inverse of ResolveAxis: in an extent of 200, x = 140 with a size of 50 anchored high
        // stores 60 and 10, which resolve to 140..190 again. When the parent grows, a high anchor
        // keeps the distance to that edge and a double anchor stretches the frame.
        if (low && high) {
            *lv = x;
            *rv = extent - x - sw;
        } else if (low) {
            *lv = x;
            *rv = x + sw;
        } else if (high) {
            *rv = extent - x - sw;
            *lv = extent - x;
        } else {
            *lv = extent * 0.5f - x;
            *rv = x + sw - extent * 0.5f;
        }
    };
    axis(flags & FRAME_PLACE_LEFT, flags & FRAME_PLACE_RIGHT, pos.x, size.x, w, &p.left,
         &p.right);
    axis(flags & FRAME_PLACE_BOTTOM, flags & FRAME_PLACE_TOP, pos.y, size.y, h, &p.bottom, &p.top);
    FrRectQueue(frame, false);
}

void FrameSetAnchor(uint32_t frameId, FramePoint offset, FramePoint size, uint32_t anchorFlags)
{
    // The mask leaves only the anchor bits, so a caller can't hand the placement to the form this
    // way.
    FrameSetRectFlags(frameId, offset, size,
                      anchorFlags & (FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM | FRAME_PLACE_RIGHT |
                                     FRAME_PLACE_TOP));
}

void FrameSetRect(uint32_t frameId, FramePoint pos, FramePoint size)
{
    FrameSetRectFlags(frameId, pos, size, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

// The argument is a position: the frame moves there, anchored left and bottom, and keeps the size
// it was last resolved to.
void FrameSetSize(uint32_t frameId, FramePoint pos)
{
    ASSERT(frameId);
    const FrameRect& r = FrameLookup(frameId)->rect.m_frame;
    FrameSetRectFlags(frameId, pos, FramePoint{Width(r), Height(r)},
                      FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

// The flags stay as they are, so a form-placed frame keeps its placement by the form and only
// gains a width: values 0 and 0 with a width of 100 become 50 and 50. A width of 0 returns the
// frame to automatic sizing unless both sides are anchored.
void FrameSetWidth(uint32_t frameId, float width)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    FramePosition& p = frame->rect.m_position;
    SetExtent(p.flags & FRAME_PLACE_LEFT, p.flags & FRAME_PLACE_RIGHT, &p.left, &p.right, width);
    FrRectQueue(frame, false);
}

void FrameSetHeight(uint32_t frameId, float height)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    FramePosition& p = frame->rect.m_position;
    SetExtent(p.flags & FRAME_PLACE_BOTTOM, p.flags & FRAME_PLACE_TOP, &p.bottom, &p.top, height);
    FrRectQueue(frame, false);
}

void FrameSetOffset(uint32_t frameId, FramePoint size)
{
    FrameSetWidth(frameId, size.x);
    FrameSetHeight(frameId, size.y);
}

// Sets the minimum size that MinSize reads; a zero in either dimension leaves that one to the
// form.
void FrameSetDims16(uint32_t frameId, int16_t width, int16_t height)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    if (frame->rect.m_minWidth == width && frame->rect.m_minHeight == height)
        return;
    frame->rect.m_minWidth = width;
    frame->rect.m_minHeight = height;
    FrRectQueue(frame, false);
}

void FrameSetMaxSize(uint32_t frameId, int16_t width, int16_t height)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    if (frame->rect.m_maxWidth == width && frame->rect.m_maxHeight == height)
        return;
    frame->rect.m_maxWidth = width;
    frame->rect.m_maxHeight = height;
    FrRectQueue(frame, false);
}

void FrameSetScrollOrigin(uint32_t frameId, FramePoint origin)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    // The origin is kept in whole units, so a change that rounds to the stored values does
    // nothing.
    const int16_t x = int16_t(std::nearbyint(origin.x));
    const int16_t y = int16_t(std::nearbyint(origin.y));
    const bool wasSet = frame->state.Test(FRAME_STATE_SCROLL_ORIGIN) != 0;
    if (wasSet && frame->rect.m_scrollX == x && frame->rect.m_scrollY == y)
        return;
    frame->rect.m_scrollX = x;
    frame->rect.m_scrollY = y;
    // The first call counts as a change even for an origin of zero: from then on the frame clips
    // its children to its client rectangle, so it must be resolved again itself.
    if (!wasSet) {
        FrameStateChange(frame, FRAME_STATE_SCROLL_ORIGIN, 0, 0);
        FrRectQueue(frame, false);
    }
    QueueChildren(frame);
}

void FrameSetPerspective(uint32_t frameId, float fov, float farDistance, unsigned type)
{
    ASSERT(frameId);
    ASSERT_MSG(fov > 0.0f, "fov > 0.0f");
    ASSERT_MSG(farDistance > 0.0f, "zFar > 0.0f");
    const FrameRect& k = FrameLookup(frameId)->rect.m_clip;
    // The aspect ratio below divides by the clip height, so an empty clip rectangle leaves the
    // projection untouched.
    if (FrRectIsEmpty(k))
        return;
    const auto perspective = EGrPerspectiveType(type);
    // Type 0 takes the angle as given; for the others it is converted from the diagonal type
    // first.
    if (type)
        fov = GrTransformConvertFov(fov, 1.3333334f, GR_PERSPECTIVE_DIAGONAL, perspective);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, fov, farDistance, Width(k) / Height(k),
                              perspective);
}

void FrameInvalidate(uint32_t frameId)
{
    ASSERT(frameId);
    // Forced, so the classes get the rectangle message in the next pass even if nothing moved.
    FrRectQueue(FrameLookup(frameId), true);
}

// Works at once rather than in the update pass, so the notification and any handlers it runs have
// finished on return.
void FrameUpdateRect(uint32_t frameId)
{
    ASSERT(frameId);
    UpdateRect(FrameLookup(frameId));
}

FramePoint FrameMeasure(uint32_t frameId, FramePoint maxSize)
{
    ASSERT(frameId);
    return Measure(FrameLookup(frameId), maxSize);
}

FramePoint FrameMeasureUnbounded(uint32_t frameId)
{
    // A limit of zero counts as no limit in Measure.
    return FrameMeasure(frameId, FramePoint{0, 0});
}

void FrameGetMinSize(uint32_t frameId, uint32_t* width, uint32_t* height)
{
    ASSERT(frameId);
    // Fractions from the form's minimum are cut off in the conversion to whole units. Either
    // output may be null.
    const FramePoint m = MinSize(FrameLookup(frameId));
    if (width)
        *width = uint32_t(m.x);
    if (height)
        *height = uint32_t(m.y);
}

FrameRect FrameGetMargins(uint32_t frameId)
{
    ASSERT(frameId);
    return GetMargins(FrameLookup(frameId));
}

FrameRect FrameGetClipRect(uint32_t frameId)
{
    ASSERT(frameId);
    // The value of the last resolution; changes still waiting in the queue don't show here.
    return FrameLookup(frameId)->rect.m_clip;
}

void FrameGetGeometry(uint32_t frameId, FramePoint* pos, FramePoint* size,
                      FramePoint* parentSize, uint32_t* placeFlags)
{
    // Every output may be null. The root is accepted too: its position reads as zero and its
    // parent size as the screen.
    Frame* frame = FrameLookup(frameId);
    Frame* parent = FrGetParent(frame);
    const FrameRect& r = frame->rect.m_frame;
    if (pos) {
        *pos = parent ? FramePoint{r.left - parent->rect.m_client.left,
                                   r.bottom - parent->rect.m_client.bottom}
                      : FramePoint{0, 0};
    }
    if (size)
        *size = FramePoint{Width(r), Height(r)};
    if (parentSize)
        *parentSize = ParentClientSize(frame);
    if (placeFlags)
        *placeFlags = frame->rect.m_position.flags;
}

// The middle of the frame rectangle, measured from the bottom-left of the root's client rectangle.
FramePoint FrameGetScreenCentre(uint32_t frameId)
{
    const FrameRect& r = FrameLookup(frameId)->rect.m_frame;
    const FrameRect& root = FrameLookup(0)->rect.m_client;
    return FramePoint{(r.left + r.right) / 2 - root.left, (r.bottom + r.top) / 2 - root.bottom};
}

FramePoint FrameConvertPoint(uint32_t srcFrameId, FramePoint point, uint32_t dstFrameId)
{
    ASSERT_MSG(srcFrameId != dstFrameId, "srcFrameId != dstFrameId");
    const FrameRect& src = FrameLookup(srcFrameId)->rect.m_client;
    const FrameRect& dst = FrameLookup(dstFrameId)->rect.m_client;
    // Goes through screen coordinates: x = 5 in a client area starting at 100 is 105 on the
    // screen, and 75 in one starting at 30.
    return FramePoint{point.x + src.left - dst.left, point.y + src.bottom - dst.bottom};
}
