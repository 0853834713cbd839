/*
 * Runs the tournament window as two child views that fill it, one of them shown at a time, with
 * m_view telling which. The views report through OnChildNotify, outside requests and broadcasts
 * arrive through AutoTournProc, and both end in ShowList or ShowTournament, which switch the view
 * and push the data messages down. While the parties view is shown, a timer asks the mission
 * client for the chosen instance again, and the broadcast that the matches came redraws the view
 * and starts the wait anew. Messages to a view can close this window, so code that goes on after
 * one checks the frame first.
 */
#include "game/ui/game/autotourn/atnmain.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agent.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/pref/pref.h"
#include "game/ui/game/autotourn/atncontext.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/autotourn/atnint.h"
#include "game/ui/uigamescreen.h"

namespace {

const uint32_t ATNMAIN_TEXT_TITLE = 63120;
const uint32_t ATNMAIN_TIMER = 0;

// Apart from NONE the values equal the child codes. AutoTournGetShown hands them out, so they have
// to match the numbers given in the header.
enum : uint32_t
{
    ATNMAIN_VIEW_PARTIES = 0,
    ATNMAIN_VIEW_LIST = 1,
    ATNMAIN_VIEW_NONE = 2,
};

class CAtnMain : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        FrameCreate(m_frameId, 0, ATN_CHILD_LIST, AtnListViewProc, nullptr, u"TournamentList");
        // The parties view starts hidden because no tournament is bound to it yet.
        FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, ATN_CHILD_PARTIES, AtnPartiesViewProc, nullptr,
                    u"TournamentParties");
        const auto* param = FrameCreateParam<uint32_t>(msg);
        const uint32_t agent = param ? *param : 0;
        // The creation parameter is optional: without one, with agent 0 or with an agent that is
        // no longer valid, the title falls back to the fixed text.
        const char16_t* name = agent && AgentIsValid(agent) ? CharCliAgentGetName(agent) : nullptr;
        FrameSetTitle(m_frameId, name ? name : TextEncodeId(ATNMAIN_TEXT_TITLE));
        FrameRegisterMessage(m_frameId, MISSION_UI_MSG_TOURN_REGISTRATIONS);
        FrameRegisterMessage(m_frameId, MISSION_UI_MSG_TOURN_LIST);
        FrameRegisterMessage(m_frameId, MISSION_UI_MSG_TOURN_MATCHES);
        FrameRegisterMessage(m_frameId, AUTO_TOURN_UI_MSG_IS_OPEN);
        FrameBroadcastMessage(AUTO_TOURN_UI_MSG_OPENED, FrameWord(1), nullptr);
        // Comes last since it sends messages to the list child, which must exist by then.
        ShowList();
    }

    void OnDestroy() override
    {
        KeepFromBase();
        FrameBroadcastMessage(AUTO_TOURN_UI_MSG_OPENED, FrameWord(0), nullptr);
    }

    // Sets the timer again after each firing. It also runs while the list is shown, where Request
    // returns without asking for anything.
    void OnTimer(void* /*msg*/) override
    {
        KeepFromBase();
        Request();
        RestartTimer();
    }

    uint32_t Parties() const { return FrameGetChild(m_frameId, ATN_CHILD_PARTIES); }
    uint32_t List() const { return FrameGetChild(m_frameId, ATN_CHILD_LIST); }

    // Kills the running timer first, so every call puts the next request a full
    // AUTO_TOURN_REFRESH_SECONDS away instead of leaving the old deadline in place.
    void RestartTimer()
    {
        FrameKillTimer(m_frameId, ATNMAIN_TIMER);
        FrameSetTimer(m_frameId, ATNMAIN_TIMER, AUTO_TOURN_REFRESH_SECONDS);
    }

    void ShowList()
    {
        // Set before Refresh, which picks the view to update by it. The tournament and instance of
        // the last parties view are kept.
        m_view = ATNMAIN_VIEW_LIST;
        FrameShow(Parties(), 0);
        FrameShow(List(), 1);
        Refresh();
        RestartTimer();
    }

    // Binds the parties view to a tournament, then gives it the instance and the sort mode, and
    // only then shows and refreshes it, so that the refresh works on the new values. A wanted
    // instance of 0 leaves the choice to AtnChooseInstance.
    void ShowTournament(uint32_t tournId, uint32_t wanted)
    {
        m_tournId = tournId;
        FrameSendMessage(Parties(), ATN_PARTIES_MSG_BIND, FrameWord(tournId), nullptr);
        // A tournament that is not found counts 0 instances, which rules out any remembered one.
        // With 3 instances a remembered 3 is not below the count either, so the registered
        // instance is taken, or 1 when there is none.
        const MissionCliTournament* tourn = MissionCliGetTournament(tournId);
        m_instance = AtnChooseInstance(tournId, wanted, tourn ? tourn->instanceCount : 0,
                                       MissionCliGetRegisteredInstance(tournId));
        FrameSendMessage(Parties(), ATN_PARTIES_MSG_INSTANCE, FrameWord(m_instance), nullptr);
        FrameSendMessage(Parties(), ATN_PARTIES_MSG_SORT,
                         FrameWord(PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT)), nullptr);
        // Must precede Request, which does nothing unless the parties view is the current one.
        m_view = ATNMAIN_VIEW_PARTIES;
        FrameShow(Parties(), 1);
        FrameShow(List(), 0);
        Request();
        RefreshShown(true);
    }

    // Refreshes the shown view, the parties too when asked or shown, and
    // restarts the requests. A tournament that is gone may close the
    // window (nothing more is done then) or turn it back to the list.
    void RefreshShown(bool parties)
    {
        // Kept in a local because the object may be gone after Refresh; the check below must not
        // read a member.
        const uint32_t frameId = m_frameId;
        Refresh();
        if (!FrameIsValid(frameId) || FrameIsDestroying(frameId))
            return;
        // The view is read after Refresh, which may have turned the window back to the list.
        if (parties || m_view == ATNMAIN_VIEW_PARTIES)
            FrameSendMessage(Parties(), ATN_PARTIES_MSG_REFRESH, nullptr, nullptr);
        // Checked again, as another message to a child has run since the first check.
        if (!FrameIsValid(frameId) || FrameIsDestroying(frameId))
            return;
        RestartTimer();
    }

    // Updates the current view only. The list is rebuilt before its marks are set, so that the
    // marks go onto the new rows.
    void Refresh()
    {
        if (m_view == ATNMAIN_VIEW_PARTIES) {
            FrameSendMessage(Parties(), ATN_PARTIES_MSG_TOURNAMENTS, nullptr, nullptr);
        } else if (m_view == ATNMAIN_VIEW_LIST) {
            FrameSendMessage(List(), ATN_LIST_MSG_REBUILD, nullptr, nullptr);
            FrameSendMessage(List(), ATN_LIST_MSG_MARKS, nullptr, nullptr);
        }
    }

    void Request()
    {
        if (m_view != ATNMAIN_VIEW_PARTIES)
            return;
        // ShowTournament fills both values before it switches to the parties view, so 0 here means
        // the view was set some other way.
        ASSERT_MSG(m_tournId, "m_tournId");
        ASSERT_MSG(m_instance, "m_instanceId");
        MissionCliTournamentRequestInstance(m_tournId, m_instance);
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode == ATN_CHILD_PARTIES) {
            switch (rec.notifyId) {
                case ATN_PARTIES_NOTIFY_BACK:
                    ShowList();
                    break;
                case ATN_PARTIES_NOTIFY_CLOSE:
                    FrameClose(m_frameId);
                    break;
                case ATN_PARTIES_NOTIFY_INSTANCE:
                    // An instance of 0 is dropped: ShowTournament would take it as no wish and
                    // choose one itself.
                    if (rec.param)
                        ShowTournament(m_tournId, uint32_t(rec.param));
                    break;
                case ATN_PARTIES_NOTIFY_SORT:
                    // Only hands the mode on and does not store it; the next ShowTournament sends
                    // the preference's value again.
                    FrameSendMessage(Parties(), ATN_PARTIES_MSG_SORT, FrameWord(uint32_t(rec.param)),
                                     nullptr);
                    if (m_view == ATNMAIN_VIEW_PARTIES)
                        FrameSendMessage(Parties(), ATN_PARTIES_MSG_REFRESH, nullptr, nullptr);
                    RestartTimer();
                    break;
                default:
                    break;
            }
        } else if (rec.childCode == ATN_CHILD_LIST) {
            // A chosen id of 0 is ignored, since Request asserts that the tournament is not 0.
            if (rec.notifyId == ATN_LIST_NOTIFY_CLOSE)
                FrameClose(m_frameId);
            else if (rec.notifyId == ATN_LIST_NOTIFY_CHOSEN && rec.param)
                ShowTournament(uint32_t(rec.param), 0);
        }
    }

    // Called straight from AutoTournProc for the four messages registered in OnCreate.
    void OnUiMessage(uint32_t msgId, const void* msg, void* out)
    {
        switch (msgId) {
            case MISSION_UI_MSG_TOURN_REGISTRATIONS:
                if (m_view == ATNMAIN_VIEW_LIST)
                    FrameSendMessage(List(), ATN_LIST_MSG_MARKS, nullptr, nullptr);
                break;
            case MISSION_UI_MSG_TOURN_LIST:
                RefreshShown(false);
                break;
            case MISSION_UI_MSG_TOURN_MATCHES: {
                // The message carries the tournament id and the instance. Answers for another pair
                // are ignored, so a late reply for the instance shown before neither redraws the
                // view nor delays the next request.
                const auto* words = static_cast<const uint32_t*>(msg);
                if (words && words[0] == m_tournId && words[1] == m_instance) {
                    if (m_view == ATNMAIN_VIEW_PARTIES)
                        FrameSendMessage(Parties(), ATN_PARTIES_MSG_REFRESH, nullptr, nullptr);
                    RestartTimer();
                }
                break;
            }
            case AUTO_TOURN_UI_MSG_IS_OPEN:
                FrameAnswerValue<uint32_t>(out, 1);
                break;
            default:
                break;
        }
    }

    // This and m_tournId are 0 until the first ShowTournament and stay set after a return to the
    // list, so AUTO_TOURN_MSG_GET_SHOWN can report them together with the list view.
    uint32_t m_instance = 0;
    uint32_t m_tournId = 0;
    uint32_t m_view = ATNMAIN_VIEW_NONE;
};

} // namespace

int32_t AutoTournProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_RECT_CHANGED: {
            // Both views fill the window once the base procedures have placed it.
            const int32_t result = UiCtlBoundProc<CAtnMain>(hdr, msg, out);
            for (const uint32_t code : {ATN_CHILD_PARTIES, ATN_CHILD_LIST})
                FrameSetRect(FrameGetChild(hdr->frameId, code), FramePoint{0, 0},
                             FrameRectChangedSize(msg));
            return result;
        }
        case AUTO_TOURN_MSG_SHOW: {
            const uint32_t tournId = msg ? *static_cast<const uint32_t*>(msg) : 0;
            if (!tournId || !MissionCliGetTournament(tournId)) {
                // Asked for a tournament the list does not hold (any more):
                // the window stays on the list.
                LOG_AT(2, "Tournament %u to show is not in the list", tournId);
                return 0;
            }
            CAtnMain* main = UiCtlInstanceOf<CAtnMain>(hdr);
            // Sent only on this way in; a tournament chosen in the list goes to ShowTournament
            // without it.
            FrameSendMessage(main->Parties(), ATN_PARTIES_MSG_BACK_SHOWN, FrameWord(0), nullptr);
            main->ShowTournament(tournId, 0);
            return 0;
        }
        case AUTO_TOURN_MSG_GET_SHOWN: {
            const CAtnMain* main = UiCtlInstanceOf<CAtnMain>(hdr);
            *static_cast<AutoTournShown*>(out) = {main->m_view, main->m_tournId, main->m_instance};
            return 0;
        }
        case MISSION_UI_MSG_TOURN_REGISTRATIONS:
        case MISSION_UI_MSG_TOURN_LIST:
        case MISSION_UI_MSG_TOURN_MATCHES:
        case AUTO_TOURN_UI_MSG_IS_OPEN:
            UiCtlInstanceOf<CAtnMain>(hdr)->OnUiMessage(hdr->msgId, msg, out);
            return 0;
        default:
            return UiCtlBoundProc<CAtnMain>(hdr, msg, out);
    }
}

void AutoTournRegister()
{
    UiScreenRegister(u"AutoTournProc", AutoTournProc);
}

// Gives view 2 with zeros for window 0, and passes the same value to FrameAsk as its default.
AutoTournShown AutoTournGetShown(uint32_t window)
{
    const AutoTournShown none{ATNMAIN_VIEW_NONE, 0, 0};
    return window ? FrameAsk<AutoTournShown>(window, AUTO_TOURN_MSG_GET_SHOWN, none) : none;
}
