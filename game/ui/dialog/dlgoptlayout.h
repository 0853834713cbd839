// The pieces the option pages share: their controls made in one line each,
// their layout of rows from the top down, and the bound object and procedure
// of a page. UI thread only.
#pragma once

#include "engine/controls/ctltext.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

// The record of the preference store's change broadcasts.
struct DlgOptPrefChange
{
    uint32_t id;
    uintptr_t value;
};

const uint32_t DLG_OPT_NONE = 0xFFFFFFFF;

// A header in text style 8; each page names its own.
uint32_t DlgOptMakeHeader(uint32_t page, uint32_t code, uint32_t text, const char16_t* name);
// A static text with a coded string.
uint32_t DlgOptMakeText(uint32_t page, uint32_t code, uint32_t styles, const char16_t* coded,
                        const char16_t* name);
// A game check box, checked or not.
uint32_t DlgOptMakeCheck(uint32_t page, uint32_t code, uint32_t text, bool checked,
                         const char16_t* name);
// A game push button.
uint32_t DlgOptMakeButton(uint32_t page, uint32_t code, uint32_t text, const char16_t* name);
// The "Defaults" and "Undo" buttons of a page that edits a table of its own;
// undo starts disabled, until there is a change to take back.
void DlgOptMakeDefaultsUndo(uint32_t page, uint32_t defaultsCode, uint32_t undoCode);
// A game slider of the range at the value.
uint32_t DlgOptMakeSlider(uint32_t page, uint32_t code, int32_t min, int32_t max, int32_t value,
                          const char16_t* name);
// A game drop list.
uint32_t DlgOptMakeDropList(uint32_t page, uint32_t code, const char16_t* name);

// The styles of a row's label: centred beside its control.
const uint32_t DLG_OPT_LABEL_STYLES = CTLTEXT_STYLE_VCENTER;

// A labelled drop list of a page: the label's and the list's codes and
// screen names, and the label's string.
struct DlgOptListRow
{
    uint32_t label, list;
    const char16_t* labelName;
    const char16_t* listName;
    uint32_t text;
};

// The row's label (of the styles) and its drop list; returns the list.
uint32_t DlgOptMakeListRow(uint32_t page, const DlgOptListRow& row,
                           uint32_t labelStyles = DLG_OPT_LABEL_STYLES);
// Adds a coded string's item.
void DlgOptAddItem(uint32_t dropList, uint32_t text, uint32_t value);
// Selects the item of the value; false when none has it.
bool DlgOptSelectValue(uint32_t dropList, uint32_t value);
// Selects the item of the value, else the item whose value lies nearest
// (the lower on a tie): a stored level that the list does not offer shows
// the closest choice rather than none.
void DlgOptSelectNearest(uint32_t dropList, uint32_t value);
// The selected item's value (none when no item is selected).
uint32_t DlgOptSelectedValue(uint32_t dropList, uint32_t none = DLG_OPT_NONE);

// A row of a page: a child alone (label DLG_OPT_NONE) or a label at the
// left with its control beside it; indent moves the row right, height 0
// takes the children's measured height, gap is the space under the row.
struct DlgOptRow
{
    uint32_t label;
    uint32_t control;
    float indent;
    float height;
    float gap;
};

// Lays the rows out from the top of a client area of the size (place) or
// only measures them; the label column is as wide as the widest label plus
// 10. Returns the size the rows need. Missing children take no space.
FramePoint DlgOptLayoutRows(uint32_t page, const DlgOptRow* rows, unsigned count,
                            FramePoint client, bool place);

typedef FramePoint (*DlgOptLayoutFunc)(uint32_t page, FramePoint client, bool place);

// The bound object every option page derives from. With a layout it
// measures the page to the size the layout needs (the base procedures never
// see the measure) and lays the page out when its rectangle changes, before
// the base procedures. Every child's notification ends at the page, in
// OnControl.
class CDlgOptPage : public UiCtlInstance
{
  public:
    void OnMeasure(void* msg) override;
    void OnSize(void* msg) override;
    void OnChildNotify(void* msg) override;

  protected:
    explicit CDlgOptPage(DlgOptLayoutFunc layout) : m_layout(layout) {}
    // A child's notification.
    virtual void OnControl(const FrameNotifyRec& rec) = 0;
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

  private:
    DlgOptLayoutFunc m_layout = nullptr;
};

// The procedure every option page shares: the pages are based on the default
// procedure and bound to T (a CDlgOptPage). A page answers its own messages
// first and hands the rest to this.
template <class T>
int32_t DlgOptPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return UiCtlBoundProc<T>(hdr, msg, out);
}

// For a message whose page work follows the base procedures: runs the page's
// procedure, then the work on the page's object when the page has one.
template <class T, class Work>
int32_t DlgOptPageAfterBase(const FrameMsgHdr* hdr, void* msg, void* out, Work work)
{
    const bool bound = UiCtlBoundOrNull(hdr) != nullptr;
    const int32_t result = DlgOptPageProc<T>(hdr, msg, out);
    if (bound)
        work(*UiCtlInstanceOf<T>(hdr));
    return result;
}
