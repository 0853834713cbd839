// The option pages' shared controls and row layout.
#include "game/ui/dialog/dlgoptlayout.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlsmall.h"

#include <algorithm>

namespace {

// Creates the option pages' controls, places them in rows and connects a page's size messages to
// its layout function. CDlgOptPage calls that function twice over a page's life cycle: without
// place to answer a measure, and with place once the page has a real size. DlgOptLayoutRows serves
// both calls with the same arithmetic, so the measured height and the placed rows agree for the
// same width. Children are looked up by code on each pass, so a layout keeps no frame ids.
const float DLGOPTLAYOUT_LABEL_GAP = 10;
const float DLGOPTLAYOUT_MIN_ROW = 20;
const float DLGOPTLAYOUT_CONTROL_WIDTH = 220;
// Stands for no limit, both when measuring a child and when OnMeasure reads the limit it was
// given.
const float DLGOPTLAYOUT_UNBOUNDED = 100000;
const uint32_t DLGOPTLAYOUT_TEXT_DEFAULTS = 41930;
const uint32_t DLGOPTLAYOUT_TEXT_UNDO = 41982;

// Missing and hidden frames count as 0 by 0; a shown one is at least 20 high, even when it
// measures less.
FramePoint DlgoptlayoutMeasure(uint32_t frameId, float width)
{
    if (!frameId || !FrameIsShown(frameId))
        return FramePoint{0, 0};
    FramePoint size = FrameMeasure(frameId, FramePoint{width, DLGOPTLAYOUT_UNBOUNDED});
    size.y = std::max(size.y, DLGOPTLAYOUT_MIN_ROW);
    return size;
}

} // namespace

uint32_t DlgOptMakeHeader(uint32_t page, uint32_t code, uint32_t text, const char16_t* name)
{
    return FrameCreate(page, 0, code, UiCtlTextStyle8Proc,
                       const_cast<char16_t*>(TextEncodeId(text)), name);
}

uint32_t DlgOptMakeText(uint32_t page, uint32_t code, uint32_t styles, const char16_t* coded,
                        const char16_t* name)
{
    return FrameCreate(page, styles, code, CtlTextProc, const_cast<char16_t*>(coded), name);
}

uint32_t DlgOptMakeCheck(uint32_t page, uint32_t code, uint32_t text, bool checked,
                         const char16_t* name)
{
    const uint32_t check = FrameCreate(page, CTL_STYLE_FOCUSABLE | CTLBTN_STYLE_CHECKBOX, code,
                                       UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(text)),
                                       name);
    // The game's button procedure gets its check flag before the state is set.
    FrameSetSubclassFlags(check, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK, 0);
    CtlBtnSetChecked(check, checked);
    return check;
}

uint32_t DlgOptMakeButton(uint32_t page, uint32_t code, uint32_t text, const char16_t* name)
{
    return FrameCreate(page, CTL_STYLE_FOCUSABLE | UI_CTL_BTN_STYLE_BACKGROUND, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeId(text)), name);
}

void DlgOptMakeDefaultsUndo(uint32_t page, uint32_t defaultsCode, uint32_t undoCode)
{
    DlgOptMakeButton(page, defaultsCode, DLGOPTLAYOUT_TEXT_DEFAULTS, u"BtnDefaults");
    FrameEnable(DlgOptMakeButton(page, undoCode, DLGOPTLAYOUT_TEXT_UNDO, u"BtnUndo"), 0);
}

uint32_t DlgOptMakeSlider(uint32_t page, uint32_t code, int32_t min, int32_t max, int32_t value,
                          const char16_t* name)
{
    CtlSliderRange range{min, max};
    const uint32_t slider = FrameCreate(page, 0, code, UiCtlSliderProc, &range, name);
    CtlSliderSetRange(slider, min, max);
    // Clamped because a stored value may lie outside the slider's range.
    CtlSliderSetValue(slider, std::clamp(value, min, max));
    return slider;
}

uint32_t DlgOptMakeDropList(uint32_t page, uint32_t code, const char16_t* name)
{
    return FrameCreate(page, CTL_STYLE_FOCUSABLE, code, UiCtlDropListProc, nullptr, name);
}

uint32_t DlgOptMakeListRow(uint32_t page, const DlgOptListRow& row, uint32_t labelStyles)
{
    DlgOptMakeText(page, row.label, labelStyles, TextEncodeId(row.text), row.labelName);
    return DlgOptMakeDropList(page, row.list, row.listName);
}

void DlgOptAddItem(uint32_t dropList, uint32_t text, uint32_t value)
{
    CtlDropListAddItem(dropList, TextEncodeId(text), value);
}

// The first match wins when several items share a value. Without a match the selection is left as
// it was.
bool DlgOptSelectValue(uint32_t dropList, uint32_t value)
{
    const uint32_t count = CtlDropListGetCount(dropList);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemData(dropList, i) == value) {
            CtlDropListSetSelection(dropList, i);
            return true;
        }
    }
    return false;
}

// With items 1, 2 and 4 and the value 3, items 2 and 4 are both 1 away and the lower, 2, is
// selected. An empty list keeps best equal to count, so nothing is selected.
void DlgOptSelectNearest(uint32_t dropList, uint32_t value)
{
    const uint32_t count = CtlDropListGetCount(dropList);
    uint32_t best = count, bestDistance = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t item = CtlDropListGetItemData(dropList, i);
        // The smaller is taken from the larger, as an unsigned difference would wrap below zero.
        const uint32_t distance = item > value ? item - value : value - item;
        if (best == count || distance < bestDistance ||
            (distance == bestDistance && item < CtlDropListGetItemData(dropList, best))) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < count)
        CtlDropListSetSelection(dropList, best);
}

uint32_t DlgOptSelectedValue(uint32_t dropList, uint32_t none)
{
    const uint32_t index = CtlDropListGetSelection(dropList);
    // An index at or past the count is treated as no selection, so no item is read for it.
    if (index >= CtlDropListGetCount(dropList))
        return none;
    return CtlDropListGetItemData(dropList, index);
}

// Works in two passes: the first finds the label column's width, which the second needs before it
// can size any row.
FramePoint DlgOptLayoutRows(uint32_t page, const DlgOptRow* rows, unsigned count,
                            FramePoint client, bool place)
{
    // The label column: the widest label plus a gap.
    float labelWidth = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Only rows with both a label and a control share the column, so a long header or check
        // box does not widen it.
        if (rows[i].label != DLG_OPT_NONE && rows[i].control != DLG_OPT_NONE)
            labelWidth = std::max(
                labelWidth,
                DlgoptlayoutMeasure(FrameGetChild(page, rows[i].label), DLGOPTLAYOUT_UNBOUNDED).x);
    }
    if (labelWidth > 0)
        labelWidth += DLGOPTLAYOUT_LABEL_GAP;

    // A width of 0 asks for the natural size: labels of 90 give a column of 100 and a trial width
    // of 320.
    const float width = client.x > 0 ? client.x : labelWidth + DLGOPTLAYOUT_CONTROL_WIDTH;
    float y = 0;
    float widest = 0;
    for (unsigned i = 0; i < count; ++i) {
        const DlgOptRow& row = rows[i];
        const bool pair = row.label != DLG_OPT_NONE && row.control != DLG_OPT_NONE;
        const uint32_t label =
            row.label != DLG_OPT_NONE ? FrameGetChild(page, row.label) : 0;
        const uint32_t control =
            row.control != DLG_OPT_NONE ? FrameGetChild(page, row.control) : 0;
        // A skipped row adds neither its height nor its gap, so hidden rows close up.
        if ((!label || !FrameIsShown(label)) && (!control || !FrameIsShown(control)))
            continue;
        // With an indent of 20 and a label column of 100, the control starts at 120 and gets the
        // remaining width, at least 1.
        const float left = row.indent + (pair ? labelWidth : 0);
        const float controlWidth = std::max(width - left, 1.0f);
        const FramePoint labelSize = DlgoptlayoutMeasure(label, pair ? labelWidth : controlWidth);
        const FramePoint controlSize = DlgoptlayoutMeasure(control, controlWidth);
        const float height =
            row.height > 0 ? row.height : std::max(labelSize.y, controlSize.y);
        // A pair counts its control at the standard width, not at its measured one.
        widest = std::max(widest, pair ? left + DLGOPTLAYOUT_CONTROL_WIDTH
                                       : row.indent + std::max(labelSize.x, controlSize.x));
        if (place) {
            // Rows run down from the top while frame positions count up from the bottom: with a
            // client 300 high, y 40 and height 20, the row's bottom is at 240.
            const float bottom = client.y - y - height;
            if (pair) {
                FrameSetRect(label, FramePoint{row.indent, bottom}, FramePoint{labelWidth, height});
                FrameSetRect(control, FramePoint{left, bottom}, FramePoint{controlWidth, height});
            } else {
                const uint32_t only = label ? label : control;
                FrameSetRect(only, FramePoint{row.indent, bottom},
                             FramePoint{controlWidth, height});
            }
        }
        y += height + row.gap;
    }
    return FramePoint{client.x > 0 ? client.x : widest, y};
}

void CDlgOptPage::OnMeasure(void* msg)
{
    if (!m_layout)
        return;
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    // No limit and an unbounded one both become 0, which a layout built on DlgOptLayoutRows takes
    // as a request for its natural width.
    const float maxWidth =
        rec->maxWidth > 0 && rec->maxWidth < DLGOPTLAYOUT_UNBOUNDED ? rec->maxWidth : 0;
    const FramePoint size = m_layout(m_frameId, FramePoint{maxWidth, 0}, false);
    FrameAnswerMeasure(msg, size);
    // The answer is complete, so the base procedures must not measure again.
    KeepFromBase();
}

void CDlgOptPage::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // An empty rectangle is skipped; the children keep their places until the page has a size.
    if (m_layout && size.x > 0 && size.y > 0)
        m_layout(m_frameId, size, true);
}

// The message must carry a FrameNotifyRec, as OnControl gets it by reference without a check.
void CDlgOptPage::OnChildNotify(void* msg)
{
    KeepFromBase();
    OnControl(*static_cast<const FrameNotifyRec*>(msg));
}
