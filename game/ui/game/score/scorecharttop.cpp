// The score chart window: the teams' score history of the current match as
// one ribbon per team over time, a choice of three score kinds and a
// horizontal scroll bar that follows the newest samples while the player
// looks at the end of the chart.
#include "game/ui/game/score/scorehistory.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"

#include <algorithm>

// Builds three children (a kind list, a ScoreHistoryProc chart and a scroll bar) and carries
// messages between them, as the window is their only link. A kind picked in the list is sent on to
// the chart, a move of the bar becomes a scroll message, and an overflow notice from the chart
// resets the bar's range and may push the view along. s_lastScoreType outlives the window, so a
// chart opened later starts with the kind picked last.
uint32_t s_lastScoreType = 2;

namespace {

struct CScoreChartKind
{
    uint32_t value;
    uint32_t text;
};
// The list order differs from the kind values: entry 0 holds kind 2, entry 1 kind 0 and entry 2
// kind 1. A selection must therefore be turned into a kind through the item data, not the index.
const CScoreChartKind SCORECHART_KINDS[SCORE_KINDS] = {{2, 53736}, {0, 53227}, {1, 53228}};
const uint32_t SCORECHART_SCROLL_STYLES = CTL_SCROLL_STYLE_HORIZONTAL;
const uint32_t SCORECHART_LINE = SCORE_HISTORY_LABEL_STEP;
const uint32_t SCORECHART_PAGE = 128;

// The layout when the content has no form of the name: the kinds at the top
// left, the chart filling the middle, the scroll bar along the bottom.
const GrDims SCORECHART_FORM_SIZE = {400, 300};
// At the 400 by 300 design size the chart spans y 30 to 278 and the bar 282 to 296. The count 3 is
// repeated in the FrameDefineForm call and must change with it.
const FrameFormControl SCORECHART_FORM[3] = {
    {SCORE_CHART_CHILD_KINDS, 8, 4, 180, 22, FRAME_FORM_TOP | FRAME_FORM_LEFT, 0, 0},
    {SCORE_CHART_CHILD_HISTORY, 8, 30, 384, 248,
     FRAME_FORM_TOP | FRAME_FORM_BOTTOM | FRAME_FORM_LEFT | FRAME_FORM_RIGHT, 0, 0},
    {SCORE_CHART_CHILD_SCROLL, 8, 282, 384, 14,
     FRAME_FORM_BOTTOM | FRAME_FORM_LEFT | FRAME_FORM_RIGHT, 0, 0},
};

void ScorechartCreate(uint32_t frame)
{
    const uint32_t kinds = FrameCreate(frame, 0, SCORE_CHART_CHILD_KINDS, UiCtlDropListProc,
                                       nullptr, u"ScoreDroplist");
    if (kinds)
        for (const CScoreChartKind& kind : SCORECHART_KINDS)
            CtlDropListAddItem(kinds, TextEncodeId(kind.text), kind.value);
    // The kind travels as a number cast to a pointer, and CScoreHistory::OnCreate casts it back,
    // so no storage has to outlive the call.
    FrameCreate(frame, 0, SCORE_CHART_CHILD_HISTORY, ScoreHistoryProc,
                reinterpret_cast<void*>(uintptr_t(s_lastScoreType)), u"History");
    if (const uint32_t scroll =
            FrameCreate(frame, SCORECHART_SCROLL_STYLES, SCORE_CHART_CHILD_SCROLL, UiCtlScrollProc,
                        nullptr, u"Scrollbar")) {
        CtlScrollSetRange(scroll, 0, 0);
        CtlScrollSetPos(scroll, 0);
    }
    if (kinds) {
        // Turns the remembered kind back into a list index: kind 0 selects entry 1. A kind that
        // the table lacks leaves entry 0 selected.
        uint32_t selected = 0;
        for (uint32_t i = 0; i < SCORE_KINDS; ++i)
            if (SCORECHART_KINDS[i].value == s_lastScoreType)
                selected = i;
        CtlDropListSetSelection(kinds, selected);
    }
    FrameDefineForm(frame, u"ScoreChart", SCORECHART_FORM_SIZE, 3, SCORECHART_FORM);
}

void ScorechartScrollTo(uint32_t frame, uint32_t position)
{
    if (const uint32_t chart = FrameGetChild(frame, SCORE_CHART_CHILD_HISTORY))
        FrameSendMessage(chart, SCORE_HISTORY_MSG_SCROLL,
                         reinterpret_cast<void*>(uintptr_t(position)), nullptr);
}

// The scroll bar's range follows the chart's overflow; the view follows
// too while it shows the end of the chart.
void ScorechartFollow(uint32_t frame, uint32_t overflow)
{
    const uint32_t scroll = FrameGetChild(frame, SCORE_CHART_CHILD_SCROLL);
    if (!scroll)
        return;
    ScoreChartScroll state{CtlScrollGetRange(scroll).max, CtlScrollGetPos(scroll)};
    // ScoreChartFollow overwrites state.maximum and returns true only for a moved position, so a
    // range that changed without a move has to be found by comparing with the old maximum.
    const uint32_t oldMaximum = state.maximum;
    const bool moved = ScoreChartFollow(&state, overflow);
    if (state.maximum != oldMaximum)
        CtlScrollSetRange(scroll, 0, state.maximum);
    if (moved) {
        CtlScrollSetPos(scroll, state.position);
        ScorechartScrollTo(frame, state.position);
    }
}

void ScorechartOnScroll(uint32_t frame, uint32_t scroll, const FrameNotifyRec& rec)
{
    // Signed 64-bit arithmetic lets a step pass below zero before the clamp: position 10 less a
    // line of 32 gives -22, which becomes the range minimum instead of wrapping to a huge unsigned
    // value.
    const int64_t position = CtlScrollGetPos(scroll);
    int64_t next = position;
    switch (rec.notifyId) {
        case CTLSCROLL_NOTIFY_LINE_INC:
            next = position + SCORECHART_LINE;
            break;
        case CTLSCROLL_NOTIFY_LINE_DEC:
            next = position - SCORECHART_LINE;
            break;
        case CTLSCROLL_NOTIFY_PAGE_INC:
            next = position + SCORECHART_PAGE;
            break;
        case CTLSCROLL_NOTIFY_PAGE_DEC:
            next = position - SCORECHART_PAGE;
            break;
        case CTLSCROLL_NOTIFY_SET_POS:
            next = int64_t(rec.param);
            break;
        default:
            return;
    }
    const CtlScrollRange range = CtlScrollGetRange(scroll);
    next = std::clamp<int64_t>(next, range.min, range.max);
    CtlScrollSetPos(scroll, uint32_t(next));
    // The chart is sent the position read back from the bar, not next, so the view follows what
    // the bar itself reports.
    ScorechartScrollTo(frame, CtlScrollGetPos(scroll));
}

void ScorechartOnNotify(uint32_t frame, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case SCORE_CHART_CHILD_KINDS:
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                // The notice carries the entry's index; the kind is the data stored with that
                // entry. A value out of range is dropped before it is remembered, because the
                // chart asserts on it.
                const uint32_t value = CtlDropListGetItemData(rec.childId, uint32_t(rec.param));
                if (value >= SCORE_KINDS)
                    return;
                s_lastScoreType = value;
                if (const uint32_t chart = FrameGetChild(frame, SCORE_CHART_CHILD_HISTORY))
                    FrameSendMessage(chart, SCORE_HISTORY_MSG_KIND,
                                     reinterpret_cast<void*>(uintptr_t(value)), nullptr);
            }
            break;
        case SCORE_CHART_CHILD_SCROLL:
            ScorechartOnScroll(frame, rec.childId, rec);
            break;
        case SCORE_CHART_CHILD_HISTORY:
            if (rec.notifyId == SCORE_HISTORY_NOTIFY_OVERFLOW)
                ScorechartFollow(frame, uint32_t(rec.param));
            break;
        default:
            break;
    }
}

} // namespace

int32_t ScoreChartProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The base sees the message first and its result is returned; the children are added
            // to the frame afterwards.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            ScorechartCreate(hdr->frameId);
            return result;
        }
        case FRAME_MSG_NOTIFY:
            ScorechartOnNotify(hdr->frameId, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case SCORE_CHART_MSG_ENABLE:
            // The payload is passed on untouched; ScoreHistoryProc reads it as a series index
            // followed by an on/off value. Without a chart child the message does nothing.
            if (const uint32_t chart = FrameGetChild(hdr->frameId, SCORE_CHART_CHILD_HISTORY))
                return FrameSendMessage(chart, SCORE_HISTORY_MSG_ENABLE, msg, out);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
