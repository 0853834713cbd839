// Core actions: which world actions an agent offers, which one a click in
// the world runs, the requests each sends, and the drop menu of the status
// controls that lists them.
#include "game/ui/game/agents/gmagentactions.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/hud/gmeffectsvc.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/view/gmmsgsvc.h"
#include "game/ui/game/view/gmwalk.h"

#include <cstring>
#include <iterator>

namespace {

// Decides which of six world actions the player may take on an agent, and turns a chosen one into
// a request. An agent id is turned into facts, the facts into a bit mask and a default, and these
// into an ordered list of core action ids that fills a drop menu when it opens. A chosen entry
// comes back by its id to GmCoreActionRun, which checks the agent again before anything is sent.
// The target is kept per control; the two test-hook variables are the only state all calls share.
const uint32_t GMCORE_FLAG_DEAD = 0x10;
// The data flag of a wielded item that may be used on allies.
const uint32_t GMCORE_ITEM_FLAG_ALLY_USE = 1u << 25;
const uint32_t GMCORE_MENU_STYLES = FRAME_STYLE_FILL_PARENT;
// The order in which the offered world actions follow the default one.
const uint32_t GMCORE_DISPLAY_ORDER[WORLD_ACTIONS] = {0, 3, 5, 1, 2, 4};
// Captions of world actions 0..5 (world action 1 on a character: 38890).
const uint32_t GMCORE_CAPTIONS[WORLD_ACTIONS] = {38887, 38891, 38892, 38893, 38894, 38895};
const uint32_t GMCORE_CAPTION_TALK = 38890;

// Counts only while s_hookRun is set, because GmCoreActionGetDefault tests the function and not
// this value.
uint32_t s_hookDefault = GM_CORE_WORLD_NONE;
GmCoreActionRunHook s_hookRun;

// What one control currently points at. The menu is built from agentId alone; the name and the two
// values serve to notice a change and refresh the button.
struct GmcoreTarget
{
    uint32_t agentId = 0;
    char16_t decodedName[GM_CORE_NAME_CHARS] = {};
    uint32_t valueA = 0;
    uint32_t valueB = 0;
};

// World action n owns bit n, so action 5 gives 0x20. The action must be below 32, since a larger
// shift is undefined.
constexpr uint32_t GmcoreBit(uint32_t action)
{
    return 1u << action;
}

bool GmcoreIsCharacterDead(uint32_t agent)
{
    return (AvCharGetFlags(agent) & GMCORE_FLAG_DEAD) != 0;
}

// The controlled character exists and is not dead.
bool GmcoreControlledActs()
{
    const uint32_t controlled = AvGetControlledAgent();
    return controlled && !GmcoreIsCharacterDead(controlled);
}

// The dead state is read when the announcement is sent, so an agent that died while the menu was
// open is announced as dead.
void GmcoreAnnounce(uint32_t agent)
{
    CharCliSendTarget(GmcoreIsCharacterDead(agent) ? 0 : 10, agent);
}

// The id must be the announce action or 24..29, because the rest is used as a table index without
// a check. Id 26 becomes world action 2 and yields caption 38892.
uint32_t GmcoreCaption(uint32_t action, uint32_t agent)
{
    if (action == CORE_ACTION_ANNOUNCE)
        return GM_CORE_CAPTION_ANNOUNCE;
    const uint32_t world = action - CORE_ACTION_WORLD_FIRST;
    // World action 1 is the one action whose caption depends on the agent. The type is asked only
    // of an agent that is still valid.
    if (world == 1 && AvValidate(agent) && AvGetType(agent) == AV_TYPE_CHAR)
        return GMCORE_CAPTION_TALK;
    return GMCORE_CAPTIONS[world];
}

void GmcoreFillMenu(uint32_t menu, const GmcoreTarget& target)
{
    std::vector<uint32_t> actions;
    GmCoreActionList(target.agentId, &actions);
    // An empty list still gets one line, so the menu never opens blank. Its id, CORE_ACTIONS (31),
    // belongs to no action, and the notify handler drops it.
    if (actions.empty()) {
        UiCtlDropMenuEntry entry = {CORE_ACTIONS, {}};
        entry.create.codedText = TextEncodeId(GM_CORE_CAPTION_NONE);
        UiCtlDropMenuAdd(menu, entry, false);
        return;
    }
    for (uint32_t action : actions) {
        // The entry carries the core action id itself, which CoreActionProc gets back as the
        // notification's parameter.
        UiCtlDropMenuEntry entry = {action, {}};
        entry.create.codedText = TextEncodeId(GmcoreCaption(action, target.agentId));
        UiCtlDropMenuAdd(menu, entry, true);
    }
}

void GmcoreRefresh(uint32_t frameId)
{
    if (const uint32_t menu = FrameGetChild(frameId, GM_CORE_CHILD_MENU))
        FrameSendMessage(UiCtlDropMenuGetButton(menu), GM_CORE_MSG_REFRESH, nullptr, nullptr);
}

} // namespace

// Collects all that GmCoreActionChoose looks at, so that the choice depends on its arguments
// alone.
GmCoreAgentFacts GmCoreActionGetFacts(uint32_t agent)
{
    // Zeroed first: gadgets and items keep relation, flags and player id 0, as those are asked of
    // characters only.
    GmCoreAgentFacts facts = {};
    facts.type = AvGetType(agent);
    if (facts.type == AV_TYPE_CHAR) {
        facts.relation = AvCharGetRelation(agent);
        facts.flags = AvCharGetFlags(agent);
        facts.playerId = AvCharGetPlayerId(agent);
        facts.statusBit4 = AvCharIsClassBit4(agent);
    }
    // This and the next fact describe the map and the player's own character, not the agent.
    facts.outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
    facts.canUseOnAlly = GmCoreActionCanUseOnAlly();
    return facts;
}

// Builds the mask by adding bits to action 1. A living player character of relation 6 gets bits 1,
// 2 and 4, so the mask is 0x16 and the default 2.
void GmCoreActionChoose(const GmCoreAgentFacts& facts, uint32_t* offered, uint32_t* defaultAction)
{
    // Action 1 is offered on every agent, whatever its type or state.
    uint32_t bits = GmcoreBit(1);
    uint32_t chosen = GM_CORE_WORLD_NONE;
    if (facts.type == AV_TYPE_GADGET) {
        bits |= GmcoreBit(5);
        chosen = 5;
    } else if (facts.type == AV_TYPE_ITEM) {
        bits |= GmcoreBit(3);
        chosen = 3;
    } else if (facts.type != AV_TYPE_CHAR) {
        // Walking to it is all there is.
    } else if (facts.flags & GMCORE_FLAG_DEAD) {
        // The dead test stands before the relation tests, so a dead character of any relation
        // offers action 1 alone.
        chosen = 1;
    } else if (facts.relation < 1 || facts.relation > 6) {
        // No relation: nothing by default.
    } else {
        switch (facts.relation) {
            case 2:
            case 3:
                // The same fact offers action 0 and makes it the default, so the default is always
                // among the offered actions.
                if (facts.canUseOnAlly)
                    bits |= GmcoreBit(0);
                chosen = facts.canUseOnAlly ? 0 : 1;
                break;
            case 6:
                bits |= GmcoreBit(2);
                chosen = 2;
                break;
            default: // 1, 4, 5
                // In an outpost such a character is treated like relation 6; on any other map it
                // falls back to action 1.
                if (facts.outpost && facts.statusBit4) {
                    bits |= GmcoreBit(2);
                    chosen = 2;
                } else {
                    chosen = 1;
                }
                break;
        }
        // Action 4 is added for player characters of every listed relation but 3, and never
        // becomes the default.
        if (facts.playerId && facts.relation != 3)
            bits |= GmcoreBit(4);
    }
    *offered = bits;
    *defaultAction = chosen;
}

// Appends without clearing the vector. Mask 0x16 with default 2 gives ids 26, 25, 28: the default
// first, then actions 1 and 4 in display order.
void GmCoreActionOrder(uint32_t offered, uint32_t defaultAction, std::vector<uint32_t>* out)
{
    // GM_CORE_WORLD_NONE (6) fails the range test, so nothing is put in front.
    if (defaultAction < WORLD_ACTIONS && (offered & GmcoreBit(defaultAction)))
        out->push_back(defaultAction + CORE_ACTION_WORLD_FIRST);
    for (uint32_t action : GMCORE_DISPLAY_ORDER) {
        // The default is skipped here because it already leads the list.
        if (action != defaultAction && (offered & GmcoreBit(action)))
            out->push_back(action + CORE_ACTION_WORLD_FIRST);
    }
}

// Any missing link in the chain (controlled character, inventory, equipped item, item data)
// answers false, and so does an item held in the hands.
bool GmCoreActionCanUseOnAlly()
{
    const uint32_t controlled = AvGetControlledAgent();
    if (!controlled || CharCliAgentGetHeldItem(controlled))
        return false;
    const uint32_t inventory = ItemCliGetInventoryId();
    if (!inventory)
        return false;
    bool visible = false;
    const uint32_t item = ItemCliGetEquipped(inventory, 0, &visible);
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data && (data->flags & GMCORE_ITEM_FLAG_ALLY_USE);
}

uint32_t GmCoreActionGetOffered(uint32_t agent)
{
    ASSERT_MSG(AvValidate(agent), "AvValidate(targetAgentId)");
    uint32_t offered, chosen;
    GmCoreActionChoose(GmCoreActionGetFacts(agent), &offered, &chosen);
    return offered;
}

uint32_t GmCoreActionGetDefault(uint32_t agent)
{
    // Answered ahead of the assertion, so a test needs no valid agent.
    if (s_hookRun)
        return s_hookDefault;
    ASSERT_MSG(AvValidate(agent), "AvValidate(targetAgentId)");
    uint32_t offered, chosen;
    GmCoreActionChoose(GmCoreActionGetFacts(agent), &offered, &chosen);
    return chosen;
}

void GmCoreActionList(uint32_t agent, std::vector<uint32_t>* actionsList)
{
    ASSERT_MSG(actionsList, "actionsList");
    // Cleared before the early return, so the caller never sees entries of an earlier agent.
    actionsList->clear();
    actionsList->reserve(CORE_ACTIONS);
    if (!AvValidate(agent) || MissionCliIsObserver())
        return;
    const uint32_t controlled = AvGetControlledAgent();
    // The player's own character, or any agent while that character is dead, leaves only the
    // announce action. With no controlled character at all the world actions are still listed.
    if (agent != controlled && !(controlled && GmcoreIsCharacterDead(controlled))) {
        uint32_t offered, chosen;
        GmCoreActionChoose(GmCoreActionGetFacts(agent), &offered, &chosen);
        GmCoreActionOrder(offered, chosen, actionsList);
    }
    actionsList->push_back(CORE_ACTION_ANNOUNCE);
}

// Routes each world action to its own way of being carried out: a request, a walk or a broadcast.
void GmCoreActionRunWorld(uint32_t action, uint32_t agent, bool suppressAnnounce)
{
    // The hook takes the arguments before they are checked, so tests may pass made-up ids.
    if (s_hookRun) {
        s_hookRun(action, agent, suppressAnnounce);
        return;
    }
    ASSERT_MSG(action < WORLD_ACTIONS, "action < WORLD_ACTIONS");
    ASSERT_MSG(AvValidate(agent), "AvValidate(targetAgentId)");
    const uint32_t announce = !suppressAnnounce && GmChatIsInputActive();
    switch (action) {
        case 0:
            // Off a game map action 0 is dropped without a message.
            if (MissionCliGetMap() != MISSION_MAP_GAME)
                return;
            CharCliWorldAction(0, agent, announce);
            // Acting on the automatic target makes it the manual one.
            if (AvGetAutoTarget() == agent)
                AvSetManualTarget(agent);
            return;
        case 1:
            // Only a living character gets a request; items, gadgets and the dead are walked to.
            if (AvGetType(agent) != AV_TYPE_CHAR || GmcoreIsCharacterDead(agent)) {
                // The walking input takes the player there (and keeps the
                // keys from walking on until the next input).
                if (AgentIsValid(agent))
                    GmWalkToPoint(AgentGetPoint(agent));
                return;
            }
            if (GmcoreControlledActs())
                CharCliWorldAction(1, agent, announce);
            return;
        case 4: {
            // The broadcast carries the address of this local, so a listener must copy the id and
            // not keep the pointer.
            uint32_t target = agent;
            FrameBroadcastMessage(GM_MSG_TRADE_WITH, &target, nullptr);
            return;
        }
        default:
            // Actions 2, 3 and 5 end here and are sent only for a living controlled character.
            if (GmcoreControlledActs())
                CharCliWorldAction(action, agent, announce);
            return;
    }
}

void GmCoreActionRun(uint32_t action, uint32_t agent)
{
    // The agent may have left the world while its menu was open.
    if (!AvValidate(agent)) {
        LOG_AT(2, "Core action %u on agent %u, which is gone; dropped", action, agent);
        return;
    }
    if (action == CORE_ACTION_ANNOUNCE) {
        GmcoreAnnounce(agent);
        return;
    }
    ASSERT_MSG(action >= CORE_ACTION_WORLD_FIRST && action < CORE_ACTION_WORLD_TERM,
               "No valid case for switch variable 'action'");
    // Id 27 runs world action 3. Passing false leaves it to the chat's input state whether the
    // request is announced.
    GmCoreActionRunWorld(action - CORE_ACTION_WORLD_FIRST, agent, false);
}

// The control is a thin shell around its drop menu, whose button also gives it its size. Its
// messages are handled in CoreActionProc, which reaches the target through the bound object.
class CGmCoreAction : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        UiCtlDropMenuCreate create = {UiCtlBtnProc, nullptr};
        FrameCreate(m_frameId, GMCORE_MENU_STYLES, GM_CORE_CHILD_MENU, UiCtlDropMenuProc, &create,
                    u"CoreActions");
        KeepFromBase();
    }
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        if (const uint32_t menu = FrameGetChild(m_frameId, GM_CORE_CHILD_MENU)) {
            // Measured on the menu's button, within the largest size the parent allows.
            FrameAnswerMeasure(msg, FrameMeasure(UiCtlDropMenuGetButton(menu),
                                                 FramePoint{rec->maxWidth, rec->maxHeight}));
            KeepFromBase();
        }
    }

    GmcoreTarget m_target;
};

int32_t CoreActionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Without a bound object there is no target yet, so the message goes straight to the binding.
    if (!UiCtlBoundOrNull(hdr))
        return UiCtlBoundProc<CGmCoreAction>(hdr, msg, out);
    const uint32_t frameId = hdr->frameId;
    GmcoreTarget* target = &UiCtlInstanceOf<CGmCoreAction>(hdr)->m_target;
    switch (hdr->msgId) {
        case GM_CORE_MSG_SET_AGENT: {
            // The pointer argument is the id itself, not an address.
            const uint32_t agent = uint32_t(uintptr_t(msg));
            ASSERT_MSG(AvValidate(agent), "AvValidate(agentId)");
            *target = GmcoreTarget();
            // Set after the reset, which drops the name and values of the former agent.
            target->agentId = agent;
            GmcoreRefresh(frameId);
            return 0;
        }
        case GM_CORE_MSG_SET_NAME: {
            const char16_t* name = static_cast<const char16_t*>(msg);
            if (!name)
                name = u"";
            size_t length = 0;
            while (name[length])
                ++length;
            // At most 19 characters fit, because the closing zero takes the twentieth place.
            ASSERT_MSG(length < GM_CORE_NAME_CHARS,
                       "StrLen(decodedName) < arrsize(m_target.decodedName)");
            // The closing zero is compared too, so a new "Ann" differs from a stored "Anna".
            if (std::memcmp(target->decodedName, name, (length + 1) * sizeof(char16_t)) == 0)
                return 0;
            std::memcpy(target->decodedName, name, (length + 1) * sizeof(char16_t));
            // A new name voids both values but keeps the agent.
            target->valueA = target->valueB = 0;
            GmcoreRefresh(frameId);
            return 0;
        }
        case GM_CORE_MSG_SET_VALUE_A:
        case GM_CORE_MSG_SET_VALUE_B: {
            const uint32_t value = uint32_t(uintptr_t(msg));
            const bool first = hdr->msgId == GM_CORE_MSG_SET_VALUE_A;
            uint32_t& field = first ? target->valueA : target->valueB;
            if (field == value)
                return 0;
            // Saved across the reset, which drops the name and the other value: value A = 5
            // followed by value B = 7 leaves A at 0.
            const uint32_t agent = target->agentId;
            *target = GmcoreTarget();
            target->agentId = agent;
            // The reference still names the right member, since the reset assigned to the object
            // in place.
            field = value;
            GmcoreRefresh(frameId);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            // A chosen action may close the window: answered here, where
            // nothing touches the object afterwards.
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode != GM_CORE_CHILD_MENU)
                break;
            if (rec->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
                GmcoreFillMenu(rec->childId, *target);
                return 0;
            }
            if (rec->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
                const uint32_t action = uint32_t(rec->param);
                // The line shown for an empty list has this id and runs nothing.
                if (action != CORE_ACTIONS)
                    GmCoreActionRun(action, target->agentId);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CGmCoreAction>(hdr, msg, out);
}

// A null run switches the hook off, whatever defaultAction says.
void GmCoreActionSetTestHook(uint32_t defaultAction, GmCoreActionRunHook run)
{
    s_hookDefault = defaultAction;
    s_hookRun = run;
}

void GmCoreActionClearTestHook()
{
    s_hookDefault = GM_CORE_WORLD_NONE;
    s_hookRun = nullptr;
}
