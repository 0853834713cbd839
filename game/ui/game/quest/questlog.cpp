// The quest log window: the list of the character's quests and the
// mission's objectives above the details of the selected entry. Selecting a
// quest makes it the active quest, selecting the mission entry clears it;
// in outposts a quest can be abandoned after a confirmation.
#include "game/ui/game/quest/quest.h"
#include "game/ui/game/quest/questplaced.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/charclichallenge.h"
#include "game/char/charclitext.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"
#include "game/ui/uicolor.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows the character's quests and the mission's objectives in a list, the selected entry's
// details below it, and a button to abandon the selected quest. QuestProc turns the client's
// announcements into calls on CQuestLog, while the user's input arrives as child notifications in
// OnChildNotify. Both paths meet in Show, which swaps the detail page and refreshes the button
// from QuestAbandonStateOf. Abandoning runs from AskAbandon through a box handled by
// QuestConfirmProc to Confirmed, which sends the request. A new size reaches Layout through
// QuestPlacedProc.
const uint32_t QUESTLOG_TEXT_ABANDON = 1117;
const uint32_t QUESTLOG_TEXT_CONFIRM = 1118;
const uint32_t QUESTLOG_TEXT_OUTPOST_ONLY = 1119;
const uint32_t QUESTLOG_TEXT_LIST_TITLE = 1120;
const uint32_t QUESTLOG_TEXT_DETAIL_TITLE = 1128;
const uint32_t QUESTLOG_TEXT_NOT_ABANDONABLE = 73947;
const uint32_t QUESTLOG_BUTTON_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const uint32_t QUESTLOG_PANE_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_QUEUE;
const uint32_t QUESTLOG_TITLE_STYLES =
    CTLTEXT_STYLE_BOTTOM | CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_QUEUE;
const uint32_t QUESTLOG_CONFIRM_STYLES =
    DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_BTN_2;
const int32_t QUESTLOG_TITLE_TEXT_STYLE = 8;
// AskAbandon labels button 5 with the OK text and button 2 with the cancel text, so this
// notification is the consent. Cancelling matches no branch of OnChildNotify.
const uint32_t QUESTLOG_NOTIFY_CONFIRMED = DLG_MSG_NOTIFY_BTN_5;
const float QUESTLOG_GAP = 4, QUESTLOG_DETAIL_GAP = 5, QUESTLOG_INSET = 2;
const float QUESTLOG_LIST_SHARE = 0.4f, QUESTLOG_BUTTON_WIDTH = 100;
// OnCreate registers the frame for these ids and QuestProc has a case for each; a new message
// needs both places.
const uint32_t QUESTLOG_UI_MSGS[] = {CHAR_UI_MSG_CHALLENGE_ADDED, CHAR_UI_MSG_CHALLENGE_REMOVED,
                                     CHAR_UI_MSG_CHALLENGE_SELECTED, QUEST_UI_MSG_OBJECTIVE_ADDED};

char16_t* QuestlogCoded(const char16_t* coded)
{
    return const_cast<char16_t*>(coded);
}

// Keeps no fields of its own. The list holds the selection, the detail page the tag it shows and
// the confirmation box the tag it asks about; the methods find these frames by child code and ask
// them each time.
class CQuestLog : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        FrameCreate(m_frameId, QUESTLOG_BUTTON_STYLES, QUEST_CHILD_ABANDON, UiCtlBtnProc,
                    QuestlogCoded(TextEncodeId(QUESTLOG_TEXT_ABANDON)), u"BtnAbandon");
        CtlViewCreateRec list = {0, QuestListProc, nullptr};
        FrameCreate(m_frameId, QUESTLOG_PANE_STYLES, QUEST_CHILD_LIST, UiCtlViewProc, &list,
                    u"QuestList");
        const struct
        {
            uint32_t code, text;
            const char16_t* name;
        } titles[] = {{QUEST_CHILD_LIST_TITLE, QUESTLOG_TEXT_LIST_TITLE, u"TxtQuests"},
                      {QUEST_CHILD_DETAIL_TITLE, QUESTLOG_TEXT_DETAIL_TITLE, u"TxtDetails"}};
        for (const auto& t : titles) {
            const uint32_t text =
                FrameCreate(m_frameId, QUESTLOG_TITLE_STYLES, t.code, CtlTextProc, nullptr, t.name);
            FrameSetTextStyle(text, QUESTLOG_TITLE_TEXT_STYLE);
            CtlTextSetColor(text, UI_COLOR_LABEL);
            CtlTextSetCoded(text, TextEncodeId(t.text));
        }
        CtlViewCreateRec none = {0, QuestNoDetailProc, nullptr};
        FrameCreate(m_frameId, QUESTLOG_PANE_STYLES, QUEST_CHILD_DETAIL, UiCtlViewProc, &none,
                    u"QuestDetail");

        // ListAdd finds the list by its child code, so the list frame has to exist by now. The
        // enumeration keeps its position in iter and ends with an id of all ones.
        unsigned iter = 0;
        for (uint32_t id = CharCliChallengeEnum(&iter); id != uint32_t(-1);
             id = CharCliChallengeEnum(&iter))
            ListAdd({QUEST_TYPE_CHALLENGE, id});
        unsigned objectives = 0;
        // One call is enough: it only matters whether a first objective exists, since the
        // objectives share one mission entry.
        const bool mission = CharCliObjectiveIterate(&objectives) != uint32_t(-1);
        if (mission)
            ListAdd(QUEST_TAG_MISSION);
        uint32_t active = 0;
        CharCliChallengeLocation location = {};
        if (CharCliChallengeGetSelected(&active, &location, nullptr)) {
            // Infinity in both coordinates counts as no place. An active quest without a place
            // gives way to the mission entry when there are objectives and is shown when there are
            // none; with a place, say x = 10, it is shown in both cases.
            const bool placed = location.x != INFINITY || location.y != INFINITY;
            Show(placed || !mission ? QuestTag{QUEST_TYPE_CHALLENGE, active} : QUEST_TAG_MISSION,
                 true);
        } else if (mission) {
            Show(QUEST_TAG_MISSION, true);
        }
        // Show skips its refresh when the page already has the tag, and may not have been called
        // at all, so the button gets its first state here.
        UpdateAbandon();
        for (uint32_t id : QUESTLOG_UI_MSGS)
            FrameRegisterMessage(m_frameId, id);
    }

    void OnDestroy() override { KeepFromBase(); }

    // The abandon button, the confirmation and the list's selection; the
    // base never sees them.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == QUEST_CHILD_ABANDON && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
            KeepFromBase();
            AskAbandon();
        } else if (rec->childCode == QUEST_CHILD_CONFIRM &&
                   rec->notifyId == QUESTLOG_NOTIFY_CONFIRMED) {
            KeepFromBase();
            Confirmed(rec->childId);
        } else if (rec->childCode == QUEST_CHILD_LIST) {
            // Kept from the base whatever the notification is. Show gets false for select below
            // because the change came from the list, which already has that selection.
            KeepFromBase();
            if (rec->notifyId == QUEST_LIST_NOTIFY_NONE)
                Show(QUEST_TAG_NONE, false);
            else if (rec->notifyId == QUEST_LIST_NOTIFY_SELECTED && rec->param)
                Selected(*reinterpret_cast<const QuestTag*>(rec->param));
        }
    }

    // The window's frame has placed its client area.
    void Placed(FramePoint size)
    {
        if (size.x > 0 && size.y > 0)
            Layout(size.x, size.y);
    }

    uint32_t List() const { return FrameGetChild(m_frameId, QUEST_CHILD_LIST); }
    uint32_t Detail() const { return FrameGetChild(m_frameId, QUEST_CHILD_DETAIL); }

    void ListAdd(const QuestTag& tag)
    {
        FrameSendMessage(List(), QUEST_LIST_MSG_ADD, const_cast<QuestTag*>(&tag), nullptr);
    }

    QuestTag Selected() const
    {
        return FrameAsk<QuestTag>(List(), QUEST_LIST_MSG_GET_SELECTED, QUEST_TAG_NONE);
    }

    // select says whether the list must be moved to the entry too: true for changes announced by
    // the client or made on opening the log, false when the list itself is the source of the tag.
    void Show(const QuestTag& tag, bool select)
    {
        if (select)
            FrameSendMessage(List(), QUEST_LIST_MSG_SELECT, const_cast<QuestTag*>(&tag), nullptr);
        // The selection above is sent even when the details already show this tag; only the page
        // change and the button refresh are skipped.
        const QuestTag current =
            FrameAsk<QuestTag>(Detail(), QUEST_DETAIL_MSG_GET_TAG, QUEST_TAG_NONE);
        if (current == tag)
            return;
        FrameProc proc = nullptr;
        switch (tag.questType) {
            case QUEST_TYPE_CHALLENGE: {
                uint32_t code = 0;
                proc = QuestEntryCodeOf(tag, &code) && QuestIsListed(tag.id)
                           ? QuestChallengeDetailProc
                           : QuestNoDetailProc;
                break;
            }
            case QUEST_TYPE_MISSION:
                proc = QuestMissionDetailProc;
                break;
            case QUEST_TYPE_NONE:
                proc = QuestNoDetailProc;
                break;
            default:
                LOG_AT(2, "Quest log: quest tag of unknown type %u dropped", tag.questType);
                return;
        }
        CtlViewSetPage(Detail(), 0, proc, const_cast<QuestTag*>(&tag));
        // The button follows the list's selection and not the tag passed in, so it is refreshed
        // after the selection has been sent.
        UpdateAbandon();
    }

    void UpdateAbandon()
    {
        const uint32_t button = FrameGetChild(m_frameId, QUEST_CHILD_ABANDON);
        const QuestAbandonState state = QuestAbandonStateOf(Selected());
        const bool wasShown = FrameIsShown(button);
        FrameShow(button, state.shown ? 1 : 0);
        FrameEnable(button, state.enabled ? 1 : 0);
        if (state.tipText) {
            const char16_t* coded = TextEncodeId(state.tipText);
            // The tooltip text is passed with its size in bytes, terminator included: 5 characters
            // give (5 + 1) * 2 = 12.
            size_t chars = 0;
            while (coded[chars])
                ++chars;
            FrameSetTooltip(button, 0, UiTipTextProc, const_cast<char16_t*>(coded),
                            unsigned((chars + 1) * sizeof(char16_t)));
            FrameSetTooltipPlacement(button, FRAME_TIP_RIGHT, FRAME_TIP_LEFT, FramePoint{0, 0});
        } else if (FrameHasTooltip(button)) {
            FrameClearTooltip(button);
        }
        // Layout gives the button's width to the detail title while the button is hidden, so a
        // change of visibility needs a new layout; enabling alone moves nothing.
        if (wasShown != state.shown)
            FrameUpdateRect(m_frameId);
    }

    void AskAbandon()
    {
        if (MissionCliGetMap() != MISSION_MAP_OUTPOST) {
            LOG_AT(2, "Quest log: abandoning outside an outpost refused");
            return;
        }
        const QuestTag tag = Selected();
        if (tag.questType != QUEST_TYPE_CHALLENGE)
            return;
        // The box is found by its child code, so an earlier one is destroyed first and at most one
        // question is open.
        if (const uint32_t old = FrameGetChild(m_frameId, QUEST_CHILD_CONFIRM))
            FrameDestroy(old);
        const uint32_t box =
            FrameCreate(m_frameId, QUESTLOG_CONFIRM_STYLES, QUEST_CHILD_CONFIRM, QuestConfirmProc,
                        QuestlogCoded(TextEncodeId(QUESTLOG_TEXT_CONFIRM)), u"ConfirmAbandon");
        if (!box)
            return;
        FrameSubclass(box, UiCtlDlgProc, 0);
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN_5, QuestlogCoded(TextEncodeId(UI_TEXT_OK)),
                         nullptr);
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN_2, QuestlogCoded(TextEncodeId(UI_TEXT_CANCEL)),
                         nullptr);
        // Fixes the quest at the time of asking. QuestConfirmProc copies the tag by value, so the
        // local may end with this method and a later change of the selection does not alter what
        // is confirmed.
        FrameSendMessage(box, QUEST_CONFIRM_MSG_SET_TAG, const_cast<QuestTag*>(&tag), nullptr);
    }

    void Confirmed(uint32_t box)
    {
        const QuestTag tag = FrameAsk<QuestTag>(box, QUEST_CONFIRM_MSG_GET_TAG, QUEST_TAG_NONE);
        ASSERT_MSG(tag.questType == QUEST_TYPE_CHALLENGE,
                   "QUEST_TYPE_CHALLENGE == questTag.questType");
        // The quest can leave the list while the box is open, so it is looked up again before the
        // request goes out.
        if (!QuestIsListed(tag.id)) {
            LOG_AT(2, "Quest log: quest %u left the list before its abandoning was confirmed",
                   tag.id);
            return;
        }
        CharCliChallengeAction(tag.id);
    }

    void Selected(const QuestTag& tag)
    {
        Show(tag, false);
        switch (tag.questType) {
            case QUEST_TYPE_MISSION:
                CharCliChallengeSelectNone();
                break;
            case QUEST_TYPE_CHALLENGE: {
                uint32_t active = 0;
                // Only a change is sent: with quest 7 active, choosing 7 again sends nothing, so a
                // selection that the client announced itself is not returned to it. Without an
                // active quest the value of active does not count.
                const bool hasActive = CharCliChallengeGetSelected(&active, nullptr, nullptr);
                if ((!hasActive || active != tag.id) && QuestIsListed(tag.id))
                    CharCliChallengeSelect(tag.id);
                break;
            }
            default:
                LOG_AT(2, "Quest log: selection of unknown type %u dropped", tag.questType);
                break;
        }
    }

    // The quest leaves the list first, so that Selected() below gives the selection that remains.
    // A confirmation for another quest stays open, and the details change only if they show the
    // removed quest.
    void Removed(uint32_t questId)
    {
        const QuestTag tag = {QUEST_TYPE_CHALLENGE, questId};
        FrameSendMessage(List(), QUEST_LIST_MSG_REMOVE, const_cast<QuestTag*>(&tag), nullptr);
        if (const uint32_t box = FrameGetChild(m_frameId, QUEST_CHILD_CONFIRM)) {
            const QuestTag held =
                FrameAsk<QuestTag>(box, QUEST_CONFIRM_MSG_GET_TAG, QUEST_TAG_NONE);
            if (held == tag)
                FrameDestroy(box);
        }
        const QuestTag current =
            FrameAsk<QuestTag>(Detail(), QUEST_DETAIL_MSG_GET_TAG, QUEST_TAG_NONE);
        if (current == tag)
            Show(Selected(), false);
        // Needed even when the details stayed, since the removal may have changed the list's
        // selection.
        UpdateAbandon();
    }

    // Places the children from the top downwards: y grows upwards, and top is the lower edge of
    // what is placed so far. With a height of 300, a title of 20 and a button row of 24, the list
    // gets 0.4 * 276 = 110.4, the row ends at 137.6 and the details fill the lowest 132.6.
    void Layout(float width, float height)
    {
        const auto measure = [](uint32_t child, float w) {
            return child && FrameIsShown(child) ? FrameMeasure(child, FramePoint{w, QUEST_MEASURE_HEIGHT}).y : 0;
        };
        const uint32_t listTitle = FrameGetChild(m_frameId, QUEST_CHILD_LIST_TITLE);
        const uint32_t detailTitle = FrameGetChild(m_frameId, QUEST_CHILD_DETAIL_TITLE);
        const uint32_t button = FrameGetChild(m_frameId, QUEST_CHILD_ABANDON);
        float top = height;
        const float titleHeight = std::max(measure(listTitle, width), 1.0f);
        top -= titleHeight;
        FrameSetRect(listTitle, FramePoint{0, top}, FramePoint{width, titleHeight});
        top -= QUESTLOG_GAP;
        const float listHeight = std::max(top * QUESTLOG_LIST_SHARE, 0.0f);
        top -= listHeight;
        FrameSetRect(List(), FramePoint{QUESTLOG_INSET, top},
                     FramePoint{std::max(width - 2 * QUESTLOG_INSET, 0.0f), listHeight});
        top -= QUESTLOG_GAP;
        const bool buttonShown = FrameIsShown(button);
        const float buttonHeight = buttonShown ? measure(button, QUESTLOG_BUTTON_WIDTH) : 0;
        // Title and button share a row: at a width of 400 the title gets 400 - 104 = 296 and the
        // button starts at 300. With the button hidden the title has all 400.
        const float detailWidth =
            std::max(width - (buttonShown ? QUESTLOG_BUTTON_WIDTH + QUESTLOG_GAP : 0), 0.0f);
        const float rowHeight = std::max(measure(detailTitle, detailWidth), buttonHeight);
        top -= rowHeight;
        FrameSetRect(detailTitle, FramePoint{0, top}, FramePoint{detailWidth, rowHeight});
        if (buttonShown)
            FrameSetRect(button, FramePoint{width - QUESTLOG_BUTTON_WIDTH, top},
                         FramePoint{QUESTLOG_BUTTON_WIDTH, rowHeight});
        top -= QUESTLOG_DETAIL_GAP;
        FrameSetRect(Detail(), FramePoint{0, 0}, FramePoint{width, std::max(top, 0.0f)});
    }
};

// The confirmation box keeps the tag of the quest it asks about.
class CQuestConfirm : public UiCtlInstance
{
  public:
    QuestTag m_tag = QUEST_TAG_NONE;
};

} // namespace

// The order of the tests decides which reason the tooltip gives: a quest that cannot be abandoned
// at all says so even outside an outpost, where the hint about outposts would mislead.
QuestAbandonState QuestAbandonStateOf(const QuestTag& selected)
{
    if (selected.questType != QUEST_TYPE_CHALLENGE || !QuestIsListed(selected.id))
        return {false, false, 0};
    CharCliChallengeInfo info = {};
    CharCliChallengeGetInfo(selected.id, &info);
    if (info.flags & QUEST_FLAG_MISSION_GROUP)
        return {false, false, 0};
    const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
    if (info.flags & QUEST_FLAG_NO_ABANDON)
        return {true, false, QUESTLOG_TEXT_NOT_ABANDONABLE};
    if (!outpost)
        return {true, false, QUESTLOG_TEXT_OUTPOST_ONLY};
    return {true, true, 0};
}

int32_t QuestConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case QUEST_CONFIRM_MSG_GET_TAG:
            ASSERT_MSG(out, "data");
            *static_cast<QuestTag*>(out) = UiCtlInstanceOf<CQuestConfirm>(hdr)->m_tag;
            return 0;
        case QUEST_CONFIRM_MSG_SET_TAG:
            ASSERT_MSG(msg, "param");
            UiCtlInstanceOf<CQuestConfirm>(hdr)->m_tag = *static_cast<const QuestTag*>(msg);
            return 0;
        default:
            return UiCtlBoundProc<CQuestConfirm, UiCtlMsgBoxProc>(hdr, msg, out);
    }
}

int32_t QuestProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CHAR_UI_MSG_CHALLENGE_ADDED:
        case CHAR_UI_MSG_CHALLENGE_SELECTED: {
            const auto* rec = static_cast<const CharCliChallengeUi*>(msg);
            if (!rec)
                return 0;
            const QuestTag tag = {QUEST_TYPE_CHALLENGE, rec->id};
            uint32_t code = 0;
            if (!QuestEntryCodeOf(tag, &code))
                return 0;
            if (!QuestIsListed(rec->id)) {
                LOG_AT(2, "Quest log: quest %u announced but not in the quest list; dropped",
                       rec->id);
                return 0;
            }
            CQuestLog* log = UiCtlInstanceOf<CQuestLog>(hdr);
            // An added quest enters the list before Show selects it there. Show runs for both
            // messages, so a new quest also takes over the details.
            if (hdr->msgId == CHAR_UI_MSG_CHALLENGE_ADDED)
                log->ListAdd(tag);
            log->Show(tag, true);
            return 0;
        }
        case CHAR_UI_MSG_CHALLENGE_REMOVED:
            if (msg)
                UiCtlInstanceOf<CQuestLog>(hdr)->Removed(*static_cast<const uint32_t*>(msg));
            return 0;
        case QUEST_UI_MSG_OBJECTIVE_ADDED: {
            CQuestLog* log = UiCtlInstanceOf<CQuestLog>(hdr);
            log->ListAdd(QUEST_TAG_MISSION);
            // The mission entry is chosen only when nothing is selected, so a new objective does
            // not pull the user away from a quest.
            if (log->Selected().questType == QUEST_TYPE_NONE)
                log->Show(QUEST_TAG_MISSION, true);
            return 0;
        }
        default:
            return QuestPlacedProc<CQuestLog>(hdr, msg, out);
    }
}
