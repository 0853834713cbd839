// The hero commander window, its AI mode buttons and its target button.
#include "game/ui/game/agents/gmagentcommander.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/agent/agent.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avselect.h"
#include "game/char/charclihero.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/agents/gmagentcommanderint.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/game/hud/gmbars.h"
#include "game/ui/game/hud/gmbundle.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/hud/gmeffect.h"
#include "game/ui/game/agents/gmhero.h"
#include "game/ui/game/agents/gmheroroster.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Shows and runs the compact command windows of a hero and of a pet, with a doll, bars, effect
// rows and buttons for the AI mode and the locked target. Each procedure answers its own messages
// and hands the rest to a shared one: AgentcmdWindowProc for layout, AgentcmdButtonProc for faces
// and presses. Hero buttons hold an agent id they were sent and look the hero up when needed. Pet
// buttons hold only a mode and ask their window for the pet and its target. Presses go out as
// client requests; UI messages about the new state then refresh the buttons.
const uint32_t AGENTCMD_ART_AI = 0x0104125A, AGENTCMD_ART_TARGET = 0x0104125B;
const uint32_t AGENTCMD_AI_BUTTON_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t AGENTCMD_DOLL_STYLES = DOLL_STYLE_COMPOSITE;
const uint32_t AGENTCMD_EFFECTS_STYLES = GM_EFFECT_STYLE_ICON_FLAG | FRAME_STYLE_PARENT_QUEUE,
               AGENTCMD_EFFECTS_SMALL_STYLES = AGENTCMD_EFFECTS_STYLES | GM_EFFECT_STYLE_UPKEEP;
// In an outpost the bar's slots open the deck builder.
const uint32_t AGENTCMD_SKILL_BAR_GAME =
                   SKILL_BAR_STYLE_SINGLE_ROW | SKILL_SLOT_STYLE_ACTIVATE | FRAME_STYLE_PARENT_QUEUE,
               AGENTCMD_SKILL_BAR_OUTPOST =
                   AGENTCMD_SKILL_BAR_GAME | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON;
const uint32_t AGENTCMD_ENERGY_STYLES =
                   AGENT_STATUS_STYLE_HUD | AGENT_STATUS_STYLE_SHOW_ENERGY | FRAME_STYLE_PARENT_QUEUE,
               AGENTCMD_HEALTH_STYLES =
                   AGENT_STATUS_STYLE_HUD | AGENT_STATUS_STYLE_SHOW_HEALTH | FRAME_STYLE_PARENT_QUEUE;
// Sent to the parent once every child of the hero window exists.
const uint32_t AGENTCMD_NOTIFY_CREATED = 7;
const uint32_t AGENTCMD_TEXT_TITLE_HERO = 50497, AGENTCMD_TEXT_TITLE = 44155;
// Indexed by AI mode, so the order has to follow the mode numbers.
const uint32_t AGENTCMD_TEXT_AI[CHAR_AI_MODES] = {44156, 44157, 44158};
const uint32_t AGENTCMD_TEXT_BUNDLE = 57912, AGENTCMD_TEXT_OUTPOST = 56288,
               AGENTCMD_TEXT_LOCKED = 56286, AGENTCMD_TEXT_CAN_LOCK = 56285,
               AGENTCMD_TEXT_NO_TARGET = 56287;
// Edge of a button's face; it equals the 32 by 32 cells of the button art.
const float AGENTCMD_CELL = 32;
// Icon edge of the small effect row. The hero window lowers it to the skill bar's height when the
// bar is lower; the pet window uses it as it is.
const float AGENTCMD_EFFECTS_SMALL = 26;
// The windows' client sizes: the hero's skill bar along the bottom under
// its doll, AI buttons and bars; the pet's doll beside its buttons and bar.
const FramePoint AGENTCMD_CLIENT{300, 84};
const FramePoint PETCMD_CLIENT{200, 70};

// UI messages the window follows besides the character client's and the
// agent view's.

HFrameImageList s_aiButtonImageList, s_aiHighlightImageList;

// An effect row's icon edge, told only when it changes (the row lays
// itself out again on every change).
void AgentcmdSetIconSize(uint32_t row, float edge)
{
    // The row's user data remembers the last edge sent, as the raw bits of the float: 32.0 is kept
    // as 0x42000000. Nothing else may store a value there, or the comparison loses its meaning.
    const uint32_t bits = std::bit_cast<uint32_t>(edge);
    if (FrameGetUserData(row) == bits)
        return;
    // Stored before the message goes out, so a call that comes back here with the same edge while
    // the row lays itself out returns at once.
    FrameSetUserData(row, bits);
    FrameSendMessage(row, GM_EFFECT_MSG_SET_ICON_SIZE, &edge, nullptr);
}

// A commander's doll: the agent's figure, turned a little to the side.
uint32_t AgentcmdMakeDoll(uint32_t window, uint32_t code)
{
    const uint32_t doll =
        FrameCreate(window, AGENTCMD_DOLL_STYLES, code, AgentDollProc, nullptr, nullptr);
    GmDollRotate rotate{0, 0, 14};
    FrameSendMessage(doll, AGENT_DOLL_MSG_ROTATE, &rotate, nullptr);
    return doll;
}

// The doll shows the agent, framed from the head down.
void AgentcmdShowInDoll(uint32_t doll, uint32_t agent)
{
    AgentDollSetAgent(doll, agent);
    AgentDollView view{3, 1};
    FrameSendMessage(doll, AGENT_DOLL_MSG_VIEW, &view, nullptr);
}

// The effect rows hang below a commander, the small row first: each takes its
// icon edge and the height it needs for the window's width.
void AgentcmdPlaceEffectRows(uint32_t smallRow, float smallEdge, uint32_t largeRow, float largeEdge,
                             float width)
{
    // The edge goes first because the height measured next depends on it.
    AgentcmdSetIconSize(smallRow, smallEdge);
    const FramePoint smallSize = FrameMeasure(smallRow, FramePoint{width, 0});
    // The y axis points up, so a negative y lies below the window. A row 26 high starts at -35 and
    // its top ends at -9.
    FrameSetRect(smallRow, FramePoint{0, -9 - smallSize.y}, smallSize);
    AgentcmdSetIconSize(largeRow, largeEdge);
    const FramePoint largeSize = FrameMeasure(largeRow, FramePoint{width, 0});
    // Leaves 3 units between the rows. With heights 26 and 32 this row runs from -70 to -38, and
    // the small one above it starts at -35.
    FrameSetRect(largeRow, FramePoint{0, -9 - smallSize.y - 3 - largeSize.y}, largeSize);
}

HFrameImageList s_targetButtonImageList, s_targetHighlightImageList;

// A commander keeps its own compact size whatever size its dialog place
// or a restored placement gives it (it cannot be resized).
void AgentcmdKeepSize(uint32_t frame, FramePoint client, FramePoint current)
{
    // A difference below one unit counts as equal. This also ends the chain of size changes, since
    // a corrected window stops here the next time.
    if (std::abs(current.x - client.x) < 1 && std::abs(current.y - client.y) < 1)
        return;
    const FramePoint outer = FrameMeasureUnbounded(frame);
    FramePoint now{0, 0};
    FrameGetGeometry(frame, nullptr, &now, nullptr, nullptr);
    // The outer size is compared as well. Without this, a client size that cannot be met would
    // have the same outer size set again on every change. A measure of zero is not applied.
    if (outer.x > 0 && outer.y > 0 &&
        (std::abs(outer.x - now.x) >= 1 || std::abs(outer.y - now.y) >= 1))
        FrameSetOffset(frame, outer);
}

// A commander window (a hero's or a pet's): it measures as its fixed client
// and, once the base has placed it, lays out its children and keeps its size
// (AgentcmdWindowProc).
class CAgentCmdWindow : public UiCtlInstance
{
  public:
    void OnDestroy() override { KeepFromBase(); }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, Client());
        KeepFromBase();
    }

    // The fixed client size, used both to answer a measure and to bring back a window that was
    // given another size.
    virtual FramePoint Client() const = 0;
    // Places the children for a client size. It is const because it moves frames and changes no
    // field of the window.
    virtual void Layout(float width, float height) const = 0;
};

// W must derive from CAgentCmdWindow, whose Layout and Client are called here.
template <class W>
int32_t AgentcmdWindowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // A size change is the one message treated specially, and only when an object is bound, as the
    // layout needs it.
    if (hdr->msgId != FRAME_MSG_RECT_CHANGED || !UiCtlBoundOrNull(hdr))
        return UiCtlBoundProc<W>(hdr, msg, out);
    // The result is kept because the base has to finish before the layout, yet its answer is what
    // the caller gets.
    const int32_t result = UiCtlBoundProc<W>(hdr, msg, out);
    const FramePoint size = FrameRectChangedSize(msg);
    const W& window = *UiCtlInstanceOf<W>(hdr);
    // The children are placed for the size the frame has now, even if the next call corrects that
    // size.
    window.Layout(size.x, size.y);
    AgentcmdKeepSize(hdr->frameId, window.Client(), size);
    return result;
}

// Tells children of the window the agent they show: {child code, message},
// each message taking the agent id itself.
void AgentcmdTellAgent(uint32_t window, uint32_t agent,
                       std::initializer_list<std::pair<uint32_t, uint32_t>> children)
{
    // The id travels inside the pointer argument. A message that expects an address, such as
    // AGENT_COMMANDER_MSG_SET_AGENT, must not go through here, as its receiver would read memory
    // at the id.
    for (const auto& [code, msgId] : children)
        FrameSendMessage(FrameGetChild(window, code), msgId,
                         reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
}

// The agent of a hero record broadcast (its second word).
uint32_t AgentcmdHeroAgent(const void* msg)
{
    // Returns 0 for a message without data, which equals the id held by a button that has no
    // agent.
    return msg ? static_cast<const CharCliHeroActive*>(msg)->agent : 0;
}

//============================================================================
// Picture buttons

// A picture button of the commanders: its face comes from its class's image
// lists (AgentcmdButtonProc draws it over the base's content), the pointer
// over it lights it, a left release presses it.
class CAgentCmdButton : public UiCtlInstance
{
  public:
    void OnDestroy() override { KeepFromBase(); }
    // Only asks for a redraw; whether the highlight appears is decided while drawing, from the
    // mouse focus.
    void OnMouseHover(void*) override { FrameInvalidateContent(m_frameId); }
    void OnMouseUp(void* msg) override
    {
        KeepFromBase();
        if (msg && static_cast<const FrameMouseRec*>(msg)->button == 0)
            MouseClick();
    }

    // The face's image in the class list.
    virtual uint32_t Image() const = 0;
    // Pressed (by the mouse, or as by it).
    virtual void Click() = 0;
    // Kept apart from Click so that a class can put a condition on the mouse that a sent click
    // does not meet; CPetCmdButton does so.
    virtual void MouseClick() { Click(); }
    // Whether the button reads as enabled.
    virtual bool Shown() const { return FrameIsEnabled(m_frameId); }

    // Text id of the tooltip last set, 0 for none. It is what AGENT_COMMANDER_MSG_GET_STATE
    // reports.
    uint32_t m_tip = 0;
};

// The art of a picture button's class.
struct AgentcmdArt
{
    // Points at the file's list variable rather than holding the list, because the class messages
    // change that variable while each procedure call builds this record anew.
    HFrameImageList* buttons;
    HFrameImageList* highlight;
    uint32_t art;
    // Images in use on the sheet, which can be fewer than fit: a 128 by 64 sheet has room for
    // eight cells, and three AI modes in two states use six.
    unsigned count;
    GrDims sheet;
};

// The frame messages every picture button (class B) answers alike: its
// class lists, its state, a press and its face drawn over the base's
// content; every other message goes to the binding.
template <class B>
int32_t AgentcmdButtonProc(const FrameMsgHdr* hdr, void* msg, void* out, const AgentcmdArt& art)
{
    // Comes before the object is looked up, since the image lists belong to the frame class and
    // not to a single button.
    if (UiCtlClassImageLists(
            hdr, {{art.buttons,
                   UiCtlBlendedArt(GR_FORMAT_ARGB4444, {32, 32}, art.sheet, art.art, art.count)},
                  {art.highlight, UiCtlBlendedArt(GR_FORMAT_ARGB4444, {32, 32}, {32, 32},
                                                  AGENT_COMMANDER_ART_HIGHLIGHT, 1)}}))
        return 0;
    auto* button = static_cast<B*>(UiCtlBoundOrNull(hdr));
    // Messages that arrive while no object is bound go to the binding, creation included.
    if (!button)
        return UiCtlBoundProc<B>(hdr, msg, out);
    switch (hdr->msgId) {
        case AGENT_COMMANDER_MSG_GET_STATE:
            if (out)
                *static_cast<AgentCommanderButtonState*>(out) = {button->Image(), button->m_tip,
                                                                 button->Shown()};
            return 0;
        // A sent click calls Click directly and so skips any test made in MouseClick.
        case AGENT_COMMANDER_MSG_CLICK:
            button->Click();
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            // The base builds its content first; the face is set afterwards so that it stays on
            // top.
            const int32_t result = UiCtlBoundProc<B>(hdr, msg, out);
            AgentCommanderDrawButton(hdr->frameId, *static_cast<const FrameContentBuiltRec*>(msg),
                                     *art.buttons, button->Image(), *art.highlight);
            return result;
        }
        default:
            return UiCtlBoundProc<B>(hdr, msg, out);
    }
}

//============================================================================
// AI mode button

class CAgentCmdAiButton : public CAgentCmdButton
{
  public:
    void OnCreate(void*) override
    {
        // Without this the button would not hear that the hero's mode changed, and the old face
        // would stay.
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_HERO_AI_MODE);
        KeepFromBase();
    }

    // These buttons read as enabled even with no agent; Click does nothing in that case.
    bool Shown() const override { return true; }

    uint32_t Image() const override
    {
        const CharCliHeroActive* hero = m_agent ? CharCliHeroGetByAgent(m_agent) : nullptr;
        // Images come in pairs, the plain one first and then the one for the hero's current mode.
        // Mode 1 shows image 2, or image 3 while it is active.
        return 2 * m_aiMode + (hero && hero->aiMode == m_aiMode ? 1 : 0);
    }

    void SetMode(uint32_t mode)
    {
        // The mode indexes the text table and picks the image, so it is checked before it is
        // stored.
        ASSERT_MSG(mode < CHAR_AI_MODES, "aiMode < CHAR_AI_MODES");
        m_aiMode = mode;
        m_tip = AgentCommanderSetTip(m_frameId, AGENTCMD_TEXT_AI[mode], {});
        FrameInvalidateContent(m_frameId);
    }

    // Sends a request and leaves the face alone; the redraw follows when CHAR_UI_MSG_HERO_AI_MODE
    // arrives.
    void Click() override
    {
        if (m_agent && CharCliHeroGetByAgent(m_agent))
            CharCliHeroSetAiMode(m_agent, m_aiMode);
    }

    uint32_t m_agent = 0;
    uint32_t m_aiMode = 0;
};

//============================================================================
// Target button

class CAgentCmdTarget : public CAgentCmdButton
{
  public:
    void OnCreate(void*) override
    {
        // These are the events that can change the button's state or its tip;
        // AgentCommanderTargetProc sorts out which of them concern this hero.
        const uint32_t heard[] = {AV_MSG_TARGETS, GM_BUNDLE_UI_PICKED_UP, GM_BUNDLE_UI_DROPPED,
                                  CHAR_UI_MSG_HERO_TARGET, AV_MSG_CHAR_CREATED};
        for (uint32_t id : heard)
            FrameRegisterMessage(m_frameId, id);
        // With no agent set yet this disables the button and clears its tip.
        Refresh();
        KeepFromBase();
    }

    const CharCliHeroActive* Hero() const
    {
        // Looked up on each use and not kept, so the button notices when its agent is no longer a
        // hero.
        return m_agent ? CharCliHeroGetByAgent(m_agent) : nullptr;
    }
    uint32_t Bundle() const { return m_agent ? CharCliAgentGetBundleItem(m_agent) : 0; }

    bool Enabled() const
    {
        if (MissionCliGetMap() != MISSION_MAP_GAME || !Hero())
            return false;
        const uint32_t target = AvGetTarget();
        // One of three things is enough: a bundle to drop, a lock to release, or a current target
        // that can be locked.
        return Bundle() || Hero()->target ||
               (target && AgentIsValid(target) && AgentCommanderIsFlagTarget(target));
    }

    uint32_t Image() const override
    {
        // Read from the frame's enabled state, so Refresh has to set that state before the face is
        // drawn again.
        if (!FrameIsEnabled(m_frameId))
            return AGENT_COMMANDER_TARGET_DISABLED;
        // A carried bundle outranks a locked target, in the same order as in Click and Tip.
        if (Bundle())
            return AGENT_COMMANDER_TARGET_BUNDLE;
        const CharCliHeroActive* hero = Hero();
        return hero && hero->target ? AGENT_COMMANDER_TARGET_LOCKED : AGENT_COMMANDER_TARGET_NONE;
    }

    void RefreshTip() { m_tip = Tip(); }

    // Sets the tooltip as well as choosing it, and returns its text id. The first matching case
    // wins, so the order of the tests is the order of importance.
    uint32_t Tip() const
    {
        const CharCliHeroActive* hero = Hero();
        if (!hero)
            return AgentCommanderSetTip(m_frameId, 0, {});
        const char16_t* name = AgentCommanderName(m_agent);
        if (const uint32_t bundle = Bundle())
            return AgentCommanderSetTip(m_frameId, AGENTCMD_TEXT_BUNDLE,
                                        {name, ItemCliGetName(bundle, 0, 1)});
        // Stands behind the bundle test, so a carried bundle is named on any map.
        if (MissionCliGetMap() != MISSION_MAP_GAME)
            return AgentCommanderSetTip(m_frameId, AGENTCMD_TEXT_OUTPOST, {name});
        // A lock is named even while the player has another target selected.
        if (hero->target)
            return AgentCommanderSetTip(m_frameId, AGENTCMD_TEXT_LOCKED,
                                        {name, AgentCommanderName(hero->target)});
        const uint32_t target = AvGetTarget();
        if (target && AgentIsValid(target) && AgentCommanderIsFlagTarget(target))
            return AgentCommanderSetTip(m_frameId, AGENTCMD_TEXT_CAN_LOCK,
                                        {name, AgentCommanderName(target)});
        return AgentCommanderSetTip(m_frameId, AGENTCMD_TEXT_NO_TARGET, {name});
    }

    // Enables first, because the image depends on it, and asks for the redraw last.
    void Refresh()
    {
        FrameEnable(m_frameId, Enabled());
        RefreshTip();
        FrameInvalidateContent(m_frameId);
    }

    void Click() override
    {
        // Tested here because a click can also come by message, not only from the mouse.
        if (!FrameIsEnabled(m_frameId))
            return;
        if (Bundle()) {
            // The player's own character has a request of its own; any other agent is named in the
            // request.
            if (m_agent == CharCliAgentGetControlled())
                CharCliControlledRequest();
            else
                CharCliHeroDropBundle(m_agent);
        } else {
            const CharCliHeroActive* hero = Hero();
            // An enabled button had a hero at its last Refresh, and the next line reads the
            // record.
            ASSERT_MSG(hero, "hero");
            // Works as a toggle: with agent 57 locked it sends 0, and with no lock and 57 as the
            // current target it sends 57.
            CharCliHeroSetTarget(m_agent, hero->target ? 0 : AvGetTarget());
        }
        FrameInvalidateContent(m_frameId);
    }

    uint32_t m_agent = 0;
};

int32_t AgentCommanderAiProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Two rows of four cells; the modes use 2 * CHAR_AI_MODES of them.
    const AgentcmdArt art = {&s_aiButtonImageList, &s_aiHighlightImageList, AGENTCMD_ART_AI,
                             2 * CHAR_AI_MODES, GrDims{128, 64}};
    // The button's own messages need the object. With none bound, everything falls through to the
    // shared procedure.
    if (auto* button = static_cast<CAgentCmdAiButton*>(UiCtlBoundOrNull(hdr))) {
        switch (hdr->msgId) {
            case AGENT_COMMANDER_MSG_SET_AGENT:
                // The id comes by address, and null takes the agent away.
                button->m_agent = msg ? *static_cast<const uint32_t*>(msg) : 0;
                FrameInvalidateContent(hdr->frameId);
                return 0;
            case AGENT_COMMANDER_MSG_SET_MODE:
                if (msg)
                    button->SetMode(*static_cast<const uint32_t*>(msg));
                return 0;
            case CHAR_UI_MSG_HERO_AI_MODE:
                // Every mode button of this hero redraws, not only the new one, since the former
                // mode's button has to lose its pressed face.
                if (AgentcmdHeroAgent(msg) == button->m_agent)
                    FrameInvalidateContent(hdr->frameId);
                return 0;
            default:
                break;
        }
    }
    return AgentcmdButtonProc<CAgentCmdAiButton>(hdr, msg, out, art);
}

int32_t AgentCommanderTargetProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Four faces side by side: 4 times 32 fills the sheet's width of 128.
    const AgentcmdArt art = {&s_targetButtonImageList, &s_targetHighlightImageList,
                             AGENTCMD_ART_TARGET, 4, GrDims{128, 32}};
    if (auto* button = static_cast<CAgentCmdTarget*>(UiCtlBoundOrNull(hdr))) {
        switch (hdr->msgId) {
            case AGENT_COMMANDER_MSG_SET_AGENT:
                button->m_agent = msg ? *static_cast<const uint32_t*>(msg) : 0;
                button->Refresh();
                return 0;
            case AV_MSG_TARGETS:
                // The player's target matters to every target button, so no agent is compared
                // here.
                button->Refresh();
                return 0;
            case GM_BUNDLE_UI_PICKED_UP:
            case GM_BUNDLE_UI_DROPPED:
                // The first word of both bundle messages is compared as the id of the carrier.
                if (msg && *static_cast<const uint32_t*>(msg) == button->m_agent)
                    button->Refresh();
                return 0;
            case CHAR_UI_MSG_HERO_TARGET:
                if (AgentcmdHeroAgent(msg) == button->m_agent)
                    button->Refresh();
                return 0;
            case AV_MSG_CHAR_CREATED: {
                const CharCliHeroActive* hero = button->Hero();
                // The name of the locked target may become known only once its character exists.
                // The tip alone is renewed, because the lock by itself already settles the enabled
                // state and the face.
                if (msg && hero && hero->target &&
                    *static_cast<const uint32_t*>(msg) == hero->target)
                    button->RefreshTip();
                return 0;
            }
            default:
                break;
        }
    }
    return AgentcmdButtonProc<CAgentCmdTarget>(hdr, msg, out, art);
}

//============================================================================
// Window

class CAgentCommander : public CAgentCmdWindow
{
  public:
    // Creates the children, then registers for messages, then tells the parent. The window has no
    // agent yet; it comes later through SetAgent.
    void OnCreate(void*) override
    {
        KeepFromBase();
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode) {
            const uint32_t button = FrameCreate(m_frameId, AGENTCMD_AI_BUTTON_STYLES,
                                                AGENT_COMMANDER_CHILD_AI_FIRST + mode,
                                                AgentCommanderAiProc, nullptr, nullptr);
            // Passes the address of the loop variable, so the button has to copy the mode, as
            // SetMode does.
            FrameSendMessage(button, AGENT_COMMANDER_MSG_SET_MODE, &mode, nullptr);
        }
        AgentcmdMakeDoll(m_frameId, AGENT_COMMANDER_CHILD_DOLL);
        FrameCreate(m_frameId, AGENTCMD_EFFECTS_STYLES, AGENT_COMMANDER_CHILD_EFFECTS, GmEffectProc,
                    nullptr, nullptr);
        // The style is chosen from the map once, when the window is created.
        FrameCreate(m_frameId,
                    MissionCliGetMap() == MISSION_MAP_GAME ? AGENTCMD_SKILL_BAR_GAME
                                                           : AGENTCMD_SKILL_BAR_OUTPOST,
                    AGENT_COMMANDER_CHILD_SKILL_BAR, SkillBarProc, nullptr, nullptr);
        FrameCreate(m_frameId, AGENTCMD_ENERGY_STYLES, AGENT_COMMANDER_CHILD_ENERGY,
                    AgentStatusBarProc, nullptr, nullptr);
        FrameCreate(m_frameId, AGENTCMD_HEALTH_STYLES, AGENT_COMMANDER_CHILD_HEALTH,
                    AgentStatusBarProc, nullptr, nullptr);
        FrameCreate(m_frameId, AGENTCMD_AI_BUTTON_STYLES, AGENT_COMMANDER_CHILD_TARGET,
                    AgentCommanderTargetProc, nullptr, nullptr);
        FrameCreate(m_frameId, AGENTCMD_EFFECTS_SMALL_STYLES, AGENT_COMMANDER_CHILD_EFFECTS_SMALL,
                    GmEffectProc, nullptr, nullptr);
        // All but the is-open query can change the title: level, professions and name, and a
        // roster move that may give the hero another commander number.
        for (uint32_t id : {AV_MSG_LEVEL, AV_MSG_PROFESSIONS, GM_AGENT_UI_MSG_NAME,
                            AGENT_COMMANDER_UI_MSG_IS_OPEN, GM_UI_MSG_HERO_ROSTER_MOVED})
            FrameRegisterMessage(m_frameId, id);
        // Last, so that a parent answering with an agent finds all children in place.
        FrameNotifyParent(m_frameId, AGENTCMD_NOTIFY_CREATED, 0, 0);
    }

    void OnCloseRequest(void*) override
    {
        // A copy is sent, so no listener can change m_agent through the pointer.
        uint32_t agent = m_agent;
        FrameBroadcastMessage(AGENT_COMMANDER_UI_MSG_CLOSED, &agent, nullptr);
    }

    FramePoint Client() const override { return AGENTCMD_CLIENT; }

    void SetAgent(uint32_t agent)
    {
        // Setting the same agent again neither rebuilds the title nor repeats the opened
        // broadcast. A new window holds 0, so setting 0 on it does nothing.
        if (agent == m_agent)
            return;
        // Stored before SetTitle, which reads it from here.
        m_agent = agent;
        SetTitle();
        // The window's own buttons take the agent by address; the bars and
        // effect rows take the id itself.
        for (uint32_t code :
             {uint32_t(AGENT_COMMANDER_CHILD_TARGET), uint32_t(AGENT_COMMANDER_CHILD_AI_FIRST),
              AGENT_COMMANDER_CHILD_AI_FIRST + 1u, AGENT_COMMANDER_CHILD_AI_FIRST + 2u})
            FrameSendMessage(FrameGetChild(m_frameId, code), AGENT_COMMANDER_MSG_SET_AGENT, &agent,
                             nullptr);
        AgentcmdTellAgent(m_frameId, agent,
                          {{AGENT_COMMANDER_CHILD_EFFECTS, GM_EFFECT_MSG_SET_AGENT},
                           {AGENT_COMMANDER_CHILD_EFFECTS_SMALL, GM_EFFECT_MSG_SET_AGENT},
                           {AGENT_COMMANDER_CHILD_ENERGY, AGENT_STATUS_MSG_SET_AGENT},
                           {AGENT_COMMANDER_CHILD_HEALTH, AGENT_STATUS_MSG_SET_AGENT},
                           {AGENT_COMMANDER_CHILD_SKILL_BAR, SKILL_BAR_MSG_SET_AGENT}});
        AgentcmdShowInDoll(FrameGetChild(m_frameId, AGENT_COMMANDER_CHILD_DOLL), agent);
        // Sent last, when the title and the children already show the new agent.
        FrameBroadcastMessage(AGENT_COMMANDER_UI_MSG_OPENED, &agent, nullptr);
    }

    // A hero names its commander number; any other agent, and a hero that
    // holds no commander slot, gets the plain title.
    void SetTitle()
    {
        // An agent the clients know no name or profession of yet shows the
        // mark of a missing value in its place.
        const char16_t* profession = GmFormatAgentProfessionText(m_agent, true);
        const char16_t* name = CharCliAgentGetName(m_agent);
        if (!profession || !profession[0])
            profession = TextEncodeId(UI_TEXT_NONE);
        if (!name || !name[0])
            name = TextEncodeId(UI_TEXT_NONE);
        CTextBuffer title;
        // The slot is asked only for an agent that is a hero; null leads to the plain title.
        const GmHeroCommander* slot =
            CharCliHeroGetByAgent(m_agent) ? HeroCommanderGetSlot(m_agent) : nullptr;
        // Keeps the title's text id so that AGENT_COMMANDER_MSG_GET_STATE can report which title
        // is shown.
        m_title = slot ? AGENTCMD_TEXT_TITLE_HERO : AGENTCMD_TEXT_TITLE;
        // Slots count from 0 and titles from 1, so slotIndex 2 is shown as 3.
        if (slot)
            TextEncodeToBuffer(&title, AGENTCMD_TEXT_TITLE_HERO, TEXT_PARAM_NUMBER_1,
                               slot->slotIndex + 1, TEXT_PARAM_CODED_1, profession,
                               TEXT_PARAM_CODED_2, name, TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&title, AGENTCMD_TEXT_TITLE, TEXT_PARAM_CODED_1, profession,
                               TEXT_PARAM_CODED_2, name, TEXT_PARAM_END);
        FrameSetTitle(m_frameId, title.Ptr());
    }

    void Layout(float width, float height) const override
    {
        // The space still free, with y pointing up. Each step places something and moves an edge
        // inward. The figures below take the 300 by 84 client and a skill bar that measures 32
        // high.
        FrameRect margins{0, 0, width, height};
        const uint32_t target = FrameGetChild(m_frameId, AGENT_COMMANDER_CHILD_TARGET);
        FrameSetRect(target, FramePoint{0, 0}, FramePoint{AGENTCMD_CELL, AGENTCMD_CELL});
        // The bar starts at x = 34, after the 32 wide target button and a gap of 2.
        margins.left += AGENTCMD_CELL + 2;
        const uint32_t bar = FrameGetChild(m_frameId, AGENT_COMMANDER_CHILD_SKILL_BAR);
        const FramePoint barSize =
            FrameMeasure(bar, FramePoint{std::max(0.0f, margins.right - margins.left), 0});
        FrameSetRect(bar, FramePoint{margins.left, 0}, barSize);
        // At least as high as the target button, so that the doll clears both even if the bar is
        // lower.
        const float row = std::max(AGENTCMD_CELL, barSize.y);
        margins.bottom += row + 3;
        margins.left = 3;
        // The doll is a square as high as the space left above the row: 84 - 35 = 49.
        const float side = std::max(0.0f, margins.top - margins.bottom);
        FrameSetRect(FrameGetChild(m_frameId, AGENT_COMMANDER_CHILD_DOLL),
                     FramePoint{margins.left, margins.bottom}, FramePoint{side, side});
        margins.left += side;
        margins.bottom += 2;
        margins.top -= 2;
        // The mode buttons are 8 smaller than the doll: 41 when the doll is 49.
        const float button = std::max(0.0f, side - 8);
        float right = margins.right;
        // Runs from the last mode down to 0, since the buttons are placed from the right: x is
        // 259, 218, then 177. The test comes before the decrement, so the unsigned counter still
        // reaches 0 in the body.
        for (uint32_t code = CHAR_AI_MODES; code-- > 0;) {
            right -= button;
            FrameSetRect(FrameGetChild(m_frameId, AGENT_COMMANDER_CHILD_AI_FIRST + code),
                         FramePoint{right, margins.top - button}, FramePoint{button, button});
        }
        // What lies between doll and buttons is left for the bars: from x = 56 to 175, which is
        // 119 wide.
        margins.right = right - 2;
        margins.left += 4;
        // Health takes the upper half and energy the lower. From 37 to 82 each gets 22.5.
        const float half = std::max(0.0f, margins.top - margins.bottom) / 2;
        const float barWidth = std::max(0.0f, margins.right - margins.left);
        FrameSetRect(FrameGetChild(m_frameId, AGENT_COMMANDER_CHILD_HEALTH),
                     FramePoint{margins.left, margins.bottom + half}, FramePoint{barWidth, half});
        FrameSetRect(FrameGetChild(m_frameId, AGENT_COMMANDER_CHILD_ENERGY),
                     FramePoint{margins.left, margins.bottom}, FramePoint{barWidth, half});
        // The effect rows hang below the window.
        AgentcmdPlaceEffectRows(FrameGetChild(m_frameId, AGENT_COMMANDER_CHILD_EFFECTS_SMALL),
                                std::min(AGENTCMD_EFFECTS_SMALL, barSize.y),
                                FrameGetChild(m_frameId, AGENT_COMMANDER_CHILD_EFFECTS), barSize.y,
                                width);
    }

    uint32_t m_agent = 0;
    uint32_t m_title = 0;
};

} // namespace

// Agent 0, an invalid agent, one that is no character and one without a name all read as "no
// name". The tests run from left to right, so the type is asked only of a valid agent.
const char16_t* AgentCommanderName(uint32_t agent)
{
    const char16_t* name = agent && AvValidate(agent) && AvGetType(agent) == AV_TYPE_CHAR
                               ? CharCliAgentGetName(agent)
                               : nullptr;
    return name ? name : TextEncodeId(UI_TEXT_NO_NAME);
}

// Returns the text id it was given, which the buttons keep as m_tip; text 0 removes the tooltip.
// The strings must match the placeholders of the text, in order.
uint32_t AgentCommanderSetTip(uint32_t frame, uint32_t text,
                              std::initializer_list<const char16_t*> names)
{
    if (!text) {
        FrameClearTooltip(frame);
        return 0;
    }
    // A name the clients no longer know (an item record gone, an empty
    // name from the server) reads as "no name" rather than as a broken
    // coded parameter.
    const char16_t* name[2] = {nullptr, nullptr};
    unsigned index = 0;
    // Names after the second are ignored, as the array holds two.
    for (const char16_t* given : names)
        if (index < 2)
            name[index++] = given && given[0] ? given : TextEncodeId(UI_TEXT_NO_NAME);
    // The count of names given picks the call, so a text without placeholders gets no parameters.
    const char16_t* coded =
        names.size() >= 2   ? TextEncode(text, TEXT_PARAM_CODED_1, name[0], TEXT_PARAM_CODED_2,
                                         name[1], TEXT_PARAM_END)
        : names.size() == 1 ? TextEncode(text, TEXT_PARAM_CODED_1, name[0], TEXT_PARAM_END)
                            : TextEncodeId(text);
    // The tooltip wants its size in bytes with the closing zero: 10 characters make 22 bytes.
    size_t chars = 0;
    while (coded[chars])
        ++chars;
    FrameSetTooltip(frame, 0, UiTipTextProc, const_cast<char16_t*>(coded),
                    unsigned((chars + 1) * sizeof(char16_t)));
    return text;
}

void AgentCommanderDrawButton(uint32_t frame, const FrameContentBuiltRec& built,
                              HFrameImageList images, uint32_t image, HFrameImageList highlight)
{
    // Centres a 32 unit box, so the face keeps its size in a larger or smaller button. A client 41
    // wide gives 4.5 to 36.5.
    const FrameRect box{
        (built.clientWidth - AGENTCMD_CELL) / 2, (built.clientHeight - AGENTCMD_CELL) / 2,
        (built.clientWidth + AGENTCMD_CELL) / 2, (built.clientHeight + AGENTCMD_CELL) / 2};
    // Bit n of invalidLayers stands for layer n, and a layer is set only when it is being rebuilt.
    // The face is on layer 0.
    if ((built.invalidLayers & 1) && images)
        FrameSetLayerImage(frame, box, images, image, 0, nullptr);
    // The highlight is on layer 5, over the face, and is set only while this frame has the mouse
    // focus.
    if ((built.invalidLayers & (1u << 5)) && highlight && FrameGetMouseFocus() == frame)
        FrameSetLayerImage(frame, box, highlight, 0, 5, nullptr);
}

// The agent must be valid, so callers test it first. Anything but a character answers false before
// the relation is asked.
bool AgentCommanderIsFlagTarget(uint32_t agent)
{
    ASSERT_MSG(AvValidate(agent), "AvValidate(agentId)");
    if (AvGetType(agent) != AV_TYPE_CHAR)
        return false;
    const uint8_t relation = AvCharGetRelation(agent);
    return relation == 2 || relation == 3;
}

int32_t AgentCommanderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* window = static_cast<CAgentCommander*>(UiCtlBoundOrNull(hdr));
    // Creation comes through here, since the object does not exist before it.
    if (!window)
        return AgentcmdWindowProc<CAgentCommander>(hdr, msg, out);
    switch (hdr->msgId) {
        case AGENT_COMMANDER_MSG_SET_AGENT:
            if (msg)
                window->SetAgent(*static_cast<const uint32_t*>(msg));
            return 0;
        case AGENT_COMMANDER_MSG_GET_STATE:
            // Uses the buttons' state record: image 0, the title's text id in place of the tip,
            // and always shown.
            FrameAnswerValue<AgentCommanderButtonState>(out, {0, window->m_title, true});
            return 0;
        case AGENT_COMMANDER_UI_MSG_IS_OPEN:
            ASSERT_MSG(out, "isOpen");
            // Writes only a yes, so several windows can answer one broadcast and the asker has to
            // start from 0. A window without an agent never says yes.
            if (msg && *static_cast<const uint32_t*>(msg) == window->m_agent && window->m_agent)
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        case AV_MSG_LEVEL:
        case AV_MSG_PROFESSIONS:
        case GM_AGENT_UI_MSG_NAME:
        case GM_UI_MSG_HERO_ROSTER_MOVED:
            // These messages reach every open commander; the first word tells whose title is out
            // of date.
            if (window->m_agent && msg && *static_cast<const uint32_t*>(msg) == window->m_agent)
                window->SetTitle();
            return 0;
        default:
            return AgentcmdWindowProc<CAgentCommander>(hdr, msg, out);
    }
}

//============================================================================
// Pet commander

namespace {

// The same art id as the hero's AI buttons, held in image lists of its own.
const uint32_t PETCMD_ART_MODES = 0x0104125A;
const uint32_t PETCMD_TEXT_TITLE = 63271;
// Read only for modes other than CHAR_AI_MODE_AGGRESSIVE, whose tip names the target instead.
const uint32_t PETCMD_TEXT_MODE[CHAR_AI_MODES] = {0, 58775, 58776};
// The window's answers to its mode buttons.
const uint32_t PETCMD_MSG_SHOWN_MODE = 71, PETCMD_MSG_TARGET = 72, PETCMD_MSG_SET_TARGET = 73,
               PETCMD_MSG_AI_MODE = 74;

HFrameImageList s_petButtonImageList, s_petHighlightImageList;

// Declared early because the window class creates its buttons with it, while its definition needs
// both classes.
int32_t PetCommanderModeProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t PetcmdAsk(uint32_t window, uint32_t msgId)
{
    return FrameAsk<uint32_t>(window, msgId);
}

// A live character view the pet may attack.
bool PetcmdAttackable(uint32_t target)
{
    // AgentCommanderIsFlagTarget asserts on an invalid agent, so the zero and validity tests have
    // to stand before it.
    return target && AvValidate(target) && AvGetType(target) == AV_TYPE_CHAR &&
           AgentCommanderIsFlagTarget(target);
}

// The word a create parameter points at (0 without one).
uint32_t PetcmdCreateWord(void* msg)
{
    const auto* word = FrameCreateParam<uint32_t>(msg);
    return word ? *word : 0;
}

// Has no copy of the pet or its target; both are asked from the parent by message, so the button
// works only inside a pet commander.
class CPetCmdButton : public CAgentCmdButton
{
  public:
    void OnCreate(void* msg) override
    {
        // The mode comes with creation because the lines below already depend on it.
        m_aiMode = PetcmdCreateWord(msg);
        ASSERT_MSG(m_aiMode < CHAR_AI_MODES, "m_aiMode < CHAR_AI_MODES");
        // The other modes do not depend on the player's target and need not hear of it.
        if (m_aiMode == CHAR_AI_MODE_AGGRESSIVE)
            FrameRegisterMessage(m_frameId, AV_MSG_TARGETS);
        Refresh();
        KeepFromBase();
    }

    // A sent click presses even a disabled button; the enabled test is in MouseClick alone.
    void Click() override { Press(); }
    // The mouse presses only an enabled button.
    void MouseClick() override
    {
        if (FrameIsEnabled(m_frameId))
            Press();
    }

    uint32_t Window() const { return FrameGetParent(m_frameId); }
    uint32_t Pet() const { return PetcmdAsk(Window(), PET_COMMANDER_MSG_GET_PET); }

    void Refresh()
    {
        const uint32_t pet = Pet();
        // The plain modes have a fixed tip and are not enabled or disabled here.
        if (m_aiMode != CHAR_AI_MODE_AGGRESSIVE) {
            m_tip = AgentCommanderSetTip(m_frameId, PETCMD_TEXT_MODE[m_aiMode], {});
            FrameInvalidateContent(m_frameId);
            return;
        }
        CharCliPet summary;
        // Only the success of the call matters, as a sign that the client knows the pet; the
        // summary itself is not read.
        const bool known = pet && CharCliAgentGetSummary(pet, &summary);
        const uint32_t locked = PetcmdAsk(Window(), PETCMD_MSG_TARGET);
        const uint32_t target = AvGetTarget();
        // A lock alone keeps the button enabled, so that the player can release it with no target
        // selected.
        FrameEnable(m_frameId, known && (locked || PetcmdAttackable(target)));
        if (!pet)
            m_tip = AgentCommanderSetTip(m_frameId, 0, {});
        else if (locked)
            m_tip = AgentCommanderSetTip(m_frameId, AGENTCMD_TEXT_LOCKED,
                                         {AgentCommanderName(pet), AgentCommanderName(locked)});
        else if (PetcmdAttackable(target))
            m_tip = AgentCommanderSetTip(m_frameId, AGENTCMD_TEXT_CAN_LOCK,
                                         {AgentCommanderName(pet), AgentCommanderName(target)});
        else
            m_tip =
                AgentCommanderSetTip(m_frameId, AGENTCMD_TEXT_NO_TARGET, {AgentCommanderName(pet)});
        FrameInvalidateContent(m_frameId);
    }

    uint32_t Image() const override
    {
        // CHAR_AI_MODES is no button's mode, so with no other answer from the window no button
        // reads as pressed.
        const uint32_t shown = FrameAsk<uint32_t>(Window(), PETCMD_MSG_SHOWN_MODE, CHAR_AI_MODES);
        return 2 * m_aiMode + (shown == m_aiMode ? 1 : 0);
    }

    // Settles target and mode first, then tells the window, then sends both requests. With 57
    // locked and selected, the aggressive button sends target 0 and the remembered mode; with 80
    // selected it sends 80 and its own mode.
    void Press() const
    {
        const uint32_t pet = Pet();
        if (!pet)
            return;
        // A plain mode leaves the target at 0, so choosing one also releases a lock.
        uint32_t target = 0, mode = m_aiMode;
        if (m_aiMode == CHAR_AI_MODE_AGGRESSIVE) {
            const uint32_t current = AvGetTarget();
            // No target, or the one already locked, means release: the pet goes back to the mode
            // the window remembers.
            if (!current || current == PetcmdAsk(Window(), PETCMD_MSG_TARGET)) {
                mode = PetcmdAsk(Window(), PETCMD_MSG_AI_MODE);
            } else {
                target = current;
            }
        }
        // The window learns the target before the requests go out. It ignores reported modes while
        // it holds a target, so the aggressive mode set below does not replace the remembered one.
        FrameSendMessage(Window(), PETCMD_MSG_SET_TARGET, &target, nullptr);
        CharCliHeroSetTarget(pet, target);
        CharCliHeroSetAiMode(pet, mode);
    }

    uint32_t m_aiMode = 0;
};

// The pet is fixed at creation. Target and mode follow the client's messages, and the mode is held
// back while a target is locked so that it can be restored.
class CPetCommander : public CAgentCmdWindow
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        // Stored before the buttons are created, because each of them asks for the pet in its own
        // OnCreate.
        m_pet = PetcmdCreateWord(msg);
        CharCliPet summary;
        if (m_pet && CharCliAgentGetSummary(m_pet, &summary)) {
            // A mode out of range becomes 0, so that the shown mode always matches one of the
            // buttons.
            m_aiMode = summary.aiMode < CHAR_AI_MODES ? summary.aiMode : 0;
            m_target = summary.target;
        }
        // Every button reads its mode through this pointer while it is being created, so the loop
        // variable lives long enough.
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            FrameCreate(m_frameId, 0, PET_COMMANDER_CHILD_MODE_FIRST + mode, PetCommanderModeProc,
                        &mode, nullptr);
        AgentcmdShowInDoll(AgentcmdMakeDoll(m_frameId, PET_COMMANDER_CHILD_DOLL), m_pet);
        FrameCreate(m_frameId, AGENTCMD_EFFECTS_STYLES, PET_COMMANDER_CHILD_EFFECTS, GmEffectProc,
                    nullptr, nullptr);
        FrameCreate(m_frameId, AGENTCMD_HEALTH_STYLES, PET_COMMANDER_CHILD_BAR, AgentStatusBarProc,
                    nullptr, nullptr);
        FrameCreate(m_frameId, AGENTCMD_EFFECTS_SMALL_STYLES, PET_COMMANDER_CHILD_EFFECTS_SMALL,
                    GmEffectProc, nullptr, nullptr);
        AgentcmdTellAgent(m_frameId, m_pet,
                          {{PET_COMMANDER_CHILD_EFFECTS, GM_EFFECT_MSG_SET_AGENT},
                           {PET_COMMANDER_CHILD_EFFECTS_SMALL, GM_EFFECT_MSG_SET_AGENT},
                           {PET_COMMANDER_CHILD_BAR, AGENT_STATUS_MSG_SET_AGENT}});
        SetTitle();
        for (uint32_t id :
             {PET_COMMANDER_UI_MSG_IS_OPEN, CHAR_UI_MSG_PET_RENAMED, CHAR_UI_MSG_PET_REMOVED,
              CHAR_UI_MSG_PET_AI_MODE, CHAR_UI_MSG_PET_TARGET})
            FrameRegisterMessage(m_frameId, id);
        // Sent last, when the title, the children and the registrations are complete.
        FrameBroadcastMessage(PET_COMMANDER_UI_MSG_OPENED, &m_pet, nullptr);
    }

    void OnCloseRequest(void*) override
    {
        uint32_t pet = m_pet;
        FrameBroadcastMessage(PET_COMMANDER_UI_MSG_CLOSED, &pet, nullptr);
    }

    FramePoint Client() const override { return PETCMD_CLIENT; }

    void SetTitle() const
    {
        // A copy, because the method is const and the broadcast takes a pointer that allows
        // writing.
        uint32_t pet = m_pet;
        // The number is not kept here; it comes from whoever answers the broadcast.
        const uint32_t number =
            FrameBroadcastAsk<uint32_t>(PET_COMMANDER_UI_MSG_GET_NUMBER, 0, &pet);
        CharCliPet summary;
        CTextBuffer title;
        // A known pet's name is plain text and goes in as a literal, while the fallback is coded
        // text. The two kinds of parameter need separate calls.
        if (m_pet && CharCliAgentGetSummary(m_pet, &summary))
            TextEncodeToBuffer(&title, PETCMD_TEXT_TITLE, TEXT_PARAM_NUMBER_1, number,
                               TEXT_PARAM_LITERAL_1, summary.name, TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&title, PETCMD_TEXT_TITLE, TEXT_PARAM_NUMBER_1, number,
                               TEXT_PARAM_CODED_1, TextEncodeId(UI_TEXT_NO_NAME),
                               TEXT_PARAM_END);
        FrameSetTitle(m_frameId, title.Ptr());
    }

    void RefreshButtons()
    {
        // The message serves only to make each button refresh and ask the window again; the button
        // does not read the pet passed with it.
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            if (const uint32_t button =
                    FrameGetChild(m_frameId, PET_COMMANDER_CHILD_MODE_FIRST + mode))
                FrameSendMessage(button, AGENT_COMMANDER_MSG_SET_AGENT, &m_pet, nullptr);
    }

    void Layout(float width, float height) const override
    {
        const float cell = AGENTCMD_CELL;
        // Lines the buttons up at the top right. In the 200 by 70 client they start at x = 104,
        // 136 and 168, with y = 38.
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
            FrameSetRect(FrameGetChild(m_frameId, PET_COMMANDER_CHILD_MODE_FIRST + mode),
                         FramePoint{width - cell * float(CHAR_AI_MODES - mode), height - cell},
                         FramePoint{cell, cell});
        // The doll is a square of the full height, 70 in the fixed client.
        const float side = std::max(0.0f, height);
        FrameSetRect(FrameGetChild(m_frameId, PET_COMMANDER_CHILD_DOLL), FramePoint{0, 0},
                     FramePoint{side, side});
        // The bar fills the space right of the doll and under the buttons: from x = 74, 126 wide
        // and 36 high.
        FrameSetRect(
            FrameGetChild(m_frameId, PET_COMMANDER_CHILD_BAR), FramePoint{side + 4, 0},
            FramePoint{std::max(0.0f, width - side - 4), std::max(0.0f, height - cell - 2)});
        AgentcmdPlaceEffectRows(FrameGetChild(m_frameId, PET_COMMANDER_CHILD_EFFECTS_SMALL),
                                AGENTCMD_EFFECTS_SMALL,
                                FrameGetChild(m_frameId, PET_COMMANDER_CHILD_EFFECTS), cell, width);
    }

    uint32_t m_pet = 0;
    // The mode to return to after a lock. After creation it changes only while no target is
    // locked.
    uint32_t m_aiMode = 0;
    // The agent locked as the pet's target, 0 for none.
    uint32_t m_target = 0;
};

int32_t PetCommanderModeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const AgentcmdArt art = {&s_petButtonImageList, &s_petHighlightImageList, PETCMD_ART_MODES,
                             2 * CHAR_AI_MODES, GrDims{128, 64}};
    // Both messages only mean that something may have changed, so their data is not read.
    switch (hdr->msgId) {
        case AGENT_COMMANDER_MSG_SET_AGENT:
        case AV_MSG_TARGETS:
            if (auto* button = static_cast<CPetCmdButton*>(UiCtlBoundOrNull(hdr))) {
                button->Refresh();
                return 0;
            }
            break;
        default:
            break;
    }
    return AgentcmdButtonProc<CPetCmdButton>(hdr, msg, out, art);
}

} // namespace

int32_t PetCommanderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* window = static_cast<CPetCommander*>(UiCtlBoundOrNull(hdr));
    if (!window)
        return AgentcmdWindowProc<CPetCommander>(hdr, msg, out);
    // The pet messages are read as plain words: the pet's id first, then the new mode or target
    // where there is one.
    const uint32_t* words = static_cast<const uint32_t*>(msg);
    switch (hdr->msgId) {
        case PET_COMMANDER_MSG_GET_PET:
            FrameAnswerValue<uint32_t>(out, window->m_pet);
            return 0;
        case PETCMD_MSG_SHOWN_MODE:
            // While a target is locked the attack button shows pressed.
            FrameAnswerValue<uint32_t>(out, window->m_target ? CHAR_AI_MODE_AGGRESSIVE
                                                             : window->m_aiMode);
            return 0;
        case PETCMD_MSG_AI_MODE:
            // Gives the remembered mode even under a lock, unlike the shown mode; Press needs it
            // to undo a lock.
            FrameAnswerValue<uint32_t>(out, window->m_aiMode);
            return 0;
        case PETCMD_MSG_TARGET:
            FrameAnswerValue<uint32_t>(out, window->m_target);
            return 0;
        case PETCMD_MSG_SET_TARGET:
            // Without data the target stays as it is, but the buttons still refresh.
            if (words)
                window->m_target = words[0];
            window->RefreshButtons();
            return 0;
        case PET_COMMANDER_UI_MSG_IS_OPEN:
            if (out && words && words[0] == window->m_pet)
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        case CHAR_UI_MSG_PET_RENAMED:
            if (words && words[0] == window->m_pet)
                window->SetTitle();
            return 0;
        case CHAR_UI_MSG_PET_REMOVED:
            // Returns right after the destruction, so nothing touches the window object once its
            // frame is gone.
            if (words && words[0] == window->m_pet)
                FrameDestroy(hdr->frameId);
            return 0;
        case CHAR_UI_MSG_PET_AI_MODE:
            if (words && words[0] == window->m_pet) {
                // While a target is locked the reported mode is not taken over. A pet in mode 1
                // that is sent to attack therefore returns to mode 1 on release.
                if (!window->m_target && words[1] < CHAR_AI_MODES)
                    window->m_aiMode = words[1];
                window->RefreshButtons();
            }
            return 0;
        case CHAR_UI_MSG_PET_TARGET:
            if (words && words[0] == window->m_pet) {
                // Takes the client's word over what Press stored; 0 ends the lock and the
                // remembered mode shows again.
                window->m_target = words[1];
                window->RefreshButtons();
            }
            return 0;
        default:
            return AgentcmdWindowProc<CPetCommander>(hdr, msg, out);
    }
}
