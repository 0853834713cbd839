// The mission status content and its panels.
#include "game/ui/game/missions/gmmissionstatus.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constmission.h"
#include "game/const/programmer/consttime.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionclock.h"
#include "game/mission/missiontourn.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/missions/gmmissionframes.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uitext.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/autotourn/atnmain.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows mission status as up to three panels, for the notice, the other notice and the clock,
// together with a score frame. MissionStatusProc turns party and mission messages into a
// MissionStatusState, and MissionstatusSetPanel hands it to a panel that it finds or creates.
// MissionstatusApply then brings the panel's text, clock and buttons in line with that state, and
// a repeating timer keeps the clock current. Adding or removing a panel also decides whether the
// score is visible and asks for a new layout.
const uint32_t MISSIONSTATUS_UI_CONTENT = 0x100001b1;
// Indexed directly by the button's child code, so the codes of buttons 0 to 2 must match the
// positions here.
const uint32_t MISSIONSTATUS_BUTTON_TEXTS[3] = {1210, UI_TEXT_CANCEL, 63139};
const uint32_t MISSIONSTATUS_TEXT_PARTY_WAIT = 59834;
const uint32_t MISSIONSTATUS_BUTTON_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t MISSIONSTATUS_CLOCK_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t MISSIONSTATUS_TEXT_STYLES =
    CTLTEXT_STYLE_CENTER | FRAME_STYLE_PARENT_RELAYOUT;
const int32_t MISSIONSTATUS_TEXT_STYLE = 8;
const uint32_t MISSIONSTATUS_TEXT_FONT_FLAGS = GR_FONT_OUTLINE;
const uint32_t MISSIONSTATUS_PANEL_STYLES = FRAME_STYLE_PARENT_QUEUE;
// The clock is checked four times a second, but its text changes only when the rounded second
// does.
const float MISSIONSTATUS_TICK = 0.25f;
const float MISSIONSTATUS_TEXT_WIDTH = 300;
const float MISSIONSTATUS_BUTTON_WIDTH = 100;
const float MISSIONSTATUS_PANEL_GAP = 10;
const float MISSIONSTATUS_SIDE_GAP = 5;
// Used by panels without the tooltip base; the others leave their border to that base.
const FrameRect MISSIONSTATUS_MARGINS = {7, 9, 7, 9};
const uint32_t MISSIONSTATUS_PLAIN_BACK = 0xc0101010;

class CMissionStatusPanel : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnTimer(void* msg) override;
    void OnBuildContent(void* msg) override;
    void OnGetBorder(void* out) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Both come from the last applied state, except that the emphasis bit is also switched by the
    // running clock. The extra value is sent along when button 0 or 2 is clicked.
    uint32_t m_flags = 0, m_extra = 0;
    // Set once and not cleared for the life of the panel. A panel that should lose its tooltip
    // look has to be destroyed and created again.
    bool m_tooltipBase = false;
    uint32_t m_timerType = TIMER_TYPE_NONE;
    // In seconds with the fraction kept, so that quarter-second ticks add up.
    double m_clock = 0;
    // Wider than the unsigned second it is compared with, so -1 matches no real value and stands
    // for nothing shown yet.
    int64_t m_shownSecond = -1;
    // Remembers the last AUTO_TOURN_UI_MSG_OPENED, because button 2 may be missing when it arrives
    // and is created anew on each rebuild.
    bool m_button2Enabled = true;
};

uint32_t MissionstatusRoundSeconds(double clock)
{
    // Rounds to the nearest second with halves going up: 59.5 shows as 60 and 59.4 as 59. Negative
    // clocks are raised to 0 first, since the result is unsigned.
    return uint32_t(std::lround(std::max(clock, 0.0)));
}

void MissionstatusRebuildButtons(CMissionStatusPanel* p)
{
    // Buttons are destroyed and made again rather than updated, so no caller may keep a button's
    // frame id across a rebuild. The loop relies on the three codes being consecutive.
    for (uint32_t code = MISSION_STATUS_BUTTON_0; code <= MISSION_STATUS_BUTTON_2; ++code)
        if (const uint32_t b = FrameGetChild(p->m_frameId, code))
            FrameDestroy(b);
    const auto button = [p](uint32_t code) {
        const uint32_t b = FrameCreate(p->m_frameId, MISSIONSTATUS_BUTTON_STYLES, code,
                                       UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCoded(b, TextEncodeId(MISSIONSTATUS_BUTTON_TEXTS[code]));
        return b;
    };
    if (p->m_flags & MISSION_STATUS_FLAG_BUTTON_2) {
        const uint32_t b = button(MISSION_STATUS_BUTTON_2);
        // Asks for the present state as well as using the remembered one, because a new panel may
        // have been created after the last opened message went out. Both must allow the button.
        const uint32_t busy = FrameBroadcastAsk<uint32_t>(AUTO_TOURN_UI_MSG_IS_OPEN);
        FrameEnable(b, busy == 0 && p->m_button2Enabled);
    }
    if (p->m_flags & MISSION_STATUS_FLAG_BUTTON_0) {
        const uint32_t b = button(MISSION_STATUS_BUTTON_0);
        // Flashing is set at creation, which is why a change of the emphasis bit calls for a
        // rebuild.
        if (p->m_flags & MISSION_STATUS_FLAG_EMPHASIS) {
            float flash = 0.5f;
            CtlBtnSetFlash(b, &flash);
        }
    }
    if (p->m_flags & MISSION_STATUS_FLAG_BUTTON_1)
        button(MISSION_STATUS_BUTTON_1);
    FrameUpdateRect(p->m_frameId);
}

void MissionstatusUpdateClock(CMissionStatusPanel* p, double elapsed, bool forced)
{
    // The two counting types advance by the elapsed time, and the countdown stops at 0. The game
    // clock ignores elapsed and reads the mission clock afresh, so it cannot drift: 61500 ms
    // becomes 61.5 and shows as 62. A panel without a clock returns here.
    switch (p->m_timerType) {
        case TIMER_TYPE_COUNT_DOWN:
            p->m_clock = std::max(0.0, p->m_clock - elapsed);
            break;
        case TIMER_TYPE_COUNT_UP:
            p->m_clock += elapsed;
            break;
        case TIMER_TYPE_GAME_CLOCK: {
            uint32_t ms = 0;
            MissionCliGetClock(&ms);
            p->m_clock = ms / 1000.0;
            break;
        }
        default:
            return;
    }
    const uint32_t seconds = MissionstatusRoundSeconds(p->m_clock);
    // Skips the work on ticks within the same second. MissionstatusApply forces the update so that
    // a new state is displayed at once.
    if (!forced && int64_t(seconds) == p->m_shownSecond)
        return;
    p->m_shownSecond = seconds;
    // Emphasis belongs to button 0 during a countdown. The bit is flipped only when it differs
    // from what the seconds call for, so the buttons are rebuilt when the limit is crossed and not
    // on each second after it.
    if (p->m_timerType == TIMER_TYPE_COUNT_DOWN && (p->m_flags & MISSION_STATUS_FLAG_BUTTON_0)) {
        const bool emphasis = seconds <= MISSION_STATUS_EMPHASIS_SECONDS;
        if (emphasis != bool(p->m_flags & MISSION_STATUS_FLAG_EMPHASIS)) {
            p->m_flags ^= MISSION_STATUS_FLAG_EMPHASIS;
            MissionstatusRebuildButtons(p);
        }
    }
    // Relies on the clock text existing, which MissionstatusApply ensures before its first update.
    CtlTextSetCoded(FrameGetChild(p->m_frameId, MISSION_STATUS_CLOCK_TEXT),
                    ConstTimeFormatDuration(seconds));
}

// A text child of a panel (the clock or the text): an outlined text in the
// panel's text style.
uint32_t MissionstatusText(uint32_t panel, uint32_t styles, uint32_t code)
{
    const uint32_t text = FrameCreate(panel, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, MISSIONSTATUS_TEXT_STYLE);
    CtlTextSetFlags(text, MISSIONSTATUS_TEXT_FONT_FLAGS);
    return text;
}

void MissionstatusApply(CMissionStatusPanel* p, MissionStatusState state)
{
    // The state is taken by value, so it can be corrected here without touching the sender's copy.
    if (state.clockSeconds && state.timerType == TIMER_TYPE_NONE) {
        LOG_AT(2, "Status panel with a clock of %u s but no timer type; no clock",
               state.clockSeconds);
        state.clockSeconds = 0;
    }
    // Types above the game clock are turned into no clock before the type is stored, so the
    // update's switch does not meet them.
    if (state.timerType > TIMER_TYPE_GAME_CLOCK) {
        LOG_AT(2, "Status panel with timer type %u; no clock", state.timerType);
        state.timerType = TIMER_TYPE_NONE;
    }
    // Replaces all flags, including an emphasis bit set by an earlier countdown. The forced update
    // below sets that bit again if the new clock calls for it.
    p->m_flags = state.flags;
    p->m_extra = state.extra;
    // The same panel can receive many states, so the tooltip procedure is added on the first one
    // that asks for it and not stacked again.
    if ((p->m_flags & MISSION_STATUS_FLAG_TOOLTIP) && !p->m_tooltipBase) {
        FrameSubclass(p->m_frameId, UiCtlTipProc, 0);
        p->m_tooltipBase = true;
    }
    p->m_timerType = state.timerType;
    // Count-up starts from 0 and the game clock is read on the first update, so the state's
    // seconds matter to the countdown alone.
    p->m_clock = 0;
    if (p->m_timerType == TIMER_TYPE_COUNT_DOWN) {
        if (state.clockSeconds == 0)
            LOG_AT(2, "Status panel counting down from 0; shows 0:00");
        p->m_clock = state.clockSeconds;
    }
    uint32_t clockText = FrameGetChild(p->m_frameId, MISSION_STATUS_CLOCK_TEXT);
    // Stops the tick of the previous state first. If the new state has no clock, nothing starts it
    // again.
    FrameKillTimer(p->m_frameId, 0);
    if (p->m_timerType != TIMER_TYPE_NONE) {
        if (!clockText) {
            clockText = MissionstatusText(p->m_frameId, MISSIONSTATUS_CLOCK_STYLES,
                                          MISSION_STATUS_CLOCK_TEXT);
        }
        // The clock text has to exist by now, because the forced update writes to it. Updating
        // before the timer starts spares the player an empty clock for the first quarter second.
        p->m_shownSecond = -1;
        MissionstatusUpdateClock(p, 0, true);
        FrameSetTimer(p->m_frameId, 0, MISSIONSTATUS_TICK);
    } else if (clockText) {
        FrameDestroy(clockText);
    }
    uint32_t text = FrameGetChild(p->m_frameId, MISSION_STATUS_TEXT);
    // An empty or invalid coded text counts as no text, so an invalid one is not passed to the
    // text control and any old text is removed.
    const bool hasText = state.text && state.text[0] && TextValidateCoded(state.text);
    if (state.text && state.text[0] && !hasText)
        LOG_AT(2, "Status panel with a broken coded text; no text");
    if (hasText) {
        if (!text) {
            text = MissionstatusText(p->m_frameId, MISSIONSTATUS_TEXT_STYLES, MISSION_STATUS_TEXT);
        }
        CtlTextSetCoded(text, state.text);
    } else if (text) {
        FrameDestroy(text);
    }
    // Runs for every state, since any button flag may have changed. It also requests the layout
    // that the added or removed texts need.
    MissionstatusRebuildButtons(p);
}

// Inside a panel: the text, the clock, then buttons 2, 0 and 1 in a row.
FramePoint MissionstatusPanelPlace(uint32_t frame, float width, float height, bool place)
{
    // Measuring and placing share this walk so that they cannot disagree; place decides whether
    // rectangles are set. With y growing upward from the bottom, a height of 100, a text of 40, a
    // clock of 20 and buttons of 24 take y to 60, 40 and 16, and the height returned is 84.
    float y = height;
    float w = 0;
    for (uint32_t code : {MISSION_STATUS_TEXT, MISSION_STATUS_CLOCK_TEXT}) {
        const uint32_t child = FrameGetChild(frame, code);
        if (!child)
            continue;
        // Long texts wrap at 300 even in a wider panel, and the measured width is then centred.
        const FramePoint size =
            FrameMeasure(child, FramePoint{std::min(width, MISSIONSTATUS_TEXT_WIDTH), 0});
        y -= size.y;
        if (place)
            FrameSetRect(child, FramePoint{(width - size.x) / 2, y}, size);
        w = std::max(w, size.x);
    }
    float rowWidth = 0, rowHeight = 0;
    for (uint32_t code : {MISSION_STATUS_BUTTON_2, MISSION_STATUS_BUTTON_0,
                          MISSION_STATUS_BUTTON_1}) {
        if (const uint32_t b = FrameGetChild(frame, code)) {
            // Every button gets the same width and the height of the tallest one, so the row stays
            // even.
            rowHeight = std::max(rowHeight, FrameMeasure(b, FramePoint{MISSIONSTATUS_BUTTON_WIDTH,
                                                                       0})
                                                .y);
            rowWidth += MISSIONSTATUS_BUTTON_WIDTH;
        }
    }
    // The row is centred as a whole: two buttons in a width of 300 start at x 50 and 150.
    float x = (width - rowWidth) / 2;
    y -= rowHeight;
    for (uint32_t code : {MISSION_STATUS_BUTTON_2, MISSION_STATUS_BUTTON_0,
                          MISSION_STATUS_BUTTON_1}) {
        if (const uint32_t b = FrameGetChild(frame, code)) {
            if (place)
                FrameSetRect(b, FramePoint{x, y}, FramePoint{MISSIONSTATUS_BUTTON_WIDTH, rowHeight});
            x += MISSIONSTATUS_BUTTON_WIDTH;
        }
    }
    return FramePoint{std::max(w, rowWidth), height - y};
}

CMissionStatusPanel* MissionstatusGetPanel(uint32_t frame)
{
    return UiCtlObjectOf<CMissionStatusPanel>(frame);
}

// ---------------------------------------------------------------------------
// The content

void MissionstatusShowScore(uint32_t content)
{
    // The clock panel does not count, so the score remains visible beside it and gives way only to
    // the two notices.
    const bool panels = FrameGetChild(content, MISSION_STATUS_PANEL_NOTICE) ||
                        FrameGetChild(content, MISSION_STATUS_PANEL_OTHER);
    FrameShow(FrameGetChild(content, MISSION_STATUS_SCORE), !panels);
    FrameUpdateRect(content);
}

void MissionstatusSetPanel(uint32_t content, uint32_t code, const MissionStatusState& state)
{
    uint32_t panel = FrameGetChild(content, code);
    // Reuses a panel that is already there, which also keeps its tooltip base. Callers that need a
    // fresh look remove the panel first.
    if (!panel)
        panel = FrameCreate(content, MISSIONSTATUS_PANEL_STYLES, code, MissionStatusPanelProc,
                            nullptr, nullptr);
    if (!panel)
        return;
    // The panel reads the state as const and copies what it keeps. The text it points to has to
    // last for the duration of this call.
    FrameSendMessage(panel, MISSION_STATUS_MSG_STATE, const_cast<MissionStatusState*>(&state),
                     nullptr);
    LogMsg(0, "Mission status: panel %u shows", code);
    MissionstatusShowScore(content);
}

void MissionstatusRemovePanel(uint32_t content, uint32_t code)
{
    // Does nothing for a panel that is not there, but the score and the layout are refreshed
    // either way.
    if (const uint32_t panel = FrameGetChild(content, code))
        FrameDestroy(panel);
    MissionstatusShowScore(content);
}

void MissionstatusPartyWait(uint32_t content, uint32_t flag)
{
    // With the party window enabled neither showing nor removing happens here, so a notice already
    // on screen is left as it is.
    if (PartyCliIsWindowEnabled())
        return;
    if (!flag) {
        MissionstatusRemovePanel(content, MISSION_STATUS_PANEL_NOTICE);
        return;
    }
    const PartyCliPlayer* leader = PartyCliGetPlayer(0, 0);
    if (!leader) {
        LOG_AT(2, "Party wait without a party leader; not shown");
        return;
    }
    const char16_t* name = CharCliPlayerGetName(leader->playerId);
    CTextBuffer nameText;
    // A missing, empty or invalid name is replaced by a stock text, because the name is embedded
    // as a coded parameter in the sentence below.
    if (name && name[0] && TextValidateCoded(name))
        TextBufferAppendCoded(&nameText, name);
    else
        TextEncodeIdToBuffer(&nameText, UI_TEXT_NONE);
    // The state holds just a pointer into this buffer, so it has to outlive the
    // MissionstatusSetPanel call.
    CTextBuffer text;
    TextEncodeToBuffer(&text, MISSIONSTATUS_TEXT_PARTY_WAIT, TEXT_PARAM_CODED_1, nameText.Ptr(),
                       TEXT_PARAM_END);
    const MissionStatusState state = {0, 0, MISSION_STATUS_FLAG_PARTY_WAIT, text.Ptr(),
                                      TIMER_TYPE_NONE, 0};
    MissionstatusSetPanel(content, MISSION_STATUS_PANEL_NOTICE, state);
}

void MissionstatusContentLayout(uint32_t content, float width, float height)
{
    const uint32_t score = FrameGetChild(content, MISSION_STATUS_SCORE);
    // Measured even while hidden, because its shape picks the arrangement below. With no score
    // frame the size is 0 by 0, which leads to the stacked form.
    const FramePoint scoreSize =
        score ? FrameMeasure(score, FramePoint{width, height}) : FramePoint{0, 0};
    std::vector<uint32_t> panels;
    // This order decides which panel is on the left, or on top when stacked.
    for (uint32_t code : {MISSION_STATUS_PANEL_NOTICE, MISSION_STATUS_PANEL_OTHER,
                          MISSION_STATUS_PANEL_CLOCK})
        if (const uint32_t p = FrameGetChild(content, code))
            panels.push_back(p);
    float lowest = height;
    if (scoreSize.x > scoreSize.y && panels.size() <= 2) {
        // Side by side at the top.
        float centre = width / 2;
        for (size_t i = 0; i < panels.size(); ++i) {
            const FramePoint size = FrameMeasure(panels[i], FramePoint{width, height});
            float x = (width - size.x) / 2;
            // Two panels sit either side of the middle with 5 units each. In a width of 800 with
            // panels 200 wide the first starts at x 195 and the second at 405; a single panel is
            // centred.
            if (panels.size() == 2)
                x = i == 0 ? centre - MISSIONSTATUS_SIDE_GAP - size.x
                           : centre + MISSIONSTATUS_SIDE_GAP;
            FrameSetRect(panels[i], FramePoint{x, height - size.y}, size);
            // Tracks the bottom edge of the taller panel, so that the score clears both.
            lowest = std::min(lowest, height - size.y);
        }
    } else {
        // Stacked downward from the top (also a third panel, which the
        // side-by-side form has no room for).
        float top = height;
        for (uint32_t p : panels) {
            const FramePoint size = FrameMeasure(p, FramePoint{width, height});
            FrameSetRect(p, FramePoint{(width - size.x) / 2, top - size.y}, size);
            // Kept without the gap, which is added between panels here and before the score below.
            // In a height of 600, panels of 80 and 50 land at y 520 and 460, and a score 100 high
            // then goes to 350.
            lowest = top - size.y;
            top = lowest - MISSIONSTATUS_PANEL_GAP;
        }
    }
    if (score && FrameIsShown(score)) {
        const float gap = panels.empty() ? 0 : MISSIONSTATUS_PANEL_GAP;
        FrameSetRect(score, FramePoint{(width - scoreSize.x) / 2, lowest - gap - scoreSize.y},
                     scoreSize);
    }
}

} // namespace

void CMissionStatusPanel::OnCreate(void*)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    // MissionStatusPanelProc handles this broadcast to enable or disable button 2.
    FrameRegisterMessage(m_frameId, AUTO_TOURN_UI_MSG_OPENED);
}

void CMissionStatusPanel::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Other notices return before KeepFromBase and so are not withheld from the base.
    if (rec->notifyId != CTLBTN_NOTIFY_CLICKED)
        return;
    if (rec->childCode == MISSION_STATUS_BUTTON_0) {
        // Receivers get the address of a copy, so the panel's own value cannot be changed through
        // it.
        uint32_t extra = m_extra;
        FrameBroadcastMessage(MISSION_STATUS_UI_MSG_BUTTON_0, &extra, nullptr);
    } else if (rec->childCode == MISSION_STATUS_BUTTON_1) {
        // Disabled before the request goes out, so that repeated clicks do not send more. A later
        // rebuild creates the button anew, without this disabled state.
        FrameEnable(rec->childId, 0);
        PartyCliSendPartyRequest();
    } else if (rec->childCode == MISSION_STATUS_BUTTON_2) {
        uint32_t extra = m_extra;
        FrameBroadcastMessage(GM_MSG_AUTO_TOURN_SHOW, &extra, nullptr);
    }
    KeepFromBase();
}

void CMissionStatusPanel::OnTimer(void* msg)
{
    const auto* rec = static_cast<const FrameTimerRec*>(msg);
    // Timer 0 is the panel's clock; other timers are left to the base.
    if (rec->timerId != 0)
        return;
    MissionstatusUpdateClock(this, rec->elapsed, false);
    // Armed again after each tick. A countdown keeps ticking at 0, where the unchanged second
    // makes the update return early.
    FrameSetTimer(m_frameId, 0, MISSIONSTATUS_TICK);
    KeepFromBase();
}

void CMissionStatusPanel::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    // A panel with the tooltip base leaves its background to that base. The plain fill is redrawn
    // only when the lowest layer bit is marked invalid.
    if (!m_tooltipBase && (rec->invalidLayers & 1))
        FrameSetLayerPattern(m_frameId, rec->clientRect, MISSIONSTATUS_PLAIN_BACK, 0xFFFFFFFF, 0,
                             nullptr);
}

void CMissionStatusPanel::OnGetBorder(void* out)
{
    if (m_tooltipBase || !out)
        return;
    UiCtlSetBorder(out, MISSIONSTATUS_MARGINS.left, MISSIONSTATUS_MARGINS.bottom,
                   MISSIONSTATUS_MARGINS.right, MISSIONSTATUS_MARGINS.top);
    KeepFromBase();
}

void CMissionStatusPanel::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    MissionstatusPanelPlace(m_frameId, size.x, size.y, true);
}

void CMissionStatusPanel::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // Passes false so that measuring moves no child. The height returned is the sum of the rows
    // and does not depend on the maximum height passed in.
    FrameAnswerMeasure(
        msg, MissionstatusPanelPlace(m_frameId, std::min(rec->maxWidth, MISSIONSTATUS_TEXT_WIDTH),
                                     rec->maxHeight, false));
    KeepFromBase();
}

int32_t MissionStatusPanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case UI_CTL_MSG_GET_OBJECT:
            UiCtlAnswerObject(hdr, out);
            return 0;
        case MISSION_STATUS_MSG_STATE:
            // A null state leaves the panel's contents unchanged, though the layout is still
            // requested.
            if (msg)
                MissionstatusApply(UiCtlInstanceOf<CMissionStatusPanel>(hdr),
                                   *static_cast<const MissionStatusState*>(msg));
            FrameUpdateRect(hdr->frameId);
            return 0;
        case AUTO_TOURN_UI_MSG_OPENED: {
            auto* p = UiCtlInstanceOf<CMissionStatusPanel>(hdr);
            // No data or a value of 0 means the button may be used. The result is stored before
            // the button is looked up, so that it survives when there is no button 2 yet.
            p->m_button2Enabled = !msg || *static_cast<const uint32_t*>(msg) == 0;
            if (const uint32_t b = FrameGetChild(hdr->frameId, MISSION_STATUS_BUTTON_2))
                FrameEnable(b, p->m_button2Enabled);
            return 0;
        }
        default:
            return UiCtlBoundProc<CMissionStatusPanel>(hdr, msg, out);
    }
}

int32_t MissionStatusProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t content = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(content, 0, UI_CTL_MOUSE_ALL);
            // The score display comes with its own module: an empty frame
            // stands in.
            UiScreenCreate(content, 0, MISSION_STATUS_SCORE, u"Score", nullptr);
            for (uint32_t id : {MISSIONSTATUS_UI_CONTENT, PARTY_UI_MSG_BATTLE_ACTIVE,
                                PARTY_UI_MSG_NOTICE, PARTY_UI_MSG_GAME_STATE,
                                MISSION_UI_MSG_TOURN_NOTICE, MISSION_UI_MSG_CLOCK_REMOVED,
                                MISSION_UI_MSG_CLOCK})
                FrameRegisterMessage(content, id);
            return 0;
        case MISSION_STATUS_MSG_STATE:
            // On the content this message carries the wait flag as the pointer value itself,
            // whereas a panel receives a pointer to a state under the same id.
            MissionstatusPartyWait(content, uint32_t(uintptr_t(msg)));
            return 0;
        case MISSIONSTATUS_UI_CONTENT:
            FrameAnswerValue<uint32_t>(out, content);
            return 0;
        case PARTY_UI_MSG_BATTLE_ACTIVE:
            MissionstatusPartyWait(content, msg ? *static_cast<const uint32_t*>(msg) : 0);
            return 0;
        case PARTY_UI_MSG_NOTICE: {
            const auto* rec = static_cast<const PartyCliNoticeRec*>(msg);
            // A notice without text is how the panel is taken down.
            if (!rec || !rec->text || !rec->text[0]) {
                MissionstatusRemovePanel(content, MISSION_STATUS_PANEL_NOTICE);
                return 0;
            }
            // The notice's value is its countdown in seconds, so 30 counts down from 30. A value
            // of 0 selects no clock at all, rather than a countdown that would sit at 0:00.
            const MissionStatusState state = {
                rec->value, 0,
                MISSION_STATUS_FLAG_TOOLTIP | (rec->flag ? MISSION_STATUS_FLAG_BUTTON_1 : 0u),
                rec->text, rec->value ? TIMER_TYPE_COUNT_DOWN : TIMER_TYPE_NONE, 0};
            MissionstatusSetPanel(content, MISSION_STATUS_PANEL_NOTICE, state);
            return 0;
        }
        case PARTY_UI_MSG_GAME_STATE:
            if (msg && *static_cast<const uint32_t*>(msg) == 0) {
                // Removing first matters to the wait notice that may follow: it carries no tooltip
                // flag, and a reused panel would keep the tooltip base of the earlier notice.
                MissionstatusRemovePanel(content, MISSION_STATUS_PANEL_NOTICE);
                if (PartyCliIsLeaderFlag())
                    MissionstatusPartyWait(content, 1);
            }
            return 0;
        case MISSION_UI_MSG_TOURN_NOTICE: {
            const auto* rec = static_cast<const MissionCliTournNoticeRec*>(msg);
            if (!rec || !rec->text || !rec->text[0]) {
                MissionstatusRemovePanel(content, MISSION_STATUS_PANEL_OTHER);
                return 0;
            }
            uint32_t flags = MISSION_STATUS_FLAG_TOOLTIP;
            // Each bit of kind adds its own button, so they combine: a kind of 5 shows buttons 2
            // and 0, and the latter brings the tip message flag along.
            if (rec->kind & 0x2)
                flags |= MISSION_STATUS_FLAG_BUTTON_1;
            if (rec->kind & 0x4)
                flags |= MISSION_STATUS_FLAG_BUTTON_2;
            if (rec->kind & 0x1)
                flags |= MISSION_STATUS_FLAG_BUTTON_0 | MISSION_STATUS_FLAG_TIP_MESSAGE;
            // The tournament id ends up as the panel's extra value, which is what clicks on
            // buttons 0 and 2 broadcast.
            const MissionStatusState state = {
                rec->remaining, 0, flags, rec->text,
                rec->remaining ? TIMER_TYPE_COUNT_DOWN : TIMER_TYPE_NONE, rec->tournamentId};
            MissionstatusSetPanel(content, MISSION_STATUS_PANEL_OTHER, state);
            return 0;
        }
        case MISSION_UI_MSG_CLOCK_REMOVED:
            MissionstatusRemovePanel(content, MISSION_STATUS_PANEL_CLOCK);
            return 0;
        case MISSION_UI_MSG_CLOCK: {
            const auto* rec = static_cast<const MissionCliClockRec*>(msg);
            // Unlike an empty notice, a missing record removes nothing; the clock has its own
            // removal message.
            if (!rec)
                return 0;
            uint32_t flags = rec->flag0 ? MISSION_STATUS_FLAG_TOOLTIP : 0u;
            // All four conditions must hold for the party request button: an outpost map, not a
            // guild hall, the player in a party and the party window enabled.
            if (MissionCliGetMap() == MISSION_MAP_OUTPOST &&
                MissionCliGetMapType() != MISSION_MAP_TYPE_GUILD_HALL && PartyCliIsInParty() &&
                PartyCliIsWindowEnabled())
                flags |= MISSION_STATUS_FLAG_BUTTON_1;
            // Starts from a fresh panel, so that a tooltip base from an earlier clock does not
            // linger when flag0 is now 0.
            MissionstatusRemovePanel(content, MISSION_STATUS_PANEL_CLOCK);
            // A nonzero flag1 leaves just the caption. Otherwise the panel follows the mission
            // clock, which needs no starting value.
            const MissionStatusState state = {
                0, 0, flags, rec->caption,
                rec->flag1 == 0 ? TIMER_TYPE_GAME_CLOCK : TIMER_TYPE_NONE, 0};
            MissionstatusSetPanel(content, MISSION_STATUS_PANEL_CLOCK, state);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const FramePoint size = FrameRectChangedSize(msg);
            MissionstatusContentLayout(content, size.x, size.y);
            // The base procedure gets the size change as well, hence no return here.
            break;
        }
        case FRAME_MSG_MEASURE: {
            FrameAnswerMeasureAll(msg);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

bool MissionStatusGetPanelInfo(uint32_t panel, MissionStatusPanelInfo* info)
{
    // For a frame without a panel object the result is false and info is left untouched. The clock
    // handed out is the unrounded one, so it can differ from the second on display.
    const CMissionStatusPanel* p = MissionstatusGetPanel(panel);
    if (!p)
        return false;
    *info = {p->m_flags, p->m_timerType, p->m_clock};
    return true;
}
