// The tournament list view: every tournament the mission client knows by
// start time, a mark on those the player's party is registered in, the
// selected one's details under the list, and the open and close buttons.
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/autotourn/atnint.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <vector>

namespace {

// Shows the known tournaments as selectable rows and reports the player's choice to the parent.
// Rebuild and mark messages go down from the view through the list control to the rows, while
// clicks and selections come back up as notifications, each level translating them for the next. A
// tournament's id is its row's code, which ties sorting, marking, selection and the detail panel
// together without stored record pointers. A rebuild must come before marks can have an effect,
// since marks are set only on rows that exist. The view keeps the selected id and opens that
// tournament from the button or a double click.
const uint32_t ATNLIST_TEXT_OPEN = 59774;
const uint32_t ATNLIST_TEXT_HEADING = 59773;
const uint32_t ATNLIST_TEXT_REGISTERED = 65453;
const uint32_t ATNLIST_FONT = GR_FONT_SOFT_SHADOW;
const float ATNLIST_ROW_HEIGHT = 32;

// Row messages.
const uint32_t ATNLIST_ROW_MSG_BIND = 89; // msg: const MissionCliTournament*
// Carries a nonzero word for registered and 0 for not registered.
const uint32_t ATNLIST_ROW_MSG_MARK = 90; // msg: flag
const uint32_t ATNLIST_ROW_NOTIFY_CLICK = 7;
const uint32_t ATNLIST_ROW_NOTIFY_DOUBLE = 9;
// The list control tells the list view of a row's double click.
const uint32_t ATNLIST_CONTROL_NOTIFY_DOUBLE = 6; // param: the row's tournament id

enum : uint32_t
{
    ATNLIST_VIEW_CLOSE = 0,
    ATNLIST_VIEW_OPEN = 1,
    ATNLIST_VIEW_HEADING = 2,
    ATNLIST_VIEW_CONTROL = 3,
};
enum : uint32_t
{
    ATNLIST_CONTROL_LIST = 0,
    ATNLIST_CONTROL_DETAIL = 1,
};
enum : uint32_t
{
    ATNLIST_ROW_HIGHLIGHT = 0,
    ATNLIST_ROW_NAME = 1,
    ATNLIST_ROW_MARK = 2,
};

// Handled types and periods; others are a server's values the window does
// not know how to word, and their rows are left out.
bool AtnlistHandled(const MissionCliTournament& tourn)
{
    // These limits match what the detail panel can word: AtnTypeText knows types 0 and 1, and
    // AtndetailPeriod knows periods 0 to 5. A new type or period needs both places changed.
    if (tourn.type <= 1 && tourn.period <= 5)
        return true;
    // The limit of 8 messages is shared by all tournaments for the life of the process. Every
    // rebuild tests the records again, so a single unhandled tournament can use up several of
    // them.
    static unsigned s_logged;
    if (s_logged < 8) {
        ++s_logged;
        LOG_AT(1, "Tournament %u of type %u, period %u left out of the list", tourn.tournamentId,
               tourn.type, tourn.period);
    }
    return false;
}

// Start time ascending, then id.
int AtnlistSort(uint32_t itemA, uint32_t itemB)
{
    // The item codes are tournament ids, so the records are looked up afresh for each comparison.
    // The result is 1 when A belongs after B and 0 otherwise, never negative: starts 200 and 100
    // give 1, and equal starts with ids 5 and 7 give 0.
    const uint32_t a = FrameGetCode(itemA), b = FrameGetCode(itemB);
    const MissionCliTournament* ta = MissionCliGetTournament(a);
    const MissionCliTournament* tb = MissionCliGetTournament(b);
    // A row whose record is gone sorts after one that still has it; two such rows compare as 0.
    if (!ta || !tb)
        return !ta && tb;
    if (ta->startTime != tb->startTime)
        return ta->startTime > tb->startTime;
    return a > b;
}

// A tournament's row: its heading, the registration mark and the
// selection highlight.
class CAtnRow : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        const uint32_t highlight = FrameCreate(m_frameId, 0, ATNLIST_ROW_HIGHLIGHT,
                                               GmCtlSelectionProc, nullptr, u"Selection");
        FrameSetDepth(highlight, -1);
        const uint32_t name = FrameCreate(m_frameId, ATN_TEXT_LINE_STYLES, ATNLIST_ROW_NAME,
                                          CtlTextProc, nullptr, u"Name");
        CtlTextSetFlags(name, ATNLIST_FONT);
        CtlTextSetColor(name, UI_COLOR_TEXT);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    }

    void OnMouseDown(void* msg) override
    {
        KeepFromBase();
        // Only button 0 counts. The row does not select itself here; it just reports the press
        // with its tournament id, and its look changes when the list sends a select or deselect
        // message.
        const auto* m = static_cast<const FrameMouseRec*>(msg);
        if (m && m->button == 0)
            FrameNotifyParent(m_frameId,
                              m->doubleClick ? ATNLIST_ROW_NOTIFY_DOUBLE : ATNLIST_ROW_NOTIFY_CLICK,
                              FrameGetCode(m_frameId), 0);
    }

    void OnMouseHover(void* msg) override
    {
        FrameSendMessage(FrameGetChild(m_frameId, ATNLIST_ROW_HIGHLIGHT),
                         GM_CTL_SELECTION_MSG_SET_HOVER, msg, nullptr);
    }

    void Select(bool selected)
    {
        CtlTextSetColor(FrameGetChild(m_frameId, ATNLIST_ROW_NAME),
                        selected ? UI_COLOR_LABEL : UI_COLOR_TEXT);
        FrameSendMessage(FrameGetChild(m_frameId, ATNLIST_ROW_HIGHLIGHT),
                         GM_CTL_SELECTION_MSG_SET_SELECTED, FrameWord(selected), nullptr);
    }

    void Bind(const MissionCliTournament& tourn)
    {
        // Only the encoded heading is kept, not the record, so every rebuild has to bind the row
        // again to pick up a changed name or start.
        CtlTextSetCoded(FrameGetChild(m_frameId, ATNLIST_ROW_NAME), AtnTournamentHeading(tourn));
    }

    void Mark(bool registered)
    {
        // The mark child's existence is the only record of the state, so repeating the same flag
        // neither creates a second mark nor touches the layout.
        const uint32_t mark = FrameGetChild(m_frameId, ATNLIST_ROW_MARK);
        if (registered && !mark) {
            const uint32_t text = FrameCreate(
                m_frameId, ATN_TEXT_LINE_STYLES, ATNLIST_ROW_MARK, CtlTextProc,
                const_cast<char16_t*>(TextEncodeId(ATNLIST_TEXT_REGISTERED)), u"Registered");
            FrameSetTextStyle(text, 2);
            // The mark takes width away from the name, so the row has to be laid out again
            // whenever it appears or goes.
            FrameUpdateRect(m_frameId);
        } else if (!registered && mark) {
            FrameDestroy(mark);
            FrameUpdateRect(m_frameId);
        }
    }

    // The highlight 2 in from the top and bottom; the texts a further 2 in
    // from it and 4 from the sides.
    void OnSize(void* msg) override
    {
        // In a row 32 high the highlight gets 28 and the texts 24. The mark must be placed before
        // the name: it consumes its width from the right, and the name then fills what is left.
        FrameRect margins = FrameRectChangedClient(msg);
        FrameMarginsInset(2, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &margins);
        FramePlace(FrameGetChild(m_frameId, ATNLIST_ROW_HIGHLIGHT), ATN_PLACE_FILL, &margins);
        FrameMarginsInset(2, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsInset(4, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
        if (const uint32_t mark = FrameGetChild(m_frameId, ATNLIST_ROW_MARK)) {
            FramePlace(
                mark, FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_CONSUME_WIDTH,
                &margins);
            FrameMarginsInset(2, FRAME_MARGINS_RIGHT, &margins);
        }
        FramePlace(FrameGetChild(m_frameId, ATNLIST_ROW_NAME), ATN_PLACE_FILL, &margins);
    }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        FrameAnswerMeasureRow(msg, ATNLIST_ROW_HEIGHT);
    }
};

int32_t AtnRowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CTLFRAMELIST_ITEM_DESELECT:
        case CTLFRAMELIST_ITEM_SELECT:
            UiCtlInstanceOf<CAtnRow>(hdr)->Select(hdr->msgId == CTLFRAMELIST_ITEM_SELECT);
            return 0;
        case ATNLIST_ROW_MSG_BIND:
            UiCtlInstanceOf<CAtnRow>(hdr)->Bind(*static_cast<const MissionCliTournament*>(msg));
            return 0;
        case ATNLIST_ROW_MSG_MARK:
            UiCtlInstanceOf<CAtnRow>(hdr)->Mark(FrameWordOf(msg) != 0);
            return 0;
        default:
            return UiCtlBoundProc<CAtnRow>(hdr, msg, out);
    }
}

class CAtnListControl : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        KeepFromBase();
        // The frame list is the page inside a scrolling view, so the child with code
        // ATNLIST_CONTROL_LIST is the view. List() returns the page for row work, while OnSize
        // places the view itself.
        CtlViewCreateRec content{0, CtlFrameListSelProc, nullptr};
        const uint32_t view =
            FrameCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, ATNLIST_CONTROL_LIST,
                        UiCtlViewProc, &content, u"Tournaments");
        CtlFrameListSetSortHandler(CtlViewGetPage(view), AtnlistSort);
        FrameCreate(m_frameId, 0, ATNLIST_CONTROL_DETAIL, AtnDetailProc, nullptr, u"Detail");
    }

    void OnDestroy() override { KeepFromBase(); }

    uint32_t List() const { return CtlViewGetPage(FrameGetChild(m_frameId, ATNLIST_CONTROL_LIST)); }
    uint32_t Detail() const { return FrameGetChild(m_frameId, ATNLIST_CONTROL_DETAIL); }

    void Rebuild()
    {
        const uint32_t list = List();
        if (!MissionCliGetTournamentCount()) {
            CtlFrameListClear(list);
            return;
        }
        // Taken before any row is removed, so a rebuild that replaces every row of a filled list
        // does not count as a first fill.
        const bool wasEmpty = CtlFrameListIsEmpty(list);
        std::vector<const MissionCliTournament*> tourns;
        uint64_t index = 0;
        while (const MissionCliTournament* tourn = MissionCliNextTournament(&index))
            if (tourn->tournamentId && AtnlistHandled(*tourn))
                tourns.push_back(tourn);
        // Rows of tournaments that are gone go first.
        std::vector<uint32_t> gone;
        // The walk finds the next row from the code of the current one, so ids to remove are
        // collected first and the rows are removed only once the walk is over.
        uint32_t code = 0;
        for (uint32_t item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code)) {
            const uint32_t id = code;
            if (std::none_of(tourns.begin(), tourns.end(),
                             [id](const MissionCliTournament* t) { return t->tournamentId == id; }))
                gone.push_back(id);
        }
        for (const uint32_t id : gone)
            CtlFrameListRemoveItem(list, id);
        for (const MissionCliTournament* tourn : tourns) {
            // Rows that already exist are reused by id, and only new tournaments get a new frame.
            // Every row is bound either way, because a known tournament's record may have changed.
            uint32_t row = CtlFrameListGetItemFrameId(list, tourn->tournamentId);
            if (!row)
                row = CtlFrameListAddItem(list, 0, tourn->tournamentId, AtnRowProc, nullptr);
            FrameSendMessage(row, ATNLIST_ROW_MSG_BIND, const_cast<MissionCliTournament*>(tourn),
                             nullptr);
        }
        CtlFrameListSort(list);
        // Done after the sort, so the first row is the one with the earliest start. Later rebuilds
        // leave the player's selection alone. The second test covers the case where every known
        // tournament was left out as unhandled.
        if (wasEmpty && !CtlFrameListIsEmpty(list)) {
            uint32_t first = 0;
            CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &first);
            CtlFrameListSelect(list, first);
        }
        // The bound tournament may have changed without a new selection, so its texts are read
        // again. Before the first bind this does nothing.
        FrameSendMessage(Detail(), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        // Comes last because rows added above start without a mark.
        Marks();
    }

    void Marks()
    {
        // Reads the registration of each row anew, so it can also run alone when only the
        // registrations have changed and the rows are still right.
        const uint32_t list = List();
        uint32_t code = 0;
        for (uint32_t item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code))
            FrameSendMessage(item, ATNLIST_ROW_MSG_MARK,
                             FrameWord(MissionCliGetRegisteredInstance(code) != 0), nullptr);
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode != ATNLIST_CONTROL_LIST)
            return;
        switch (rec.notifyId) {
            case CTLFRAMELIST_NOTIFY_SELECTED: {
                // An id whose record is gone is reported as 0, which makes the view disable its
                // open button; the detail panel then keeps its earlier tournament.
                const uint32_t id =
                    MissionCliGetTournament(uint32_t(rec.param)) ? uint32_t(rec.param) : 0;
                if (id) {
                    // The bind must come before the refresh, which reads the stored id. The new
                    // texts can change the detail's height, and OnSize divides the space by that
                    // height, hence the layout update.
                    FrameSendMessage(Detail(), ATN_DETAIL_MSG_BIND, FrameWord(id), nullptr);
                    FrameSendMessage(Detail(), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
                    FrameUpdateRect(m_frameId);
                }
                FrameNotifyParent(m_frameId, ATN_LIST_NOTIFY_CHOSEN, id, 0);
                break;
            }
            case CTLFRAMELIST_NOTIFY_SELECTION_CLEARED:
                FrameNotifyParent(m_frameId, ATN_LIST_NOTIFY_CHOSEN, 0, 0);
                break;
            case CTLFRAMELIST_NOTIFY_ITEM: {
                // The list wraps a row's own notification in this one. Of those only the double
                // click is passed on, with the row's code, which is the tournament id.
                const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
                if (item && item->notifyId == ATNLIST_ROW_NOTIFY_DOUBLE)
                    FrameNotifyParent(m_frameId, ATNLIST_CONTROL_NOTIFY_DOUBLE, item->childCode, 0);
                break;
            }
            default:
                break;
        }
    }

    // The detail under the list while it takes at most half the height.
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        const float width = size.x, height = size.y;
        FrameRect margins{0, 0, width, height};
        const uint32_t detail = Detail();
        // Y runs upward from the bottom edge, so a detail at 0 to detailHeight lies under the
        // list. With height 400, font height 12 and a detail of 150, the list gets 162 to 400; a
        // detail of 200 still fits, while 201 is hidden and leaves the list the full height.
        const float detailHeight = FrameMeasure(detail, FramePoint{width, height}).y;
        if (detailHeight > height / 2) {
            FrameShow(detail, 0);
        } else {
            FrameShow(detail, 1);
            FrameSetRect(detail, FramePoint{0, 0}, FramePoint{width, detailHeight});
            margins.bottom += detailHeight + FrameGetFontHeight(m_frameId);
        }
        FramePlace(FrameGetChild(m_frameId, ATNLIST_CONTROL_LIST), ATN_PLACE_FILL, &margins);
    }
};

int32_t AtnListControlProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ATN_LIST_MSG_REBUILD:
            UiCtlInstanceOf<CAtnListControl>(hdr)->Rebuild();
            return 0;
        case ATN_LIST_MSG_MARKS:
            UiCtlInstanceOf<CAtnListControl>(hdr)->Marks();
            return 0;
        default:
            return UiCtlBoundProc<CAtnListControl>(hdr, msg, out);
    }
}

class CAtnListView : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        KeepFromBase();
        AtnCreateButton(m_frameId, ATNLIST_VIEW_CLOSE, UI_TEXT_CLOSE, u"BtnClose");
        const uint32_t open =
            AtnCreateButton(m_frameId, ATNLIST_VIEW_OPEN, ATNLIST_TEXT_OPEN, u"BtnOpen");
        // Matches m_selected being 0 at the start; the button is enabled once the list control
        // reports a nonzero id.
        FrameEnable(open, 0);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT,
                    ATNLIST_VIEW_HEADING, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(ATNLIST_TEXT_HEADING)), u"Heading");
        FrameCreate(m_frameId, 0, ATNLIST_VIEW_CONTROL, AtnListControlProc, nullptr, u"List");
    }

    void OnDestroy() override { KeepFromBase(); }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        switch (rec.childCode) {
            case ATNLIST_VIEW_CLOSE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ATN_LIST_NOTIFY_CLOSE, 0, 0);
                break;
            case ATNLIST_VIEW_OPEN:
                // The same notification id has two meanings: from the list control it says the
                // selection changed, while sent from here to the parent it says the player wants
                // the tournament opened.
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && m_selected)
                    FrameNotifyParent(m_frameId, ATN_LIST_NOTIFY_CHOSEN, m_selected, 0);
                break;
            case ATNLIST_VIEW_CONTROL:
                if (rec.notifyId == ATNLIST_CONTROL_NOTIFY_DOUBLE) {
                    // Goes through the open button so that both ways of opening share one path.
                    // The id sent with the double click is not read; the tournament opened is the
                    // one in m_selected.
                    CtlBtnClick(FrameGetChild(m_frameId, ATNLIST_VIEW_OPEN));
                } else if (rec.notifyId == ATN_LIST_NOTIFY_CHOSEN) {
                    m_selected = uint32_t(rec.param);
                    FrameEnable(FrameGetChild(m_frameId, ATNLIST_VIEW_OPEN), m_selected != 0);
                }
                break;
            default:
                break;
        }
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        const float gap = FrameGetFontHeight(m_frameId);
        FrameRect margins = FrameRectChangedClient(msg);
        // The heading takes its height from the top and the buttons theirs from the bottom, with
        // one font height of gap at each end. The list control is placed last because it fills
        // whatever remains.
        FramePlace(FrameGetChild(m_frameId, ATNLIST_VIEW_HEADING), ATN_PLACE_TOP, &margins);
        FrameMarginsInset(gap, FRAME_MARGINS_TOP, &margins);
        margins.bottom +=
            AtnPlaceButtons(FrameGetChild(m_frameId, ATNLIST_VIEW_CLOSE),
                            FrameGetChild(m_frameId, ATNLIST_VIEW_OPEN), size.x, size.y) +
            gap;
        FramePlace(FrameGetChild(m_frameId, ATNLIST_VIEW_CONTROL), ATN_PLACE_FILL, &margins);
    }

    uint32_t m_selected = 0;
};

} // namespace

int32_t AtnListViewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ATN_LIST_MSG_REBUILD:
        case ATN_LIST_MSG_MARKS:
            // Both messages are passed on unchanged, since the rows belong to the list control and
            // the view itself holds only the selected id.
            return FrameSendMessage(FrameGetChild(hdr->frameId, ATNLIST_VIEW_CONTROL), hdr->msgId,
                                    msg, out);
        default:
            return UiCtlBoundProc<CAtnListView>(hdr, msg, out);
    }
}
