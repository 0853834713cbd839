/*
 * Runs the dialog in which a game to observe is chosen, its countdown for unattended choice, and a
 * separate pair of HUD checkboxes for the director camera and the hidden UI. The mission client's
 * observe table supplies the games: when a new list is announced, the dialog adds and removes
 * entries in its list child until both agree. A click, a double-click or the expired countdown
 * leads to a request, which stays pending until the answer message arrives. The countdown and the
 * dialog talk through a parent notification one way and a restart message the other.
 */
#include "game/ui/game/observe/obselect.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionconfig.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/observe/obauto.h"
#include "game/ui/game/observe/obgamelist.h"
#include "game/ui/game/observe/oblaidout.h"
#include "game/ui/uitimer.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cstdlib>

namespace {

const uint32_t OBSELECT_TEXT_TITLE = 831;
const uint32_t OBSELECT_TEXT_NO_GAMES = 832;
const uint32_t OBSELECT_TEXT_OBSERVE = 827;
const uint32_t OBSELECT_TEXT_DIRECTOR = 828;
const uint32_t OBSELECT_TEXT_AUTO = 50512;
const uint32_t OBSELECT_TEXT_AUTO_IN = 50511;
const uint32_t OBSELECT_BUTTON_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const uint32_t OBSELECT_CHECK_STYLES =
    CTLBTN_STYLE_CHECKBOX | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t OBSELECT_COUNTDOWN_TEXT_STYLES = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER |
                                                FRAME_STYLE_PARENT_QUEUE |
                                                FRAME_STYLE_PARENT_UPDATE;
const int32_t OBSELECT_COUNTDOWN_TEXT_STYLE = 7;
const uint32_t OBSELECT_TIMER_REFRESH = 0;
// Set by Observe and cleared by OnAnswered; while it is set, SetGame keeps the observe button
// disabled.
const uint32_t OBSELECT_FLAG_PENDING = 0x1;
const float OBSELECT_SPACING = 8;
const float OBSELECT_BUTTON_WIDTH = 120;
const float OBSELECT_AUTO_WIDTH = 130;
const float OBSELECT_AUTO_ROW = 22;
// The countdown's expiry notification. It has the same value as OB_GAME_LIST_NOTIFY_TOGGLED, so
// the dialog must look at the child code before the notification id.
const uint32_t OBSELECT_NOTIFY = 6;
// The dialog's state (out: two words, the key and the flags).
const uint32_t OBSELECT_MSG_STATE = 0x7FFFFFF1;

// ---------------------------------------------------------------------------
// Countdown control

class CObCountdown : public CObLaidOut
{
  public:
    void OnCreate(void*) override
    {
        m_layout.SetFrame(m_frameId);
        const uint32_t check =
            FrameCreate(m_frameId, OBSELECT_CHECK_STYLES, OB_COUNTDOWN_CHECK, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeId(OBSELECT_TEXT_AUTO)), u"CheckAuto");
        // The row refers to its children by code, so it can be built here although the text child
        // is first created by WriteText.
        m_layout.BeginRow();
        m_layout.AddFrame(OB_COUNTDOWN_CHECK, 0, 1, true);
        m_layout.AddFixed(OBSELECT_SPACING, 0, 1);
        m_layout.AddFrame(OB_COUNTDOWN_TEXT, 0, 1, true);
        m_layout.End();
        // Resumes the countdown from the stored preference. Enable is called directly, so the
        // start does not depend on whether setting the check sends a notification.
        if (PrefGetFlag(OB_PREF_AUTO_OBSERVE)) {
            CtlBtnSetChecked(check, true);
            Enable();
        }
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == OB_COUNTDOWN_CHECK) {
            if (rec->notifyId == CTLBTN_NOTIFY_CHECKED) {
                Enable();
            } else if (rec->notifyId == CTLBTN_NOTIFY_UNCHECKED) {
                // Stop leaves the preference alone because expiry also goes through it; switching
                // the box off is what clears the preference.
                Stop(false);
                PrefSetFlag(OB_PREF_AUTO_OBSERVE, 0);
            }
        }
        KeepFromBase();
    }

    void OnFrameTime(void* msg) override { OnTime(*static_cast<const float*>(msg)); }

    void Layout(float width, float height) override
    {
        m_layout.Apply(FrameRect{0, 0, width, height});
    }
    FramePoint Measure(const FrameMeasureRec& rec) override
    {
        return m_layout.Measure(FramePoint{rec.maxWidth, rec.maxHeight});
    }

    // "Auto-observe in", a space and the minutes and seconds left.
    const char16_t* Text()
    {
        // The timer counts up from a negative value, so the time left is its magnitude: at -15 the
        // strings become "00" and "15", and 75 seconds left would give "01" and "15".
        const int32_t seconds = std::abs(UiTimerGetSeconds(m_timer));
        char16_t minutes[6];
        // Two digits and the terminator; the remainder of a division by 60 is at most 59, so it
        // fits exactly.
        char16_t secs[3];
        StrPrintf(minutes, 6, u"%02i", int(seconds / 60));
        StrPrintf(secs, 3, u"%02i", int(seconds % 60));
        // The buffer is a member and is reused, so text returned by an earlier call must not be
        // relied on after this point.
        m_text.Clear();
        TextEncodeIdToBuffer(&m_text, OBSELECT_TEXT_AUTO_IN);
        TextBufferAppend(&m_text, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u" ", TEXT_PARAM_END);
        return TextBufferAppend(&m_text, UI_TIMER_TEXT, TEXT_PARAM_LITERAL_1, minutes,
                                TEXT_PARAM_LITERAL_2, secs, TEXT_PARAM_END);
    }

    // Updates the text child, or creates it when there is none: on the first start, and again
    // after Stop(false) has destroyed it.
    void WriteText()
    {
        const char16_t* text = Text();
        if (const uint32_t frame = FrameGetChild(m_frameId, OB_COUNTDOWN_TEXT)) {
            CtlTextSetCoded(frame, text);
        } else {
            const uint32_t created =
                FrameCreate(m_frameId, OBSELECT_COUNTDOWN_TEXT_STYLES, OB_COUNTDOWN_TEXT,
                            CtlTextProc, const_cast<char16_t*>(text), u"TxtCountdown");
            FrameSetTextStyle(created, OBSELECT_COUNTDOWN_TEXT_STYLE);
        }
        FrameInvalidate(m_frameId);
    }

    // Starts (or restarts) the countdown at -15 seconds.
    void Enable()
    {
        UiTimerSet(&m_timer, -OB_COUNTDOWN_SECONDS);
        // A restart while running just resets the timer. The guard keeps the time message from
        // being registered a second time, which Stop would match with a single unregister.
        if (!m_running) {
            m_running = true;
            FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
        }
        PrefSetFlag(OB_PREF_AUTO_OBSERVE, 1);
        WriteText();
    }

    // Ends the ticking and may be called when nothing runs. With keepText the last text stays on
    // screen, as after expiry; without it the child is destroyed and WriteText builds a new one on
    // the next start.
    void Stop(bool keepText)
    {
        if (m_running)
            FrameUnregisterMessage(m_frameId, FRAME_MSG_TIME);
        m_running = false;
        if (!keepText)
            if (const uint32_t text = FrameGetChild(m_frameId, OB_COUNTDOWN_TEXT))
                FrameDestroy(text);
        FrameInvalidate(m_frameId);
    }

    // Advances the timer by the frame's time and handles expiry when the value reaches zero from
    // below.
    void OnTime(float dt)
    {
        if (!m_running)
            return;
        bool changed = false;
        UiTimerAdvance(&m_timer, dt, &changed);
        if (m_timer.value >= 0) {
            // A long frame can carry the timer past zero, and Text would show the overshoot as
            // time left: from -0.5 a step of 2 seconds gives 1.5. Clamping makes the final text
            // read zero.
            m_timer.value = 0;
            WriteText();
            // Must come before the notification. If the parent answers with a restart inside that
            // call, Enable finds m_running false and registers again; stopping afterwards would
            // cancel the new countdown.
            Stop(true);
            FrameNotifyParent(m_frameId, OBSELECT_NOTIFY, 0, 0);
            return;
        }
        // Rewrites the text just when the advance reports a change, rather than rebuilding it and
        // invalidating the frame on each tick.
        if (changed)
            WriteText();
    }

    Ui::CLayout m_layout;
    // Negative while counting, zero once expired.
    UiTimer m_timer{0};
    // True exactly while this object has the frame's time message registered; Enable and Stop
    // change the two together.
    bool m_running = false;
    CTextBuffer m_text;
};

// ---------------------------------------------------------------------------
// Dialog

class CObSelect : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        m_layout.SetFrame(m_frameId);
        FrameCreate(m_frameId, 0, OB_SELECT_TITLE, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(OBSELECT_TEXT_TITLE)), u"TxtTitle");
        const uint32_t list =
            FrameCreate(m_frameId, 0, OB_SELECT_LIST, ObGameListProc, nullptr, u"GameList");
        // Stays hidden until SyncGames knows whether there are games to show.
        FrameShow(list, 0);
        FrameCreate(m_frameId, 0, OB_SELECT_NO_GAMES, CtlTextMlProc,
                    const_cast<char16_t*>(TextEncodeId(OBSELECT_TEXT_NO_GAMES)), u"TxtNoGames");
        FrameCreate(m_frameId, OBSELECT_BUTTON_STYLES, OB_SELECT_CLOSE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(UI_TEXT_CLOSE)), u"BtnClose");
        const uint32_t observe =
            FrameCreate(m_frameId, OBSELECT_BUTTON_STYLES, OB_SELECT_OBSERVE, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeId(OBSELECT_TEXT_OBSERVE)), u"BtnObserve");
        // Nothing is selected yet; SetGame enables the button once there is a nonzero key and no
        // request is pending.
        FrameEnable(observe, 0);
        FrameCreate(m_frameId, 0, OB_SELECT_COUNTDOWN, ObserveCountdownProc, nullptr,
                    u"Countdown");

        // The title and the countdown from the top, the buttons at the
        // bottom right, the list (or the no-games text) in what remains.
        using L = Ui::CLayout;
        m_layout.BeginColumn();
        m_layout.AddFrame(OB_SELECT_TITLE, 3, 0, false)->m_marginFlags =
            L::TOP | L::FILL_H | L::CONSUME_V;
        m_layout.AddFixed(OBSELECT_SPACING, 1, 0);
        m_layout.AddFrame(OB_SELECT_COUNTDOWN, 3, 0, false)->m_marginFlags =
            L::TOP | L::FILL_H | L::CONSUME_V;
        m_layout.AddFixed(OBSELECT_SPACING, 1, 0);
        m_layout.BeginRow(2, 2, false)->m_marginFlags = L::RIGHT | L::BOTTOM | L::CONSUME_V;
        m_layout.AddFrame(OB_SELECT_CLOSE, 0, 1, true)
            ->SetDims(FramePoint{OBSELECT_BUTTON_WIDTH, 0}, L::DIMS_MIN);
        m_layout.AddFixed(OBSELECT_SPACING, 0, 1);
        m_layout.AddFrame(OB_SELECT_OBSERVE, 0, 1, true)
            ->SetDims(FramePoint{OBSELECT_BUTTON_WIDTH, 0}, L::DIMS_MIN);
        m_layout.End();
        m_layout.AddFixed(OBSELECT_SPACING, 1, 2);
        // The list and the no-games text take the same remaining area. They can share it because
        // SyncGames shows one and hides the other.
        m_layout.AddFrame(OB_SELECT_LIST, 3, 3, false);
        m_layout.AddFrame(OB_SELECT_NO_GAMES, 3, 3, false);
        m_layout.End();

        // Registered before the refresh below, so an announcement that the refresh causes finds
        // the dialog listening.
        FrameRegisterMessage(m_frameId, MISSION_UI_MSG_OBSERVE_ANSWERED);
        FrameRegisterMessage(m_frameId, MISSION_UI_MSG_OBSERVE_LIST);
        FrameSetTimer(m_frameId, OBSELECT_TIMER_REFRESH, OB_SELECT_REFRESH_SECONDS);
        // What the table holds already shows at once; the request brings
        // the server's list (or, within 15 seconds of the last, announces
        // the table again).
        SyncGames();
        MissionCliObserveRefresh();
        KeepFromBase();
    }

    void OnTimer(void* msg) override
    {
        const auto* rec = static_cast<const FrameTimerRec*>(msg);
        if (rec && rec->timerId == OBSELECT_TIMER_REFRESH) {
            MissionCliObserveRefresh();
            // Each firing sets the timer again, which keeps the refresh going for as long as the
            // dialog handles its timer.
            FrameSetTimer(m_frameId, OBSELECT_TIMER_REFRESH, OB_SELECT_REFRESH_SECONDS);
        }
        KeepFromBase();
    }

    // The close button may close the dialog; the base hears the rest.
    void OnChildNotify(void* msg) override { OnNotify(*static_cast<const FrameNotifyRec*>(msg)); }

    uint32_t List() const { return FrameGetChild(m_frameId, OB_SELECT_LIST); }

    // Asks the list for the keys in the chosen categories. The selection is one of the OB_KEYS
    // values and travels in the message pointer itself, not behind it.
    std::vector<uint32_t> Keys(uint32_t selection) const
    {
        std::vector<uint32_t> keys = FrameAsk<std::vector<uint32_t>>(
            List(), OB_GAME_LIST_MSG_COLLECT, {}, reinterpret_cast<void*>(uintptr_t(selection)));
        // SyncGames runs a binary search over the result, so the order is a requirement there.
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Gives the automatic choice the keys in expanded categories as the first list and those in
    // collapsed ones as the second. Both are read from the list child, so it must be up to date
    // first.
    void RefreshCandidates()
    {
        ObAutoObserve().Refresh(Keys(OB_KEYS_EXPANDED), Keys(OB_KEYS_COLLAPSED));
    }

    // Brings the list child into line with the observe table by difference. With 3 and 5 listed
    // and 5 and 9 in the table, 3 is removed, 9 is added and 5 gets no message, so its entry is
    // not rebuilt from here.
    void SyncGames()
    {
        const std::vector<uint32_t> listed = Keys(OB_KEYS_ALL);
        std::vector<const MissionCliObservedGame*> games;
        const unsigned count = MissionCliObserveCount();
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t* view = MissionCliObserveGetAt(i);
            ASSERT_MSG(view, "game");
            // The first word of a table view is the game's key, which is looked up again to get
            // the full record; an entry without one is skipped.
            if (const MissionCliObservedGame* game = ObGameFind(*view))
                games.push_back(game);
        }
        // Additions go out in ascending key order, whatever order the table has.
        std::sort(games.begin(), games.end(),
                  [](const MissionCliObservedGame* a, const MissionCliObservedGame* b) {
                      return a->gameKey < b->gameKey;
                  });
        for (uint32_t key : listed)
            if (!ObGameFind(key))
                FrameSendMessage(List(), OB_GAME_LIST_MSG_REMOVE,
                                 reinterpret_cast<void*>(uintptr_t(key)), nullptr);
        for (const MissionCliObservedGame* game : games)
            if (!std::binary_search(listed.begin(), listed.end(), game->gameKey))
                FrameSendMessage(List(), OB_GAME_LIST_MSG_ADD,
                                 const_cast<MissionCliObservedGame*>(game), nullptr);
        // Follows the removals and additions because it collects its keys from the list they have
        // just changed.
        RefreshCandidates();
        // Takes over the list's own selection when the dialog has no game yet; a game already
        // chosen is not replaced by a refresh.
        if (!m_game) {
            const uint32_t key = FrameAsk<uint32_t>(List(), OB_GAME_LIST_MSG_SELECTION);
            SetGame(key);
        }
        FrameShow(List(), games.empty() ? 0 : 1);
        FrameShow(FrameGetChild(m_frameId, OB_SELECT_NO_GAMES), games.empty() ? 1 : 0);
        FrameInvalidate(m_frameId);
    }

    // Stores the chosen key, 0 for none, and works out the button's state anew. Other methods call
    // it even with an unchanged key for that second effect.
    void SetGame(uint32_t key)
    {
        m_game = key;
        FrameEnable(FrameGetChild(m_frameId, OB_SELECT_OBSERVE),
                    key && !(m_flags & OBSELECT_FLAG_PENDING) ? 1 : 0);
    }

    // Requests the chosen game. The button click and the countdown's PickNext both end here.
    void Observe()
    {
        if (!m_game)
            return;
        // Only a game the table holds at this moment is asked for.
        if (!ObGameFind(m_game)) {
            LOG_AT(2, "Observe: game %u is no longer listed", m_game);
            return;
        }
        // Marked before the request is made, so that an answer arriving within the call would
        // still clear the flag instead of being overwritten by it.
        m_flags |= OBSELECT_FLAG_PENDING;
        FrameEnable(FrameGetChild(m_frameId, OB_SELECT_OBSERVE), 0);
        MissionCliObserveGame(m_game);
    }

    // Runs for an answer of whatever outcome, since the outcome is not passed in. Setting the same
    // game again re-enables the button if a key is still chosen.
    void OnAnswered()
    {
        m_flags &= ~OBSELECT_FLAG_PENDING;
        SetGame(m_game);
    }

    // Handles the countdown's expiry. A picked key that the table still holds is selected and
    // requested, and the countdown stays stopped; with no key, or one that has left the table,
    // another countdown is asked for.
    void PickNext()
    {
        const uint32_t key = ObAutoObserve().PickNext();
        if (key && ObGameFind(key)) {
            SetGame(key);
            Observe();
            return;
        }
        FrameSendMessage(FrameGetChild(m_frameId, OB_SELECT_COUNTDOWN), OB_COUNTDOWN_MSG_RESTART,
                         nullptr, nullptr);
    }

    void OnNotify(const FrameNotifyRec& rec)
    {
        switch (rec.childCode) {
            case OB_SELECT_LIST:
                // A toggle moves a whole category between the two key sets, so the excluded keys
                // are collected anew instead of being patched. A double-click goes through the
                // observe button, and a selection of 0 disables that button.
                if (rec.notifyId == OB_GAME_LIST_NOTIFY_TOGGLED)
                    ObAutoObserve().SetExcluded(Keys(OB_KEYS_COLLAPSED));
                else if (rec.notifyId == OB_GAME_LIST_NOTIFY_ACTIVATED)
                    CtlBtnClick(FrameGetChild(m_frameId, OB_SELECT_OBSERVE));
                else if (rec.notifyId == OB_GAME_LIST_NOTIFY_SELECTED)
                    SetGame(uint32_t(rec.param));
                break;
            case OB_SELECT_CLOSE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameClose(m_frameId);
                break;
            case OB_SELECT_OBSERVE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Observe();
                break;
            case OB_SELECT_COUNTDOWN:
                if (rec.notifyId == OBSELECT_NOTIFY)
                    PickNext();
                break;
            default:
                break;
        }
    }

    Ui::CLayout m_layout;
    uint32_t m_flags = 0;
    // The chosen game's key, or 0 for none. It is a key and not a record pointer, so it is looked
    // up in the table again before use.
    uint32_t m_game = 0;
};

// ---------------------------------------------------------------------------
// HUD child

class CObAuto : public CObLaidOut
{
  public:
    void OnCreate(void*) override
    {
        const uint32_t camera =
            FrameCreate(m_frameId, OBSELECT_CHECK_STYLES, OB_AUTO_CAMERA, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeId(OBSELECT_TEXT_DIRECTOR)), u"CheckCamera");
        const uint32_t hide =
            FrameCreate(m_frameId, 0, OB_AUTO_HIDE_UI, UiCtlHideUiProc, nullptr, u"CheckHideUi");
        // The box starts checked when the director mode and the preference are both nonzero; a
        // stored preference alone is not enough, and the mode is not changed here.
        CtlBtnSetChecked(camera, GmCamGetMode(GMCAM_MODE_DIRECTOR) != 0 &&
                                     PrefGetFlag(OB_PREF_DIRECTOR) != 0);
        CtlBtnSetChecked(hide, PrefGetFlag(OB_PREF_HIDE_UI) != 0);
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    void OnChildNotify(void* msg) override
    {
        OnCheck(*static_cast<const FrameNotifyRec*>(msg));
        KeepFromBase();
    }

    FramePoint Measure(const FrameMeasureRec&) override
    {
        // A fixed size of two rows, 130 by 44, whatever the measure offers.
        return FramePoint{OBSELECT_AUTO_WIDTH, OBSELECT_AUTO_ROW * 2};
    }

    void OnCheck(const FrameNotifyRec& rec)
    {
        const bool on = rec.notifyId == CTLBTN_NOTIFY_CHECKED;
        // Other notifications from the checkboxes are dropped here, so they cannot be mistaken for
        // unchecking.
        if (!on && rec.notifyId != CTLBTN_NOTIFY_UNCHECKED)
            return;
        if (rec.childCode == OB_AUTO_CAMERA) {
            // The camera box has three effects that go together: a request through the character
            // client, the local camera mode and the preference. The other box writes just its
            // preference here.
            CharCliSendRequest(on ? 1 : 0);
            GmCamSetMode(GMCAM_MODE_DIRECTOR, on ? 1 : 0);
            PrefSetFlag(OB_PREF_DIRECTOR, on ? 1 : 0);
        } else if (rec.childCode == OB_AUTO_HIDE_UI) {
            PrefSetFlag(OB_PREF_HIDE_UI, on ? 1 : 0);
        }
    }

    void Layout(float width, float height) override
    {
        // Stacked from the top.
        float top = height;
        for (uint32_t code : {OB_AUTO_CAMERA, OB_AUTO_HIDE_UI}) {
            // The vertical coordinate grows upward, so each row is placed by its lower edge: at a
            // height of 44 the camera box lies at 22 and the hide box at 0.
            top -= OBSELECT_AUTO_ROW;
            FrameSetRect(FrameGetChild(m_frameId, code), FramePoint{0, top},
                         FramePoint{width, OBSELECT_AUTO_ROW});
        }
    }
};

} // namespace

int32_t ObserveCountdownProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case OB_COUNTDOWN_MSG_RESTART:
            // The box decides whether a restart takes effect: the dialog asks without knowing its
            // state, and an unchecked box leaves the countdown stopped.
            if (CtlBtnGetChecked(FrameGetChild(hdr->frameId, OB_COUNTDOWN_CHECK)))
                UiCtlInstanceOf<CObCountdown>(hdr)->Enable();
            return 0;
        default:
            return UiCtlBoundProc<CObCountdown>(hdr, msg, out);
    }
}

int32_t ObserveSelectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Null while no object is bound to the frame. Such messages go straight to the bound
    // procedure, and the cases below can rely on a dialog.
    auto* dialog = static_cast<CObSelect*>(UiCtlBoundOrNull(hdr));
    if (!dialog)
        return UiCtlBoundProc<CObSelect>(hdr, msg, out);
    switch (hdr->msgId) {
        case MISSION_UI_MSG_OBSERVE_LIST:
            dialog->SyncGames();
            return 0;
        case MISSION_UI_MSG_OBSERVE_ANSWERED:
            dialog->OnAnswered();
            return 0;
        case OBSELECT_MSG_STATE:
            if (out) {
                static_cast<uint32_t*>(out)[0] = dialog->m_game;
                static_cast<uint32_t*>(out)[1] = dialog->m_flags;
            }
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            // The layout follows the base's placing.
            const int32_t result = UiCtlBoundProc<CObSelect>(hdr, msg, out);
            // Handling the message may have destroyed the frame and the dialog with it, so the
            // pointer is used again only if the frame is still valid.
            if (FrameIsValid(hdr->frameId))
                dialog->m_layout.Apply(FrameRectChangedClient(msg));
            return result;
        }
        case FRAME_MSG_MEASURE: {
            // The layout's size, when it has one, wins over the base's.
            const int32_t result = UiCtlBoundProc<CObSelect>(hdr, msg, out);
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            // Measured after the base has answered, so this answer replaces the base's. A size of
            // zero in both directions leaves the base's answer standing.
            const FramePoint size =
                dialog->m_layout.Measure(FramePoint{rec->maxWidth, rec->maxHeight});
            if (size.x != 0 || size.y != 0)
                FrameAnswerMeasure(msg, size);
            return result;
        }
        default:
            return UiCtlBoundProc<CObSelect>(hdr, msg, out);
    }
}

int32_t ObserveAutoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CObAuto>(hdr, msg, out);
}

uint32_t ObserveSelectGetGame(uint32_t dialog)
{
    // The state message writes two words, so both must be there although one is returned. Starting
    // from zero means a dialog that fills in nothing reads as having no game.
    uint32_t state[2] = {};
    FrameSendMessage(dialog, OBSELECT_MSG_STATE, nullptr, state);
    return state[0];
}

bool ObserveSelectIsPending(uint32_t dialog)
{
    // Starts at zero as well, so without a reply the result is not pending.
    uint32_t state[2] = {};
    FrameSendMessage(dialog, OBSELECT_MSG_STATE, nullptr, state);
    return (state[1] & OBSELECT_FLAG_PENDING) != 0;
}
