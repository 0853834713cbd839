// The skill bar and its slots, and the use of a skill-bar slot.
#include "game/ui/game/gmskbar.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/account/accountunlock.h"
#include "game/agentview/agentview.h"
#include "game/char/charclihero.h"
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliapi.h"
#include "game/comm/commcli.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constkey.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/gmchat.h"
#include "game/ui/uiskillsvc.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const unsigned SKBAR_SLOTS = 8;
const uint32_t SKBAR_NO_KEY = 117; // the key label of no key
// Slot i answers to key action 164 + i, so the eight slots take 164 to 171.
const uint32_t SKBAR_KEY_ACTION_FIRST_SLOT = 164;
const uint32_t SKBAR_KEY_ACTION_CHAT = 148; // held: the chat key
const uint32_t SKBAR_PREF_FLAG_NO_TIPS = 52;
const uint32_t SKBAR_PREF_VALUE_DECK_SEED = 34;
// A hint names a slot as 6 + its index, so 6 to 13 address the bar.
const uint32_t SKBAR_HINT_FIRST_SLOT = 6;
const uint32_t SKBAR_SKILL_MOVED_FROM = 3068;
const uint32_t SKBAR_SKILL_MOVED_TO = 411;
const uint32_t SKBAR_TEXT_LIMITED_REMOVED = 72196;
const int32_t SKBAR_CHAT_CHANNEL_NOTICE = 10;
const uint32_t SKBAR_TARGET_KIND_OUTPOST = 9;
const int32_t SKBAR_DROP_ACCEPT = 3;
const int32_t SKBAR_DROP_TAKE_AWAY = 5;
const uint32_t SKBAR_IMAGE_STYLES = 0x2080;
const uint32_t SKBAR_MOUSE_DROP_TARGET = 8;
const uint32_t SKBAR_CURSOR_ACCEPT = 9075;
const uint32_t SKBAR_CURSOR_REFUSE = 8957;
const uint32_t SKBAR_CURSOR_REFUSE_FILE = 89820;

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
// Indexed by type, then edge: 0 is the bottom, 1 the left, 2 the right and 3 the top, as the bar's
// moved handler picks them. Opposite edges share one piece of art, with the margins exchanged and
// the mirror field set for the second of the pair.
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
    CHAR_UI_MSG_SKILL_ADRENALINE_GAIN, CHAR_UI_MSG_SKILL_ADRENALINE, CHAR_UI_MSG_SKILL_DISABLED,
    CHAR_UI_MSG_SKILL_PENDING,         CHAR_UI_MSG_SKILL_ACTIVE,     CHAR_UI_MSG_SKILL_RECHARGE,
    CHAR_UI_MSG_SKILL_BAR,             SKILL_BAR_UI_MSG_PREF_CHANGED,
    SKILL_BAR_UI_MSG_DECK_BUILDER_AGENT, SKILL_BAR_UI_MSG_HINT_TARGET,
};

// State of one bar frame, owned through the frame's param from create to destroy. The two
// out-of-range mode values make the first mode change differ from what is stored, so it is carried
// out.
struct SkbarBar
{
    uint32_t frameId;
    uint32_t agentId;
    uint32_t modeEdge; // SKILL_BAR_MODE_EDGES: not yet set
    uint32_t modeType; // SKILL_BAR_MODE_TYPES: not yet set
};

// State of one slot frame. skillId and skillCopy are a cache of what the character client holds
// for this agent and hot key. Code that expects a change must read them again before calling
// SkbarRefresh, which asserts that they match.
struct SkbarSlot
{
    uint32_t frameId;
    uint32_t agentId;
    uint32_t hotKey;
    bool darkened;
    uint32_t skillId;
    uint32_t skillCopy;
    uint32_t modeEdge;
    uint32_t modeType;
};

// Some messages carry a number in the message pointer itself instead of pointing at a record.
// SkbarMsgWord takes it out again, so sender and receiver must agree by message id on which form
// is used; such a pointer must not be dereferenced.
void* SkbarWord(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

uint32_t SkbarMsgWord(const void* msg)
{
    return uint32_t(reinterpret_cast<uintptr_t>(msg));
}

bool SkbarExplorable()
{
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

uint32_t SkbarImage(const SkbarSlot* s)
{
    return FrameGetChild(s->frameId, SKILL_SLOT_CHILD_IMAGE);
}

// Without an image child the message is dropped, so a slot whose picture could not be created
// still handles presses and drops.
void SkbarImageSend(const SkbarSlot* s, uint32_t msgId, void* msg)
{
    if (const uint32_t image = SkbarImage(s))
        FrameSendMessage(image, msgId, msg, nullptr);
}

void SkbarReadSlot(const SkbarSlot* s, uint32_t* skill, uint32_t* copy)
{
    *skill = 0;
    *copy = 0;
    // A slot without an agent reads as skill 0, copy 0. This is what lets a newly created slot
    // pass the assertions in SkbarRefresh.
    if (s->agentId)
        CharCliSkillGetHotKey(s->agentId, s->hotKey, skill, copy);
}

bool SkbarIsControlledBar(const SkbarSlot* s)
{
    // Agent 0 is ruled out first, so an empty slot can't match a controlled agent of 0.
    return s->agentId && s->agentId == CharCliAgentGetControlled();
}

// ---------------------------------------------------------------------------
// Slot refresh

void SkbarRefreshTooltip(SkbarSlot* s)
{
    // An empty slot has no tooltip. The preference flag hides the others too, except on slots
    // whose style asks for a tip at all times.
    if (!s->skillId || (PrefGetFlag(SKBAR_PREF_FLAG_NO_TIPS) &&
                        !FrameTestStyles(s->frameId, SKILL_SLOT_STYLE_ALWAYS_TIP))) {
        FrameClearTooltip(s->frameId);
        return;
    }
    // 0 is no hero, 1 a hero with the skill enabled, 2 a hero with it disabled. As the disabled
    // state is part of the tooltip record, a change of that state has to refresh the tooltip as
    // well as the image.
    uint32_t heroState = 0;
    if (s->agentId && CharCliHeroGetByAgent(s->agentId))
        heroState = 1 + (CharCliSkillBarIsDisabled(s->agentId, s->hotKey) ? 1 : 0);
    TipSkillMsgCreate rec{s->skillId, heroState, TipSkillMsgCreate::POWER_AGENT_RANK, s->agentId,
                          0};
    FrameSetTooltip(s->frameId, 0, SkillTipProc, &rec, sizeof(rec));
}

void SkbarRefreshAdrenaline(SkbarSlot* s)
{
    if (s->skillId && SkbarExplorable()) {
        GmSkillRow row;
        GmSkillGetRow(s->skillId, &row);
        GmCtlSkillAdrenaline charge{CharCliSkillBarGetAdrenaline(s->agentId, s->hotKey),
                                    row.adrenaline};
        SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, &charge);
    } else {
        // A null record takes the adrenaline display off, for an empty slot and outside
        // MISSION_MAP_GAME.
        SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, nullptr);
    }
}

void SkbarRefreshRecharge(SkbarSlot* s)
{
    // The remaining time comes in milliseconds and goes out in seconds. A slot that isn't
    // recharging sends {0, 0}, which clears an earlier countdown.
    const uint32_t remaining = s->agentId ? CharCliSkillBarGetRecharge(s->agentId, s->hotKey) : 0;
    GmCtlSkillCountdown countdown{0, 0};
    // A recharge without an end is shown as infinity for both the remaining and the total time,
    // and must be caught before the value is divided as if it were milliseconds.
    if (remaining == CHAR_SKILL_RECHARGE_NO_END) {
        countdown = {std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::infinity()};
    } else if (remaining) {
        GmSkillRow row;
        GmSkillGetRow(s->skillId, &row);
        const float seconds = float(remaining) / 1000.0f;
        float total = row.recharge == GM_SKILL_RECHARGE_NONE ? seconds : float(row.recharge);
        // The total is raised to the remaining time, so remaining never exceeds total. With 4000
        // left and a row recharge of 10 the result is {4, 10}; with 12500 left it is {12.5, 12.5}.
        // A row without a recharge uses the remaining time as its total.
        if (total < seconds)
            total = seconds;
        countdown = {seconds, total};
    }
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &countdown);
}

void SkbarRefresh(SkbarSlot* s)
{
    uint32_t skill = 0, copy = 0;
    SkbarReadSlot(s, &skill, &copy);
    // The refresh doesn't update the cache, it only checks it. Callers store the new skill and
    // copy first, then refresh.
    ASSERT_MSG(skill == s->skillId, "charCliSkillId == m_skillId");
    ASSERT_MSG(copy == s->skillCopy, "charCliSkillCopy == m_skillCopy");
    const bool any = s->skillId != 0;
    // The whole image state is sent again, not just what changed. For an empty slot the disabled,
    // pending, in-use and idle-highlight values are forced to 0, so nothing of the previous skill
    // stays on the picture.
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SkbarWord(s->skillId));
    SkbarRefreshAdrenaline(s);
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED,
                   SkbarWord(any && CharCliSkillBarIsDisabled(s->agentId, s->hotKey)));
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING,
                   SkbarWord(any && CharCliSkillBarIsPending(s->agentId, s->hotKey)));
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_IN_USE,
                   SkbarWord(any && CharCliSkillBarIsActive(s->agentId, s->hotKey)));
    SkbarRefreshRecharge(s);
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE,
                   SkbarWord(!GmSkillIsUsableHere(s->skillId)));
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT,
                   SkbarWord(FrameTestStyles(s->frameId, SKILL_SLOT_STYLE_ACTIVATE) && any &&
                             SkbarExplorable()));
    SkbarRefreshTooltip(s);
}

void SkbarRefreshKeyLabel(SkbarSlot* s)
{
    uint32_t key = SKBAR_NO_KEY;
    // Only a slot that can be activated on the controlled character's bar shows a key; others get
    // the no-key label.
    if (FrameTestStyles(s->frameId, SKILL_SLOT_STYLE_ACTIVATE) && SkbarIsControlledBar(s)) {
        uint32_t table[CONST_INPUT_KEYS];
        FrameGetKeyRemapTable(CONST_INPUT_KEYS, table);
        for (uint32_t i = 0; i < CONST_INPUT_KEYS; ++i) {
            // The table maps each key to an action, so the search runs backwards from action to
            // key. For slot 2 it looks for action 166. If several keys have that action, the one
            // with the lowest index is shown.
            if (table[i] == SKBAR_KEY_ACTION_FIRST_SLOT + s->hotKey) {
                key = i;
                break;
            }
        }
    }
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, SkbarWord(key));
}

void SkbarSetDarkened(SkbarSlot* s, uint32_t deckAgent)
{
    // Only deck-builder buttons darken, and they do so for any nonzero deck agent, not just for
    // their own. The image is told only when the state changes.
    const bool darkened =
        FrameTestStyles(s->frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && deckAgent != 0;
    if (darkened == s->darkened)
        return;
    s->darkened = darkened;
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, SkbarWord(darkened));
}

void SkbarSetAgent(SkbarSlot* s, uint32_t agent)
{
    if (agent == s->agentId)
        return;
    // The order matters: SkbarReadSlot uses the stored agent, and SkbarRefresh asserts that the
    // cached skill is already the new agent's. The key label follows because it depends on whether
    // this agent is the controlled one.
    s->agentId = agent;
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, SkbarWord(agent));
    SkbarReadSlot(s, &s->skillId, &s->skillCopy);
    SkbarRefresh(s);
    SkbarRefreshKeyLabel(s);
    uint32_t deckAgent = 0;
    // The current deck agent is asked for by broadcast. If no frame answers, it stays 0 and the
    // slot isn't darkened.
    FrameBroadcastMessage(SKILL_BAR_UI_MSG_QUERY_DECK_AGENT, nullptr, &deckAgent);
    SkbarSetDarkened(s, deckAgent);
}

void SkbarSetMode(SkbarSlot* s, const SkillSlotMode& mode)
{
    ASSERT_MSG(mode.modeEdge < SKILL_BAR_MODE_EDGES, "msg.modeEdge < MODE_EDGES");
    ASSERT_MSG(mode.modeType < SKILL_BAR_MODE_TYPES, "msg.modeType < MODE_TYPES");
    if (mode.modeEdge == s->modeEdge && mode.modeType == s->modeType)
        return;
    s->modeEdge = mode.modeEdge;
    s->modeType = mode.modeType;
    const SkbarModeRow& row = SKBAR_MODES[s->modeType][s->modeEdge];
    // For a slot the mode decides only where its tooltip opens; the border art of the same row is
    // drawn by the bar.
    FrameSetTooltipPlacement(s->frameId, row.anchor, row.align, row.tipOffset);
}

// ---------------------------------------------------------------------------
// Placing a skill

// The copies of a skill the agent may place: 0 refuses.
uint32_t SkbarAllowedCopies(uint32_t agent, uint32_t skill)
{
    if (agent == CharCliAgentGetControlled()) {
        const uint32_t map = MissionCliGetMapId();
        // In these maps a skill needs a nonzero deck seed and a place in the deck that the seed
        // gives, looked up under the skill's own profession and then under profession 0. At most
        // one copy is allowed. The skill must be below SKILLS, which SkbarOnDrop checks for the
        // skill it is handed.
        if (ConstSealedIsMapSetA(map)) {
            const uint32_t seed = PrefGetValue(SKBAR_PREF_VALUE_DECK_SEED);
            const ConstSkill* row = ConstSkillGet(skill);
            const bool elite = row->flags & SKILL_FLAG_ELITE;
            return seed && (ConstSealedDeckHasSkill(skill, seed, row->profession, elite) ||
                            ConstSealedDeckHasSkill(skill, seed, 0, elite))
                       ? 1
                       : 0;
        }
        if (ConstSealedIsMapSetB(map))
            return 1;
        // Outside the two sealed map sets the character's inventory gives the limit, so more than
        // one copy is possible, and 0 copies refuses the skill.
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

void SkbarPlaceSkill(SkbarSlot* s, uint32_t sourceSkill)
{
    ASSERT_MSG(sourceSkill, "sourceSkillId");
    // The source skill is turned into the one that really goes on the bar before it is compared,
    // so dropping a variant onto its own base skill changes nothing.
    const uint32_t skill = SkillBarPlacedSkill(sourceSkill);
    if (skill == s->skillId)
        return;
    const uint32_t allowed = SkbarAllowedCopies(s->agentId, skill);
    // The whole bar is read before anything is changed. The plan works on this snapshot, and the
    // notices below need it too, since by then the slot has been cleared.
    uint32_t skills[SKBAR_SLOTS], copies[SKBAR_SLOTS];
    for (unsigned i = 0; i < SKBAR_SLOTS; ++i)
        CharCliSkillGetHotKey(s->agentId, i, &skills[i], &copies[i]);
    const SkillBarPlacement plan =
        SkillBarPlanPlacement(skill, s->hotKey, skills, copies, allowed);
    if (plan.refused)
        return;
    for (unsigned i = SKBAR_SLOTS; i-- > 0;) {
        if (!(plan.clearMask & (1u << i)))
            continue;
        CharCliSkillBarSetSlot(s->agentId, i, 0, 0);
        if (plan.noticeMask & (1u << i)) {
            // The removed skill's name comes from the snapshot; reading the live slot here would
            // come after the call that empties it.
            ASSERT_MSG(skills[i] < SKILLS, "removedSkill < SKILLS");
            CommCliShowCodedText(SKBAR_CHAT_CHANNEL_NOTICE,
                                 TextEncode(SKBAR_TEXT_LIMITED_REMOVED, TEXT_PARAM_NUMBER_1, 3u,
                                            TEXT_PARAM_CODED_1,
                                            TextEncodeId(ConstSkillGet(skills[i])->name),
                                            TEXT_PARAM_END));
        }
    }
    // The new skill goes in last, after conflicting skills and a moved copy have been taken off.
    // The slot's own cache isn't touched here; it is read again when CHAR_UI_MSG_SKILL_BAR
    // arrives.
    CharCliSkillBarSetSlot(s->agentId, s->hotKey, plan.skill, plan.copy);
}

// ---------------------------------------------------------------------------
// Press and drag

void SkbarBeginDrag(SkbarSlot* s, const FrameMouseRec& mouse)
{
    FramePoint pos, size;
    // The drag picture is half the size of the slot's image, and the last point is the middle of
    // that picture: a 64 by 64 image gives a 32 by 32 picture with the point at 16, 16. If there
    // is no image, the slot frame is measured instead.
    FrameGetGeometry(SkbarImage(s) ? SkbarImage(s) : s->frameId, &pos, &size, nullptr, nullptr);
    const FramePoint half{size.x / 2, size.y / 2};
    if (const uint32_t picture = FrameCreateDragFrame(0, GmCtlSkillImageProc, nullptr, half,
                                                      FramePoint{half.x / 2, half.y / 2}))
        FrameSendMessage(picture, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SkbarWord(s->skillId), nullptr);
    // The source slot goes along with the skill, so that the receiving slot can tell a swap within
    // the bar from a skill brought in from elsewhere.
    const GmCtlSkillDragData data{s->skillId, s->agentId, s->hotKey};
    FrameDragBegin(s->frameId, uint32_t(mouse.button), 0, MOUSE_OP_DRAG_SKILL, &data, sizeof(data));
}

void SkbarOnPress(SkbarSlot* s, const FrameMouseRec& mouse)
{
    // The checks below run in order of precedence, and the first that applies uses up the press:
    // hero toggle, chat target, deck builder, activation, and last the drag.
    if (mouse.button != 0)
        return;
    const CharCliHeroActive* hero = s->agentId ? CharCliHeroGetByAgent(s->agentId) : nullptr;
    if (hero && s->skillId) {
        uint32_t toggle = 0;
        // Another frame decides whether a press on a hero's skill toggles the slot instead of
        // using it. Without an answer the value stays 0 and the press goes on.
        FrameBroadcastMessage(SKILL_BAR_UI_MSG_QUERY_HERO_TOGGLE, nullptr, &toggle);
        if (toggle) {
            CharCliHeroToggleSlot(s->agentId, s->hotKey);
            return;
        }
    }
    if (GmChatIsInputActive() && MissionCliGetMap() == MISSION_MAP_OUTPOST) {
        CharCliSendTarget(SKBAR_TARGET_KIND_OUTPOST, s->agentId);
        return;
    }
    if (FrameTestStyles(s->frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
        uint32_t agent = s->agentId;
        FrameBroadcastMessage(SKILL_BAR_UI_MSG_OPEN_DECK_BUILDER, SkbarWord(agent), nullptr);
        return;
    }
    if (FrameTestStyles(s->frameId, SKILL_SLOT_STYLE_ACTIVATE)) {
        if (!s->skillId)
            return;
        // In MISSION_MAP_GAME the press ends here even when neither branch applies, so an
        // activating slot doesn't start a drag there. In other maps it falls through to the drag.
        if (SkbarExplorable()) {
            if (hero) {
                // For a hero, pressing a skill that is already active cancels it; otherwise it is
                // used on the current target.
                if (CharCliSkillBarIsActive(s->agentId, s->hotKey))
                    CharCliHeroCancelSkill(s->agentId, s->hotKey);
                else
                    CharCliHeroUseSkill(s->agentId, s->hotKey, AvGetTarget());
            } else if (SkbarIsControlledBar(s)) {
                GmSkillUseHotkey(s->agentId, s->hotKey);
            }
            return;
        }
    }
    if (s->skillId)
        SkbarBeginDrag(s, mouse);
}

bool SkbarAccepts(const SkbarSlot* s, const GmCtlSkillDragData& data)
{
    // A drag is accepted from the same agent's skills and only if it would change this slot. In
    // MISSION_MAP_GAME a skill that comes from no slot is refused, which leaves rearranging the
    // bar as the one change possible by dropping.
    return s->agentId && data.agentId == s->agentId && data.skillId != s->skillId &&
           !(SkbarExplorable() && data.hotKeyIndex == GM_CTL_SKILL_DRAG_NO_SLOT);
}

void SkbarOnDrop(SkbarSlot* s, const FrameDragRec& drag)
{
    if (drag.kind == MOUSE_OP_DRAG_SKILL && drag.data) {
        const auto& data = *static_cast<const GmCtlSkillDragData*>(drag.data);
        // A drop comes from another frame: checked, not trusted.
        if (s->agentId && data.skillId && data.skillId < SKILLS && data.agentId &&
            data.hotKeyIndex <= CHAR_SKILL_HOTKEYS && SkbarAccepts(s, data)) {
            if (data.hotKeyIndex == GM_CTL_SKILL_DRAG_NO_SLOT) {
                SkbarPlaceSkill(s, data.skillId);
            } else {
                // The source slot may have changed during the drag, so it is read again and the
                // swap is made only if it still holds the dragged skill.
                uint32_t skill = 0, copy = 0;
                CharCliSkillGetHotKey(s->agentId, data.hotKeyIndex, &skill, &copy);
                if (skill == data.skillId)
                    CharCliSkillBarSwap(s->agentId, data.hotKeyIndex, s->hotKey);
            }
        }
    }
    // The selection mark set by drag-over is taken off after every drop, including refused ones.
    SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, SkbarWord(0));
}

void SkbarOnDragEnd(SkbarSlot* s, const FrameDragRec* drag)
{
    // The slot is emptied only when the drag ended with the take-away result. With any other
    // result, or no record at all, the skill stays where it is.
    if (drag && drag->kind == MOUSE_OP_DRAG_SKILL && drag->resultValue == SKBAR_DROP_TAKE_AWAY)
        CharCliSkillBarSetSlot(s->agentId, s->hotKey, 0, 0);
    // The cursor art and the drag picture set up during the drag are removed however it ended.
    FrameClearCursor(s->frameId);
    FrameDestroyDragFrame();
}

// ---------------------------------------------------------------------------
// UI messages of a slot

void SkbarOnUiMessage(SkbarSlot* s, uint32_t msgId, const void* msg)
{
    const auto* words = static_cast<const uint32_t*>(msg);
    // These three are handled before the agent check below. Two of them carry a plain number in
    // the message pointer, so reading words[0] for them would dereference that number. The third
    // points at a preference number, not at an agent.
    switch (msgId) {
        case SKILL_BAR_UI_MSG_PREF_CHANGED:
            if (words && words[0] == SKBAR_PREF_FLAG_NO_TIPS)
                SkbarRefreshTooltip(s);
            return;
        case SKILL_BAR_UI_MSG_DECK_BUILDER_AGENT:
            SkbarSetDarkened(s, SkbarMsgWord(msg));
            return;
        case SKILL_BAR_UI_MSG_HINT_TARGET:
            if (SkbarMsgWord(msg) == SKBAR_HINT_FIRST_SLOT + s->hotKey && SkbarIsControlledBar(s))
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr);
            return;
        default:
            break;
    }
    // The remaining messages point at records that begin with an agent id. Records for other
    // agents are ignored, as is everything while the slot has no agent.
    if (!words || !s->agentId || words[0] != s->agentId)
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
            // This record names a slot by index, whereas the pending, active and recharge records
            // below name a skill and its copy.
            if (rec->slot == s->hotKey) {
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED, SkbarWord(rec->flag != 0));
                SkbarRefreshTooltip(s);
            }
            return;
        }
        case CHAR_UI_MSG_SKILL_PENDING:
        case CHAR_UI_MSG_SKILL_ACTIVE: {
            const auto* rec = static_cast<const CharCliSkillUiCopy*>(msg);
            // The copy number tells apart slots that hold the same skill. The last test keeps an
            // empty slot, with skill 0 and copy 0, from matching a record for skill 0.
            if (rec->skill == s->skillId && rec->copy == s->skillCopy && s->skillId)
                SkbarImageSend(s,
                               msgId == CHAR_UI_MSG_SKILL_PENDING
                                   ? GM_CTL_SKILL_IMAGE_MSG_SET_PENDING
                                   : GM_CTL_SKILL_IMAGE_MSG_SET_IN_USE,
                               SkbarWord(rec->flag != 0));
            return;
        }
        case CHAR_UI_MSG_SKILL_RECHARGE: {
            const auto* rec = static_cast<const CharCliSkillUiRecharge*>(msg);
            if (rec->skill == s->skillId && rec->copy == s->skillCopy && s->skillId) {
                GmCtlSkillCountdown countdown{rec->value, rec->seconds};
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &countdown);
            }
            return;
        }
        case CHAR_UI_MSG_SKILL_BAR: {
            uint32_t skill = 0, copy = 0;
            SkbarReadSlot(s, &skill, &copy);
            // This must be worked out before the cache is overwritten, as it compares the old
            // skill with the new one. The effect plays only when a different, nonzero skill
            // arrives in MISSION_MAP_GAME.
            const bool highlight = skill && skill != s->skillId && SkbarExplorable();
            s->skillId = skill;
            s->skillCopy = copy;
            if (highlight)
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr);
            // The cache now equals what the client holds, as the assertions in SkbarRefresh
            // require.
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
    // Chooses the first index of SKBAR_MODES. It is asked for when the bar is created; later mode
    // changes keep that type and replace only the edge.
    return MissionCliGetMap() == MISSION_MAP_OUTPOST ? 1 : 0;
}

void SkbarBarSetMode(SkbarBar* bar, uint32_t edge, uint32_t type)
{
    // An unchanged mode stops here, so moving the bar along the same edge doesn't rebuild its
    // content.
    if (edge == bar->modeEdge && type == bar->modeType)
        return;
    bar->modeEdge = edge;
    bar->modeType = type;
    SkillSlotMode mode{edge, type};
    for (uint32_t i = 0; i < SKBAR_SLOTS; ++i)
        if (const uint32_t slot = FrameGetChild(bar->frameId, i))
            FrameSendMessage(slot, SKILL_SLOT_MSG_SET_MODE, &mode, nullptr);
    // The border art depends on the mode, so the content has to be built again after the slots
    // have been told.
    FrameInvalidateContent(bar->frameId);
}

void SkbarBarBuildContent(const FrameMsgHdr* hdr, SkbarBar* bar, const FrameContentBuiltRec& built)
{
    // Without a border style nothing is drawn. The range tests keep the out-of-range starting
    // values from indexing the table.
    if (!(hdr->styles & SKILL_BAR_STYLE_BORDER) || bar->modeEdge >= SKILL_BAR_MODE_EDGES ||
        bar->modeType >= SKILL_BAR_MODE_TYPES)
        return;
    const SkbarModeRow& row = SKBAR_MODES[bar->modeType][bar->modeEdge];
    FrameRect rect = built.clientRect;
    // Frame rectangles grow up: the top margin extends the top edge.
    float left = row.margins[0], top = row.margins[1], right = row.margins[2],
          bottom = row.margins[3];
    rect.left -= left;
    rect.right += right;
    rect.bottom -= bottom;
    rect.top += top;
    // Swapping two opposite sides makes the art draw mirrored. The margins are already those of
    // the finished picture, so they are applied first: for type 0, edge 2, a bar from 100 to 164
    // grows to 93 and 175, then becomes left 175, right 93.
    if (row.mirror == 1)
        std::swap(rect.left, rect.right);
    else if (row.mirror == 2)
        std::swap(rect.top, rect.bottom);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(row.art, name);
    FrameSetLayerBorderArt(hdr->frameId, rect, name, GrDims{64, 64}, 7, 26, 0, nullptr);
}

void SkbarBarLayout(const FrameMsgHdr* hdr, float width, float height)
{
    const SkillBarGrid grid =
        SkillBarGetGrid(width, height, (hdr->styles & SKILL_BAR_STYLE_SINGLE_ROW) != 0);
    for (unsigned i = 0; i < SKBAR_SLOTS; ++i) {
        const uint32_t slot = FrameGetChild(hdr->frameId, i);
        if (!slot)
            continue;
        // Slots fill rows from the left, starting at the top; y grows upwards, so row 0 has the
        // largest y. In a 200 by 400 bar the grid is 2 columns of size 100, and slot 5 is column
        // 1, row 2, at x 100, y 400 - 100 - 200 = 100.
        const unsigned column = i % grid.columns, row = i / grid.columns;
        FrameSetRect(slot, FramePoint{float(column) * grid.size, height - grid.size - float(row) * grid.size},
                     FramePoint{grid.size, grid.size});
    }
}

} // namespace

SkillBarGrid SkillBarGetGrid(float width, float height, bool singleRow)
{
    // Returned early because the ratio below divides by the height.
    if (height <= 0)
        return {8, 1, 0};
    if (singleRow)
        return {8, 1, std::min(height, width / 8)};
    unsigned best = 1;
    // With c columns there are 8 / c rows, so the grid's width to height ratio is c * c / 8: 1/8,
    // 1/2, 2 or 8. The closest one wins. For 300 by 100 the ratio is 3, nearest to 2, which gives
    // 4 columns and 2 rows.
    float bestError = std::fabs(width / height - 1.0f / 8.0f);
    for (unsigned c : {2u, 4u, 8u}) {
        const float error = std::fabs(width / height - float(c * c) / 8.0f);
        // The comparison is strict, so a tie keeps fewer columns: a ratio of 5 is 3 away from both
        // 2 and 8 and stays at 4 columns.
        if (error < bestError) {
            best = c;
            bestError = error;
        }
    }
    const unsigned rows = 8 / best;
    // Cells are square, so the tighter direction sets the size: 300 by 100 with 4 columns and 2
    // rows gives min(50, 75) = 50.
    return {best, rows, std::min(height / float(rows), width / float(best))};
}

uint32_t SkillBarPlacedSkill(uint32_t sourceSkill)
{
    uint32_t skill = sourceSkill;
    if (skill < SKILLS) {
        const ConstSkill* row = ConstSkillGet(skill);
        // A variant is replaced by the skill it names, one step only. Ids out of range pass
        // through unchanged here, and the fixed replacement in the last line is applied to
        // whatever id results.
        if ((row->flags & SKILL_FLAG_VARIANT) && row->variantSkill < SKILLS)
            skill = row->variantSkill;
    }
    return skill == SKBAR_SKILL_MOVED_FROM ? SKBAR_SKILL_MOVED_TO : skill;
}

SkillBarPlacement SkillBarPlanPlacement(uint32_t skill, unsigned hotKey, const uint32_t skills[8],
                                        const uint32_t copies[8], uint32_t allowedCopies)
{
    SkillBarPlacement plan{};
    ASSERT_MSG(hotKey < SKBAR_SLOTS, "hotKey < CHAR_SKILL_HOTKEYS");
    // A refusal leaves the masks at zero, and the caller must test refused before using the rest.
    // Skills out of range are refused because the table lookups further down need a valid id.
    if (!allowedCopies || skill >= SKILLS) {
        plan.refused = true;
        return plan;
    }
    uint32_t used = 0; // copy numbers below 32 in use
    unsigned hotKeyOfCopyZero = SKBAR_SLOTS;
    // Counting down means that if two slots carry copy 0, the one with the lower index is
    // remembered.
    for (unsigned i = SKBAR_SLOTS; i-- > 0;) {
        if (skills[i] != skill)
            continue;
        if (copies[i] < 32)
            used |= 1u << copies[i];
        if (copies[i] == 0)
            hotKeyOfCopyZero = i;
    }
    uint32_t freeCopy = 0;
    // Finds the smallest unused copy number. With copies 0 and 2 on the bar, used is binary 101
    // and the result is 1, so a limit of 3 allows the skill in as copy 1. With only copy 0 there
    // and a limit of 1, the result 1 reaches the limit.
    while (freeCopy < 32 && (used & (1u << freeCopy)))
        ++freeCopy;
    plan.skill = skill;
    if (freeCopy >= allowedCopies) {
        // Every allowed copy stands on the bar: the skill moves here.
        ASSERT_MSG(hotKeyOfCopyZero != SKBAR_SLOTS, "CHAR_SKILL_HOTKEYS != hotKeyOfCopyZero");
        plan.clearMask = 1u << hotKeyOfCopyZero;
        plan.copy = 0;
        return plan;
    }
    unsigned bar[SKBAR_SLOTS];
    // Ids out of range count as empty slots, so neither the conflict check nor the flag lookup
    // below sees them.
    for (unsigned i = 0; i < SKBAR_SLOTS; ++i)
        bar[i] = skills[i] < SKILLS ? skills[i] : 0;
    // The mask has one bit for each slot; bits above the eight slots are dropped.
    plan.clearMask = ConstSkillGetBarConflicts(skill, hotKey, bar) & 0xff;
    // Only removed skills with the limited-to-three flag are marked for a chat notice; other
    // conflicting skills go without one.
    for (unsigned i = 0; i < SKBAR_SLOTS; ++i)
        if ((plan.clearMask & (1u << i)) && bar[i] &&
            (ConstSkillGet(bar[i])->flags & SKILL_FLAG_LIMITED_THREE))
            plan.noticeMask |= 1u << i;
    plan.copy = freeCopy;
    return plan;
}

void GmSkillUseHotkey(uint32_t agentId, unsigned hotkeyIndex)
{
    // The caller must pass the controlled character; hero skills take the other path in
    // SkbarOnPress. An empty slot is allowed and does nothing.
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
    // A skill without a target type goes out at once with target 0, and the manual target is left
    // alone.
    if (!row.targetType) {
        CharCliSkillUse(agentId, hotkeyIndex, 0, callFlag);
        return;
    }
    auto candidate = [&](uint32_t agent) {
        // The tests are chained so that agent 0 isn't validated and an invalid agent isn't asked
        // about as a target.
        GmSkillTargetCandidate c{agent, agent && AvValidate(agent), false};
        c.accepted = c.valid && CharCliSkillCanTarget(row.targetType, agent);
        return c;
    };
    // Each candidate is asked only when those before it are not taken.
    const GmSkillTargetCandidate manual = candidate(AvGetManualTarget());
    GmSkillTargetCandidate self{agentId, true, false}, automatic{};
    if (!manual.accepted) {
        self.accepted = CharCliSkillCanTarget(row.targetType, agentId);
        if (!self.accepted)
            automatic = candidate(AvGetAutoTarget());
    }
    const GmSkillTargetChoice choice = GmSkillChooseTarget(manual, self, automatic);
    CharCliSkillUse(agentId, hotkeyIndex, choice.target, callFlag);
    // An automatic target that was used becomes the manual one, so the next skill finds it as its
    // first candidate.
    if (choice.becomesManual)
        AvSetManualTarget(choice.target);
}

GmSkillTargetChoice GmSkillChooseTarget(const GmSkillTargetCandidate& manual,
                                        const GmSkillTargetCandidate& self,
                                        const GmSkillTargetCandidate& automatic)
{
    // The order is manual target, the character itself, then the automatic target; only the
    // automatic one is reported as becoming manual.
    if (manual.agent && manual.valid && manual.accepted)
        return {manual.agent, false};
    if (self.accepted)
        return {self.agent, false};
    if (automatic.agent && automatic.valid && automatic.accepted)
        return {automatic.agent, true};
    // When nobody is accepted, a valid manual target is still passed on. With manual agent 12
    // valid but not accepted and no other candidate, the result is 12; without a valid manual
    // target it is 0.
    return {manual.agent && manual.valid ? manual.agent : 0, false};
}

int32_t SkillBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Create and destroy are handled apart because the state doesn't exist before the one or after
    // the other. The remaining messages go to the base procedure while the param is null.
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            auto* bar = MEM_NEW(SkbarBar);
            *bar = SkbarBar{hdr->frameId, 0, SKILL_BAR_MODE_EDGES, SKILL_BAR_MODE_TYPES};
            *hdr->param = bar;
            // The loop index serves as child id and, through the creation parameter, as the slot's
            // hot key. The layout and the agent and mode messages find the slots by that id.
            for (uint32_t i = 0; i < SKBAR_SLOTS; ++i)
                FrameCreate(hdr->frameId, hdr->styles & SKILL_SLOT_STYLES, i, SkillSlotProc,
                            SkbarWord(i), nullptr);
            // The slots must exist by now, since the mode is passed on to them. The bar starts as
            // a bottom bar until a moved message gives its real edge.
            SkbarBarSetMode(bar, 0, SkbarMapType());
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (auto* bar = static_cast<SkbarBar*>(*hdr->param))
                MEM_DELETE(bar);
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    auto* bar = hdr->param ? static_cast<SkbarBar*>(*hdr->param) : nullptr;
    if (!bar)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            SkbarBarBuildContent(hdr, bar, *static_cast<const FrameContentBuiltRec*>(msg));
            return 0;
        case FRAME_MSG_MOVED: {
            const float* r = static_cast<const float*>(msg);
            uint32_t edge;
            // r holds x, y, width, height and then the width and height to compare with. A bar
            // taller than wide belongs to the left or right edge, any other to the bottom or top,
            // by the half its centre lies in. A 50 by 400 bar at x 700 in a width of 800 has its
            // centre at 725, past 400, so the edge is 2.
            if (r[3] > r[2])
                edge = r[0] + r[2] / 2 > r[4] / 2 ? 2 : 1;
            else
                edge = r[1] + r[3] / 2 > r[5] / 2 ? 3 : 0;
            SkbarBarSetMode(bar, edge, bar->modeType);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            SkbarBarLayout(hdr, size[0], size[1]);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            const SkillBarGrid grid = SkillBarGetGrid(rec->maxWidth, rec->maxHeight,
                                                      (hdr->styles & SKILL_BAR_STYLE_SINGLE_ROW) != 0);
            // The reported size is that of the whole cells, which can be less than the room
            // offered: 300 by 100 gives 200 by 100.
            if (rec->size)
                *rec->size = FramePoint{float(grid.columns) * grid.size, float(grid.rows) * grid.size};
            return 0;
        }
        case SKILL_BAR_MSG_GET_ICON_DIMS: {
            ASSERT_MSG(out, "iconDims");
            // If the first slot is missing, the answer is a zero size and not an unset value.
            FramePoint pos{}, size{};
            if (const uint32_t slot = FrameGetChild(hdr->frameId, 0))
                FrameGetGeometry(slot, &pos, &size, nullptr, nullptr);
            *static_cast<FramePoint*>(out) = size;
            return 0;
        }
        case SKILL_BAR_MSG_SET_AGENT: {
            const uint32_t agent = SkbarMsgWord(msg);
            if (agent == bar->agentId)
                return 0;
            bar->agentId = agent;
            for (uint32_t i = 0; i < SKBAR_SLOTS; ++i)
                if (const uint32_t slot = FrameGetChild(hdr->frameId, i))
                    FrameSendMessage(slot, SKILL_SLOT_MSG_SET_AGENT, SkbarWord(agent), nullptr);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t SkillSlotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            auto* s = MEM_NEW(SkbarSlot);
            // The message points at the creation parameter, which is the slot index itself. A
            // missing or out-of-range index becomes 0, which keeps the hot key usable as an index.
            const uint32_t hotKey = msg ? SkbarMsgWord(*static_cast<void* const*>(msg)) : 0;
            *s = SkbarSlot{hdr->frameId, 0, hotKey < SKBAR_SLOTS ? hotKey : 0, false, 0, 0,
                           SKILL_BAR_MODE_EDGES, SKILL_BAR_MODE_TYPES};
            *hdr->param = s;
            const uint32_t image = FrameCreate(hdr->frameId, SKBAR_IMAGE_STYLES,
                                               SKILL_SLOT_CHILD_IMAGE, GmCtlSkillImageProc, nullptr,
                                               nullptr);
            if (image)
                FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
            // The slot has no agent yet, so this puts the image into its empty state; the real
            // content comes with SKILL_SLOT_MSG_SET_AGENT. The image child must exist by now or
            // these messages would be lost.
            SkbarRefresh(s);
            SkbarRefreshKeyLabel(s);
            FrameSetMouseFlags(hdr->frameId, SKBAR_MOUSE_DROP_TARGET, 0);
            FrameRegisterMessage(hdr->frameId, FRAME_MSG_KEY_REMAP);
            // Deck-builder buttons light up as a group, so they follow focus changes anywhere in
            // the bar and not just their own.
            if (hdr->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)
                FrameRegisterMessage(hdr->frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
            for (uint32_t id : SKBAR_SLOT_UI_MSGS)
                FrameRegisterMessage(hdr->frameId, id);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (auto* s = static_cast<SkbarSlot*>(*hdr->param))
                MEM_DELETE(s);
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    auto* s = hdr->param ? static_cast<SkbarSlot*>(*hdr->param) : nullptr;
    if (!s)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case SKILL_SLOT_MSG_SET_AGENT:
            SkbarSetAgent(s, SkbarMsgWord(msg));
            return 0;
        case SKILL_SLOT_MSG_SET_MODE:
            SkbarSetMode(s, *static_cast<const SkillSlotMode*>(msg));
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            // The image covers the whole slot, so it has to follow each change of the slot's size.
            if (const uint32_t image = SkbarImage(s))
                FrameSetRect(image, FramePoint{0, 0}, FramePoint{size[0], size[1]});
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_BUTTON_DOWN:
            SkbarOnPress(s, *static_cast<const FrameMouseRec*>(msg));
            return 0;
        case FRAME_MSG_MOUSE_FOCUS:
            // An ordinary slot lights up for itself and only while it holds a skill. Deck-builder
            // buttons are left to the focus-changed message below, which would otherwise be
            // overruled by this one.
            if (!(hdr->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER,
                               SkbarWord(SkbarMsgWord(msg) && s->skillId));
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            const uint32_t bar = FrameGetParent(hdr->frameId);
            const uint32_t hovered = msg ? static_cast<const uint32_t*>(msg)[0] : 0;
            SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER,
                           SkbarWord(hovered && (hovered == bar || FrameIsAncestor(bar, hovered))));
            return 0;
        }
        case FRAME_MSG_KEY_REMAP:
            SkbarRefreshKeyLabel(s);
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            auto* drag = static_cast<FrameDragRec*>(msg);
            // Drags of other kinds are left unanswered: the result isn't written and the mark
            // isn't changed.
            if (drag->kind != MOUSE_OP_DRAG_SKILL || !drag->data)
                return 0;
            const bool accept = SkbarAccepts(s, *static_cast<const GmCtlSkillDragData*>(drag->data));
            SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, SkbarWord(accept));
            if (drag->result)
                *drag->result = accept ? SKBAR_DROP_ACCEPT : 0;
            return 0;
        }
        case FRAME_MSG_DROP_TARGET:
            if (!msg)
                SkbarImageSend(s, GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, SkbarWord(0));
            return 0;
        case FRAME_MSG_DROP:
            SkbarOnDrop(s, *static_cast<const FrameDragRec*>(msg));
            return 0;
        case FRAME_MSG_DRAG_MOVE: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            char16_t name[FILE_ID_NAME_CHARS];
            // A nonzero result means that the frame under the pointer accepts the drag, as
            // drag-over does with SKBAR_DROP_ACCEPT. The refusing cursor sets both art and a file;
            // both cases are undone by the clear in SkbarOnDragEnd.
            if (drag && drag->resultValue) {
                FileIdToName(SKBAR_CURSOR_ACCEPT, name);
                FrameSetCursorArt(hdr->frameId, name, GrPos{0, 0});
            } else {
                FileIdToName(SKBAR_CURSOR_REFUSE, name);
                FrameSetCursorArt(hdr->frameId, name, GrPos{0, 0});
                FileIdToName(SKBAR_CURSOR_REFUSE_FILE, name);
                FrameSetCursorFile(hdr->frameId, name);
            }
            return 0;
        }
        case FRAME_MSG_DRAG_END:
            SkbarOnDragEnd(s, static_cast<const FrameDragRec*>(msg));
            return 0;
        default:
            // Ids from 0x10000000 up are treated as UI messages and end here, even those the slot
            // doesn't act on. Lower ids that weren't handled above go to the base procedure.
            if (hdr->msgId >= 0x10000000) {
                SkbarOnUiMessage(s, hdr->msgId, msg);
                return 0;
            }
            return FrameCallBaseProc(hdr, msg, out);
    }
}
