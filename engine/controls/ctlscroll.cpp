// The scroll bar.
#include "engine/controls/ctlscroll.h"

#include <algorithm>
#include <cmath>

#include "engine/controls/ctlinstance.h"

namespace {

const float DEFAULT_THICKNESS = 12;
// A thumb shorter than this is lengthened in Thumb so that it stays easy to grab, which is why
// step is computed from the final length.
const float MIN_THUMB = 32;
// Seconds from the press to the first repeat, then between later repeats; the pause keeps a short
// click to a single step.
const float REPEAT_FIRST = 0.5f;
const float REPEAT_NEXT = 0.1f;
// The curve in SmoothStep multiplies by 4, the reciprocal of this time, so the two must change
// together.
const float SMOOTH_SECONDS = 0.25f;

const uint32_t COLOR_BUTTON = 0xff606060;
const uint32_t COLOR_TRACK = 0xffc8c8c8;
const uint32_t COLOR_THUMB = 0xff808080;

// State of one running smooth scroll; CScroll owns it, and its absence means that no scroll is
// running.
struct Smooth
{
    int32_t delta;
    // Elapsed seconds, not a fraction; runs from 0 to SMOOTH_SECONDS.
    float progress;
    int64_t moved; // positions handed out so far
};

// State and geometry of one bar. User input never changes m_pos directly: it becomes a
// notification to the parent, and the bar moves when a set message reaches SetPos. Geometry is
// worked out in one dimension, the travel from the decrement end, and Span turns it back into
// rectangles for either axis.
class CScroll : public CtlInstance<CScroll>
{
  public:
    void OnCreate(const FrameMsgHdr* hdr, void*) override
    {
        m_axis = (hdr->styles & CTL_SCROLL_STYLE_HORIZONTAL) ? 0 : 1;
        m_reversed = (hdr->styles & CTL_SCROLL_STYLE_REVERSED) != 0;
    }
    ~CScroll() override { MEM_DELETE(m_smooth); }

    uint32_t Count() const { return m_range.max - m_range.min + 1; }
    bool Scrolls() const { return m_page < Count(); }
    // The last position that still fills a page: range 0 to 99 with page 10 gives 90. When
    // everything fits, the only position is the minimum.
    uint32_t MaxPos() const { return Scrolls() ? m_range.max - m_page + 1 : m_range.min; }
    // Takes 64 bits so that a sum below zero lands on the minimum instead of wrapping to a huge
    // unsigned position.
    uint32_t Clamp(int64_t pos) const
    {
        return uint32_t(std::clamp<int64_t>(pos, m_range.min, MaxPos()));
    }

    float Length() const { return m_axis ? m_dims.y : m_dims.x; }
    float Thickness() const { return m_axis ? m_dims.x : m_dims.y; }
    float ButtonLength() const
    {
        const CtlScrollMetrics metrics =
            FrameAsk<CtlScrollMetrics>(m_frameId, CTLSCROLL_MSG_GET_METRICS);
        float thickness = metrics.thickness > 0 ? metrics.thickness : DEFAULT_THICKNESS;
        float button = metrics.buttonLength > 0 ? metrics.buttonLength : thickness;
        // Capped at half the bar, so on a very short bar the two buttons meet in the middle and
        // the track length becomes 0.
        return std::min(button, Length() * 0.5f);
    }
    // Thumb length and units per position.
    void Thumb(float button, float* thumbLength, float* step) const
    {
        const float track = std::max(Length() - 2 * button, 0.0f);
        if (Scrolls()) {
            float len = track * float(m_page) / float(Count());
            if (len < MIN_THUMB)
                len = std::min(track / 2, MIN_THUMB);
            *thumbLength = len;
            *step = (track - len) / float(Count() - m_page);
        } else {
            *thumbLength = track;
            *step = 0;
        }
    }
    // Distance of a point from the decrement end of the bar.
    float Travel(float x, float y) const { return m_axis ? Length() - y : x; }
    // While dragged, the thumb follows the pointer smoothly instead of jumping between whole
    // positions; otherwise its place comes from m_pos. A reversed bar counts its steps back from
    // MaxPos().
    float ThumbStart(float button, float thumbLength, float step) const
    {
        const float trackEnd = Length() - button;
        if (m_element == CTLSCROLL_ELEMENT_THUMB && step > 0)
            return std::clamp(m_dragPos - m_grabOffset, button, trackEnd - thumbLength);
        const uint32_t steps = m_reversed ? MaxPos() - m_pos : m_pos - m_range.min;
        return button + step * float(steps);
    }
    // A span along the travel as a frame rectangle.
    FrameRect Span(float from, float to) const
    {
        // The ends swap as well as flip, since the larger travel is the lower edge.
        if (m_axis)
            return FrameRect{0, Length() - to, Thickness(), Length() - from};
        return FrameRect{from, 0, to, Thickness()};
    }
    // Finds the element at travel c. Only the distance along the bar counts, so a pointer that
    // slips off sideways still hits. With grab set, a hit on the thumb also records where it was
    // gripped; the repeat timer passes false to leave that alone.
    uint32_t HitTest(float c, bool grab)
    {
        const float len = Length();
        if (c < 0 || c > len)
            return CTLSCROLL_ELEMENT_NONE;
        const float button = ButtonLength();
        if (c < button)
            return CTLSCROLL_ELEMENT_DEC_BUTTON;
        if (c > len - button)
            return CTLSCROLL_ELEMENT_INC_BUTTON;
        if (m_hdrStyles & CTL_SCROLL_STYLE_BUTTONS_ONLY)
            return CTLSCROLL_ELEMENT_NONE;
        float thumbLength, step;
        Thumb(button, &thumbLength, &step);
        const float start = ThumbStart(button, thumbLength, step);
        if (c < start)
            return CTLSCROLL_ELEMENT_DEC_TRACK;
        if (c > start + thumbLength)
            return CTLSCROLL_ELEMENT_INC_TRACK;
        // Kept so that the thumb does not jump to put its start under the pointer when a drag
        // begins.
        if (grab)
            m_grabOffset = std::fabs(start - c);
        return CTLSCROLL_ELEMENT_THUMB;
    }
    // The inverse of ThumbStart for a dragged thumb: removes the button and grip, then rounds to
    // the nearest step. With step 1.87, an offset of 50 is 26.7 steps, so position 27 from a
    // minimum of 0, or 63 on a reversed bar whose MaxPos() is 90.
    uint32_t PosAt(float c) const
    {
        const float button = ButtonLength();
        float thumbLength, step;
        Thumb(button, &thumbLength, &step);
        const float offset = c - button - m_grabOffset;
        const int64_t steps = step > 0 ? int64_t(std::lround(offset / step)) : 0;
        return Clamp(m_reversed ? int64_t(MaxPos()) - steps : int64_t(m_range.min) + steps);
    }
    uint32_t Notify(uint32_t id)
    {
        // Swaps increment and decrement by flipping the lowest bit of the id, which relies on the
        // line and page ids being numbered in even and odd pairs. Later ids, such as the one
        // carrying a position, must stay outside this range.
        if (m_reversed && id <= CTLSCROLL_NOTIFY_PAGE_DEC)
            id = (id & 1) ? id - 1 : id + 1;
        FrameNotifyParent(m_frameId, id, 0, 0);
        return id;
    }
    // Accepts just the buttons and track parts; any other element is fatal, so callers test for 1
    // to 4 first.
    void Action(uint32_t element)
    {
        switch (element) {
            case CTLSCROLL_ELEMENT_INC_BUTTON:
                Notify(CTLSCROLL_NOTIFY_LINE_INC);
                break;
            case CTLSCROLL_ELEMENT_DEC_BUTTON:
                Notify(CTLSCROLL_NOTIFY_LINE_DEC);
                break;
            case CTLSCROLL_ELEMENT_INC_TRACK:
                Notify(CTLSCROLL_NOTIFY_PAGE_INC);
                break;
            case CTLSCROLL_ELEMENT_DEC_TRACK:
                Notify(CTLSCROLL_NOTIFY_PAGE_DEC);
                break;
                DEFAULT_FATAL(m_element);
        }
    }
    // The one place that writes m_pos. It tells the parent nothing, so a parent can answer a
    // notification with it without causing a loop. Page and range changes pass the current
    // position through again to bring it back within limits: at 90 in 0 to 99, a page growing from
    // 10 to 20 moves it to 80.
    void SetPos(uint32_t pos)
    {
        m_pos = Clamp(pos);
        FrameInvalidateLayers(m_frameId, 0x20);
    }
    // Leaves the time message registered; the next SmoothStep finds no state and unregisters it.
    void StopSmooth()
    {
        MEM_DELETE(m_smooth);
        m_smooth = nullptr;
    }

    // The element held since the last press, 0 when none is.
    uint32_t m_element = 0;
    // Client size from the last content build; all geometry depends on it.
    FramePoint m_dims{0, 0};
    // Last pointer travel during a press, also read by the repeat timer.
    float m_dragPos = 0;
    // Positions shown at once, at least 1.
    uint32_t m_page = 1;
    uint32_t m_pos = 0;
    // Both ends are inclusive.
    CtlScrollRange m_range{0, 0};
    uint32_t m_axis = 1;
    bool m_reversed = false;
    // Refreshed with each message because HitTest has no header to read; the axis and direction,
    // in contrast, are fixed at creation.
    uint32_t m_hdrStyles = 0;
    Smooth* m_smooth = nullptr;
    bool m_timeRegistered = false;
    float m_grabOffset = 0;
};

void Build(CScroll* bar, const FrameMsgHdr* hdr, const FrameContentBuiltRec* rec)
{
    // Must come first, as the lengths below are computed from m_dims.
    bar->m_dims = FramePoint{rec->clientWidth, rec->clientHeight};
    const float len = bar->Length();
    const float button = bar->ButtonLength();
    const bool buttonsOnly = (hdr->styles & CTL_SCROLL_STYLE_BUTTONS_ONLY) != 0;
    auto draw = [&](uint32_t element, const FrameRect& r, unsigned layer) {
        // Skips empty parts, such as the track when the buttons fill the bar.
        if (r.right > r.left && r.top > r.bottom)
            FrameSendDraw(hdr->frameId, element, 0, r, layer, nullptr);
    };
    // The thumb has layer 5 (bit 0x20) to itself, so moving it does not redraw the track and
    // buttons on layer 4 (bit 0x10).
    if ((rec->invalidLayers & 0x20) && !buttonsOnly) {
        float thumbLength, step;
        bar->Thumb(button, &thumbLength, &step);
        const float start = bar->ThumbStart(button, thumbLength, step);
        draw(4, bar->Span(start, start + thumbLength), 5);
    }
    if (rec->invalidLayers & 0x10) {
        if (!buttonsOnly)
            draw(3, bar->Span(button, len - button), 4);
        draw(2, bar->Span(0, button), 4);
        draw(1, bar->Span(len - button, len), 4);
    }
}

// Advances a smooth scroll by the elapsed seconds and asks the parent for the new position. Each
// move is added to the current m_pos, so progress depends on the parent setting the positions it
// is sent.
void SmoothStep(CScroll* bar, float seconds)
{
    Smooth* s = bar->m_smooth;
    if (!s) {
        FrameUnregisterMessage(bar->m_frameId, FRAME_MSG_TIME);
        bar->m_timeRegistered = false;
        return;
    }
    // Rises from 0 at p = 0 to 1 at p = 0.25, fast first and then slowing. For a delta of 10, half
    // the time gives 0.75, so 8 positions after rounding, and the second half adds the other 2.
    auto curve = [](float p) { return 1 - (1 - 4 * p) * (1 - 4 * p); };
    // Each step moves by the growth of the eased curve; rounding the running
    // total keeps the steps adding up to the whole delta.
    s->progress = std::min(s->progress + seconds, SMOOTH_SECONDS);
    const float after = curve(s->progress);
    const int64_t move = std::lround(after * float(s->delta)) - s->moved;
    s->moved += move;
    const uint32_t pos = bar->Clamp(int64_t(bar->m_pos) + move);
    // Frees s, so it must not be used below. The notification comes last because the parent's
    // handler may act on the bar.
    if (s->progress >= SMOOTH_SECONDS)
        bar->StopSmooth();
    if (pos != bar->m_pos)
        FrameNotifyParent(bar->m_frameId, CTLSCROLL_NOTIFY_SET_POS, pos, 0);
}

// Positions are whole steps: a page shows pos to pos + page - 1, and a
// range [min, max] takes max - min + 1 of them.
void EnsureVisible(CScroll* bar, const CtlScrollRange& r)
{
    // Signed 64-bit copies keep the sums and differences below from wrapping.
    const int64_t pos = bar->m_pos, page = bar->m_page, min = r.min, max = r.max;
    const int64_t lastShown = pos + page - 1;
    const bool before = min < pos;
    // Nothing to do when the range already fills the whole page or lies entirely inside it.
    if ((before && max > lastShown) || (min >= pos && max <= lastShown))
        return;
    // Picks the shorter move. With page 10 at position 20, showing 20 to 29: range 35 to 37 fits
    // and gives 28, range 15 to 17 gives 15. A range too long for the page fills it instead: 5 to
    // 25 gives 16, and 25 to 44 gives 25.
    const bool pageCovers = page >= max - min + 1;
    // The range's end on the page's last line, or its start on the first.
    const int64_t target = (before != pageCovers) ? max - page + 1 : min;
    FrameNotifyParent(bar->m_frameId, CTLSCROLL_NOTIFY_SET_POS, bar->Clamp(target), 0);
}

} // namespace

int32_t CtlScrollProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    // Creation and destruction are handled before the instance is fetched, since it exists only
    // between them.
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE:
            CScroll::Create(hdr, msg)->m_hdrStyles = hdr->styles;
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            CScroll::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    CScroll* bar = CScroll::Ptr(hdr);
    bar->m_hdrStyles = hdr->styles;
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            static const uint32_t COLORS[5] = {0, COLOR_BUTTON, COLOR_BUTTON, COLOR_TRACK,
                                               COLOR_THUMB};
            // These are the element numbers Build draws with; others go to the base procedure.
            if (draw->element >= 1 && draw->element <= 4) {
                CtlDrawSolid(frameId, draw->rect, COLORS[draw->element], draw->layer,
                             draw->modelOut);
                return 0;
            }
            break;
        }
        case FRAME_MSG_CONTENT_BUILT:
            Build(bar, hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_KEY_DOWN:
            switch (static_cast<const FrameKeyRec*>(msg)->key) {
                case CTL_KEY_PAGE_DOWN:
                    bar->Notify(CTLSCROLL_NOTIFY_PAGE_INC);
                    break;
                case CTL_KEY_PAGE_UP:
                    bar->Notify(CTLSCROLL_NOTIFY_PAGE_DEC);
                    break;
                case CTL_KEY_DOWN:
                case CTL_KEY_RIGHT:
                    bar->Notify(CTLSCROLL_NOTIFY_LINE_INC);
                    break;
                case CTL_KEY_UP:
                case CTL_KEY_LEFT:
                    bar->Notify(CTLSCROLL_NOTIFY_LINE_DEC);
                    break;
                default:
                    break;
            }
            // The parent may destroy the frame while handling the notification, so neither bar nor
            // the base procedure may be used without this check.
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_BUTTON_DOWN: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            if (m->buttonState != 1)
                break;
            // A running smooth scroll would otherwise keep moving the position under the user's
            // press.
            bar->StopSmooth();
            bar->m_dragPos = bar->Travel(m->x, m->y);
            bar->m_element = bar->HitTest(bar->m_dragPos, true);
            FrameInvalidateContent(frameId);
            // Buttons and track act at once and then repeat; a press on the thumb only starts a
            // drag.
            if (bar->m_element >= 1 && bar->m_element <= 4) {
                bar->Action(bar->m_element);
                if (!FrameIsValid(frameId))
                    return 0;
                FrameSetTimer(frameId, 0, REPEAT_FIRST);
            }
            break;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerRec*>(msg)->timerId == 0 && bar->m_element >= 1 &&
                bar->m_element <= 4) {
                // Repeats only while the pointer is on the pressed element. Paging by the track
                // therefore stops once the thumb arrives under the pointer.
                if (bar->HitTest(bar->m_dragPos, false) == bar->m_element) {
                    bar->Action(bar->m_element);
                    if (!FrameIsValid(frameId))
                        return 0;
                }
                // Set again even when nothing was sent, so repeating resumes if the pointer comes
                // back.
                FrameSetTimer(frameId, 0, REPEAT_NEXT);
            }
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            if (!(m->buttonState & 1) || !bar->m_element)
                break;
            const float c = bar->Travel(m->x, m->y);
            if (bar->m_element != CTLSCROLL_ELEMENT_THUMB) {
                bar->m_dragPos = c;
                break;
            }
            // Compares the positions for the old and new pointer places, so the parent hears only
            // of whole-position changes.
            const uint32_t before = bar->PosAt(bar->m_dragPos);
            const uint32_t after = bar->PosAt(c);
            bar->m_dragPos = c;
            if (before != after)
                FrameNotifyParent(frameId, CTLSCROLL_NOTIFY_SET_POS, after, 0);
            if (!FrameIsValid(frameId))
                return 0;
            // Needed even without a new position, as the dragged thumb follows the pointer between
            // steps.
            FrameInvalidateLayers(frameId, 0x20);
            break;
        }
        case FRAME_MSG_BUTTON_UP:
            if (static_cast<const FrameMouseRec*>(msg)->button == 0) {
                // With no element held, the redraw puts the thumb back at the exact place for
                // m_pos.
                bar->m_element = 0;
                FrameInvalidateContent(frameId);
                FrameKillTimer(frameId, 0);
            }
            break;
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            const CtlScrollMetrics metrics =
                FrameAsk<CtlScrollMetrics>(frameId, CTLSCROLL_MSG_GET_METRICS);
            const float thickness = metrics.thickness > 0 ? metrics.thickness : DEFAULT_THICKNESS;
            const float button = metrics.buttonLength > 0 ? metrics.buttonLength : thickness;
            // Asks for all the available length, but at least two buttons: 24 with the default
            // thickness. A bar with buttons only asks for just those two.
            float along = 2 * button;
            const float avail = bar->m_axis ? rec->maxHeight : rec->maxWidth;
            if (!(hdr->styles & CTL_SCROLL_STYLE_BUTTONS_ONLY))
                along = std::max(along, avail);
            FrameAnswerMeasure(msg, bar->m_axis ? FramePoint{thickness, along}
                                                : FramePoint{along, thickness});
            break;
        }
        case FRAME_MSG_TIME:
            SmoothStep(bar, static_cast<const float*>(msg)[0]);
            return 0;
        // Left unanswered here; sizes not above 0 are replaced by the defaults where they are
        // used.
        case CTLSCROLL_MSG_GET_METRICS:
            return 0;
        case CTLSCROLL_MSG_GET_ELEMENT:
            ASSERT_MSG(out, "element");
            *static_cast<uint32_t*>(out) = bar->m_element;
            return 0;
        case CTLSCROLL_MSG_GET_PAGE_SIZE:
            ASSERT_MSG(out, "size");
            *static_cast<uint32_t*>(out) = bar->m_page;
            return 0;
        case CTLSCROLL_MSG_GET_POS:
            ASSERT_MSG(out, "pos");
            *static_cast<uint32_t*>(out) = bar->m_pos;
            return 0;
        case CTLSCROLL_MSG_GET_RANGE:
            ASSERT_MSG(out, "range");
            *static_cast<CtlScrollRange*>(out) = bar->m_range;
            return 0;
        case CTLSCROLL_MSG_SMOOTH: {
            // A new request replaces a running one: the unmoved rest of the old delta is dropped
            // and the clock restarts.
            if (!bar->m_smooth)
                bar->m_smooth = MEM_NEW(Smooth);
            *bar->m_smooth = Smooth{int32_t(intptr_t(msg)), 0, 0};
            if (!bar->m_timeRegistered) {
                FrameRegisterMessage(frameId, FRAME_MSG_TIME);
                bar->m_timeRegistered = true;
            }
            return 0;
        }
        case CTLSCROLL_MSG_ENSURE_VISIBLE: {
            const auto* r = static_cast<const CtlScrollRange*>(msg);
            ASSERT_MSG(r->max >= r->min, "range.max >= range.min");
            EnsureVisible(bar, *r);
            return 0;
        }
        case CTLSCROLL_MSG_SET_PAGE_SIZE:
            // A page of 0 would put MaxPos() one past the end of the range.
            bar->m_page = std::max<uint32_t>(uint32_t(uintptr_t(msg)), 1);
            bar->SetPos(bar->m_pos);
            return 0;
        case CTLSCROLL_MSG_SET_POS:
            bar->SetPos(uint32_t(uintptr_t(msg)));
            return 0;
        case CTLSCROLL_MSG_SET_RANGE: {
            const auto* r = static_cast<const CtlScrollRange*>(msg);
            ASSERT_MSG(r->max >= r->min, "range.max >= range.min");
            bar->m_range = *r;
            bar->SetPos(bar->m_pos);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t CtlScrollGetElement(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLSCROLL_MSG_GET_ELEMENT);
}

uint32_t CtlScrollGetPageSize(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLSCROLL_MSG_GET_PAGE_SIZE);
}

uint32_t CtlScrollGetPos(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLSCROLL_MSG_GET_POS);
}

CtlScrollRange CtlScrollGetRange(uint32_t frameId)
{
    ASSERT(frameId);
    return FrameAsk<CtlScrollRange>(frameId, CTLSCROLL_MSG_GET_RANGE);
}

// The same test as CScroll::Scrolls, made from outside: 100 positions need a bar for a page of 99
// but not for 100.
bool CtlScrollIsNeeded(uint32_t frameId)
{
    const CtlScrollRange range = CtlScrollGetRange(frameId);
    return CtlScrollGetPageSize(frameId) < range.max - range.min + 1;
}

void CtlScrollSmooth(uint32_t frameId, int32_t delta)
{
    // Widened with its sign so that a negative delta survives the trip through the message
    // pointer.
    CtlSendValue(frameId, CTLSCROLL_MSG_SMOOTH, uintptr_t(intptr_t(delta)));
}

// Moves nothing itself: the target reaches the parent as a position notification.
void CtlScrollEnsureVisible(uint32_t frameId, uint32_t min, uint32_t max)
{
    ASSERT(frameId);
    CtlScrollRange range{min, max};
    FrameSendMessage(frameId, CTLSCROLL_MSG_ENSURE_VISIBLE, &range, nullptr);
}

void CtlScrollSetPageSize(uint32_t frameId, uint32_t pageSize)
{
    CtlSendValue(frameId, CTLSCROLL_MSG_SET_PAGE_SIZE, pageSize);
}

void CtlScrollSetPos(uint32_t frameId, uint32_t pos)
{
    CtlSendValue(frameId, CTLSCROLL_MSG_SET_POS, pos);
}

void CtlScrollSetRange(uint32_t frameId, uint32_t min, uint32_t max)
{
    ASSERT(frameId);
    CtlScrollRange range{min, max};
    FrameSendMessage(frameId, CTLSCROLL_MSG_SET_RANGE, &range, nullptr);
}
