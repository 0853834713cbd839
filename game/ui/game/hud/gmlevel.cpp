// The experience bar of the HUD and its hint button.
#include "game/ui/game/hud/gmlevel.h"

#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/charcliattrib.h"
#include "game/char/chardata.h"
#include "game/char/cli/charcliapi.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/view/gmmsg.h"

namespace {

// Shows how far the controlled character has come through its level, as a progress child that
// fills the frame, with an optional hint button placed just outside it. LevelProgressProc takes
// the stat, preference and attribute-point messages itself and passes the rest to CGmLevel through
// UiCtlBoundProc. The hint button follows one preference flag: the handlers only set or clear the
// flag, and the PREF_MSG_FLAG_CHANGED case then creates or destroys the button. Orientation and
// screen half are kept in CGmLevel by the move handler and decide where the button goes.
const uint32_t GMLEVEL_BAR_STYLES = UI_CTL_PROGRESS_STAT_STYLE_LARGE | FRAME_STYLE_FILL_PARENT;
const uint32_t GMLEVEL_BAR_MOUSE = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
const uint32_t GMLEVEL_BAR_SKIN = 4;
// The tip button hands its class bits to its game button.
const uint32_t GMLEVEL_TIP_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE | FRAME_STYLE_POPUP_ROOT;
const uint32_t GMLEVEL_NOTIFY_CLICKED = 5;
// The code the tip button reports to this frame. OnChildNotify passes the press on to the game
// view as GM_LEVEL_NOTIFY_TIP, a separate step that happens to use the same number.
const uint32_t GMLEVEL_NOTIFY_TIP = 6;
const unsigned GMLEVEL_STAT_XP = 0;
const unsigned GMLEVEL_STAT_LEVEL = 9;
// The party call of a clicked own character.
const uint32_t GMLEVEL_CALL_KIND = 2;
const float GMLEVEL_SHORT_SIDE = 0.08f;
const float GMLEVEL_SHORT_MIN = 4;

// The preference store's change record.
struct GmLevelPrefRec
{
    uint32_t flag;
    // Tested for zero or non-zero: zero removes the hint button, anything else creates it.
    uintptr_t value;
};

class CGmLevel : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnChildNotify(void* msg) override;
    void OnMove(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // These three are written by GmlevelOnMoved and read by GmlevelLayout. Until the first move
    // they describe a horizontal bar in the lower left part of the screen.
    uint32_t m_vertical = 0;
    uint32_t m_upperHalf = 0;
    uint32_t m_rightHalf = 0;
};

// The bar: a click on it is told to the experience bar.
int32_t GmlevelBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlProgressStatProc);
        case FRAME_MSG_BUTTON_DOWN:
            // Arrives in CGmLevel::OnChildNotify, which takes a click from the bar only when the
            // data is zero.
            FrameNotifyParent(hdr->frameId, GMLEVEL_NOTIFY_CLICKED, 0, 0);
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

void GmlevelCreateTip(const CGmLevel& level)
{
    // OnCreate and the preference message can both ask for the button, so an existing one is kept
    // and a second request does nothing.
    if (FrameGetChild(level.m_frameId, GM_LEVEL_CHILD_TIP))
        return;
    // The tip button's record holds its button's create parameter.
    void* record[1] = {const_cast<char16_t*>(TextEncodeId(GM_LEVEL_TEXT_TIP))};
    FrameCreate(level.m_frameId, GMLEVEL_TIP_STYLES, GM_LEVEL_CHILD_TIP, UiCtlTipBtnProc, record,
                u"Tip");
}

void GmlevelRefresh(const CGmLevel& level, bool withTooltip)
{
    const uint32_t bar = FrameGetChild(level.m_frameId, GM_LEVEL_CHILD_BAR);
    if (!bar)
        return;
    const uint32_t xp = CharCliGetStat(GMLEVEL_STAT_XP);
    uint64_t start = 0, next = 0;
    // The range comes back in 64 bits while the bar works in 32. An upper end of 0x100000000 is
    // cut to 0xFFFFFFFF below; a plain cast would make it 0, and GmLevelProgress would then answer
    // 1 of 1.
    CharDataExperienceGetRange(xp, &start, &next);
    uint32_t value = 0, max = 0;
    GmLevelProgress(xp, uint32_t(start), next > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(next), &value,
                    &max);
    CtlProgressSetMax(bar, max);
    CtlProgressSetCurrent(bar, value);
    // The tooltip names the level but not the experience, so plain experience gains skip this
    // step.
    if (withTooltip)
        CtlProgressSetCoded(bar, TextEncode(GM_LEVEL_TEXT_TOOLTIP, TEXT_PARAM_NUMBER_1,
                                            CharCliGetStat(GMLEVEL_STAT_LEVEL), TEXT_PARAM_END));
}

void GmlevelLayout(const CGmLevel& level)
{
    const uint32_t tip = FrameGetChild(level.m_frameId, GM_LEVEL_CHILD_TIP);
    if (!tip)
        return;
    FramePoint pos, size;
    FrameGetGeometry(level.m_frameId, &pos, &size, nullptr, nullptr);
    // A button that reports no usable size yet is laid out as 120 by 24.
    FramePoint want = UiCtlGetDesiredDims(tip);
    if (want.x <= 0 || want.y <= 0)
        want = FramePoint{120, 24};
    // Beside a horizontal bar the button is stretched to the bar's width, but is not made narrower
    // than it wants to be.
    if (!level.m_vertical && size.x >= want.x)
        want.x = size.x;
    // A button wider than the bar grows towards the middle of the screen. With a 100 wide bar in
    // the right half and a 120 wide button, x is -20 and the right edges meet; in the left half x
    // is 0. A vertical bar has the button centred on it.
    const float x = level.m_vertical    ? size.x / 2 - want.x / 2
                    : level.m_rightHalf ? size.x - want.x
                                        : 0;
    // Frame y grows upwards: below the bar is negative.
    const float y = level.m_upperHalf ? -1 - want.y : size.y + 1;
    // One unit stays free between bar and button. In the upper half a 24 high button gets y -25,
    // so its top edge lies at -1.
    FrameSetRect(tip, FramePoint{x, y}, want);
}

void GmlevelOnMoved(CGmLevel* level)
{
    FramePoint size;
    FrameGetGeometry(level->m_frameId, nullptr, &size, nullptr, nullptr);
    const FramePoint centre = FrameGetScreenCentre(level->m_frameId);
    const FramePoint screen = FrameGetScreenSize();
    const uint32_t vertical = size.y > size.x;
    const uint32_t upperHalf = centre.y > screen.y / 2;
    const uint32_t rightHalf = centre.x > screen.x / 2;
    // Without a change of orientation or half the button's place relative to the bar stays the
    // same, so the layout is skipped. Size changes reach GmlevelLayout through OnSize.
    if (vertical == level->m_vertical && upperHalf == level->m_upperHalf &&
        rightHalf == level->m_rightHalf)
        return;
    level->m_vertical = vertical;
    level->m_upperHalf = upperHalf;
    level->m_rightHalf = rightHalf;
    GmlevelLayout(*level);
}

void GmlevelOnClick()
{
    const uint32_t agent = CharCliAgentGetControlled();
    if (!AvValidate(agent))
        return;
    // The click selects the character in either case; the chat key adds the party call.
    AvSetManualTarget(agent);
    if (GmChatIsInputActive())
        CharCliSendTarget(GMLEVEL_CALL_KIND, agent);
}

void CGmLevel::OnCreate(void* /*msg*/)
{
    // The outer frame gives up the mouse and the bar child takes left clicks and hovering, so
    // clicks come in through GmlevelBarProc.
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    const uint32_t bar = FrameCreate(m_frameId, GMLEVEL_BAR_STYLES, GM_LEVEL_CHILD_BAR,
                                     GmlevelBarProc, nullptr, u"Bar");
    FrameSetMouseFlags(bar, GMLEVEL_BAR_MOUSE, 0);
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN,
                     reinterpret_cast<void*>(uintptr_t(GMLEVEL_BAR_SKIN)), nullptr);
    // The preference message reports changes, so a flag that is already on has to be looked up
    // here.
    if (PrefGetFlag(GM_LEVEL_PREF_TIP))
        GmlevelCreateTip(*this);
    GmlevelRefresh(*this, true);
    const uint32_t heard[] = {CHAR_UI_MSG_ATTRIB_POINTS, GM_MSG_STAT_CHANGED,
                              PREF_MSG_FLAG_CHANGED};
    for (uint32_t id : heard)
        FrameRegisterMessage(m_frameId, id);
    KeepFromBase();
}

void CGmLevel::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == GM_LEVEL_CHILD_BAR && rec->notifyId == GMLEVEL_NOTIFY_CLICKED &&
        !rec->data) {
        GmlevelOnClick();
    } else if (rec->childCode == GM_LEVEL_CHILD_TIP && rec->notifyId == GMLEVEL_NOTIFY_TIP) {
        FrameNotifyParent(m_frameId, GM_LEVEL_NOTIFY_TIP, 0, 0);
        // Clearing the flag leaves the removal of the button to the PREF_MSG_FLAG_CHANGED case,
        // the same way as when the attribute points run out.
        PrefSetFlag(GM_LEVEL_PREF_TIP, 0);
    }
    KeepFromBase();
}

void CGmLevel::OnMove(void* /*msg*/)
{
    GmlevelOnMoved(this);
}

void CGmLevel::OnSize(void* /*msg*/)
{
    GmlevelLayout(*this);
}

void CGmLevel::OnMeasure(void* msg)
{
    if (const auto* rec = static_cast<const FrameMeasureRec*>(msg)) {
        FramePoint size{0, 0};
        GmLevelMeasure(rec->maxWidth, rec->maxHeight, &size.x, &size.y);
        FrameAnswerMeasure(msg, size);
    }
    KeepFromBase();
}

} // namespace

void GmLevelProgress(uint32_t xp, uint32_t start, uint32_t next, uint32_t* value, uint32_t* max)
{
    // Keeps both subtractions from wrapping below zero and the maximum from becoming 0. With a
    // range of 2000 to 4600, an experience of 2500 gives 500 of 2600, and 4600 itself gives a full
    // bar.
    if (xp < start || xp > next || next <= start) {
        *value = 1;
        *max = 1;
        return;
    }
    *value = xp - start;
    *max = next - start;
}

void GmLevelMeasure(float width, float height, float* outWidth, float* outHeight)
{
    const bool wide = width >= height;
    const float longSide = wide ? width : height;
    float shortSide = wide ? height : width;
    // An offer of 800 by 100 becomes 800 by 64, and 100 by 800 becomes 64 by 800. A square offer
    // counts as wide.
    if (shortSide > GMLEVEL_SHORT_SIDE * longSide)
        shortSide = GMLEVEL_SHORT_SIDE * longSide;
    // Applied after the cap, so with a long side under 50 the minimum of 4 wins over the 0.08
    // share: 30 by 30 becomes 30 by 4.
    if (shortSide < GMLEVEL_SHORT_MIN)
        shortSide = GMLEVEL_SHORT_MIN;
    *outWidth = wide ? longSide : shortSide;
    *outHeight = wide ? shortSide : longSide;
}

int32_t LevelProgressProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CHAR_UI_MSG_ATTRIB_POINTS: {
            // The tip goes once the character has spent its attribute points.
            const auto* rec = static_cast<const CharCliAttribUiValue*>(msg);
            // Reports about other agents, and those with points still left, do not touch the flag.
            if (rec && rec->agent == CharCliAgentGetControlled() && !rec->value)
                PrefSetFlag(GM_LEVEL_PREF_TIP, 0);
            return 0;
        }
        case GM_MSG_STAT_CHANGED:
            if (!msg)
                return 0;
            if (*static_cast<const uint32_t*>(msg) == GMLEVEL_STAT_XP) {
                GmlevelRefresh(*UiCtlInstanceOf<CGmLevel>(hdr), false);
            } else if (*static_cast<const uint32_t*>(msg) == GMLEVEL_STAT_LEVEL) {
                GmlevelRefresh(*UiCtlInstanceOf<CGmLevel>(hdr), true);
                // A new level switches the hint on again, even if the player had dismissed it.
                PrefSetFlag(GM_LEVEL_PREF_TIP, 1);
            }
            return 0;
        case PREF_MSG_FLAG_CHANGED: {
            const auto* rec = static_cast<const GmLevelPrefRec*>(msg);
            if (!rec || rec->flag != GM_LEVEL_PREF_TIP)
                return 0;
            if (rec->value) {
                CGmLevel* level = UiCtlInstanceOf<CGmLevel>(hdr);
                GmlevelCreateTip(*level);
                // A button made here has no place until it is laid out, since neither a move nor a
                // resize need follow.
                GmlevelLayout(*level);
            } else if (const uint32_t tip = FrameGetChild(hdr->frameId, GM_LEVEL_CHILD_TIP)) {
                FrameDestroy(tip);
            }
            return 0;
        }
        default:
            return UiCtlBoundProc<CGmLevel>(hdr, msg, out);
    }
}
