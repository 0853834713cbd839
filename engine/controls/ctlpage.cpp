// Tab pages.
#include "engine/controls/ctlpage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlinstance.h"

namespace {

// Each added page becomes two child frames: the page under its own code, and a tab button under
// the bitwise complement of that code, so the sign of a child's code tells which kind it is.
// CtlPageProc turns frame messages into calls of Add, CtlpageSelect, Arrange and CtlpageMeasure,
// which share the current page code kept in CPage. Sizes and subclass procedures come from a
// metrics message that a derived procedure can answer. The functions at the end wrap the control's
// messages for callers.
const uint32_t TAB_STYLES = CTLBTN_STYLE_ON_PRESS | FRAME_STYLE_PARENT_QUEUE;

class CPage : public CtlInstance<CPage>
{
  public:
    // Code of the page shown, or -1 before the first page is added. Add asserts that page codes
    // are not negative, so -1 cannot be mistaken for a page.
    int32_t m_current = -1;
};

bool IsBtnCode(uint32_t code)
{
    // Page 3 has its tab under ~3, which is -4 as a signed number; page 0 pairs with -1.
    return int32_t(code) < 0;
}

// Counts tabs whether they are shown or not. RowHidden decides their visibility from this number,
// so it must not depend on that visibility.
unsigned TabCount(uint32_t frameId)
{
    unsigned n = 0;
    for (uint32_t c = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, c))
        n += IsBtnCode(FrameGetCode(c));
    return n;
}

bool RowHidden(uint32_t frameId, uint32_t styles)
{
    return (styles & CTL_PAGE_STYLE_HIDE_SINGLE) && TabCount(frameId) < 2;
}

CtlPageMetrics Metrics(uint32_t frameId, bool hidden)
{
    // The hidden flag travels in the message pointer itself. The empty record passed here holds
    // the defaults declared in CtlPageMetrics, which stand when no derived procedure fills in
    // others.
    return FrameAsk<CtlPageMetrics>(frameId, CTLPAGE_MSG_GET_METRICS, {},
                                    reinterpret_cast<void*>(uintptr_t(hidden ? 1 : 0)));
}

// Swaps the shown page and the checked tab. The code must belong to a page already added.
// Selecting the current page again does nothing and sends no notification.
void CtlpageSelect(CPage* page, uint32_t styles, uint32_t code, bool notify)
{
    const uint32_t frameId = page->m_frameId;
    if (page->m_current == int32_t(code))
        return;
    if (page->m_current >= 0) {
        const uint32_t old = uint32_t(page->m_current);
        if (const uint32_t f = FrameGetChild(frameId, old))
            FrameShow(f, 0);
        if (const uint32_t b = FrameGetChild(frameId, ~old)) {
            CtlBtnSetChecked(b, false);
            // The unselected tab goes to depth -1 and the selected one to 1, which keeps the
            // checked tab apart from its neighbours in depth.
            FrameSetDepth(b, -1);
        }
    }
    const uint32_t pageFrame = FrameGetChild(frameId, code);
    ASSERT(pageFrame);
    FrameShow(pageFrame, 1);
    if (const uint32_t b = FrameGetChild(frameId, ~code)) {
        CtlBtnSetChecked(b, true);
        FrameSetDepth(b, 1);
    }
    FrameInvalidateContent(frameId);
    FrameInvalidate(frameId);
    // With these styles the desired size follows the current page, so a change of page can change
    // the control's own size.
    if (styles & (CTL_PAGE_STYLE_CURRENT_HEIGHT | CTL_PAGE_STYLE_CURRENT_WIDTH))
        FrameUpdateRect(frameId);
    page->m_current = int32_t(code);
    // The parent is told last, when m_current already holds the new code, so a query from its
    // handler gets the new page.
    if (notify)
        FrameNotifyParent(frameId, CTLPAGE_NOTIFY_SELECTED, code, 0);
}

uint32_t Add(CPage* page, uint32_t styles, const CtlPageAddRec& rec)
{
    const uint32_t frameId = page->m_frameId;
    ASSERT_MSG(!IsBtnCode(rec.pageCode), "!IsBtnCode(item.code)");
    // Must be read before the two frames below are created, or the control would never look empty.
    const bool first = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0) == 0;
    const uint32_t pageFrame =
        FrameCreate(frameId, rec.pageStyles | FRAME_STYLE_PARENT_UPDATE, rec.pageCode, rec.pageProc,
                    rec.pageCreateParam, nullptr);
    // A new page starts hidden; CtlpageSelect shows it when its turn comes.
    FrameShow(pageFrame, 0);
    const uint32_t tab = FrameCreate(frameId, TAB_STYLES, ~rec.pageCode, CtlBtnProc,
                                     const_cast<char16_t*>(rec.caption), nullptr);
    FrameSetDepth(tab, -1);
    // Asked after the tab exists, so that the tab is counted: under the hide style the first page
    // gets the metrics for a hidden row, the second those for a visible one.
    const CtlPageMetrics m = Metrics(frameId, RowHidden(frameId, styles));
    // The result of subclassing is kept as the frame's user data, because the loop below needs it
    // to replace the subclass procedure later.
    FrameSetUserData(tab, FrameSubclass(tab, m.tabProc, 0));
    FrameSetUserData(pageFrame, FrameSubclass(pageFrame, m.pageProc, 0));
    // The first page is selected at once, without a notification, so that a control with pages has
    // a current one.
    if (first) {
        CtlpageSelect(page, styles, rec.pageCode, false);
        if (styles & CTL_PAGE_STYLE_HIDE_SINGLE)
            FrameShow(tab, 0);
    } else if (styles & CTL_PAGE_STYLE_HIDE_SINGLE) {
        // The tab row may have been hidden so far: the skin may differ now.
        for (uint32_t c = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, c)) {
            const bool isTab = IsBtnCode(FrameGetCode(c));
            if (isTab)
                FrameShow(c, 1);
            // A null procedure in the metrics leaves the frame's present class as it is.
            if (FrameProc proc = isTab ? m.tabProc : m.pageProc)
                FrameSetClass(c, FrameGetUserData(c), proc, 0);
        }
    }
    FrameInvalidateContent(frameId);
    FrameInvalidate(frameId);
    return pageFrame;
}

// Places the visible tabs in rows from the top edge down (y grows upwards) and gives the pages the
// space left below them.
void Arrange(CPage* page, uint32_t styles, float width, float height)
{
    const uint32_t frameId = page->m_frameId;
    const bool hidden = RowHidden(frameId, styles);
    const CtlPageMetrics m = Metrics(frameId, hidden);
    // The tabs stand in the order their pages were added (sibling order),
    // whatever their codes.
    std::vector<uint32_t> tabs, pages;
    for (uint32_t c = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, c)) {
        if (!IsBtnCode(FrameGetCode(c)))
            pages.push_back(c);
        else if (FrameIsShown(c))
            tabs.push_back(c);
    }
    float pageHeight = height;
    if (!hidden) {
        const bool wrap = (styles & CTL_PAGE_STYLE_WRAP) != 0;
        std::vector<float> widths;
        for (uint32_t t : tabs)
            widths.push_back(FrameMeasure(t, FramePoint{0, 0}).x);
        // Without wrapping, tabs wider than a common cap are cut to it and narrower ones keep
        // their width. Each pass lowers the cap to the next smaller width, until the row fits or
        // that width falls below an equal share. Widths 50, 100 and 120 with a gap of 1 and 200
        // available: the cap goes to 120, then 100, then to the share 66.7, giving 50, 66.7 and
        // 66.7.
        float cap = 1e30f;
        if (!wrap) {
            const float avail = std::max(width - m.leftInset, 0.0f);
            for (;;) {
                float sum = 0, largestBelow = 0;
                for (float w : widths) {
                    const float c = std::min(w, cap);
                    sum += c + m.tabGap;
                    // Strictly below the cap, so each further pass works with a smaller cap and
                    // the loop ends.
                    if (c < cap)
                        largestBelow = std::max(largestBelow, c);
                }
                if (sum <= avail || widths.empty())
                    break;
                const float share = avail / float(widths.size());
                if (largestBelow < share || largestBelow == cap) {
                    cap = share;
                    break;
                }
                cap = largestBelow;
            }
        }
        float x = m.leftInset, y = height - m.rowHeight;
        for (size_t i = 0; i < tabs.size(); ++i) {
            // The minimum is applied after the cap and wins over it.
            const float w = std::max(std::min(widths[i], cap), m.minTabWidth);
            // The second test keeps a tab wider than the whole control at the start of its row;
            // without it, such a tab would leave an empty row above.
            if (wrap && x + w > width && x > m.leftInset) {
                x = m.leftInset;
                y -= m.rowHeight;
            }
            FrameSetRect(tabs[i], FramePoint{x, y}, FramePoint{w, m.rowHeight});
            x += w + m.tabGap;
        }
        // Here y is the bottom of the lowest row. Height 300 with two rows of 20 gives y = 260,
        // and with no gap the pages are 260 high.
        pageHeight = std::max(y - m.gapBelowTabs, 0.0f);
    }
    // Hidden pages get the same rectangle, so a page already has its place when CtlpageSelect
    // shows it.
    for (uint32_t p : pages)
        FrameSetRect(p, FramePoint{0, 0}, FramePoint{width, pageHeight});
}

void CtlpageMeasure(CPage* page, uint32_t styles, FrameMeasureRec* rec)
{
    const uint32_t frameId = page->m_frameId;
    const bool hidden = RowHidden(frameId, styles);
    const CtlPageMetrics m = Metrics(frameId, hidden);
    FramePoint size{0, 0};
    // Start values beyond any real position, so the first visible tab replaces both; with no
    // visible tab, highest stays below lowest.
    float lowest = 1e30f, highest = -1e30f, tallest = 0;
    for (uint32_t c = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, c)) {
        const uint32_t code = FrameGetCode(c);
        if (IsBtnCode(code)) {
            if (FrameIsShown(c)) {
                FramePoint pos{0, 0}, dims{0, 0};
                // Wrapped rows are counted from where the tabs stand now, as the last Arrange left
                // them.
                FrameGetGeometry(c, &pos, &dims, nullptr, nullptr);
                lowest = std::min(lowest, std::round(pos.y));
                highest = std::max(highest, std::round(pos.y));
                tallest = std::max(tallest, std::round(dims.y));
            }
            continue;
        }
        const FramePoint s = FrameMeasure(c, FramePoint{rec->maxWidth, rec->maxHeight});
        const bool current = int32_t(code) == page->m_current;
        // With the style the current page alone sets this dimension; otherwise the largest page
        // does.
        if ((styles & CTL_PAGE_STYLE_CURRENT_HEIGHT) ? current : s.y > size.y)
            size.y = s.y;
        if ((styles & CTL_PAGE_STYLE_CURRENT_WIDTH) ? current : s.x > size.x)
            size.x = s.x;
    }
    // Adds the rows beyond the first: tabs at y 280 and 260 with height 20 give (280 - 260) / 20 =
    // 1 extra row. The tests keep out a division by zero and the case of no visible tab.
    if ((styles & CTL_PAGE_STYLE_WRAP) && tallest > 0 && highest >= lowest)
        size.y += float(unsigned(highest - lowest) / unsigned(tallest)) * m.rowHeight;
    if (!hidden)
        size.y += m.rowHeight;
    FrameAnswerMeasure(rec, size);
}

} // namespace

int32_t CtlPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The base query must be answered even without an instance slot.
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE:
            ASSERT_MSG(hdr->param && !*hdr->param, "!obj");
            // The instance is made before the base procedure sees the message, and the messages
            // after the switch rely on it.
            CPage::Create(hdr, msg);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            ASSERT_MSG(hdr->param && *hdr->param, "obj");
            CPage::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    CPage* page = CPage::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Notifications below this number are left to the base procedure.
            if (rec->notifyId < FRAME_NOTIFY_EX)
                break;
            if (!IsBtnCode(rec->childCode)) {
                // Page notifications are passed up with the page's code. The record lives on this
                // stack, so the parent must copy what it wants to keep.
                CtlPageNotifyRec copy{rec->childCode, rec->notifyId, rec->param};
                FrameNotifyParent(frameId, CTLPAGE_NOTIFY_PAGE, uintptr_t(&copy), 0);
            } else if (rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
                // A click on a tab is the one selection that notifies the parent. Other tab
                // notifications end here.
                CtlpageSelect(page, hdr->styles, ~rec->childCode, true);
            }
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* rec = static_cast<const float*>(msg);
            Arrange(page, hdr->styles, rec[0], rec[1]);
            break;
        }
        case FRAME_MSG_MEASURE:
            CtlpageMeasure(page, hdr->styles, static_cast<FrameMeasureRec*>(msg));
            break;
        case CTLPAGE_MSG_ADD: {
            const uint32_t pageFrame =
                Add(page, hdr->styles, *static_cast<const CtlPageAddRec*>(msg));
            if (out)
                *static_cast<uint32_t*>(out) = pageFrame;
            return 0;
        }
        case CTLPAGE_MSG_DISABLE:
        case CTLPAGE_MSG_ENABLE:
            // Only the tab button is switched: the page stays as it is and can still be selected
            // by message. An unknown code is ignored.
            if (const uint32_t b = FrameGetChild(frameId, ~uint32_t(uintptr_t(msg))))
                FrameEnable(b, hdr->msgId == CTLPAGE_MSG_ENABLE ? 1 : 0);
            return 0;
        case CTLPAGE_MSG_GET_CURRENT:
            ASSERT_MSG(out, "code");
            *static_cast<int32_t*>(out) = page->m_current;
            return 0;
        case CTLPAGE_MSG_GET_PAGE_FRAME: {
            const uint32_t code = uint32_t(uintptr_t(msg));
            ASSERT_MSG(out, "itemFrame");
            ASSERT_MSG(!IsBtnCode(code), "!IsBtnCode(pageCode)");
            *static_cast<uint32_t*>(out) = FrameGetChild(frameId, code);
            return 0;
        }
        case CTLPAGE_MSG_GET_PAGE_CODE: {
            const uint32_t code = uint32_t(uintptr_t(msg));
            ASSERT_MSG(out, "pageCode");
            ASSERT_MSG(IsBtnCode(code), "IsBtnCode(btnCode)");
            *static_cast<uint32_t*>(out) = ~code;
            return 0;
        }
        case CTLPAGE_MSG_IS_ENABLED: {
            ASSERT_MSG(out, "isEnabled");
            const uint32_t b = FrameGetChild(frameId, ~uint32_t(uintptr_t(msg)));
            ASSERT_MSG(b, "btnFrame");
            *static_cast<uint32_t*>(out) = FrameIsEnabled(b);
            return 0;
        }
        case CTLPAGE_MSG_SELECT: {
            const uint32_t code = uint32_t(uintptr_t(msg));
            ASSERT_MSG(!IsBtnCode(code), "!IsBtnCode(code)");
            CtlpageSelect(page, hdr->styles, code, false);
            return 0;
        }
        case CTLPAGE_MSG_GET_METRICS:
            // Leaves the answer untouched, so the defaults passed by Metrics remain. A derived
            // procedure handles this message to supply its own.
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t CtlPageAdd(uint32_t frameId, const char16_t* caption, uint32_t pageStyles,
                    uint32_t pageCode, FrameProc pageProc, void* pageCreateParam)
{
    ASSERT(frameId);
    // The record need only live for the call, since Add reads it while handling the message.
    CtlPageAddRec rec{caption, pageStyles, pageCode, pageProc, pageCreateParam};
    return FrameAsk<uint32_t>(frameId, CTLPAGE_MSG_ADD, 0, &rec);
}

void CtlPageDisable(uint32_t frameId, uint32_t pageCode)
{
    CtlSendValue(frameId, CTLPAGE_MSG_DISABLE, pageCode);
}

void CtlPageEnable(uint32_t frameId, uint32_t pageCode)
{
    CtlSendValue(frameId, CTLPAGE_MSG_ENABLE, pageCode);
}

int32_t CtlPageGetCurrent(uint32_t frameId)
{
    // The cast back to signed keeps -1 for a control without pages.
    return int32_t(CtlGetValue(frameId, CTLPAGE_MSG_GET_CURRENT));
}

// Sends a code as the message pointer's value and returns the number written through out.
static uint32_t Query(uint32_t frameId, uint32_t msgId, uint32_t code)
{
    ASSERT(frameId);
    return FrameAsk<uint32_t>(frameId, msgId, 0, reinterpret_cast<void*>(uintptr_t(code)));
}

uint32_t CtlPageGetPageFrame(uint32_t frameId, uint32_t pageCode)
{
    return Query(frameId, CTLPAGE_MSG_GET_PAGE_FRAME, pageCode);
}

uint32_t CtlPageGetPageCode(uint32_t frameId, uint32_t tabCode)
{
    return Query(frameId, CTLPAGE_MSG_GET_PAGE_CODE, tabCode);
}

bool CtlPageIsEnabled(uint32_t frameId, uint32_t pageCode)
{
    return Query(frameId, CTLPAGE_MSG_IS_ENABLED, pageCode) != 0;
}

void CtlPageSelect(uint32_t frameId, uint32_t pageCode)
{
    CtlSendValue(frameId, CTLPAGE_MSG_SELECT, pageCode);
}
