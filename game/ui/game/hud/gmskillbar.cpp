// The skill bar and its slots, and the use of a skill-bar slot.
#include "game/ui/game/hud/gmskillbar.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/account/accountunlock.h"
#include "game/agentview/agentview.h"
#include "game/char/charclihero.h"
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constkey.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/game/hud/gmhint.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/windows/gmdeckbuilder.h"
#include "game/ui/game/view/gmmsg.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Runs a bar of eight skill slots and the use of a skill from it. SkillBarProc serves the bar,
// which creates the slots, passes agent and border mode down to them and arranges them in a grid;
// SkillSlotProc serves a slot, which keeps the skill and copy of one hot key and pushes their
// state to a picture child. Drops and drags change the bar through the character client, not the
// slot's own fields: those follow when CHAR_UI_MSG_SKILL_BAR or a new agent makes the slot read
// its hot key again.
const unsigned SKBAR_SLOTS = 8;
const uint32_t SKBAR_NO_KEY = CONST_INPUT_KEYS; // the key label of no key
// The slot's index is added to this: the key of slot 2 is action 166.
const uint32_t SKBAR_KEY_ACTION_FIRST_SLOT = 164;
const uint32_t SKBAR_KEY_ACTION_CHAT = 148; // held: the chat key
const uint32_t SKBAR_PREF_FLAG_NO_TIPS = 52;
const uint32_t SKBAR_HINT_FIRST_SLOT = 6;
const uint32_t SKBAR_SKILL_MOVED_FROM = 3068;
const uint32_t SKBAR_SKILL_MOVED_TO = 411;
const uint32_t SKBAR_TEXT_LIMITED_REMOVED = 72196;
const uint32_t SKBAR_TARGET_KIND_OUTPOST = 9;
const int32_t SKBAR_DROP_ACCEPT = 3;
const int32_t SKBAR_DROP_TAKE_AWAY = 5;
const uint32_t SKBAR_IMAGE_STYLES =
    GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS | FRAME_STYLE_FILL_PARENT;
const uint32_t SKBAR_MOUSE_DROP_TARGET = 8;

// Border art by type and edge: the file, the margins {left, top, right,
// bottom}, which sides the art is mirrored on (1 left and right, 2 top and
// bottom), the tooltip's anchors and offset.
struct SkbarModeRow
{
    uint32_t art;
    float margins[4];
    uint32_t mirror;
    uint32_t anchor, align;
    FramePoint tipOffset;
};
// Indexed by type, then edge. Type 1 is for outposts, type 0 for other maps. CSkbarBar::OnMove
// picks the edge: 0 bottom, 1 left, 2 right, 3 top. Right and top reuse the art of left and
// bottom, mirrored and with the two unequal margins exchanged, and the tooltip offset points away
// from the edge.
const SkbarModeRow SKBAR_MODES[SKILL_BAR_MODE_TYPES][SKILL_BAR_MODE_EDGES] = {
    {
        {143021, {16, 11, 16, 7}, 0, 10, 3, {0, 18}},
        {143022, {11, 16, 7, 16}, 0, 12, 10, {18, 0}},
        {143022, {7, 16, 11, 16}, 1, 10, 12, {-18, 0}},
        {143021, {16, 7, 16, 11}, 2, 3, 10, {0, -18}},
    },
    {
        {143023, {16, 11, 16, 7}, 0, 10, 3, {0, 18}},
        {143024, {11, 16, 7, 16}, 0, 12, 10, {18, 0}},
        {143024, {7, 16, 11, 16}, 1, 10, 12, {-18, 0}},
        {143023, {16, 7, 16, 11}, 2, 3, 10, {0, -18}},
    },
};

// UI messages a slot follows.
const uint32_t SKBAR_SLOT_UI_MSGS[] = {
    CHAR_UI_MSG_SKILL_ADRENALINE_GAIN,
    CHAR_UI_MSG_SKILL_ADRENALINE,
    CHAR_UI_MSG_SKILL_DISABLED,
    CHAR_UI_MSG_SKILL_PENDING,
    CHAR_UI_MSG_SKILL_ACTIVE,
    CHAR_UI_MSG_SKILL_RECHARGE,
    CHAR_UI_MSG_SKILL_BAR,
    PREF_MSG_FLAG_CHANGED,
    DECK_BUILDER_UI_MSG_AGENT,
    GM_HINT_UI_MSG_SHOWN,
};

class CSkbarBar : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnBuildContent(void* msg) override;
    void OnMove(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Asks with a full mask and so gets the whole set of style bits.
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }

    uint32_t m_agentId = 0;
    // One past the last valid index, so the first SkbarBarSetMode sees a change and the border
    // drawing can tell that no mode is set.
    uint32_t m_modeEdge = SKILL_BAR_MODE_EDGES; // not yet set
    uint32_t m_modeType = SKILL_BAR_MODE_TYPES; // not yet set
};

// One hot key of one agent. m_skillId and m_skillCopy mirror what the character client holds for
// it, and SkbarRefresh asserts that they agree, so they must be updated before it is called.
class CSkbarSlot : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnSize(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnKeyRemap() override;

    uint32_t m_agentId = 0;
    // Set once in OnCreate from the create parameter; it is both the child's index in the bar and
    // the hot key number.
    uint32_t m_hotKey = 0;
    bool m_darkened = false;
    uint32_t m_skillId = 0;
    // Tells several copies of the same skill on one bar apart; the pending, active and recharge
    // messages are matched by skill and copy.
    uint32_t m_skillCopy = 0;
    uint32_t m_modeEdge = SKILL_BAR_MODE_EDGES;
    uint32_t m_modeType = SKILL_BAR_MODE_TYPES;
};

// Packs a plain number into the message pointer. The receiver takes it back out as a word and must
// not follow it as an address.
void* SkbarWord(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

bool SkbarExplorable()
{
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

uint32_t SkbarImage(const CSkbarSlot* s)
{
    return FrameGetChild(s->m_frameId, SKILL_SLOT_CHILD_IMAGE);
}

void SkbarImageSend(const CSkbarSlot* s, uint32_t msgId, void* msg)
{
    if (const uint32_t image = SkbarImage(s))
        FrameSendMessage(image, msgId, msg, nullptr);
}

void SkbarReadSlot(const CSkbarSlot* s, uint32_t* skill, uint32_t* copy)
{
    *skill = 0;
    *copy = 0;
    // Without an agent the slot reads as skill 0, copy 0, which is the empty slot.
    if (s->m_agentId)
        CharCliSkillGetHotKey(s->m_agentId, s->m_hotKey, skill, copy);
}

bool SkbarIsControlledBar(const CSkbarSlot* s)
{
    // The test for a non-zero agent keeps a slot without an agent from passing as the player's
    // when no character is controlled.
    return s->m_agentId && s->m_agentId == CharCliAgentGetControlled();
}

// ---------------------------------------------------------------------------
// Slot refresh

void SkbarRefreshTooltip(CSkbarSlot* s)
{
    // SKILL_SLOT_STYLE_ALWAYS_TIP overrides the player's wish for no tooltips, but an empty slot
    // has none in either case.
    if (!s->m_skillId || (PrefGetFlag(SKBAR_PREF_FLAG_NO_TIPS) &&
                          !FrameTestStyles(s->m_frameId, SKILL_SLOT_STYLE_ALWAYS_TIP))) {
        FrameClearTooltip(s->m_frameId);
        return;
    }
    uint32_t heroState = 0;
    // 0 for an agent that is no hero, 1 for a hero's enabled slot, 2 for a disabled one. The value
    // is fixed in the tooltip record, which is why a change of the disabled state builds the
    // tooltip anew.
    if (s->m_agentId && CharCliHeroGetByAgent(s->m_agentId))
        heroState = 1 + (CharCliSkillBarIsDisabled(s->m_agentId, s->m_hotKey) ? 1 : 0);
    TipSkillMsgCreate rec{s->m_skillId, heroState, TipSkillMsgCreate::POWER_AGENT_RANK,
                          s->m_agentId, 0};
    FrameSetTooltip(s->m_frameId, 0, SkillTipProc, &rec, sizeof(rec));
}

void SkbarRefreshAdrenaline(CSkbarSlot* s)
{
    // Adrenaline is shown on a game map; elsewhere, and for an empty slot, the null message takes
    // the display away.
    if (s->m_skillId && SkbarExplorable()) {
        GmSkillRow row;
        GmSkillGetRow(s->m_skillId, &row);
        GmCtlSkillAdrenaline charge{CharCliSkillBarGetAdrenaline(s->m_agentId, s->m_hotKey),
                                    row.adrenaline};
        SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, &charge);
    } else {
        SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, nullptr);
    }
}

void SkbarRefreshRecharge(CSkbarSlot* s)
{
    const uint32_t remaining =
        s->m_agentId ? CharCliSkillBarGetRecharge(s->m_agentId, s->m_hotKey) : 0;
    GmCtlSkillCountdown countdown{0, 0};
    // A recharge without an end is sent as infinity in both fields, not as a number of
    // milliseconds.
    if (remaining == CHAR_SKILL_RECHARGE_NO_END) {
        countdown = {std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::infinity()};
    } else if (remaining) {
        GmSkillRow row;
        GmSkillGetRow(s->m_skillId, &row);
        const float seconds = float(remaining) / 1000.0f;
        // The total comes from the skill's row in seconds and is raised if the remaining time is
        // longer. With 12500 ms left and a row value of 10, the picture gets 12.5 of 12.5, so the
        // remainder does not exceed the total.
        float total = row.recharge == GM_SKILL_RECHARGE_NONE ? seconds : float(row.recharge);
        if (total < seconds)
            total = seconds;
        countdown = {seconds, total};
    }
    // Sent with 0 of 0 as well, which ends a countdown left over from an earlier skill or agent.
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &countdown);
}

// Pushes the whole state of the slot to its picture. It reads the hot key again just to check the
// stored skill and copy, so callers store the new values first.
void SkbarRefresh(CSkbarSlot* s)
{
    uint32_t skill = 0, copy = 0;
    SkbarReadSlot(s, &skill, &copy);
    ASSERT_MSG(skill == s->m_skillId, "charCliSkillId == m_skillId");
    ASSERT_MSG(copy == s->m_skillCopy, "charCliSkillCopy == m_skillCopy");
    // An empty slot reports disabled, pending and active as 0 without asking the character client.
    const bool any = s->m_skillId != 0;
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SkbarWord(s->m_skillId));
    SkbarRefreshAdrenaline(s);
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED,
                   SkbarWord(any && CharCliSkillBarIsDisabled(s->m_agentId, s->m_hotKey)));
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING,
                   SkbarWord(any && CharCliSkillBarIsPending(s->m_agentId, s->m_hotKey)));
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_IN_USE,
                   SkbarWord(any && CharCliSkillBarIsActive(s->m_agentId, s->m_hotKey)));
    SkbarRefreshRecharge(s);
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE,
                   SkbarWord(!GmSkillIsUsableHere(s->m_skillId)));
    // Three conditions together: the slot may use skills, it holds one, and the map is a game map.
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT,
                   SkbarWord(FrameTestStyles(s->m_frameId, SKILL_SLOT_STYLE_ACTIVATE) && any &&
                             SkbarExplorable()));
    SkbarRefreshTooltip(s);
}

void SkbarRefreshKeyLabel(CSkbarSlot* s)
{
    // The label stays empty on slots that cannot be activated and on bars of other agents, since
    // the keys act on the controlled character's bar.
    uint32_t key = SKBAR_NO_KEY;
    if (FrameTestStyles(s->m_frameId, SKILL_SLOT_STYLE_ACTIVATE) && SkbarIsControlledBar(s))
        key = GmKeyFirstBound(SKBAR_KEY_ACTION_FIRST_SLOT + s->m_hotKey);
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, SkbarWord(key));
}

void SkbarSetDarkened(CSkbarSlot* s, uint32_t deckAgent)
{
    const bool darkened =
        FrameTestStyles(s->m_frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && deckAgent != 0;
    // Deck builder messages reach each registered slot, so the picture is told only when the state
    // really changes.
    if (darkened == s->m_darkened)
        return;
    s->m_darkened = darkened;
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, SkbarWord(darkened));
}

void SkbarSetAgent(CSkbarSlot* s, uint32_t agent)
{
    if (agent == s->m_agentId)
        return;
    // The order matters: SkbarReadSlot uses the new agent, and SkbarRefresh asserts on the skill
    // and copy just read.
    s->m_agentId = agent;
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, SkbarWord(agent));
    SkbarReadSlot(s, &s->m_skillId, &s->m_skillCopy);
    SkbarRefresh(s);
    SkbarRefreshKeyLabel(s);
    // The deck builder may have been opened before this slot got its agent, so its present agent
    // is asked for instead of waiting for the next message.
    const uint32_t deckAgent = FrameBroadcastAsk<uint32_t>(DECK_BUILDER_UI_MSG_QUERY_AGENT);
    SkbarSetDarkened(s, deckAgent);
}

void SkbarSetMode(CSkbarSlot* s, const SkillSlotMode& mode)
{
    // The mode indexes SKBAR_MODES below, so the "not yet set" values must not come in here.
    ASSERT_MSG(mode.modeEdge < SKILL_BAR_MODE_EDGES, "msg.modeEdge < MODE_EDGES");
    ASSERT_MSG(mode.modeType < SKILL_BAR_MODE_TYPES, "msg.modeType < MODE_TYPES");
    if (mode.modeEdge == s->m_modeEdge && mode.modeType == s->m_modeType)
        return;
    s->m_modeEdge = mode.modeEdge;
    s->m_modeType = mode.modeType;
    const SkbarModeRow& row = SKBAR_MODES[s->m_modeType][s->m_modeEdge];
    FrameSetTooltipPlacement(s->m_frameId, row.anchor, row.align, row.tipOffset);
}

// ---------------------------------------------------------------------------
// Placing a skill

// The copies of a skill the agent may place: 0 refuses.
uint32_t SkbarAllowedCopies(uint32_t agent, uint32_t skill)
{
    if (agent == CharCliAgentGetControlled()) {
        const uint32_t map = MissionCliGetMapId();
        if (ConstSealedIsMapSetA(map)) {
            // On these maps the deck seed decides: without a seed nothing may be placed. With one,
            // the skill is looked for under its own profession and then under profession 0, and a
            // hit allows one copy.
            const uint32_t seed = PrefGetValue(GM_SKILL_PREF_VALUE_DECK_SEED);
            const ConstSkill* row = ConstSkillGet(skill);
            const bool elite = row->flags & SKILL_FLAG_ELITE;
            return seed && (ConstSealedDeckHasSkill(skill, seed, row->profession, elite) ||
                            ConstSealedDeckHasSkill(skill, seed, 0, elite))
                       ? 1
                       : 0;
        }
        if (ConstSealedIsMapSetB(map))
            return 1;
        // On ordinary maps the controlled character may place as many copies as its inventory
        // holds.
        return CharCliSkillInvGetCopies(skill);
    }
    if (CharCliHeroGetByAgent(agent)) {
        const CBitArray* unlocked = nullptr;
        AccountCliGetUnlockState(&unlocked);
        // The account's list decides what a hero may take; a skill it
        // does not hold is refused.
        return unlocked && unlocked->Test(skill) ? 1 : 0;
    }
    LOG_AT(1, "Skill bar of agent %u, neither the character nor a hero: drop refused", agent);
    return 0;
}

void SkbarPlaceSkill(CSkbarSlot* s, uint32_t sourceSkill)
{
    ASSERT_MSG(sourceSkill, "sourceSkillId");
    // The dragged skill may stand for another one, so the comparison with the slot and the plan
    // use the translated skill.
    const uint32_t skill = SkillBarPlacedSkill(sourceSkill);
    if (skill == s->m_skillId)
        return;
    const uint32_t allowed = SkbarAllowedCopies(s->m_agentId, skill);
    uint32_t skills[SKBAR_SLOTS], copies[SKBAR_SLOTS];
    // The whole bar is copied before anything changes. The plan is made from this copy, and the
    // notice below still finds the removed skill's name in it after the slot is cleared.
    for (unsigned i = 0; i < SKBAR_SLOTS; ++i)
        CharCliSkillGetHotKey(s->m_agentId, i, &skills[i], &copies[i]);
    const SkillBarPlacement plan =
        SkillBarPlanPlacement(skill, s->m_hotKey, skills, copies, allowed);
    if (plan.refused)
        return;
    // Clearing comes before the final set. When a skill moves from slot 5 to slot 2, slot 5 is
    // emptied first, so copy 0 does not stand in two slots at once; if the target slot itself is
    // in the mask, it is filled again at the end.
    for (unsigned i = SKBAR_SLOTS; i-- > 0;) {
        if (!(plan.clearMask & (1u << i)))
            continue;
        CharCliSkillBarSetSlot(s->m_agentId, i, 0, 0);
        if (plan.noticeMask & (1u << i)) {
            ASSERT_MSG(skills[i] < SKILLS, "removedSkill < SKILLS");
            CommCliShowCodedText(
                CHAT_COMM_TYPE_NOTICE,
                TextEncode(SKBAR_TEXT_LIMITED_REMOVED, TEXT_PARAM_NUMBER_1, 3u, TEXT_PARAM_CODED_1,
                           TextEncodeId(ConstSkillGet(skills[i])->name), TEXT_PARAM_END));
        }
    }
    CharCliSkillBarSetSlot(s->m_agentId, s->m_hotKey, plan.skill, plan.copy);
}

// ---------------------------------------------------------------------------
// Press and drag

void SkbarBeginDrag(CSkbarSlot* s, const FrameMouseRec& mouse)
{
    FramePoint pos, size;
    // The picture's size is used if there is one, else the slot's own.
    FrameGetGeometry(SkbarImage(s) ? SkbarImage(s) : s->m_frameId, &pos, &size, nullptr, nullptr);
    // The dragged picture has half the size and is held at its centre: a 64 unit slot gives a 32
    // unit picture with the point at 16, 16.
    const FramePoint half{size.x / 2, size.y / 2};
    if (const uint32_t picture = FrameCreateDragFrame(0, GmCtlSkillImageProc, nullptr, half,
                                                      FramePoint{half.x / 2, half.y / 2}))
        FrameSendMessage(picture, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SkbarWord(s->m_skillId),
                         nullptr);
    // Agent and hot key travel with the skill, so the receiving slot can tell a move within the
    // bar from a skill brought in from elsewhere.
    const GmCtlSkillDragData data{s->m_skillId, s->m_agentId, s->m_hotKey};
    FrameDragBegin(s->m_frameId, uint32_t(mouse.button), 0, MOUSE_OP_DRAG_SKILL, &data,
                   sizeof(data));
}

// Decides what a press means, first match wins: toggling a hero's slot, calling a target in an
// outpost, opening the deck builder, using the skill, and at last starting a drag.
void SkbarOnPress(CSkbarSlot* s, const FrameMouseRec& mouse)
{
    if (mouse.button != 0)
        return;
    const CharCliHeroActive* hero = s->m_agentId ? CharCliHeroGetByAgent(s->m_agentId) : nullptr;
    if (hero && s->m_skillId) {
        // The modifier is asked for only on a hero's filled slot; elsewhere a press with it held
        // goes on to the cases below.
        const uint32_t toggle = FrameBroadcastAsk<uint32_t>(GM_MSG_MODIFIER_HELD);
        if (toggle) {
            CharCliHeroToggleSlot(s->m_agentId, s->m_hotKey);
            return;
        }
    }
    if (GmChatIsInputActive() && MissionCliGetMap() == MISSION_MAP_OUTPOST) {
        CharCliSendTarget(SKBAR_TARGET_KIND_OUTPOST, s->m_agentId);
        return;
    }
    if (FrameTestStyles(s->m_frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
        uint32_t agent = s->m_agentId;
        FrameBroadcastMessage(SKILL_BAR_UI_MSG_OPEN_DECK_BUILDER, SkbarWord(agent), nullptr);
        return;
    }
    if (FrameTestStyles(s->m_frameId, SKILL_SLOT_STYLE_ACTIVATE)) {
        if (!s->m_skillId)
            return;
        // On a game map the press ends here, so slots with SKILL_SLOT_STYLE_ACTIVATE start no drag
        // there. On other maps they fall through to the drag.
        if (SkbarExplorable()) {
            if (hero) {
                // A second press on a hero's running skill cancels it; otherwise the hero uses the
                // skill on the player's current target.
                if (CharCliSkillBarIsActive(s->m_agentId, s->m_hotKey))
                    CharCliHeroCancelSkill(s->m_agentId, s->m_hotKey);
                else
                    CharCliHeroUseSkill(s->m_agentId, s->m_hotKey, AvGetTarget());
            } else if (SkbarIsControlledBar(s)) {
                GmSkillUseHotkey(s->m_agentId, s->m_hotKey);
            }
            return;
        }
    }
    if (s->m_skillId)
        SkbarBeginDrag(s, mouse);
}

bool SkbarAccepts(const CSkbarSlot* s, const GmCtlSkillDragData& data)
{
    // Skills move within one agent's bar and not onto a slot that already holds the same skill. On
    // a game map, slots may still be exchanged, but a skill from outside the bar, marked
    // GM_CTL_SKILL_DRAG_NO_SLOT, is refused.
    return s->m_agentId && data.agentId == s->m_agentId && data.skillId != s->m_skillId &&
           !(SkbarExplorable() && data.hotKeyIndex == GM_CTL_SKILL_DRAG_NO_SLOT);
}

void SkbarOnDrop(CSkbarSlot* s, const FrameDragRec& drag)
{
    if (drag.kind == MOUSE_OP_DRAG_SKILL && drag.data) {
        const auto& data = *static_cast<const GmCtlSkillDragData*>(drag.data);
        // A drop comes from another frame: checked, not trusted.
        if (s->m_agentId && data.skillId && data.skillId < SKILLS && data.agentId &&
            data.hotKeyIndex <= CHAR_SKILL_HOTKEYS && SkbarAccepts(s, data)) {
            if (data.hotKeyIndex == GM_CTL_SKILL_DRAG_NO_SLOT) {
                SkbarPlaceSkill(s, data.skillId);
            } else {
                uint32_t skill = 0, copy = 0;
                CharCliSkillGetHotKey(s->m_agentId, data.hotKeyIndex, &skill, &copy);
                // The bar may have changed during the drag, so the swap is made only if the source
                // slot still holds the dragged skill.
                if (skill == data.skillId)
                    CharCliSkillBarSwap(s->m_agentId, data.hotKeyIndex, s->m_hotKey);
            }
        }
    }
    // Runs for refused drops too, since the mark set while dragging over the slot has to go in
    // either case.
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, SkbarWord(0));
}

void SkbarOnDragEnd(CSkbarSlot* s, const FrameDragRec* drag)
{
    // Runs in the slot where the drag began. The result SKBAR_DROP_TAKE_AWAY empties that slot;
    // with other results the bar stays as it is.
    if (drag && drag->kind == MOUSE_OP_DRAG_SKILL && drag->resultValue == SKBAR_DROP_TAKE_AWAY)
        CharCliSkillBarSetSlot(s->m_agentId, s->m_hotKey, 0, 0);
    // Cursor and drag picture are cleaned up even when no drag record comes along.
    FrameClearCursor(s->m_frameId);
    FrameDestroyDragFrame();
}

// ---------------------------------------------------------------------------
// UI messages of a slot

void SkbarOnUiMessage(CSkbarSlot* s, uint32_t msgId, const void* msg)
{
    const auto* words = static_cast<const uint32_t*>(msg);
    // These three messages do not begin with an agent id and are handled before the agent check;
    // the ones after it carry the agent in their first word.
    switch (msgId) {
        case PREF_MSG_FLAG_CHANGED:
            if (words && words[0] == SKBAR_PREF_FLAG_NO_TIPS)
                SkbarRefreshTooltip(s);
            return;
        case DECK_BUILDER_UI_MSG_AGENT:
            SkbarSetDarkened(s, FrameWordOf(msg));
            return;
        case GM_HINT_UI_MSG_SHOWN:
            // Hints from 6 on belong to the slots in order: hint 8 is for slot 2. It plays on the
            // controlled character's bar only.
            if (FrameWordOf(msg) == SKBAR_HINT_FIRST_SLOT + s->m_hotKey && SkbarIsControlledBar(s))
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr);
            return;
        default:
            break;
    }
    // Drops messages about other agents, and those without a record, before the switch below reads
    // further fields.
    if (!words || !s->m_agentId || words[0] != s->m_agentId)
        return;
    switch (msgId) {
        case CHAR_UI_MSG_SKILL_ADRENALINE_GAIN: {
            float rate = static_cast<const CharCliSkillUiGain*>(msg)->amount;
            SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &rate);
            return;
        }
        case CHAR_UI_MSG_SKILL_ADRENALINE:
            SkbarRefreshAdrenaline(s);
            return;
        case CHAR_UI_MSG_SKILL_DISABLED: {
            const auto* rec = static_cast<const CharCliSkillUiSlot*>(msg);
            if (rec->slot == s->m_hotKey) {
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED, SkbarWord(rec->flag != 0));
                // The disabled state is part of a hero's tooltip, so the tooltip is built again.
                SkbarRefreshTooltip(s);
            }
            return;
        }
        case CHAR_UI_MSG_SKILL_PENDING:
        case CHAR_UI_MSG_SKILL_ACTIVE: {
            const auto* rec = static_cast<const CharCliSkillUiCopy*>(msg);
            // Matching the copy keeps two slots with the same skill apart, and the test for a
            // non-zero skill keeps an empty slot from matching a record with skill 0 and copy 0.
            if (rec->skill == s->m_skillId && rec->copy == s->m_skillCopy && s->m_skillId)
                SkbarImageSend(s,
                               msgId == CHAR_UI_MSG_SKILL_PENDING
                                   ? GM_CTL_SKILL_IMAGE_MSG_SET_PENDING
                                   : GM_CTL_SKILL_IMAGE_MSG_SET_IN_USE,
                               SkbarWord(rec->flag != 0));
            return;
        }
        case CHAR_UI_MSG_SKILL_RECHARGE: {
            const auto* rec = static_cast<const CharCliSkillUiRecharge*>(msg);
            if (rec->skill == s->m_skillId && rec->copy == s->m_skillCopy && s->m_skillId) {
                GmCtlSkillCountdown countdown{rec->value, rec->seconds};
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &countdown);
            }
            return;
        }
        case CHAR_UI_MSG_SKILL_BAR: {
            uint32_t skill = 0, copy = 0;
            SkbarReadSlot(s, &skill, &copy);
            // Worked out before the stored skill is overwritten: a new, different skill on a game
            // map is announced with the capture effect, while emptying a slot is not.
            const bool highlight = skill && skill != s->m_skillId && SkbarExplorable();
            // Both fields must be stored before SkbarRefresh, which asserts that they match the
            // hot key.
            s->m_skillId = skill;
            s->m_skillCopy = copy;
            if (highlight)
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr);
            SkbarRefresh(s);
            return;
        }
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// The bar

uint32_t SkbarMapType()
{
    return MissionCliGetMap() == MISSION_MAP_OUTPOST ? 1 : 0;
}

void SkbarBarSetMode(CSkbarBar* bar, uint32_t edge, uint32_t type)
{
    if (edge == bar->m_modeEdge && type == bar->m_modeType)
        return;
    bar->m_modeEdge = edge;
    bar->m_modeType = type;
    SkillSlotMode mode{edge, type};
    // The slots need the mode for their tooltip placement, the bar for its border.
    for (uint32_t i = 0; i < SKBAR_SLOTS; ++i)
        if (const uint32_t slot = FrameGetChild(bar->m_frameId, i))
            FrameSendMessage(slot, SKILL_SLOT_MSG_SET_MODE, &mode, nullptr);
    // The border art depends on the mode, so the content is built again.
    FrameInvalidateContent(bar->m_frameId);
}

void SkbarBarBuildContent(CSkbarBar* bar, const FrameContentBuiltRec& built)
{
    // The bounds test also covers the "not yet set" mode, whose values lie outside the table.
    if (!(bar->Styles() & SKILL_BAR_STYLE_BORDER) || bar->m_modeEdge >= SKILL_BAR_MODE_EDGES ||
        bar->m_modeType >= SKILL_BAR_MODE_TYPES)
        return;
    const SkbarModeRow& row = SKBAR_MODES[bar->m_modeType][bar->m_modeEdge];
    FrameRect rect = built.clientRect;
    // Frame rectangles grow up: the top margin extends the top edge.
    float left = row.margins[0], top = row.margins[1], right = row.margins[2],
          bottom = row.margins[3];
    // The border reaches beyond the bar by its margins. With the bottom row's 16, 11, 16, 7, a 400
    // by 50 bar at 0, 0 gets art from -16 to 416 across and from -7 to 61 upwards.
    rect.left -= left;
    rect.right += right;
    rect.bottom -= bottom;
    rect.top += top;
    // Exchanging two opposite edges turns the rectangle around, which mirrors the art; the margins
    // have been added by then and stay on their proper sides.
    if (row.mirror == 1)
        std::swap(rect.left, rect.right);
    else if (row.mirror == 2)
        std::swap(rect.top, rect.bottom);
    UiCtlDrawBorderArt(bar->m_frameId, rect, row.art, GrDims{64, 64}, 0, nullptr,
                       GR_TEXOP_BLEND_ALPHA, UI_CTL_IMAGE_FLAGS_TINTED);
}

void SkbarBarLayout(uint32_t frameId, uint32_t styles, float width, float height)
{
    const SkillBarGrid grid =
        SkillBarGetGrid(width, height, (styles & SKILL_BAR_STYLE_SINGLE_ROW) != 0);
    for (unsigned i = 0; i < SKBAR_SLOTS; ++i) {
        const uint32_t slot = FrameGetChild(frameId, i);
        if (!slot)
            continue;
        // Slots fill rows from the top left, while y grows upwards. With 2 columns, 50 unit slots
        // and a height of 200, slot 3 is in column 1, row 1 and is placed at 50, 100.
        const unsigned column = i % grid.columns, row = i / grid.columns;
        FrameSetRect(
            slot,
            FramePoint{float(column) * grid.size, height - grid.size - float(row) * grid.size},
            FramePoint{grid.size, grid.size});
    }
}

void CSkbarBar::OnCreate(void* /*msg*/)
{
    const uint32_t styles = Styles();
    // The slot inherits those of the bar's styles that are slot styles, and gets its index as
    // create parameter, which becomes its hot key.
    for (uint32_t i = 0; i < SKBAR_SLOTS; ++i)
        FrameCreate(m_frameId, styles & SKILL_SLOT_STYLES, i, SkillSlotProc, SkbarWord(i), nullptr);
    // The slots must exist by now: the mode is sent to them when it changes, and a repeated call
    // with the same mode returns early.
    SkbarBarSetMode(this, 0, SkbarMapType());
    KeepFromBase();
}

void CSkbarBar::OnBuildContent(void* msg)
{
    SkbarBarBuildContent(this, *static_cast<const FrameContentBuiltRec*>(msg));
    KeepFromBase();
}

void CSkbarBar::OnMove(void* msg)
{
    // Used as x, y, width, height and the width and height of the area around the bar. A bar 50
    // wide and 400 high at x 1200 in an area 1280 wide has its centre at 1225, beyond 640, and
    // takes edge 2.
    const float* r = static_cast<const float*>(msg);
    uint32_t edge;
    if (r[3] > r[2])
        edge = r[0] + r[2] / 2 > r[4] / 2 ? 2 : 1;
    else
        edge = r[1] + r[3] / 2 > r[5] / 2 ? 3 : 0;
    SkbarBarSetMode(this, edge, m_modeType);
}

void CSkbarBar::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    SkbarBarLayout(m_frameId, Styles(), size.x, size.y);
}

void CSkbarBar::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    // The same grid function as in the layout, so the answer holds whole slots: an offer of 420 by
    // 50 gives 8 columns of 50 and is answered with 400 by 50.
    const SkillBarGrid grid = SkillBarGetGrid(rec->maxWidth, rec->maxHeight,
                                              (Styles() & SKILL_BAR_STYLE_SINGLE_ROW) != 0);
    FrameAnswerMeasure(msg,
                       FramePoint{float(grid.columns) * grid.size, float(grid.rows) * grid.size});
    KeepFromBase();
}

void CSkbarSlot::OnCreate(void* msg)
{
    const uint32_t hotKey = msg ? FrameWordOf(*static_cast<void* const*>(msg)) : 0;
    // An index outside the bar falls back to slot 0, so later hot key calls stay in range.
    m_hotKey = hotKey < SKBAR_SLOTS ? hotKey : 0;
    const uint32_t image = FrameCreate(m_frameId, SKBAR_IMAGE_STYLES, SKILL_SLOT_CHILD_IMAGE,
                                       GmCtlSkillImageProc, nullptr, nullptr);
    // The picture covers the slot, so it gives up the mouse and presses reach the slot below it.
    if (image)
        FrameSetMouseFlags(image, 0, UI_CTL_MOUSE_ALL);
    // No agent is set yet, so this puts the picture into the empty state.
    SkbarRefresh(this);
    SkbarRefreshKeyLabel(this);
    FrameSetMouseFlags(m_frameId, SKBAR_MOUSE_DROP_TARGET, 0);
    FrameRegisterMessage(m_frameId, FRAME_MSG_KEY_REMAP);
    // Only deck builder slots follow the mouse focus; SkillSlotProc uses it to light the whole bar
    // at once.
    if (FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
        FrameRegisterMessage(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    for (uint32_t id : SKBAR_SLOT_UI_MSGS)
        FrameRegisterMessage(m_frameId, id);
    KeepFromBase();
}

void CSkbarSlot::OnSize(void* msg)
{
    if (const uint32_t image = SkbarImage(this))
        FrameSetRect(image, FramePoint{0, 0}, FrameRectChangedSize(msg));
}

void CSkbarSlot::OnMouseDown(void* msg)
{
    SkbarOnPress(this, *static_cast<const FrameMouseRec*>(msg));
    KeepFromBase();
}

void CSkbarSlot::OnMouseHover(void* msg)
{
    // Deck builder slots get their hover state from FRAME_MSG_MOUSE_FOCUS_CHANGED instead; setting
    // it here too would light a single slot out of step with the bar.
    if (!FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
        SkbarImageSend(this, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER,
                       SkbarWord(FrameWordOf(msg) && m_skillId));
}

void CSkbarSlot::OnKeyRemap()
{
    SkbarRefreshKeyLabel(this);
    KeepFromBase();
}

} // namespace

SkillBarGrid SkillBarGetGrid(float width, float height, bool singleRow)
{
    // Also keeps the divisions by the height below from dividing by zero.
    if (height <= 0)
        return {8, 1, 0};
    if (singleRow)
        return {8, 1, std::min(height, width / 8)};
    // A grid of c columns has 8 / c rows, so its width to height ratio is c * c / 8: 0.125, 0.5, 2
    // and 8 for 1, 2, 4 and 8 columns. The nearest ratio wins, and a tie goes to the fewer
    // columns. An area of 200 by 100 has ratio 2 and gets 4 columns, 2 rows and slots of 50.
    unsigned best = 1;
    float bestError = std::fabs(width / height - 1.0f / 8.0f);
    for (unsigned c : {2u, 4u, 8u}) {
        const float error = std::fabs(width / height - float(c * c) / 8.0f);
        if (error < bestError) {
            best = c;
            bestError = error;
        }
    }
    const unsigned rows = 8 / best;
    // The slots are square, so the tighter direction sets their size.
    return {best, rows, std::min(height / float(rows), width / float(best))};
}

uint32_t SkillBarPlacedSkill(uint32_t sourceSkill)
{
    uint32_t skill = sourceSkill;
    if (skill < SKILLS) {
        const ConstSkill* row = ConstSkillGet(skill);
        // A variant is replaced by the skill its row names, provided that number lies within the
        // table.
        if ((row->flags & SKILL_FLAG_VARIANT) && row->variantSkill < SKILLS)
            skill = row->variantSkill;
    }
    // Applied after the variant step, so a variant that leads to the moved skill is translated as
    // well.
    return skill == SKBAR_SKILL_MOVED_FROM ? SKBAR_SKILL_MOVED_TO : skill;
}

// Plans a placement without changing the bar: which slots to clear, which removals to announce and
// which copy number to use. The caller carries the plan out.
SkillBarPlacement SkillBarPlanPlacement(uint32_t skill, unsigned hotKey, const uint32_t skills[8],
                                        const uint32_t copies[8], uint32_t allowedCopies)
{
    SkillBarPlacement plan{};
    ASSERT_MSG(hotKey < SKBAR_SLOTS, "hotKey < CHAR_SKILL_HOTKEYS");
    if (!allowedCopies || skill >= SKILLS) {
        plan.refused = true;
        return plan;
    }
    uint32_t used = 0; // copy numbers below 32 in use
    unsigned hotKeyOfCopyZero = SKBAR_SLOTS;
    // Runs from the last slot to the first, so that with several slots of copy 0 the lowest one is
    // remembered.
    for (unsigned i = SKBAR_SLOTS; i-- > 0;) {
        if (skills[i] != skill)
            continue;
        if (copies[i] < 32)
            used |= 1u << copies[i];
        if (copies[i] == 0)
            hotKeyOfCopyZero = i;
    }
    // Finds the lowest unused copy number. With copies 0 and 2 on the bar, used is binary 101 and
    // the free copy is 1; if three copies are allowed, copy 1 is placed beside them.
    uint32_t freeCopy = 0;
    while (freeCopy < 32 && (used & (1u << freeCopy)))
        ++freeCopy;
    plan.skill = skill;
    if (freeCopy >= allowedCopies) {
        // Every allowed copy stands on the bar: the skill moves here.
        ASSERT_MSG(hotKeyOfCopyZero != SKBAR_SLOTS, "CHAR_SKILL_HOTKEYS != hotKeyOfCopyZero");
        // Copy 0 must be on the bar here: at least one copy is allowed, so freeCopy is at least 1,
        // and that needs bit 0 in the mask. With one copy allowed and standing in slot 5, the plan
        // clears slot 5 and reuses copy 0.
        plan.clearMask = 1u << hotKeyOfCopyZero;
        plan.copy = 0;
        return plan;
    }
    unsigned bar[SKBAR_SLOTS];
    // Numbers outside the skill table count as empty, because the conflict check and ConstSkillGet
    // below are given these values.
    for (unsigned i = 0; i < SKBAR_SLOTS; ++i)
        bar[i] = skills[i] < SKILLS ? skills[i] : 0;
    plan.clearMask = ConstSkillGetBarConflicts(skill, hotKey, bar) & 0xff;
    // Only removals of skills with SKILL_FLAG_LIMITED_THREE are announced; other conflicts are
    // cleared silently. A plain move returns earlier and has no notice.
    for (unsigned i = 0; i < SKBAR_SLOTS; ++i)
        if ((plan.clearMask & (1u << i)) && bar[i] &&
            (ConstSkillGet(bar[i])->flags & SKILL_FLAG_LIMITED_THREE))
            plan.noticeMask |= 1u << i;
    plan.copy = freeCopy;
    return plan;
}

// Uses a slot's skill for the controlled character, who must be the given agent; heroes go through
// CharCliHeroUseSkill instead.
void GmSkillUseHotkey(uint32_t agentId, unsigned hotkeyIndex)
{
    ASSERT_MSG(agentId, "agentId");
    ASSERT_MSG(hotkeyIndex < CHAR_SKILL_HOTKEYS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    ASSERT_MSG(CharCliAgentGetControlled() == agentId, "CharCliAgentGetControlled() == agentId");
    uint32_t skill = 0, copy = 0;
    CharCliSkillGetHotKey(agentId, hotkeyIndex, &skill, &copy);
    if (!skill)
        return;
    const uint32_t callFlag = GmChatIsInputActive() ? 1 : 0;
    GmSkillRow row;
    GmSkillGetRow(skill, &row);
    // A skill without a target type is sent with target 0, and the player's target is neither
    // asked for nor changed.
    if (!row.targetType) {
        CharCliSkillUse(agentId, hotkeyIndex, 0, callFlag);
        return;
    }
    auto candidate = [&](uint32_t agent) {
        GmSkillTargetCandidate c{agent, agent && AvValidate(agent), false};
        // The target rule is asked only for an existing, valid agent.
        c.accepted = c.valid && CharCliSkillCanTarget(row.targetType, agent);
        return c;
    };
    // Each candidate is asked only when those before it are not taken.
    const GmSkillTargetCandidate manual = candidate(AvGetManualTarget());
    // The character itself counts as valid from the start; whether the skill accepts it is asked
    // only if the manual target is refused.
    GmSkillTargetCandidate self{agentId, true, false}, automatic{};
    if (!manual.accepted) {
        self.accepted = CharCliSkillCanTarget(row.targetType, agentId);
        if (!self.accepted)
            automatic = candidate(AvGetAutoTarget());
    }
    const GmSkillTargetChoice choice = GmSkillChooseTarget(manual, self, automatic);
    // Sent even when no candidate was accepted, with the refused manual target or 0, so the use is
    // not dropped here.
    CharCliSkillUse(agentId, hotkeyIndex, choice.target, callFlag);
    // A target that was found automatically is kept as the manual one, so the next use starts from
    // it.
    if (choice.becomesManual)
        AvSetManualTarget(choice.target);
}

GmSkillTargetChoice GmSkillChooseTarget(const GmSkillTargetCandidate& manual,
                                        const GmSkillTargetCandidate& self,
                                        const GmSkillTargetCandidate& automatic)
{
    // The player's own choice goes first, then the character itself, then the automatic target. A
    // skill that refuses the manual target but accepts the user lands on the user, even if an
    // automatic target would do as well.
    if (manual.agent && manual.valid && manual.accepted)
        return {manual.agent, false};
    if (self.accepted)
        return {self.agent, false};
    if (automatic.agent && automatic.valid && automatic.accepted)
        return {automatic.agent, true};
    // Nobody was accepted: a valid manual target is still returned, so the use goes out against
    // what the player chose, otherwise 0.
    return {manual.agent && manual.valid ? manual.agent : 0, false};
}

int32_t SkillBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case SKILL_BAR_MSG_GET_ICON_DIMS: {
            ASSERT_MSG(out, "iconDims");
            // Slot 0 stands for the whole bar, as the layout gives its slots one size. Without
            // that slot the answer is 0 by 0.
            FramePoint pos{}, size{};
            if (const uint32_t slot = FrameGetChild(hdr->frameId, 0))
                FrameGetGeometry(slot, &pos, &size, nullptr, nullptr);
            *static_cast<FramePoint*>(out) = size;
            return 0;
        }
        case SKILL_BAR_MSG_SET_AGENT: {
            CSkbarBar* bar = UiCtlInstanceOf<CSkbarBar>(hdr);
            const uint32_t agent = FrameWordOf(msg);
            // A repeated agent is ignored here; a slot's content changes for the same agent come
            // through CHAR_UI_MSG_SKILL_BAR.
            if (agent == bar->m_agentId)
                return 0;
            bar->m_agentId = agent;
            for (uint32_t i = 0; i < SKBAR_SLOTS; ++i)
                if (const uint32_t slot = FrameGetChild(hdr->frameId, i))
                    FrameSendMessage(slot, SKILL_SLOT_MSG_SET_AGENT, SkbarWord(agent), nullptr);
            return 0;
        }
        default:
            return UiCtlBoundProc<CSkbarBar>(hdr, msg, out);
    }
}

int32_t SkillSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Sorts the messages first: those listed here and the UI messages from 0x10000000 up go on to
    // the second switch, the rest to CSkbarSlot's handlers. A new message handled below needs its
    // entry in both switches.
    switch (hdr->msgId) {
        case SKILL_SLOT_MSG_SET_AGENT:
        case SKILL_SLOT_MSG_SET_MODE:
        case FRAME_MSG_MOUSE_FOCUS_CHANGED:
        case FRAME_MSG_DRAG_OVER:
        case FRAME_MSG_DROP_TARGET:
        case FRAME_MSG_DROP:
        case FRAME_MSG_DRAG_MOVE:
        case FRAME_MSG_DRAG_END:
            break;
        default:
            if (hdr->msgId >= 0x10000000)
                break;
            return UiCtlBoundProc<CSkbarSlot>(hdr, msg, out);
    }
    CSkbarSlot* s = UiCtlInstanceOf<CSkbarSlot>(hdr);
    switch (hdr->msgId) {
        case SKILL_SLOT_MSG_SET_AGENT:
            SkbarSetAgent(s, FrameWordOf(msg));
            return 0;
        case SKILL_SLOT_MSG_SET_MODE:
            SkbarSetMode(s, *static_cast<const SkillSlotMode*>(msg));
            return 0;
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            const uint32_t bar = FrameGetParent(hdr->frameId);
            const uint32_t hovered = msg ? static_cast<const uint32_t*>(msg)[0] : 0;
            // Lights the slot when the mouse is on the bar or on a frame inside it, so the slots
            // of one bar light up together.
            SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER,
                           SkbarWord(hovered && (hovered == bar || FrameIsAncestor(bar, hovered))));
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            auto* drag = static_cast<FrameDragRec*>(msg);
            if (drag->kind != MOUSE_OP_DRAG_SKILL || !drag->data)
                return 0;
            // The same test as at the drop itself, so the mark and the cursor promise what
            // SkbarOnDrop will do.
            const bool accept =
                SkbarAccepts(s, *static_cast<const GmCtlSkillDragData*>(drag->data));
            SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, SkbarWord(accept));
            if (drag->result)
                *drag->result = accept ? SKBAR_DROP_ACCEPT : 0;
            return 0;
        }
        case FRAME_MSG_DROP_TARGET:
            // No record means that the slot is no longer the drop target, so its mark is taken
            // off.
            if (!msg)
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, SkbarWord(0));
            return 0;
        case FRAME_MSG_DROP:
            SkbarOnDrop(s, *static_cast<const FrameDragRec*>(msg));
            return 0;
        case FRAME_MSG_DRAG_MOVE: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            // A non-zero result from the frame under the mouse, such as SKBAR_DROP_ACCEPT, is
            // passed to the cursor as true.
            GmCursorDragMove(hdr->frameId, drag && drag->resultValue);
            return 0;
        }
        case FRAME_MSG_DRAG_END:
            SkbarOnDragEnd(s, static_cast<const FrameDragRec*>(msg));
            return 0;
        default:
            if (hdr->msgId >= 0x10000000) {
                SkbarOnUiMessage(s, hdr->msgId, msg);
                return 0;
            }
            return FrameCallBaseProc(hdr, msg, out);
    }
}
