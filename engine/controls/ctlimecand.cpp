// The input method's candidate window: one page of candidates as selectable
// texts with digit labels, paging through injected Page Up/Down keys or a
// scroll bar, and the choice sent back to the input method through the
// graphics device's input-method command.
#include "engine/controls/ctlimecand.h"

#include <algorithm>

#include "base/os/win32/osinput.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/gr/gr.h"

namespace {

// Marks the absence of a selection, both in the report's selection word and in m_highlight.
const uint32_t IMECAND_NONE = 0xffffffff;
const uint32_t IMECAND_BACKGROUND = 0x80000000;
const uint32_t IMECAND_BUTTON_STYLES = 0x20000;
const uint32_t IMECAND_SLOT_STYLES = 0x4300;
const uint32_t IMECAND_LABEL_STYLES = 0x90000;

// Words of the list report.
enum : unsigned
{
    // These index the head words of FrameImeCandidateRec, so their order is fixed by whoever fills
    // in the report.
    IMECAND_VERTICAL,
    IMECAND_COUNT,
    IMECAND_FIRST_LABEL,
    IMECAND_SELECTION,
    IMECAND_PAGE_START,
    IMECAND_PAGE_SIZE,
    IMECAND_PAGE_COUNT,
    // Counts bytes, not characters: Update halves it to get UTF-16 units.
    IMECAND_DATA_BYTES,
};

// What must outlive a report: Update stores it, and ChildNotify, Layout and CtlimecandMeasure use
// it until the next report. The candidates' texts are not kept here but handed straight to the
// slots.
class CImeCand : public CtlInstance<CImeCand>
{
  public:
    // Index in the whole list of the candidate in the first slot; adding a slot's number gives the
    // index the input method expects.
    uint32_t m_pageStart = 0;
    // Slot on the current page, not an index in the whole list. It remembers which slot was last
    // told to select itself.
    uint32_t m_highlight = IMECAND_NONE;
    bool m_vertical = false;
    // The page size as reported, which may exceed the number of slots. Scrolling steps by it.
    uint32_t m_pageSize = 1;
};

int32_t ButtonProc(const FrameMsgHdr* hdr, void* msg, void* out, const char16_t* caption)
{
    // The button procedure runs first, so that on creation the button is set up before its caption
    // is given to it.
    const int32_t result = CtlBtnProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_CREATE)
        CtlBtnSetText(hdr->frameId, caption);
    return result;
}

int32_t NextButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ButtonProc(hdr, msg, out, u">");
}

int32_t PrevButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ButtonProc(hdr, msg, out, u"<");
}

// A selectable text whose number is laid out with flag bit 0.
int32_t CandidateSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Changes the record in place and then lets the normal procedure draw from it.
    if (hdr->msgId == CTLSELTEXT_MSG_DRAW_NUMBER && msg)
        static_cast<FrameTextRec*>(msg)->layoutFlags |= 1;
    return CtlTextSelectableProc(hdr, msg, out);
}

CtlImeCandLayoutRec DefaultLayout()
{
    return CtlImeCandLayoutRec{NextButtonProc, PrevButtonProc, CandidateSlotProc,
                               CtlScrollProc,  CtlTextProc,    2.0f,
                               0.0f,           6.0f,           16.0f,
                               60.0f,          24.0f};
}

// The frame is asked for its layout, with the defaults as the fallback. CtlImeCandProc leaves them
// untouched, so a procedure placed over it can supply other child procedures and measures by
// answering the message.
CtlImeCandLayoutRec AskLayout(uint32_t frameId)
{
    return FrameAsk<CtlImeCandLayoutRec>(frameId, CTL_IMECAND_MSG_LAYOUT, DefaultLayout());
}

void Queue(unsigned op, uint32_t value)
{
    GrDeviceImeCommand(FrameGetDevice(), op, 0, value);
}

// All the slots are made once, and Update only shows, hides and refills them. A slot's child code
// minus CTL_IMECAND_CHILD_CANDIDATE_FIRST is therefore always its place on the page.
void CreateChildren(uint32_t frameId)
{
    const CtlImeCandLayoutRec layout = AskLayout(frameId);
    FrameCreate(frameId, IMECAND_BUTTON_STYLES, CTL_IMECAND_CHILD_NEXT, layout.nextProc, nullptr,
                nullptr);
    FrameCreate(frameId, IMECAND_BUTTON_STYLES, CTL_IMECAND_CHILD_PREV, layout.prevProc, nullptr,
                nullptr);
    for (uint32_t code = CTL_IMECAND_CHILD_CANDIDATE_FIRST; code < CTL_IMECAND_CHILD_CANDIDATE_TERM;
         ++code)
        FrameCreate(frameId, IMECAND_SLOT_STYLES, code, layout.candidateProc, nullptr, nullptr);
    FrameCreate(frameId, 0, CTL_IMECAND_CHILD_SCROLLBAR, layout.scrollProc, nullptr, nullptr);
    FrameCreate(frameId, IMECAND_LABEL_STYLES, CTL_IMECAND_CHILD_PAGE_LABEL, layout.pageLabelProc,
                nullptr, nullptr);
}

// Brings all the children in line with one report: first the slots, then the paging controls, the
// page label and the highlight, and last the state kept for later messages. It reads the strings
// in slot order, so the loop must not skip an enabled slot.
void Update(CImeCand* cand, const FrameImeCandidateRec* rec)
{
    const uint32_t frameId = cand->m_frameId;
    const CtlImeCandLayoutRec layout = AskLayout(frameId);
    const bool vertical = rec->head[IMECAND_VERTICAL] != 0;
    const uint32_t count = rec->head[IMECAND_COUNT];
    const uint32_t selection = rec->head[IMECAND_SELECTION];
    const uint32_t pageStart = rec->head[IMECAND_PAGE_START];
    // The system's input method may offer longer pages: the first ten show.
    const uint32_t pageSize = std::min(rec->head[IMECAND_PAGE_SIZE], CTL_IMECAND_PAGE_MAX);
    // Slots from onPage up to pageSize stay visible but blank and disabled, so a short last page
    // keeps the slot count. With a page size of 5 and 3 candidates, slots 0 to 2 are filled, 3 and
    // 4 are blank and the others hidden.
    const uint32_t onPage = std::min(rec->head[IMECAND_PAGE_COUNT], pageSize);
    const float numberWidth = vertical ? layout.numberWidthVertical : layout.numberWidth;

    // The page's strings, NUL-separated, never read past the report.
    const auto* strings = static_cast<const char16_t*>(rec->data);
    const uint32_t units = rec->data ? rec->head[IMECAND_DATA_BYTES] / 2 : 0;
    // The read position runs on from slot to slot; each enabled slot takes one string and its
    // separator.
    uint32_t at = 0;
    uint32_t label = rec->head[IMECAND_FIRST_LABEL];
    for (uint32_t code = CTL_IMECAND_CHILD_CANDIDATE_FIRST; code < CTL_IMECAND_CHILD_CANDIDATE_TERM;
         ++code, ++label) {
        const uint32_t slot = FrameGetChild(frameId, code);
        const uint32_t index = code - CTL_IMECAND_CHILD_CANDIDATE_FIRST;
        const bool shown = index < pageSize;
        const bool enabled = index < onPage;
        FrameShow(slot, shown);
        FrameEnable(slot, enabled);
        if (!shown)
            continue;
        // Without a selection in the report the texts are a plain display and cannot be picked.
        CtlTextSelectableSetSelectable(slot, selection != IMECAND_NONE);
        // Only the last digit shows, so with labels starting at 1 the tenth candidate is marked 0.
        CtlTextSelectableSetNumber(slot, int32_t(label % 10), numberWidth);
        TArray<char16_t> text;
        if (enabled) {
            while (at < units && strings[at])
                text.Push(strings[at++]);
            if (at < units)
                ++at; // the separator
        }
        // The text is passed on without a length and needs its terminator. A blank slot gets an
        // empty string, which also wipes the text of the page before.
        text.Push(0);
        CtlTextSelectableSetText(slot, text.Ptr());
    }

    const bool selected = selection != IMECAND_NONE;
    const uint32_t next = FrameGetChild(frameId, CTL_IMECAND_CHILD_NEXT);
    const uint32_t prev = FrameGetChild(frameId, CTL_IMECAND_CHILD_PREV);
    const uint32_t bar = FrameGetChild(frameId, CTL_IMECAND_CHILD_SCROLLBAR);
    const uint32_t pageLabel = FrameGetChild(frameId, CTL_IMECAND_CHILD_PAGE_LABEL);
    // Paging controls need a selection: the two buttons serve the horizontal window and the scroll
    // bar the vertical one.
    FrameShow(next, selected && !vertical);
    FrameShow(prev, selected && !vertical);
    FrameShow(bar, selected && vertical);
    FrameShow(pageLabel, !vertical);
    if (selected && !vertical) {
        // There is a next page while candidates remain behind this one: start 5 with 5 shown of 12
        // gives 10 < 12. The sum is 64 bits wide so that it cannot wrap around.
        FrameEnable(next, uint64_t(pageStart) + onPage < count);
        FrameEnable(prev, pageStart != 0);
    }
    if (selected && vertical) {
        // The range holds candidate indexes, so its last value is count - 1. An empty list is
        // handled apart because 0 - 1 would wrap to a huge maximum.
        CtlScrollSetRange(bar, 0, count ? count - 1 : 0);
        CtlScrollSetPageSize(bar, rec->head[IMECAND_PAGE_SIZE]);
        CtlScrollSetPos(bar, pageStart);
    }
    // Two 32-bit numbers take at most 10 digits each, so with the slash and the terminator 22
    // characters are enough.
    char16_t text[32];
    if (selected) {
        // With a selection the label counts candidates: selection 7 of 23 reads 8/23.
        StrPrintf(text, 32, u"%u/%u", selection + 1, count);
    } else {
        // Without one it counts pages, rounding the total up: start 10, page size 5 and 23
        // candidates read 3/5. The minimum of 1 avoids dividing by zero when the report gives no
        // page size.
        const uint32_t size = std::max(pageSize, 1u);
        StrPrintf(text, 32, u"%u/%u", pageStart / size + 1, (count + size - 1) / size);
    }
    CtlTextSetText(pageLabel, text);

    uint32_t highlight = IMECAND_NONE;
    // Only a selection on the visible page is highlighted: page start 5 and selection 7 give slot
    // 2. The comparison with pageStart comes first because the unsigned subtraction would wrap for
    // an earlier selection.
    if (selected && selection >= pageStart && selection - pageStart < onPage)
        highlight = selection - pageStart;
    // Messages go out only on a change, the old slot being released before the new one is
    // selected, so two slots are never told to be selected at once.
    if (highlight != cand->m_highlight) {
        if (cand->m_highlight != IMECAND_NONE)
            FrameSendMessage(
                FrameGetChild(frameId, CTL_IMECAND_CHILD_CANDIDATE_FIRST + cand->m_highlight),
                CTLSELTEXT_MSG_DESELECT, nullptr, nullptr);
        if (highlight != IMECAND_NONE)
            FrameSendMessage(FrameGetChild(frameId, CTL_IMECAND_CHILD_CANDIDATE_FIRST + highlight),
                             CTLSELTEXT_MSG_SELECT, nullptr, nullptr);
        cand->m_highlight = highlight;
    }
    if (vertical != cand->m_vertical)
        FrameUpdateRect(frameId);
    cand->m_pageStart = pageStart;
    cand->m_pageSize = rec->head[IMECAND_PAGE_SIZE];
    cand->m_vertical = vertical;
}

// Turns the children's notifications into keys or input-method commands. It leaves the stored page
// state alone: the window shows a new page only when the next report reaches Update.
void ChildNotify(CImeCand* cand, const FrameNotifyRec* rec)
{
    const uint32_t code = rec->childCode;
    if (code == CTL_IMECAND_CHILD_NEXT && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
        OsInputPressPageDown();
    } else if (code == CTL_IMECAND_CHILD_PREV && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
        OsInputPressPageUp();
    } else if (code >= CTL_IMECAND_CHILD_CANDIDATE_FIRST &&
               code < CTL_IMECAND_CHILD_CANDIDATE_TERM &&
               rec->notifyId == CTLSELTEXT_NOTIFY_ACTIVATE) {
        // Slots know only their place on the page, so the page start is added: the third slot of a
        // page starting at 10 picks candidate 12. The choice is queued ahead of the command that
        // closes the list.
        Queue(GR_IME_SELECT_CANDIDATE, cand->m_pageStart + code - CTL_IMECAND_CHILD_CANDIDATE_FIRST);
        Queue(GR_IME_CLOSE_CANDIDATES, 0);
    } else if (code == CTL_IMECAND_CHILD_SCROLLBAR) {
        // Signed 64-bit arithmetic lets a step back from 0 become negative and be clamped, where
        // uint32_t would wrap to the far end.
        const int64_t start = cand->m_pageStart;
        const int64_t size = cand->m_pageSize;
        int64_t pos;
        switch (rec->notifyId) {
            case CTLSCROLL_NOTIFY_LINE_INC:
                pos = start + 1;
                break;
            case CTLSCROLL_NOTIFY_LINE_DEC:
                pos = start - 1;
                break;
            case CTLSCROLL_NOTIFY_PAGE_INC:
                // A page step keeps one candidate in common with the page before: from 10 with
                // size 5 it goes forward to 14 or back to 6.
                pos = start + size - 1;
                break;
            case CTLSCROLL_NOTIFY_PAGE_DEC:
                pos = start - size + 1;
                break;
            case CTLSCROLL_NOTIFY_SET_POS:
                pos = int64_t(rec->param);
                break;
            default:
                return;
        }
        const CtlScrollRange range = CtlScrollGetRange(rec->childId);
        // std::clamp requires its lower bound not to exceed the upper one, so the maximum is
        // raised to the minimum if need be.
        pos = std::clamp<int64_t>(pos, range.min, std::max<int64_t>(range.min, range.max));
        CtlScrollSetPos(rec->childId, uint32_t(pos));
        // The position is read back from the bar, so that the command carries what the bar
        // actually holds.
        Queue(GR_IME_SELECT_CANDIDATE_IMM, CtlScrollGetPos(rec->childId));
    }
}

// The controls at the right edge, right to left, with the gap after each.
struct RightControl
{
    uint32_t code;
    float gap;
};

// Layout and CtlimecandMeasure both take the order and gaps from here, so the width asked for
// matches the width used. The gap lies to the left of its control; next has none and touches prev.
void RightControls(const CtlImeCandLayoutRec& layout, RightControl (&out)[4])
{
    out[0] = {CTL_IMECAND_CHILD_PAGE_LABEL, layout.pageLabelGap};
    out[1] = {CTL_IMECAND_CHILD_NEXT, 0};
    out[2] = {CTL_IMECAND_CHILD_PREV, layout.prevGap};
    out[3] = {CTL_IMECAND_CHILD_SCROLLBAR, layout.scrollGap};
}

// Places the visible right-hand controls first, since they decide the width left for the
// candidates, and then fills the rest. It relies on Update having shown and hidden the children.
void Layout(CImeCand* cand, float w, float h)
{
    const uint32_t frameId = cand->m_frameId;
    RightControl controls[4];
    RightControls(AskLayout(frameId), controls);
    // The right end of the space still free. In a window 200 wide, a label of 30 with a gap of 6
    // sits at 170 and moves the edge to 164. It stops at 0 when the window is too narrow.
    float edge = w;
    for (const RightControl& c : controls) {
        const uint32_t child = FrameGetChild(frameId, c.code);
        if (!child || !FrameIsShown(child))
            continue;
        const FramePoint size = FrameMeasure(child, FramePoint{edge, h});
        edge = std::max(0.0f, edge - size.x);
        FrameSetRect(child, FramePoint{edge, 0}, FramePoint{size.x, h});
        edge = std::max(0.0f, edge - c.gap);
    }
    float x = 0;
    float top = h;
    for (uint32_t code = CTL_IMECAND_CHILD_CANDIDATE_FIRST; code < CTL_IMECAND_CHILD_CANDIDATE_TERM;
         ++code) {
        const uint32_t slot = FrameGetChild(frameId, code);
        if (!slot || !FrameIsShown(slot))
            continue;
        if (cand->m_vertical) {
            const FramePoint size = FrameMeasure(slot, FramePoint{edge, top});
            // Heights grow upwards, so the vertical list starts at the window's height and works
            // down: a first slot 20 high in a window of 100 sits at 80.
            top = std::max(0.0f, top - size.y);
            FrameSetRect(slot, FramePoint{0, top}, FramePoint{edge, size.y});
        } else {
            const FramePoint size = FrameMeasure(slot, FramePoint{std::max(0.0f, edge - x), h});
            // A candidate is cut to the space left before the controls, and those after it get no
            // width at all.
            const float width = std::min(size.x, std::max(0.0f, edge - x));
            FrameSetRect(slot, FramePoint{x, 0}, FramePoint{width, h});
            x += width;
        }
    }
}

// Gives the window's natural size, without limits: candidates add up along the list's direction
// and the largest counts across it.
FramePoint CtlimecandMeasure(CImeCand* cand)
{
    const uint32_t frameId = cand->m_frameId;
    const CtlImeCandLayoutRec layout = AskLayout(frameId);
    // The minimum width applies to the candidate list alone; the controls are added on top of it.
    FramePoint total{cand->m_vertical ? layout.minListWidth : 0.0f, 0};
    for (uint32_t code = CTL_IMECAND_CHILD_CANDIDATE_FIRST; code < CTL_IMECAND_CHILD_CANDIDATE_TERM;
         ++code) {
        const uint32_t slot = FrameGetChild(frameId, code);
        if (!slot || !FrameIsShown(slot))
            continue;
        const FramePoint size = FrameMeasureUnbounded(slot);
        if (cand->m_vertical) {
            total.x = std::max(total.x, size.x);
            total.y += size.y;
        } else {
            total.x += size.x;
            total.y = std::max(total.y, size.y);
        }
    }
    RightControl controls[4];
    RightControls(layout, controls);
    for (const RightControl& c : controls) {
        const uint32_t child = FrameGetChild(frameId, c.code);
        if (!child || !FrameIsShown(child))
            continue;
        // The controls add only width, because Layout gives them the full window height whatever
        // it is. Hidden ones count for nothing, their gap included.
        total.x += FrameMeasureUnbounded(child).x + c.gap;
    }
    return total;
}

} // namespace

// Layout queries and drawing need no state and are answered in the first switch. Whatever depends
// on CImeCand comes after the check that the object exists.
int32_t CtlImeCandProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATED:
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            // The object is made before the children, so a notification sent while they are being
            // created already finds it.
            CImeCand::Create(hdr, nullptr);
            CreateChildren(frameId);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            if (*hdr->param)
                CImeCand::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        case CTL_IMECAND_MSG_LAYOUT:
            return 0; // the defaults stand
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element == 0)
                CtlDrawSolid(frameId, draw->rect, IMECAND_BACKGROUND, draw->layer, draw->modelOut);
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            if (rec->invalidLayers & 1u)
                FrameSendDraw(frameId, 0, 0, rec->clientRect, 0, nullptr);
            break;
        }
        default:
            break;
    }
    // Messages that arrive before the object is made or after it is destroyed go straight to the
    // base procedure, as CImeCand::Ptr would have nothing to return.
    if (!hdr->param || !*hdr->param)
        return FrameCallBaseProc(hdr, msg, out);
    CImeCand* cand = CImeCand::Ptr(hdr);
    switch (hdr->msgId) {
        case CTL_IMECAND_MSG_UPDATE:
            if (msg)
                Update(cand, static_cast<const FrameImeCandidateRec*>(msg));
            return 0;
        case FRAME_MSG_NOTIFY:
            ChildNotify(cand, static_cast<const FrameNotifyRec*>(msg));
            break;
        case FRAME_MSG_RECT_CHANGED: {
            // The message carries the new width and height as two floats.
            const float* size = static_cast<const float*>(msg);
            Layout(cand, size[0], size[1]);
            break;
        }
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, CtlimecandMeasure(cand));
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

namespace {

const uint32_t IMEREADING_HIGHLIGHT = 0xc8c83232;
const unsigned IMEREADING_HIGHLIGHT_LAYER = 4;
// Size measures with the same flags that ReadingBuild draws with; if they differed, the text would
// no longer fit the rectangles computed for it.
const uint32_t IMEREADING_FLAGS_HORIZONTAL = 20;
const uint32_t IMEREADING_FLAGS_VERTICAL = 16;
const float IMEREADING_GAP_HORIZONTAL = 3;
const float IMEREADING_GAP_VERTICAL = 2;
const unsigned IMEREADING_MIN_LINES = 4;
// A limit large enough that the strings are measured at their natural size.
const float IMEREADING_MEASURE_MAX = 65536;

// The input method's reading window: ReadingUpdate copies a report in, ReadingMeasure sizes the
// window and ReadingBuild draws it. All three go by m_count, and the strings are kept because
// drawing and measuring can happen long after the report.
class CImeReading : public CtlInstance<CImeReading>
{
  public:
    bool m_horizontal = false;
    uint32_t m_count = 0;
    // Taken from the report unchecked and only compared with line numbers, so a value outside the
    // list simply highlights nothing. The horizontal layout does not use it.
    uint32_t m_selected = 0;
    // After the first report each entry ends in a terminator, so its length is Count() - 1.
    TArray<char16_t> m_strings[CTL_IMEREADING_MAX];

    // Valid only for i below m_count. Before the first report the arrays have no terminator and
    // Count() - 1 would wrap, but m_count is 0 then and the callers' loops do not run.
    FramePoint Size(uint32_t i) const
    {
        const uint32_t count = m_strings[i].Count() - 1;
        if (!count)
            return FramePoint{0, 0};
        return FrameMeasureText(m_frameId, m_strings[i].Ptr(), count,
                                FrameRect{0, 0, IMEREADING_MEASURE_MAX, IMEREADING_MEASURE_MAX},
                                m_horizontal ? IMEREADING_FLAGS_HORIZONTAL
                                             : IMEREADING_FLAGS_VERTICAL,
                                CTL_TEXT_STYLE_OWN, 0, nullptr);
    }
};

// Reads the head words as direction, string count, selection and data size in bytes, followed by
// the strings with a NUL after each. Reading stops at the end of the data, so a truncated report
// leaves the remaining strings empty.
void ReadingUpdate(CImeReading* reading, const FrameImeReadingRec* rec)
{
    reading->m_horizontal = rec->head[0] != 0;
    // More strings than the window keeps are dropped.
    reading->m_count = std::min(rec->head[1], CTL_IMEREADING_MAX);
    reading->m_selected = rec->head[2];
    const auto* strings = static_cast<const char16_t*>(rec->data);
    const uint32_t units = rec->data ? rec->head[3] / 2 : 0;
    uint32_t at = 0;
    // The loop covers unused entries too, so that old text is dropped and each entry keeps its
    // terminator.
    for (uint32_t i = 0; i < CTL_IMEREADING_MAX; ++i) {
        TArray<char16_t>& s = reading->m_strings[i];
        s.SetCount(0);
        if (i < reading->m_count) {
            while (at < units && strings[at])
                s.Push(strings[at++]);
            if (at < units)
                ++at;
        }
        s.Push(0);
    }
    // Both calls are needed: the text may change without changing the size, and a new size needs a
    // new rectangle.
    FrameInvalidateContent(reading->m_frameId);
    FrameUpdateRect(reading->m_frameId);
}

// Redraws only what is invalid: the background with layer 0, the strings and the highlight with
// the text layer. Positions are recomputed from the string sizes each time, so they must follow
// the same gaps as ReadingMeasure.
void ReadingBuild(CImeReading* reading, const FrameContentBuiltRec* rec)
{
    const uint32_t frameId = reading->m_frameId;
    if (rec->invalidLayers & 1u)
        FrameSendDraw(frameId, 0, 0, rec->clientRect, 0, nullptr);
    if (!(rec->invalidLayers & (1u << FRAME_TEXT_LAYER)))
        return;
    const float w = rec->clientWidth;
    const float h = rec->clientHeight;
    float x = 0;
    float top = h;
    for (uint32_t i = 0; i < reading->m_count; ++i) {
        const TArray<char16_t>& s = reading->m_strings[i];
        const FramePoint size = reading->Size(i);
        if (reading->m_horizontal) {
            // The text is sent as a message that CtlImeReadingProc answers by default, so a
            // procedure on top can alter or replace it.
            FrameSendTextMessage(frameId, CTL_IMEREADING_MSG_DRAW_TEXT, s.Ptr(), s.Count() - 1,
                                 FrameRect{x, 0, x + size.x, h}, IMEREADING_FLAGS_HORIZONTAL, 0, 0,
                                 nullptr, nullptr);
            // Strings 20 and 30 wide occupy 0 to 20 and 23 to 53, which agrees with the total of
            // 53 from ReadingMeasure.
            x += size.x + IMEREADING_GAP_HORIZONTAL;
        } else {
            // Lines are stacked downwards from the top edge and span the full width, so the
            // highlight is a bar across the window and not just behind the text.
            const FrameRect line{0, top - size.y, w, top};
            if (i == reading->m_selected)
                FrameSendDraw(frameId, 1, 0, line, IMEREADING_HIGHLIGHT_LAYER, nullptr);
            FrameSendTextMessage(frameId, CTL_IMEREADING_MSG_DRAW_TEXT, s.Ptr(), s.Count() - 1,
                                 line, IMEREADING_FLAGS_VERTICAL, 0, 0, nullptr, nullptr);
            top -= size.y + IMEREADING_GAP_VERTICAL;
        }
    }
}

FramePoint ReadingMeasure(const CImeReading* reading)
{
    const float line = FrameGetFontHeight(reading->m_frameId);
    FramePoint total{0, 0};
    for (uint32_t i = 0; i < reading->m_count; ++i) {
        const FramePoint size = reading->Size(i);
        if (reading->m_horizontal) {
            // The gap is counted before each string but the first, so none is left over at the
            // end.
            total.x += size.x + (i ? IMEREADING_GAP_HORIZONTAL : 0);
            total.y = std::max(total.y, size.y);
        } else {
            total.x = std::max(total.x, size.x);
            total.y += size.y + (i ? IMEREADING_GAP_VERTICAL : 0);
        }
    }
    if (reading->m_horizontal) {
        // Even without text the window is one line high, or one line height wide in the vertical
        // layout.
        total.y = std::max(total.y, line);
    } else {
        total.x = std::max(total.x, line);
        // Room for four lines at least, gaps included.
        if (reading->m_count < IMEREADING_MIN_LINES) {
            // Adds the absent lines and the gaps that go with them. With 2 lines of height 12, the
            // present 26 grow by 2 * 12 and 2 gaps of 2 to 54, the same as 4 lines with 3 gaps. An
            // empty list gets all 4 lines and 3 gaps and also reaches 54.
            const unsigned missing = IMEREADING_MIN_LINES - reading->m_count;
            const unsigned gaps = reading->m_count ? reading->m_count - 1 : 0;
            total.y += float(missing) * line +
                       float(IMEREADING_MIN_LINES - 1 - gaps) * IMEREADING_GAP_VERTICAL;
        }
    }
    return total;
}

} // namespace

// Works in two stages like CtlImeCandProc: drawing and margins are answered without the object,
// while updating, building and measuring require it.
int32_t CtlImeReadingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE:
            CImeReading::Create(hdr, msg);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            if (*hdr->param)
                CImeReading::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            // Element 0 is the background and 1 the selected line, as sent by ReadingBuild. Any
            // other element yields 0 and draws nothing.
            const uint32_t color = draw->element == 0   ? IMECAND_BACKGROUND
                                   : draw->element == 1 ? IMEREADING_HIGHLIGHT
                                                        : 0;
            if (color)
                CtlDrawSolid(frameId, draw->rect, color, draw->layer, draw->modelOut);
            return 0;
        }
        case FRAME_MSG_GET_MARGINS: {
            float* m = static_cast<float*>(out);
            m[0] = 3;
            m[1] = 2;
            m[2] = 3;
            m[3] = 2;
            return 0;
        }
        case CTL_IMEREADING_MSG_DRAW_TEXT: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            // The default end of the text messages from ReadingBuild. It works from the record
            // alone, using the same text style as Size.
            FrameSetLayerText(frameId, rec->text, rec->count, rec->rect, rec->layoutFlags,
                              CTL_TEXT_STYLE_OWN, rec->renderFlags, rec->color, rec->params,
                              rec->models, FRAME_TEXT_LAYER);
            return 0;
        }
        default:
            break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameCallBaseProc(hdr, msg, out);
    CImeReading* reading = CImeReading::Ptr(hdr);
    switch (hdr->msgId) {
        case CTL_IMEREADING_MSG_UPDATE:
            if (msg)
                ReadingUpdate(reading, static_cast<const FrameImeReadingRec*>(msg));
            return 0;
        case FRAME_MSG_CONTENT_BUILT:
            ReadingBuild(reading, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, ReadingMeasure(reading));
            return 0;
        case FRAME_MSG_TEXT_STYLE:
            // A new text style changes the size of the strings, so the window has to be measured
            // again as well as redrawn.
            FrameInvalidateContent(frameId);
            FrameUpdateRect(frameId);
            break;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
