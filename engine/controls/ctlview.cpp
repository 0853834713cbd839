// The scrolling view.
#include "engine/controls/ctlview.h"

#include <algorithm>
#include <cmath>

#include "engine/controls/ctlinstance.h"

namespace {

// Implements a view that shows a page through a clip frame, with an optional header and up to two
// scroll bars. CtlViewProc receives the messages; a size change runs Layout, which measures the
// page, makes or removes the bars and places the children. The bars hold the scroll positions, and
// ApplyOrigin turns these into the clip's scroll origin, so it has to run after a position or the
// set of bars changes. Notifications from the page climb through the clip and the view to the
// view's parent. The functions at the end wrap the view's messages for callers.
const uint32_t CHILD_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const float BAR_GAP = 4;
const uint32_t ALL_MOUSE = 0xffffffff;

// State kept per view from FRAME_MSG_CREATE to FRAME_MSG_DESTROY. Scroll positions are not here:
// they live in the bars and vanish with them.
class CView : public CtlInstance<CView>
{
  public:
    // Distance in scroll position units for a line step or a wheel step; paging also uses it as
    // the overlap.
    uint32_t m_lineStep = 32;
    // Affects visibility only: a needed bar is still created when this is false, and still holds
    // the scroll position.
    bool m_showBars = true;
};

uint32_t Clip(uint32_t view)
{
    return FrameGetChild(view, CTL_VIEW_CODE_CLIP);
}

// The page is the clip's child with code 0, not a direct child of the view. Gives 0 while there is
// no clip or no page.
uint32_t Page(uint32_t view)
{
    const uint32_t clip = Clip(view);
    return clip ? FrameGetChild(clip, 0) : 0;
}

// An absent bar reads as all zeros, so callers may pass the result of a failed child lookup.
CtlViewScrollData BarData(uint32_t bar)
{
    if (!bar)
        return CtlViewScrollData{0, 0, 0, 0};
    const CtlScrollRange range = CtlScrollGetRange(bar);
    return CtlViewScrollData{CtlScrollGetPageSize(bar), range.min, range.max, CtlScrollGetPos(bar)};
}

// The signs differ because x grows to the right and y grows upwards: a larger horizontal position
// moves the page left, a larger vertical one moves it up. With positions 30 and 50 the origin is
// (-30, 50). An axis without a bar goes back to 0.
void ApplyOrigin(uint32_t view)
{
    const uint32_t clip = Clip(view);
    if (!clip)
        return;
    const uint32_t h = FrameGetChild(view, CTL_VIEW_CODE_HSCROLL);
    const uint32_t v = FrameGetChild(view, CTL_VIEW_CODE_VSCROLL);
    FrameSetScrollOrigin(clip, FramePoint{h ? -float(CtlScrollGetPos(h)) : 0.0f,
                                          v ? float(CtlScrollGetPos(v)) : 0.0f});
}

// Requires the clip to exist. The old page is destroyed first, so that code 0 in the clip stays
// unique for Page.
void CreatePage(uint32_t view, const CtlViewCreateRec& rec)
{
    const uint32_t clip = Clip(view);
    FrameDestroyChildren(clip);
    FrameCreate(clip, rec.styles | CHILD_STYLES, 0, rec.proc, rec.createParam, nullptr);
}

// Makes, keeps or removes one bar; returns it (0 when not needed).
uint32_t UpdateBar(CView* view, uint32_t code, bool needed)
{
    const uint32_t frameId = view->m_frameId;
    uint32_t bar = FrameGetChild(frameId, code);
    if (!needed) {
        if (bar)
            FrameDestroy(bar);
        return 0;
    }
    if (!bar) {
        const uint32_t styles = FRAME_STYLE_PARENT_QUEUE |
                                (code == CTL_VIEW_CODE_HSCROLL ? CTL_SCROLL_STYLE_HORIZONTAL : 0);
        bar = FrameCreate(frameId, styles, code, CtlScrollProc, nullptr, nullptr);
        // The view's own procedure answers 0 here; a procedure layered over the view can answer
        // with one to subclass the bar. The question is asked only when a bar is created, so an
        // existing bar keeps its look.
        const FrameProc skin = FrameAsk<FrameProc>(frameId, CTLVIEW_MSG_GET_SKIN);
        if (skin)
            FrameSubclass(bar, skin, 0);
    }
    FrameShow(bar, view->m_showBars ? 1 : 0);
    return bar;
}

// Fits the children into the given size. The order matters: header height, vertical bar and
// horizontal bar are taken from the work area in turn, and the page gets what is left. Does
// nothing without a page.
void Layout(CView* view, uint32_t styles, float width, float height)
{
    const uint32_t frameId = view->m_frameId;
    const uint32_t page = Page(frameId);
    if (!page)
        return;
    // Read before FrameSetRect changes it, for the size comparison at the end.
    FramePoint before{0, 0};
    FrameGetGeometry(page, nullptr, &before, nullptr, nullptr);
    FrameRect work{0, 0, width, height};
    const uint32_t header = FrameGetChild(frameId, CTL_VIEW_CODE_HEADER);
    const bool headerShown = header && FrameIsShown(header);
    const uint32_t headerFlags =
        FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT;
    if (headerShown) {
        FramePoint occupied{0, 0};
        // Only reserves the header's height for now; its final width depends on the vertical bar,
        // so it is placed after the bars.
        FrameMeasurePlace(header, headerFlags, &work, &occupied);
    }
    const bool hScroll =
        (styles & (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP));
    const bool vScroll =
        (styles & (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT));
    const bool always = (styles & CTL_VIEW_STYLE_SCROLL_ALWAYS) != 0;
    auto workSize = [&] { return FramePoint{work.right - work.left, work.top - work.bottom}; };
    // An axis that may scroll is passed as 0 instead of the work size, so that the page's answer
    // is not tied to the visible size and can exceed it. Reads the work area at the time of the
    // call.
    auto measure = [&] {
        const FramePoint w = workSize();
        return FrameMeasure(page, FramePoint{hScroll ? 0.0f : w.x, vScroll ? 0.0f : w.y});
    };
    const FramePoint firstWork = workSize();
    FramePoint size = measure();

    // The margin of 0.1 keeps float rounding from bringing up a bar for a page that just fits.
    const uint32_t vbar =
        UpdateBar(view, CTL_VIEW_CODE_VSCROLL, vScroll && (always || size.y > firstWork.y + 0.1f));
    if (vbar) {
        const bool left = (styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) != 0;
        FramePlace(vbar, left ? 0xC4 : 0xC8, &work);
        FrameMarginsInset(BAR_GAP, left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT, &work);
    }
    // Tested against the width left after the vertical bar. If a page 290 wide is in a work area
    // of 300 and the vertical bar with its gap takes 20, only 280 remain and this bar is needed
    // too.
    const uint32_t hbar =
        UpdateBar(view, CTL_VIEW_CODE_HSCROLL, hScroll && (always || size.x > workSize().x + 0.1f));
    if (hbar) {
        const bool top = (styles & CTL_VIEW_STYLE_SCROLL_ON_TOP) != 0;
        FramePlace(hbar, top ? 0x130 : 0x121, &work);
        FrameMarginsInset(BAR_GAP, top ? FRAME_MARGINS_TOP : FRAME_MARGINS_BOTTOM, &work);
    }
    if (headerShown) {
        // Runs from the bottom of the work area to the full height of the view, which includes the
        // strip reserved above, but only as wide as the work area beside the vertical bar.
        FrameRect headerArea{work.left, work.bottom, work.right, height};
        FramePlace(header, headerFlags, &headerArea);
    }
    // A bar that took space changes the limits the page was measured with, so its size has to be
    // asked for again.
    FramePoint w = workSize();
    if (w.x != firstWork.x || w.y != firstWork.y)
        size = measure();
    // Without scrolling on an axis, the part beyond the work area could not be reached, so the
    // page is held to the visible size.
    if (!hScroll)
        size.x = std::min(size.x, w.x);
    if (!vScroll)
        size.y = std::min(size.y, w.y);
    if (vbar) {
        CtlScrollSetPageSize(vbar, uint32_t(std::lround(w.y)));
        // Rounded up so that a fractional last unit can still be reached: a page 500.2 high gives
        // a range of 0 to 501.
        CtlScrollSetRange(vbar, 0, uint32_t(std::ceil(size.y)));
    }
    if (hbar) {
        CtlScrollSetPageSize(hbar, uint32_t(std::lround(w.x)));
        CtlScrollSetRange(hbar, 0, uint32_t(std::ceil(size.x)));
    }
    const uint32_t clip = Clip(frameId);
    FramePlace(clip, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &work);
    const float x = (styles & CTL_VIEW_STYLE_ALIGN_RIGHT) && size.x < w.x ? w.x - size.x : 0;
    // y is the page's bottom edge. Normally the tops are lined up: a page 500 high in a work area
    // of 200 gets y = -300, which puts its top at 200. A shorter page sits at 0 when aligned to
    // the bottom.
    const float y = (styles & CTL_VIEW_STYLE_ALIGN_BOTTOM) && size.y < w.y ? 0 : w.y - size.y;
    FrameSetRect(page, FramePoint{x, y}, size);
    // Needed even if no position was set, since a bar may have been created or removed above.
    ApplyOrigin(frameId);
    const bool shownBar = (vbar && FrameIsShown(vbar)) || (hbar && FrameIsShown(hbar));
    // The view takes the wheel only while a bar is visible; bars hidden through m_showBars count
    // as absent here.
    FrameSetMouseFlags(frameId, shownBar ? FRAME_MOUSE_WHEEL : 0, shownBar ? 0 : FRAME_MOUSE_WHEEL);
    // A move alone sends nothing. The record is on the stack, so the receiver must copy what it
    // wants to keep.
    if (size.x != before.x || size.y != before.y) {
        CtlViewPageSizeRec rec{size.x, size.y, BarData(hbar), BarData(vbar)};
        FrameNotifyParent(frameId, CTLVIEW_NOTIFY_PAGE_SIZE, uintptr_t(&rec), 0);
    }
}

// Line and page requests start a smooth scroll on the bar; only the set-position case moves the
// page from here.
void BarNotify(CView* view, uint32_t bar, uint32_t notifyId, uintptr_t param)
{
    const int32_t line = int32_t(view->m_lineStep);
    // Paging leaves one line step of the old content in sight: a page size of 200 with a step of
    // 32 moves by 168.
    const int32_t page = int32_t(CtlScrollGetPageSize(bar)) - line;
    switch (notifyId) {
        case CTLSCROLL_NOTIFY_LINE_INC:
            CtlScrollSmooth(bar, line);
            break;
        case CTLSCROLL_NOTIFY_LINE_DEC:
            CtlScrollSmooth(bar, -line);
            break;
        case CTLSCROLL_NOTIFY_PAGE_INC:
            CtlScrollSmooth(bar, page);
            break;
        case CTLSCROLL_NOTIFY_PAGE_DEC:
            CtlScrollSmooth(bar, -page);
            break;
        case CTLSCROLL_NOTIFY_SET_POS:
            CtlScrollSetPos(bar, uint32_t(param));
            ApplyOrigin(view->m_frameId);
            break;
        default:
            break;
    }
}

// Ignored when the bar does not exist, so a position set before Layout has made the bar is not
// remembered.
void SetPos(uint32_t view, uint32_t code, uint32_t pos)
{
    const uint32_t bar = FrameGetChild(view, code);
    if (bar && CtlScrollGetPos(bar) != pos) {
        CtlScrollSetPos(bar, pos);
        ApplyOrigin(view);
    }
}

} // namespace

// Procedure of the clip frame between view and page. It draws nothing for element 0 and hands the
// page's extended notifications on to the view, where they arrive with the clip's code.
int32_t CtlViewClipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_DRAW:
            if (static_cast<const FrameDrawRec*>(msg)->element == 0)
                return 0;
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->notifyId >= FRAME_NOTIFY_EX) {
                FrameNotifyParent(hdr->frameId, rec->notifyId, rec->param, rec->data);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t CtlViewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE: {
            CView::Create(hdr, msg);
            // Layout makes one vertical and one horizontal bar, so the two sides of an axis
            // exclude each other.
            ASSERT_MSG(!((hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) &&
                         (hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_RIGHT)),
                       "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && "
                       "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
            ASSERT_MSG(!((hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) &&
                         (hdr->styles & CTL_VIEW_STYLE_SCROLL_ON_TOP)),
                       "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && "
                       "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP))");
            // Must exist before CreatePage, which puts the page inside it.
            const uint32_t clip = FrameCreate(frameId, CHILD_STYLES, CTL_VIEW_CODE_CLIP,
                                              CtlViewClipProc, nullptr, nullptr);
            FrameSetScrollOrigin(clip, FramePoint{0, 0});
            // Clears the whole mouse mask, leaving the clip itself with no mouse flags.
            FrameSetMouseFlags(clip, 0, ALL_MOUSE);
            // The message holds a pointer to the create parameter. Without one the view starts
            // empty and gets its page later through CTLVIEW_MSG_SET_PAGE.
            if (void* param = msg ? *static_cast<void**>(msg) : nullptr)
                CreatePage(frameId, *static_cast<const CtlViewCreateRec*>(param));
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            CView::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    // Fetched only here, because creation and destruction have returned above and the instance
    // exists for the messages below.
    CView* view = CView::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_RECT_CHANGED: {
            const float* rec = static_cast<const float*>(msg);
            Layout(view, hdr->styles, rec[0], rec[1]);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            if (const uint32_t page = Page(frameId)) {
                const FramePoint size =
                    FrameMeasure(page, FramePoint{rec->maxWidth, rec->maxHeight});
                FrameAnswerMeasure(msg, FramePoint{std::min(size.x, rec->maxWidth),
                                                   std::min(size.y, rec->maxHeight)});
            }
            break;
        }
        case FRAME_MSG_WHEEL: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            // The vertical bar has priority; the wheel moves the horizontal one only when there is
            // no vertical bar.
            uint32_t bar = FrameGetChild(frameId, CTL_VIEW_CODE_VSCROLL);
            if (!bar)
                bar = FrameGetChild(frameId, CTL_VIEW_CODE_HSCROLL);
            if (bar)
                CtlScrollSmooth(bar, m->button < 1 ? int32_t(view->m_lineStep)
                                                   : -int32_t(view->m_lineStep));
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->notifyId < FRAME_NOTIFY_EX)
                break;
            // Bar requests are handled here and page notifications go on to the view's parent.
            // Those of other children, such as the header, end here.
            if (rec->childCode == CTL_VIEW_CODE_HSCROLL || rec->childCode == CTL_VIEW_CODE_VSCROLL)
                BarNotify(view, rec->childId, rec->notifyId, rec->param);
            else if (rec->childCode == CTL_VIEW_CODE_CLIP)
                FrameNotifyParent(frameId, rec->notifyId, rec->param, rec->data);
            return 0;
        }
        case CTLVIEW_MSG_GET_HEADER: {
            const uint32_t header = FrameGetChild(frameId, CTL_VIEW_CODE_HEADER);
            ASSERT_MSG(header, "headerId");
            return int32_t(header);
        }
        case CTLVIEW_MSG_GET_PAGE: {
            const uint32_t page = Page(frameId);
            ASSERT_MSG(page, "pageId");
            return int32_t(page);
        }
        case CTLVIEW_MSG_QUERY_HSCROLL:
        case CTLVIEW_MSG_QUERY_VSCROLL:
            ASSERT_MSG(out, "scrollData");
            *static_cast<CtlViewScrollData*>(out) = BarData(FrameGetChild(
                frameId, hdr->msgId == CTLVIEW_MSG_QUERY_HSCROLL ? CTL_VIEW_CODE_HSCROLL
                                                                 : CTL_VIEW_CODE_VSCROLL));
            return 0;
        case CTLVIEW_MSG_GET_SKIN:
            return 0;
        case CTLVIEW_MSG_SHOW_BARS:
            // Only the flag changes here; UpdateBar applies it to the bars in the next Layout.
            view->m_showBars = msg != nullptr;
            FrameInvalidate(frameId);
            return 0;
        case CTLVIEW_MSG_SCROLL_TO_RECT: {
            const auto* r = static_cast<const FrameRect*>(msg);
            ASSERT_MSG(r->left <= r->right && r->bottom <= r->top, "MathRectIsValid(data)");
            // Bar positions are whole units: a rectangle's far edge ends the
            // unit before it.
            auto ensure = [](uint32_t bar, float nearEdge, float farEdge) {
                // Clamped because a negative float has no valid conversion to an unsigned
                // position. Taking the larger value for the end keeps an empty rectangle from
                // giving an end before its start.
                const float first = std::max(0.0f, nearEdge);
                CtlScrollEnsureVisible(bar, uint32_t(first),
                                       uint32_t(std::max(first, farEdge - 1)));
            };
            if (const uint32_t h = FrameGetChild(frameId, CTL_VIEW_CODE_HSCROLL))
                ensure(h, std::floor(r->left), std::ceil(r->right));
            if (const uint32_t v = FrameGetChild(frameId, CTL_VIEW_CODE_VSCROLL)) {
                // Page rectangles count upwards from the bottom but bar positions count down from
                // the top, so the edges are swapped and subtracted from the range. With a maximum
                // of 500, a rectangle from 440 to 460 asks for positions 40 to 59.
                const float top = float(CtlScrollGetRange(v).max);
                ensure(v, top - std::ceil(r->top), top - std::floor(r->bottom));
            }
            return 0;
        }
        case CTLVIEW_MSG_SET_HEADER: {
            const auto* rec = static_cast<const CtlViewCreateRec*>(msg);
            // Removed first so that only one child carries the header code.
            if (const uint32_t old = FrameGetChild(frameId, CTL_VIEW_CODE_HEADER))
                FrameDestroy(old);
            FrameCreate(frameId, rec->styles | CHILD_STYLES, CTL_VIEW_CODE_HEADER, rec->proc,
                        rec->createParam, nullptr);
            return 0;
        }
        case CTLVIEW_MSG_SET_HPOS:
            SetPos(frameId, CTL_VIEW_CODE_HSCROLL, uint32_t(uintptr_t(msg)));
            return 0;
        case CTLVIEW_MSG_SET_VPOS:
            SetPos(frameId, CTL_VIEW_CODE_VSCROLL, uint32_t(uintptr_t(msg)));
            return 0;
        case CTLVIEW_MSG_SET_LINE_STEP:
            view->m_lineStep = uint32_t(uintptr_t(msg));
            return 0;
        case CTLVIEW_MSG_SET_PAGE:
            CreatePage(frameId, *static_cast<const CtlViewCreateRec*>(msg));
            FrameInvalidate(frameId);
            return 0;
        case CTLVIEW_MSG_SHOW_HEADER: {
            const uint32_t header = FrameGetChild(frameId, CTL_VIEW_CODE_HEADER);
            ASSERT_MSG(header, "headerId");
            // Layout reserves room for the header only while it is shown, so hiding it gives its
            // height to the page.
            FrameShow(header, msg ? 1 : 0);
            FrameInvalidate(frameId);
            return 0;
        }
        default:
            // Extended messages the view does not handle go to the page, so a caller can address
            // the page through the view's id. They never reach the base procedure, and the answer
            // is 0 without a page.
            if (hdr->msgId >= FRAME_MSG_EX) {
                const uint32_t page = Page(frameId);
                return page ? FrameSendMessage(page, hdr->msgId, msg, out) : 0;
            }
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Asserts in the handler if no header has been set. The id travels as a signed result and is cast
// back.
uint32_t CtlViewGetHeader(uint32_t frameId)
{
    ASSERT(frameId);
    return uint32_t(FrameSendMessage(frameId, CTLVIEW_MSG_GET_HEADER, nullptr, nullptr));
}

uint32_t CtlViewGetPage(uint32_t frameId)
{
    ASSERT(frameId);
    return uint32_t(FrameSendMessage(frameId, CTLVIEW_MSG_GET_PAGE, nullptr, nullptr));
}

// Element 2 is the horizontal bar. All fields are 0 while that bar does not exist.
void CtlViewQueryElement2(uint32_t frameId, CtlViewScrollData* out)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLVIEW_MSG_QUERY_HSCROLL, nullptr, out);
}

// Element 3 is the vertical bar; otherwise as for element 2.
void CtlViewQueryElement3(uint32_t frameId, CtlViewScrollData* out)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLVIEW_MSG_QUERY_VSCROLL, nullptr, out);
}

void CtlViewShowScrollBars(uint32_t frameId, bool show)
{
    CtlSendValue(frameId, CTLVIEW_MSG_SHOW_BARS, show ? 1 : 0);
}

// The const_cast only fits the message signature; the handler reads the rectangle and does not
// write to it. Left must not exceed right, nor bottom exceed top.
void CtlViewScrollToRect(uint32_t frameId, const FrameRect& rect)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLVIEW_MSG_SCROLL_TO_RECT, const_cast<FrameRect*>(&rect), nullptr);
}

// Replaces an existing header. The record may live on the stack because the handler reads it
// during the send.
void CtlViewSetHeader(uint32_t frameId, uint32_t styles, FrameProc proc, void* createParam)
{
    ASSERT(frameId);
    CtlViewCreateRec rec{styles, proc, createParam};
    FrameSendMessage(frameId, CTLVIEW_MSG_SET_HEADER, &rec, nullptr);
}

// Sets the horizontal position, in the units of the bar's range.
void CtlViewSetElement2Pos(uint32_t frameId, uint32_t pos)
{
    CtlSendValue(frameId, CTLVIEW_MSG_SET_HPOS, pos);
}

void CtlViewSetLineStep(uint32_t frameId, uint32_t step)
{
    CtlSendValue(frameId, CTLVIEW_MSG_SET_LINE_STEP, step);
}

// Destroys the current page and creates the new one inside this call, so ids of the old page are
// invalid afterwards.
void CtlViewSetPage(uint32_t frameId, uint32_t styles, FrameProc proc, void* createParam)
{
    ASSERT(frameId);
    CtlViewCreateRec rec{styles, proc, createParam};
    FrameSendMessage(frameId, CTLVIEW_MSG_SET_PAGE, &rec, nullptr);
}

// Sets the vertical position, counted from the top of the page.
void CtlViewSetElement3Pos(uint32_t frameId, uint32_t pos)
{
    CtlSendValue(frameId, CTLVIEW_MSG_SET_VPOS, pos);
}

// A header must have been set before; the handler asserts it even when hiding.
void CtlViewShowHeader(uint32_t frameId, bool show)
{
    CtlSendValue(frameId, CTLVIEW_MSG_SHOW_HEADER, show ? 1 : 0);
}
