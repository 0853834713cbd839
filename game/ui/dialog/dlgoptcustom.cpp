// The customize page of the options dialog: the game view's movable
// windows, their show boxes, the placement handles over them, and restoring
// or undoing their placements.
#include "game/ui/dialog/dlgoptgeneral.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/dialog/dlgopt.h"
#include "game/ui/dialog/dlgoptlayout.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Lists the game view's movable windows and edits their stored placements. OnCreate asks the view
// for its windows, takes a snapshot of each placement, and makes a handle over each window and a
// check box for those that may be hidden. The boxes and buttons write to the preferences, not to
// the windows, and OnWindowChanged brings preference changes back into the boxes and buttons,
// including those made elsewhere. The snapshots in m_windows are what Undo returns to, and they
// stay fixed while the page exists.
const uint32_t DLGOPTCUST_TEXT_1 = 758;
const uint32_t DLGOPTCUST_TEXT_2 = 760;
const uint32_t DLGOPTCUST_TEXT_HEADER = 38704;
const float DLGOPTCUST_COLUMN_WIDTH = 210;
const float DLGOPTCUST_BUTTON_WIDTH = 140;
const unsigned DLGOPTCUST_GROWTH = 9;

// A movable window: its child code in the game view, its placement preference, and that placement
// as it was when the page was created.
struct DlgoptcustWindow
{
    uint32_t code;
    uint32_t pref;
    PrefWindow saved;
};

// Declared ahead because the constructor below hands it to the base class.
FramePoint DlgoptcustLayout(uint32_t page, FramePoint client, bool place);

class CDlgOptCustomize : public CDlgOptPage
{
  public:
    CDlgOptCustomize() : CDlgOptPage(DlgoptcustLayout) {}
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnControl(const FrameNotifyRec& rec) override;
    void OnWindowChanged(uint32_t pref, const PrefWindow* window);
    void UpdateButtons();
    bool Lists(uint32_t pref) const;

    // The handle for list entry i has the child code m_firstHandle + i in the game view. A skipped
    // entry leaves a gap, so the codes still match the view's list.
    uint32_t m_firstHandle = 0xFFFFFFFF;
    TArray<DlgoptcustWindow> m_windows{DLGOPTCUST_GROWTH};
};

void CDlgOptCustomize::OnCreate(void*)
{
    const uint32_t page = m_frameId;
    const GmViewCustomizeList list =
        FrameBroadcastAsk<GmViewCustomizeList>(DLG_OPT_MSG_COLLECT_WINDOWS);

    DlgOptMakeDefaultsUndo(page, DLG_OPT_CUST_DEFAULTS, DLG_OPT_CUST_UNDO);
    DlgOptMakeText(page, DLG_OPT_CUST_TEXT_1, 0, TextEncodeId(DLGOPTCUST_TEXT_1), u"Text1");
    DlgOptMakeText(page, DLG_OPT_CUST_TEXT_2, 0, TextEncodeId(DLGOPTCUST_TEXT_2), u"Text2");
    DlgOptMakeHeader(page, DLG_OPT_CUST_HEADER, DLGOPTCUST_TEXT_HEADER, u"HeaderText");
    CtlViewCreateRec boxes{CTLFRAMELIST_STYLE_FIT_WIDTH, CtlFrameListProc, nullptr};
    const uint32_t view = FrameCreate(page, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, DLG_OPT_CUST_LIST,
                                      UiCtlViewProc, &boxes, u"WindowList");
    const uint32_t items = CtlViewGetPage(view);

    // Without a view or with one of its arrays absent the count is 0: the page still gets its
    // texts and buttons, but no windows.
    const bool valid = list.viewFrame && list.codes && list.windowPrefs && list.alwaysShown;
    const unsigned count = valid ? list.codeCount : 0;
    m_firstHandle = list.term;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t pref = list.windowPrefs[i];
        // Checked before the entry is added, so m_windows holds only preference numbers that are
        // in range.
        if (pref >= PREF_WINDOWS) {
            LOG_AT(1, "Options: a movable window names placement %u; skipped", pref);
            continue;
        }
        DlgoptcustWindow* window = m_windows.New();
        window->code = list.codes[i];
        window->pref = pref;
        PrefGetWindow(pref, &window->saved);
        // The placement editor over the window while the page is current.
        UiCtlPlaceCreate create{window->code, pref};
        // The handle is a child of the game view and not of this page, so it doesn't go away with
        // the page; OnDestroy has to send for its removal.
        FrameCreate(list.viewFrame, 0, m_firstHandle + i, UiCtlPlaceProc, &create, u"PlaceHandle");

        const uint32_t target = FrameGetChild(list.viewFrame, window->code);
        // A window that is absent or always shown gets no box, but it already has its handle and
        // its entry, so Defaults and Undo still apply to it.
        if (!target || (list.alwaysShown[i] & 1))
            continue;
        // The window's title as the frame shows it (decoded text), carried
        // as literal text in string 8; a window without a title gets a box
        // all the same.
        const char16_t* title = FrameGetTitleText(target);
        const char16_t* text =
            TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, title ? title : u"", TEXT_PARAM_END);
        // The preference number serves as the item's code. OnWindowChanged finds the box by it,
        // and OnControl reads it back from the notification.
        const uint32_t box = CtlFrameListAddItem(items, CTL_STYLE_FOCUSABLE | CTLBTN_STYLE_CHECKBOX,
                                                 pref, UiCtlBtnProc, const_cast<char16_t*>(text));
        FrameSetSubclassFlags(box, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK, 0);
        CtlBtnSetChecked(box, PrefGetWindowVisible(pref));
    }
    UpdateButtons();
    // Registered last, once the boxes and snapshots that OnWindowChanged works with are there.
    FrameRegisterMessage(page, PREF_MSG_WINDOW_CHANGED);
}

void CDlgOptCustomize::OnDestroy()
{
    FrameBroadcastMessage(UI_MSG_PLACE_DESTROY, nullptr, nullptr);
}

// Guards both directions: changes to preferences of other windows are ignored, and a box can write
// only to a preference the page lists.
bool CDlgOptCustomize::Lists(uint32_t pref) const
{
    for (unsigned i = 0; i < m_windows.Count(); ++i) {
        if (m_windows[i].pref == pref)
            return true;
    }
    return false;
}

// Works both buttons out afresh from the preferences. Defaults is enabled if at least one window
// is away from its default, Undo if at least one differs from its snapshot, so putting a window
// back by hand disables Undo as well.
void CDlgOptCustomize::UpdateButtons()
{
    bool notDefault = false;
    bool changed = false;
    for (unsigned i = 0; i < m_windows.Count(); ++i) {
        const DlgoptcustWindow& window = m_windows[i];
        notDefault |= !PrefIsWindowDefault(window.pref);
        PrefWindow now{};
        PrefGetWindow(window.pref, &now);
        changed |= !PrefWindowEqual(now, window.saved);
    }
    FrameEnable(FrameGetChild(m_frameId, DLG_OPT_CUST_DEFAULTS), notDefault ? 1 : 0);
    FrameEnable(FrameGetChild(m_frameId, DLG_OPT_CUST_UNDO), changed ? 1 : 0);
}

void CDlgOptCustomize::OnWindowChanged(uint32_t pref, const PrefWindow* window)
{
    if (!Lists(pref))
        return;
    const uint32_t items = CtlViewGetPage(FrameGetChild(m_frameId, DLG_OPT_CUST_LIST));
    // An always shown window has no box and yields 0 here; the buttons are still updated for it. A
    // change that comes without a record leaves the box as it is.
    if (const uint32_t box = items ? CtlFrameListGetItemFrameId(items, pref) : 0) {
        if (window)
            CtlBtnSetChecked(box, (window->flags & PREF_WINDOW_SHOWN) != 0);
    }
    UpdateButtons();
}

void CDlgOptCustomize::OnControl(const FrameNotifyRec& rec)
{
    // A box's notification arrives wrapped in one from the list, so it is unwrapped first.
    // Whatever came from an item ends in this branch and can't be taken for a button with the same
    // code.
    const FrameNotifyRec* item =
        rec.childCode == DLG_OPT_CUST_LIST ? CtlFrameListItemNotify(rec) : nullptr;
    if (item) {
        if (item->notifyId == CTLBTN_NOTIFY_CHECKED || item->notifyId == CTLBTN_NOTIFY_UNCHECKED) {
            if (Lists(item->childCode))
                PrefSetWindowVisible(item->childCode, item->notifyId == CTLBTN_NOTIFY_CHECKED);
        }
        return;
    }
    if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
        return;
    if (rec.childCode == DLG_OPT_CUST_DEFAULTS) {
        // Counts down with an unsigned index: the test comes before the decrement, so three
        // windows give 2, 1, 0 and an empty list gives no pass.
        for (unsigned i = m_windows.Count(); i-- > 0;)
            PrefResetWindow(m_windows[i].pref);
        FrameEnable(rec.childId, 0);
        UpdateButtons();
    } else if (rec.childCode == DLG_OPT_CUST_UNDO) {
        // Restores the whole record, so a window's visibility returns along with its rectangle.
        for (unsigned i = 0; i < m_windows.Count(); ++i)
            PrefSetWindow(m_windows[i].pref, m_windows[i].saved);
        FrameEnable(rec.childId, 0);
        UpdateButtons();
    }
}

// Serves for measuring as well as placing: the children move only if place is true, and the wanted
// size is returned either way. The list is on the left, a column of texts and buttons on the
// right, and the header across the top.
FramePoint DlgoptcustLayout(uint32_t page, FramePoint client, bool place)
{
    // A width of 0 or less means no limit, which gives the full 210. Otherwise the column takes at
    // most half the page, so 150 of 300.
    const float column =
        client.x > 0 ? std::min(DLGOPTCUST_COLUMN_WIDTH, client.x / 2) : DLGOPTCUST_COLUMN_WIDTH;
    const uint32_t header = FrameGetChild(page, DLG_OPT_CUST_HEADER);
    const float font = header ? FrameGetFontHeight(header) : 16;
    const FramePoint headerSize =
        header ? FrameMeasure(header, FramePoint{client.x, 1000}) : FramePoint{};
    const DlgOptRow rows[] = {
        {DLG_OPT_NONE, DLG_OPT_CUST_TEXT_1, 0, 0, font},
        {DLG_OPT_NONE, DLG_OPT_CUST_TEXT_2, 0, 0, font},
        {DLG_OPT_NONE, DLG_OPT_CUST_DEFAULTS, 0, 0, font},
        {DLG_OPT_NONE, DLG_OPT_CUST_UNDO, 0, 0, 0},
    };
    // The column's controls are laid out in a column-wide area at the right.
    const FramePoint columnSize = DlgOptLayoutRows(page, rows, 4, FramePoint{column, 0}, false);
    const uint32_t list = FrameGetChild(page, DLG_OPT_CUST_LIST);
    const FramePoint listSize = list ? FrameMeasure(list, FramePoint{1000, 1000}) : FramePoint{};
    if (place) {
        if (header)
            FrameSetRect(header, FramePoint{0, client.y - headerSize.y},
                         FramePoint{client.x, headerSize.y});
        // The header's font height is the gap. With a client area of 600 by 500, a header 20 high
        // and a font of 16 this is 464, the column is 210 wide and the list gets 374 by 464.
        const float below = client.y - headerSize.y - font;
        float y = below;
        for (const DlgOptRow& row : rows) {
            const uint32_t child = FrameGetChild(page, row.control);
            if (!child)
                continue;
            float height = FrameMeasure(child, FramePoint{column, 1000}).y;
            float width = column;
            // Buttons don't shrink below 140: on a page 200 wide the column is 100, but they stay
            // 140 wide and reach further left.
            if (row.control == DLG_OPT_CUST_DEFAULTS || row.control == DLG_OPT_CUST_UNDO)
                width = std::max(DLGOPTCUST_BUTTON_WIDTH, std::min(column, width));
            height = std::max(height, 20.0f);
            FrameSetRect(child, FramePoint{client.x - width, y - height},
                         FramePoint{width, height});
            // Rows are stacked downwards from below the header, so y drops by the height just used
            // and the gap.
            y -= height + row.gap;
        }
        if (list)
            FrameSetRect(
                list, FramePoint{0, 0},
                FramePoint{std::max(client.x - column - font, 1.0f), std::max(below, 1.0f)});
    }
    // The list and the column stand side by side, so their widths add up, while the taller of the
    // two sets the height.
    return FramePoint{std::max(client.x, listSize.x + column + font),
                      headerSize.y + font + std::max(columnSize.y, listSize.y)};
}

} // namespace

int32_t DlgOptCustomizeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The change message can be handled only with a page object bound to the frame; without one it
    // goes to the general page procedure.
    if (hdr->msgId == PREF_MSG_WINDOW_CHANGED && UiCtlBoundOrNull(hdr)) {
        if (const auto* change = static_cast<const DlgOptPrefChange*>(msg))
            UiCtlInstanceOf<CDlgOptCustomize>(hdr)->OnWindowChanged(
                change->id, reinterpret_cast<const PrefWindow*>(change->value));
        return 0;
    }
    return DlgOptPageProc<CDlgOptCustomize>(hdr, msg, out);
}
