// The parties view of the tournament window: the tournament's details, the
// instance and sort selectors and the parties of the shown instance.
#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/autotourn/atnint.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <string>

namespace {

const uint32_t ATNVIEW_TEXT_INSTANCE = 63454;
const uint32_t ATNVIEW_TEXT_INSTANCE_MINE = 63060;
const uint32_t ATNVIEW_TEXT_INSTANCE_OTHER = 63059;
const uint32_t ATNVIEW_TEXT_SORT_PAIRS = 64051;
const uint32_t ATNVIEW_TEXT_SORT_SINGLE = 64053;
const uint32_t ATNVIEW_TIP_SORT_PAIRS = 64052;
const uint32_t ATNVIEW_TIP_SORT_SINGLE = 64054;
const float ATNVIEW_SELECTOR_WIDTH = 140;

// The sort menu's entries: one by one, then paired.
void AtnSortFill(uint32_t menu)
{
    // The values are the sort modes that SetSort tells apart: 0 is paired, and anything else
    // counts as one by one. The array order is the order in which the entries are added.
    const struct
    {
        uint32_t value;
        uint32_t text;
    } entries[] = {{1, ATNVIEW_TEXT_SORT_SINGLE}, {0, ATNVIEW_TEXT_SORT_PAIRS}};
    for (const auto& e : entries) {
        const UiCtlDropMenuEntry entry{e.value, {nullptr, nullptr, nullptr, TextEncodeId(e.text)}};
        UiCtlDropMenuAdd(menu, entry, true);
    }
}

// Child codes within the view. OnCreate makes a frame under each one, Child finds it again by the
// code, and OnChildNotify switches on it.
enum : uint32_t
{
    ATNVIEW_DETAIL = 0,
    ATNVIEW_BACK = 1,
    ATNVIEW_CLOSE = 2,
    ATNVIEW_TITLE = 3,
    ATNVIEW_INSTANCES = 4,
    ATNVIEW_SORT = 5,
    ATNVIEW_PARTIES = 6,
};

// The view does not act on the user's choices itself. OnChildNotify turns a click or selection
// into a notification to the parent, and the shown instance and sort change when
// AtnPartiesViewProc receives the matching message and calls SetInstance or SetSort. The
// tournament is kept as an id and the details and parties live in child frames, which are told
// what to show by messages.
class CAtnPartiesView : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        KeepFromBase();
        FrameCreate(m_frameId, 0, ATNVIEW_DETAIL, AtnDetailProc, nullptr, u"Detail");
        AtnCreateButton(m_frameId, ATNVIEW_BACK, UI_TEXT_BACK, u"BtnBack");
        AtnCreateButton(m_frameId, ATNVIEW_CLOSE, UI_TEXT_CLOSE, u"BtnClose");
        const uint32_t title = FrameCreate(m_frameId, ATN_TEXT_LINE_STYLES, ATNVIEW_TITLE,
                                           CtlTextProc, nullptr, u"Title");
        FrameSetTextStyle(title, 8);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, ATNVIEW_INSTANCES, UiCtlDropListProc,
                    nullptr, u"Instances");
        // Static, so the record handed over as the create parameter stays valid after OnCreate
        // returns.
        static UiCtlDropMenuCreate s_sortMenu{UiCtlBtnProc, nullptr};
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, ATNVIEW_SORT, UiCtlDropMenuProc,
                    &s_sortMenu, u"Sort");
        FrameCreate(m_frameId, 0, ATNVIEW_PARTIES, AtnPartyListProc, nullptr, u"PartyList");
    }

    void OnDestroy() override { KeepFromBase(); }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The tournament is looked up by id on each call and no pointer to it is kept. The result is
    // null once the id no longer resolves; Refresh and TournamentsChanged then go to Gone, while
    // Bind falls back to zero instances.
    const MissionCliTournament* Tournament() const { return MissionCliGetTournament(m_tournId); }

    // The tournament is gone: back to the list, or closed when there is none.
    void Gone()
    {
        // The back button's visibility, set through ATN_PARTIES_MSG_BACK_SHOWN, doubles as the
        // record of whether there is a list to return to.
        FrameNotifyParent(m_frameId,
                          FrameIsShown(Child(ATNVIEW_BACK)) ? ATN_PARTIES_NOTIFY_BACK
                                                            : ATN_PARTIES_NOTIFY_CLOSE,
                          0, 0);
    }

    void Title(const MissionCliTournament& tourn)
    {
        // Periods 0 and 5 share one text and period 1 has its own. Any other value, such as 2, is
        // worded from the tournament's format.
        const char16_t* text =
            tourn.period == 0 || tourn.period == 5 ? TextEncodeId(59860)
            : tourn.period == 1
                ? TextEncodeId(59858)
                : TextEncode(73505, TEXT_PARAM_CODED_1, AtnTournamentFormat(tourn), TEXT_PARAM_END);
        CtlTextSetCoded(Child(ATNVIEW_TITLE), text);
    }

    void BuildInstances()
    {
        const uint32_t list = Child(ATNVIEW_INSTANCES);
        // Clearing and reselecting below may raise selection notifications. OnChildNotify drops
        // them while this flag is set, so a rebuild is not reported to the parent as a choice of
        // the user.
        m_quiet = true;
        CtlDropListClear(list);
        const uint32_t registered = MissionCliGetRegisteredInstance(m_tournId);
        for (uint32_t i = 1; i <= m_instanceCount; ++i) {
            // At stage 0 all instances get the same neutral wording. Later the registered one
            // stands out: with 4 instances and registered 3, item 3 gets the "mine" text and items
            // 1, 2 and 4 the "other" text.
            const uint32_t text = m_stage == 0      ? ATNVIEW_TEXT_INSTANCE
                                  : i == registered ? ATNVIEW_TEXT_INSTANCE_MINE
                                                    : ATNVIEW_TEXT_INSTANCE_OTHER;
            CtlDropListAddItem(list, TextEncode(text, TEXT_PARAM_NUMBER_1, i, TEXT_PARAM_END), i);
        }
        // Instances count from 1 and list positions from 0, so instance 3 selects position 2.
        // While m_instance is still 0, or lies beyond the new count, no selection is made.
        if (m_instance >= 1 && m_instance <= m_instanceCount)
            CtlDropListSetSelection(list, m_instance - 1);
        m_quiet = false;
        FrameShow(list, m_instanceCount != 0);
        FrameShow(Child(ATNVIEW_SORT), m_stage != 0 && m_instanceCount != 0);
        // OnSize skips hidden selectors and gives their width to the title, so the layout is
        // renewed after both have been shown or hidden.
        FrameUpdateRect(m_frameId);
    }

    void Bind(uint32_t tournId)
    {
        // The id has to be stored first, because Tournament and BuildInstances look everything up
        // by it. The shown instance, the title and the party list are not touched here; they
        // follow with SetInstance and Refresh.
        m_tournId = tournId;
        FrameSendMessage(Child(ATNVIEW_DETAIL), ATN_DETAIL_MSG_BIND, FrameWord(tournId), nullptr);
        const MissionCliTournament* tourn = Tournament();
        m_instanceCount = tourn ? tourn->instanceCount : 0;
        m_stage = tourn ? AtnStageOf(*tourn) : 0;
        BuildInstances();
    }

    void SetInstance(uint32_t instance)
    {
        // Zero is no instance: it would pass the count test below and wrap instance - 1 to
        // 4294967295.
        ASSERT_MSG(instance, "instanceId");
        // Stored even when the list is still too short to hold it, so that a later BuildInstances
        // can select it once the count has grown.
        m_instance = instance;
        if (instance <= CtlDropListGetCount(Child(ATNVIEW_INSTANCES))) {
            m_quiet = true;
            CtlDropListSetSelection(Child(ATNVIEW_INSTANCES), instance - 1);
            m_quiet = false;
        }
        // The pair lives on the stack, so the party list has to take what it needs from it during
        // the send.
        const uint32_t show[2] = {m_tournId, instance};
        FrameSendMessage(Child(ATNVIEW_PARTIES), ATN_PARTY_LIST_MSG_SHOW,
                         const_cast<uint32_t*>(show), nullptr);
    }

    // Applies a sort mode in four places: the stored preference, the button's caption, its tip and
    // the party list. Choosing an entry in the menu only notifies the parent, so the caption
    // changes when the sort message arrives.
    void SetSort(uint32_t sort)
    {
        PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, sort);
        // The menu's button names the mode in use.
        const uint32_t button = UiCtlDropMenuGetButton(Child(ATNVIEW_SORT));
        CtlBtnSetCoded(
            button, TextEncodeId(sort == 0 ? ATNVIEW_TEXT_SORT_PAIRS : ATNVIEW_TEXT_SORT_SINGLE));
        UiTipSetText(button,
                     TextEncodeId(sort == 0 ? ATNVIEW_TIP_SORT_PAIRS : ATNVIEW_TIP_SORT_SINGLE));
        FrameSendMessage(Child(ATNVIEW_PARTIES), ATN_PARTY_LIST_MSG_SORT, FrameWord(sort), nullptr);
    }

    // Renews the contents for the current tournament but leaves the instance list alone; a changed
    // count or stage is handled by TournamentsChanged.
    void Refresh()
    {
        const MissionCliTournament* tourn = Tournament();
        if (!tourn) {
            Gone();
            return;
        }
        FrameSendMessage(Child(ATNVIEW_PARTIES), ATN_PARTY_LIST_MSG_REFRESH, nullptr, nullptr);
        FrameSendMessage(Child(ATNVIEW_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        Title(*tourn);
        FrameUpdateRect(m_frameId);
    }

    void TournamentsChanged()
    {
        const MissionCliTournament* tourn = Tournament();
        if (!tourn) {
            Gone();
            return;
        }
        FrameSendMessage(Child(ATNVIEW_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        const uint32_t stage = AtnStageOf(*tourn);
        // The list is rebuilt only when something it was built from differs, so other tournament
        // changes do not clear it. The stage matters because it decides the items' wording and
        // whether the sort selector is shown.
        if (tourn->instanceCount != m_instanceCount || stage != m_stage) {
            m_instanceCount = tourn->instanceCount;
            m_stage = stage;
            BuildInstances();
        }
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        switch (rec.childCode) {
            case ATNVIEW_BACK:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_BACK, 0, 0);
                break;
            case ATNVIEW_CLOSE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_CLOSE, 0, 0);
                break;
            case ATNVIEW_INSTANCES:
                // The parameter is the position from 0, so position 2 is reported as instance 3.
                if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION && !m_quiet)
                    FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_INSTANCE, rec.param + 1, 0);
                break;
            case ATNVIEW_SORT:
                // The entries are added when the menu reports that it has opened, not in OnCreate.
                if (rec.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
                    AtnSortFill(rec.childId);
                else if (rec.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                    FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_SORT, uint32_t(rec.param), 0);
                break;
            default:
                break;
        }
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        const float width = size.x, height = size.y;
        const float font = FrameGetFontHeight(m_frameId);
        // The children are cut out of this rect one after another, so their order matters. The
        // vertical axis points up: top starts at the full height and moves down, while bottom
        // rises from 0.
        FrameRect margins{0, 0, width, height};
        FramePlace(Child(ATNVIEW_DETAIL), ATN_PLACE_TOP, &margins);
        FrameMarginsInset(font, FRAME_MARGINS_TOP, &margins);
        // The title line: the title at the left, the selectors at the right.
        const uint32_t title = Child(ATNVIEW_TITLE);
        const uint32_t sort = Child(ATNVIEW_SORT);
        const uint32_t instances = Child(ATNVIEW_INSTANCES);
        // The line is as high as the tallest of the title and the selectors that are shown.
        float line = FrameMeasure(title, FramePoint{width, height}).y;
        for (const uint32_t selector : {sort, instances})
            if (FrameIsShown(selector))
                line = std::max(
                    line, FrameMeasure(selector, FramePoint{ATNVIEW_SELECTOR_WIDTH, height}).y);
        // Selectors are laid from the right edge inwards, 4 apart. At width 600 the sort takes 460
        // to 600 and the instances 316 to 456, leaving 312 for the title; with the sort hidden,
        // the instances move to 460 and the title gets 456.
        float right = width;
        const float y = margins.top - line;
        for (const uint32_t selector : {sort, instances}) {
            if (!FrameIsShown(selector))
                continue;
            FrameSetRect(selector, FramePoint{right - ATNVIEW_SELECTOR_WIDTH, y},
                         FramePoint{ATNVIEW_SELECTOR_WIDTH, line});
            right -= ATNVIEW_SELECTOR_WIDTH + 4;
        }
        // In a narrow view right can fall below zero, as with width 200 and both selectors (200 -
        // 288 = -88). The title then gets width 0.
        FrameSetRect(title, FramePoint{0, y}, FramePoint{std::max(right, 0.0f), line});
        margins.top = y - font / 2;
        // The buttons at the bottom right.
        margins.bottom +=
            AtnPlaceButtons(Child(ATNVIEW_CLOSE), Child(ATNVIEW_BACK), width, height) + font;
        // The party list comes last because it fills whatever the detail, title line and buttons
        // have left.
        FramePlace(Child(ATNVIEW_PARTIES), ATN_PLACE_FILL, &margins);
    }

    // The count and m_stage describe the tournament as the list was last built; TournamentsChanged
    // compares against them.
    uint32_t m_instanceCount = 0;
    // Counted from 1; 0 means that no instance has been set yet.
    uint32_t m_instance = 0;
    uint32_t m_stage = 4;
    uint32_t m_tournId = 0;
    // True only while the code itself changes the instance list, to silence its notifications.
    bool m_quiet = false;
};

} // namespace

int32_t AtnPartiesViewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ATN_PARTIES_MSG_BACK_SHOWN:
            // Handled on the frame alone, without the view's instance, since the button's
            // visibility is the only state involved.
            FrameShow(FrameGetChild(hdr->frameId, ATNVIEW_BACK), FrameWordOf(msg) != 0);
            return 0;
        case ATN_PARTIES_MSG_REFRESH:
            UiCtlInstanceOf<CAtnPartiesView>(hdr)->Refresh();
            return 0;
        case ATN_PARTIES_MSG_INSTANCE:
            UiCtlInstanceOf<CAtnPartiesView>(hdr)->SetInstance(FrameWordOf(msg));
            return 0;
        case ATN_PARTIES_MSG_SORT:
            UiCtlInstanceOf<CAtnPartiesView>(hdr)->SetSort(FrameWordOf(msg));
            return 0;
        case ATN_PARTIES_MSG_TOURNAMENTS:
            UiCtlInstanceOf<CAtnPartiesView>(hdr)->TournamentsChanged();
            return 0;
        case ATN_PARTIES_MSG_BIND:
            UiCtlInstanceOf<CAtnPartiesView>(hdr)->Bind(FrameWordOf(msg));
            return 0;
        default:
            return UiCtlBoundProc<CAtnPartiesView>(hdr, msg, out);
    }
}
