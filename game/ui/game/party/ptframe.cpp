// The party window: the game dialog that hosts the roster in game maps and
// the formation panel in outposts, titled with the party's size and tinted
// with the team's colour; and the redirect notice over it.
#include "game/ui/game/party/party.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/programmer/constkey.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/party/ptutil.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t PTFRAME_FLAGS_GAME = 0x5B;
const uint32_t PTFRAME_FLAGS_FORMATION = 0x58;
// For the narrow window on maps that are neither game nor formation maps.
const uint32_t PTFRAME_FLAGS_FIXED = 0x40;
const uint32_t PTFRAME_ROSTER_STYLES =
    CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t PTFRAME_PANEL_STYLES = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t PTFRAME_TEXT_TITLE = 1207;
const uint32_t PTFRAME_TEXT_SIZE = 52068;
const uint32_t PTFRAME_SEARCH_ACTION = 191;
const float PTFRAME_BASE_HEIGHT = 50;
const float PTFRAME_PANEL_EXTRA = 100;
const float PTFRAME_NARROW_MIN_HEIGHT = 50;
// A mask that keeps the low three bits, so the random value lies between 0 and 7.
const uint32_t PTFRAME_COLORS_RANDOM = 7;

const uint32_t PTREDIRECT_BUTTON_STYLES = CTLBTN_STYLE_WIDTH_4_5 | UI_CTL_BTN_STYLE_BACKGROUND;
const uint32_t PTREDIRECT_TEXT_STYLES = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
const uint32_t PTREDIRECT_TEXT_ENABLED = 1224;
const uint32_t PTREDIRECT_TEXT_DISABLED = 1225;
const uint32_t PTREDIRECT_TEXT_BUTTON = 1226;
const GrDims PTREDIRECT_FORM_SIZE = {260, 90};
// The parts add up to the 260 by 90 form: the text leaves 8 on both sides, the button 70 on both
// sides, and the button ends at 82, again 8 from the edge.
const FrameFormControl PTREDIRECT_FORM[] = {
    {PARTY_REDIRECT_CHILD_TEXT, 8, 8, 244, 44, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP,
     0, 0},
    {PARTY_REDIRECT_CHILD_BUTTON, 70, 56, 120, 26, FRAME_FORM_BOTTOM, 0, 0},
};

uint32_t PartyFrameClock()
{
    return TimeGetMs();
}
// Read through PartyClockNow, for instance by the invite's double-press check. It is never null,
// because PartySetClock puts the default back for null.
PartyClock s_partyClock = PartyFrameClock;

// PtframeCreate makes exactly one of the three, so the first one found is the window's content; 0
// means it has not been made.
uint32_t PtframeChild(uint32_t frameId)
{
    for (uint32_t code : {PARTY_CHILD_ROSTER, PARTY_CHILD_FORMATION, PARTY_CHILD_OBSERVE})
        if (const uint32_t child = FrameGetChild(frameId, code))
            return child;
    return 0;
}

void PtframeTint(uint32_t frameId, uint32_t colorId)
{
    uint32_t tint = PartyTintOf(colorId);
    FrameSendMessage(frameId, UI_CTL_DLG_MSG_SET_TINT, &tint, nullptr);
}

// The dialog procedure is attached first because the tint sent later is a message for it. The
// content follows, since both the title and the size are worked out from whichever child exists.
void PtframeCreate(uint32_t frameId)
{
    const bool observing = MissionCliIsObserver();
    const bool game = MissionCliGetMap() == MISSION_MAP_GAME;
    const bool formation = PtUtilIsFormationMap();
    uint32_t flags = PTFRAME_FLAGS_GAME;
    // Observing comes before the map test, so an observer gets the same dialog flags as a player
    // in a game map.
    if (!observing && !game)
        flags = formation ? PTFRAME_FLAGS_FORMATION : PTFRAME_FLAGS_FIXED;
    FrameSubclass(frameId, UiCtlDlgProc, flags);

    uint32_t colorId = 0;
    if (observing) {
        const uint32_t panel = FrameCreate(frameId, PTFRAME_PANEL_STYLES, PARTY_CHILD_OBSERVE,
                                           PartyObservePanelProc, nullptr, u"ObservePanel");
        // The panel's user data is the id of the observed party. The title reads it there too, and
        // PtframeOnNotify replaces it when another party is picked.
        colorId = MissionCliGetGameEntityValue(FrameGetUserData(panel));
    } else if (game) {
        // Static because the roster is given its address, and reset because windows opened later
        // share it.
        static uint32_t s_ownParty;
        s_ownParty = 0;
        CtlViewCreateRec page = {FRAME_STYLE_PARENT_RELAYOUT, PartyRosterProc, &s_ownParty};
        FrameCreate(frameId, PTFRAME_ROSTER_STYLES, PARTY_CHILD_ROSTER, UiCtlViewProc, &page,
                    u"Roster");
        // Without a party id the colour stays 0, which PartyTintOf turns into no tint; the window
        // still opens.
        const uint32_t partyId = PartyCliGetPlayerPartyId();
        if (!partyId)
            LOG_AT(1, "Party: window opened in a game map without an own party; no tint");
        else
            colorId = MissionCliGetGameEntityValue(partyId);
    } else {
        // Used on outposts that are not formation maps as well; the panel then has at most its
        // enter and toggle buttons.
        FrameCreate(frameId, PTFRAME_PANEL_STYLES, PARTY_CHILD_FORMATION, PartyFormationProc,
                    nullptr, u"Formation");
    }
    PtframeTint(frameId, colorId);
    PartyFrameUpdateTitle(frameId);
    FrameRegisterMessage(frameId, PARTY_UI_MSG_RANDOM_TINT);
    PtUtilRegisterPartyMessages(frameId);
    // The narrow window takes its height from one measurement at its fixed width, while the others
    // go through the content-based sizing.
    if (!observing && !game && !formation) {
        FrameSetDims16(frameId, int16_t(PARTY_NARROW_WIDTH), int16_t(PTFRAME_NARROW_MIN_HEIGHT));
        const FramePoint size = FrameMeasure(frameId, FramePoint{PARTY_NARROW_WIDTH, 100000});
        FrameSetOffset(frameId, FramePoint{PARTY_NARROW_WIDTH, size.y});
    } else {
        PartyFrameUpdateSize(frameId);
    }
}

void PtframeOnNotify(uint32_t frameId, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case PARTY_CHILD_ROSTER:
            if (rec.notifyId == CTLVIEW_NOTIFY_PAGE_SIZE)
                PartyFrameUpdateSize(frameId);
            break;
        case PARTY_CHILD_FORMATION:
            // The list of missions is passed on untouched; the window's owner opens the selection
            // and answers with PARTY_MSG_MISSION_CHOSEN.
            if (rec.notifyId == PT_FORM_NOTIFY_SELECT_MISSION)
                FrameNotifyParent(frameId, PARTY_NOTIFY_SELECT_MISSION, rec.param, rec.data);
            else if (rec.notifyId == PT_FORM_NOTIFY_JOIN_SHOWN ||
                     rec.notifyId == PT_FORM_NOTIFY_RESIZE)
                PartyFrameUpdateSize(frameId);
            break;
        case PARTY_CHILD_OBSERVE:
            if (rec.notifyId == PT_OBSERVE_PANEL_NOTIFY_PARTY) {
                // Stored before the title is updated, because PartyFrameTitleText takes the party
                // from here.
                FrameSetUserData(rec.childId, uint32_t(rec.param));
                PtframeTint(frameId, MissionCliGetGameEntityValue(uint32_t(rec.param)));
                PartyFrameUpdateTitle(frameId);
            } else if (rec.notifyId == PT_OBSERVE_PANEL_NOTIFY_MENU) {
                FrameNotifyParent(frameId, PARTY_NOTIFY_OBSERVE_MENU, rec.param, rec.data);
            } else if (rec.notifyId == PT_OBSERVE_PANEL_NOTIFY_RESIZE) {
                PartyFrameUpdateSize(frameId);
            }
            break;
        default:
            break;
    }
}

// The redirect notice.
void PtredirectUpdate(uint32_t frameId)
{
    // Both roles get a text, but only the leader gets the button, so this runs again whenever the
    // leader changes.
    const bool enabled = PartyCliIsLeader();
    CtlTextSetCoded(FrameGetChild(frameId, PARTY_REDIRECT_CHILD_TEXT),
                    TextEncodeId(enabled ? PTREDIRECT_TEXT_ENABLED : PTREDIRECT_TEXT_DISABLED));
    FrameShow(FrameGetChild(frameId, PARTY_REDIRECT_CHILD_BUTTON), enabled ? 1 : 0);
    // Shows the notice itself again on every update, even if it had been hidden.
    FrameShow(frameId, 1);
}

} // namespace

void PartySetClock(PartyClock clock)
{
    s_partyClock = clock ? clock : PartyFrameClock;
}

uint32_t PartyClockNow()
{
    return s_partyClock();
}

// Combines the team's colour with the party's own opacity: from 0xFF336699 only 0x336699 is kept
// and the top byte becomes PARTY_TINT_ALPHA. Colour id 0 gives 0, meaning no tint.
uint32_t PartyTintOf(uint32_t colorId)
{
    if (!colorId)
        return 0;
    uint32_t color = 0;
    ConstColorTeamGet(&color, colorId);
    return (color & 0x00FFFFFF) | (PARTY_TINT_ALPHA << 24);
}

// The height at a given width without a limit on height. Missing and hidden children count as 0,
// so callers can add them up without testing.
float PartyMeasureHeight(uint32_t child, float width)
{
    if (!child || !FrameIsShown(child))
        return 0;
    return FrameMeasure(child, FramePoint{width, 100000}).y;
}

// Places a child below what is already stacked and returns the new distance from the top.
// Positions count from the bottom, hence the subtraction: in a frame 400 high, with 6 used and a
// child of 50, it sits at 344 and 56 is returned. A hidden child leaves the distance as it was.
float PartyStack(uint32_t child, float left, float top, float width, float frameHeight)
{
    if (!child || !FrameIsShown(child))
        return top;
    const float h = PartyMeasureHeight(child, width);
    FrameSetRect(child, FramePoint{left, frameHeight - top - h}, FramePoint{width, h});
    return top + h;
}

// An observer sees the observed party's name, or the general title if it has none; a formation map
// shows the size and the limit; everything else uses the general title.
const char16_t* PartyFrameTitleText(uint32_t frameId)
{
    if (FrameGetChild(frameId, PARTY_CHILD_OBSERVE)) {
        const char16_t* name =
            PtUtilGetPartyNameText(FrameGetUserData(FrameGetChild(frameId, PARTY_CHILD_OBSERVE)));
        return name ? name : TextEncodeId(PTFRAME_TEXT_TITLE);
    }
    if (PtUtilIsFormationMap() && FrameGetChild(frameId, PARTY_CHILD_FORMATION))
        return TextEncode(PTFRAME_TEXT_SIZE, TEXT_PARAM_NUMBER_1, PtUtilGetPartySize(0),
                          TEXT_PARAM_NUMBER_2, PtUtilGetMapPartyLimit(), TEXT_PARAM_END);
    return TextEncodeId(PTFRAME_TEXT_TITLE);
}

void PartyFrameUpdateTitle(uint32_t frameId)
{
    FrameSetTitle(frameId, PartyFrameTitleText(frameId));
    if (MissionCliGetMap() != MISSION_MAP_GAME)
        return;
    // The enumeration starts at index 0, so the first key bound to the action is shown.
    unsigned index = 0;
    uint32_t key = 0;
    FrameSetHotkeyText(frameId, FrameEnumKeyRemap(PTFRAME_SEARCH_ACTION, &index, &key)
                                    ? ConstKeyGetName(key)
                                    : u"");
}

// Works in two steps: first the smallest size the window may take, then the size its content wants
// at the current width. It is called again whenever the content or the party changes.
void PartyFrameUpdateSize(uint32_t frameId)
{
    float height = PTFRAME_BASE_HEIGHT;
    const uint32_t formation = FrameGetChild(frameId, PARTY_CHILD_FORMATION);
    const uint32_t observe = FrameGetChild(frameId, PARTY_CHILD_OBSERVE);
    if (formation || observe) {
        const uint32_t panel = formation ? formation : observe;
        const float scroll = FrameAsk<float>(panel, formation ? PT_FORM_MSG_INVITE_HEIGHT : 70u);
        // The scrolling part is taken out of the minimum and a fixed 100 is left for it. A panel
        // of 500 with an invitation panel of 380 gives 500 - 380 + 100 = 220.
        height = FrameMeasureUnbounded(panel).y - scroll + PTFRAME_PANEL_EXTRA;
    }
    FrameSetDims16(frameId, int16_t(PARTY_MIN_WIDTH), int16_t(std::lround(height)));
    FramePoint size = {0, 0};
    FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    // Without a width there is nothing to measure the content against, so just the minimum is set
    // for now.
    if (size.x <= 0)
        return;
    // The content's desired size inside the dialog's margins (the dialog's
    // own measure answers its frame, not what it holds).
    const FrameRect margins = FrameGetMargins(frameId);
    const float across = margins.left + margins.right;
    const float down = margins.bottom + margins.top;
    FramePoint measured = {0, 0};
    if (const uint32_t child = PtframeChild(frameId)) {
        // The content is measured at the width left between the margins, which are then added
        // back. With a width of 300 and margins of 10 on each side it is asked for 280, and 20 is
        // added to its answer.
        measured = FrameMeasure(child, FramePoint{std::max(size.x - across, 0.0f), 100000});
        measured.x += across;
        measured.y += down;
    }
    // The wish never goes below the minimum: content that wants 180 in a window with a minimum of
    // 220 gets 220.
    FrameSetOffset(frameId, FramePoint{std::max(measured.x, PARTY_MIN_WIDTH),
                                     std::max(measured.y, height)});
}

int32_t PartyFrameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE:
            PtframeCreate(frameId);
            return 0;
        case FRAME_MSG_CLOSE:
            // Closing is left to the owner, who gets the answer pointer along with the
            // notification.
            FrameNotifyParent(frameId, PARTY_NOTIFY_CLOSE, uintptr_t(out), 0);
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            const uint32_t child = PtframeChild(frameId);
            FrameAnswerMeasure(
                msg, child ? FrameMeasure(child, FramePoint{rec->maxWidth, rec->maxHeight})
                           : FramePoint{0, 0});
            return 1;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // The base handles the new rectangle first and its result is returned; the content
            // then fills the whole area from the corner.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            if (const uint32_t child = PtframeChild(frameId))
                FrameSetRect(child, FramePoint{0, 0}, FrameRectChangedSize(msg));
            return result;
        }
        case FRAME_MSG_NOTIFY:
            PtframeOnNotify(frameId, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case PARTY_MSG_PLACEMENT:
            if (!out) {
                LOG_AT(1, "Party: placement asked without an answer word");
                return 0;
            }
            if (const uint32_t formation = FrameGetChild(frameId, PARTY_CHILD_FORMATION))
                FrameSendMessage(formation, PT_FORM_MSG_PLACEMENT, nullptr, out);
            else
                *static_cast<uint32_t*>(out) = FrameGetChild(frameId, PARTY_CHILD_OBSERVE) ? 1 : 0;
            return 0;
        case PARTY_MSG_MISSION_CHOSEN:
            if (const uint32_t formation = FrameGetChild(frameId, PARTY_CHILD_FORMATION))
                FrameSendMessage(formation, PT_FORM_MSG_MISSION, msg, nullptr);
            return 0;
        case PARTY_MSG_OBSERVED_TEAM:
            if (const uint32_t observe = FrameGetChild(frameId, PARTY_CHILD_OBSERVE))
                FrameSendMessage(observe, PT_OBSERVE_PANEL_MSG_TEAM, msg, nullptr);
            return 0;
        case PARTY_MSG_SELECT_OPEN:
            if (const uint32_t formation = FrameGetChild(frameId, PARTY_CHILD_FORMATION))
                FrameSendMessage(formation, PT_FORM_MSG_SELECT_OPEN, msg, nullptr);
            return 0;
        case PARTY_UI_MSG_RANDOM_TINT:
            // Gives 1 to 8. The added 1 avoids colour id 0, which would remove the tint.
            PtframeTint(frameId, (RandGet() & PTFRAME_COLORS_RANDOM) + 1);
            return 0;
        default:
            // A change in the party with id 0 also alters the title; the size is recomputed for
            // any party message, since other parties' changes may affect the content too.
            if (PtUtilIsPartyMessage(hdr->msgId)) {
                if (msg && *static_cast<const uint32_t*>(msg) == 0)
                    PartyFrameUpdateTitle(frameId);
                PartyFrameUpdateSize(frameId);
                return 0;
            }
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t PartyRedirectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            const uint32_t button = FrameCreate(frameId, PTREDIRECT_BUTTON_STYLES,
                                                PARTY_REDIRECT_CHILD_BUTTON, UiCtlBtnProc, nullptr,
                                                u"BtnRedirect");
            CtlBtnSetCoded(button, TextEncodeId(PTREDIRECT_TEXT_BUTTON));
            FrameCreate(frameId, PTREDIRECT_TEXT_STYLES, PARTY_REDIRECT_CHILD_TEXT, CtlTextProc,
                        nullptr, u"TxtRedirect");
            // The children must exist by now, as the update fills in the text and shows or hides
            // the button. From here on the leader message repeats it.
            PtredirectUpdate(frameId);
            FrameRegisterMessage(frameId, PARTY_UI_MSG_LEADER);
            FrameDefineForm(frameId, u"PtRedirect", PTREDIRECT_FORM_SIZE,
                            sizeof(PTREDIRECT_FORM) / sizeof(PTREDIRECT_FORM[0]), PTREDIRECT_FORM);
            return 0;
        }
        case PARTY_UI_MSG_LEADER:
            PtredirectUpdate(frameId);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The button is hidden from everyone but the leader, so this request normally comes
            // from the leader.
            if (rec->childCode == PARTY_REDIRECT_CHILD_BUTTON &&
                rec->notifyId == CTLBTN_NOTIFY_CLICKED)
                PartyCliObserve();
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
