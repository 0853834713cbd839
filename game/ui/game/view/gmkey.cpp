// The game view's input: key actions, mouse clicks, drags and drops, the
// start menu, selection in the world, the children's notifications, the
// party window and the world map.
#include "game/ui/game/dev/gmdev.h"
#include "game/ui/game/view/gmkey.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlbutton.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constkey.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/agents/gmhero.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/view/gmmsgint.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/view/gmmsgsvc.h"
#include "game/ui/game/gmservices.h"
#include "game/ui/game/inventory/invwindow.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/game/map/gmmapworld.h"
#include "game/ui/game/missions/gmmissionselect.h"
#include "game/ui/game/compass/compass.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/trade/gmsplit.h"
#include "game/ui/game/trade/gmtrade.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/hud/gmlevel.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/hud/gmweaponbar.h"
#include "game/ui/game/missions/gmmissionstatus.h"
#include "game/ui/game/view/gmviewint.h"
#include "game/ui/game/view/gmwalk.h"
#include "game/ui/uigame.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uiqueue.h"
#include "game/ui/uiroot.h"
#include "game/ui/game/templates/tplwindows.h"

#include <cmath>

namespace {

// Turns the game view's input into calls on the camera, walking, targeting, party, dialog and
// character modules. GmViewBindKeys picks the hotkeys; a press then passes the checks of
// GmViewOnKeyAction, and what no earlier step takes reaches GmkeyRun, while GmViewOnKeyRelease
// undoes the actions that last as long as a key is held. Clicks, drags, drops and child
// notifications enter through functions of their own. These paths share s_gmView, whose flags hold
// the world map state, the held modifier and the target markers. Children are looked up by code at
// each use, so a closed window is simply a lookup that gives 0.
const uint32_t GMKEY_HOTKEY_FLAGS = 4;
// The party window's place until the player moves it: its left edge and its
// top edge's distance from the view's top.
const float GMKEY_PARTY_LEFT = 8, GMKEY_PARTY_TOP = 64;
// Bound outside observer mode only.
const uint16_t GMKEY_PLAYED[] = {175, 204, 129, 130, 131, 132, 178, 179, 180, 181,
                                 205, 134, 143, 138, 139, 194, 253, 142, 202, 203,
                                 184, 301, 164, 165, 166, 167, 168, 169, 170, 171};
// Ranges bound outside observer mode: hero skills.
const uint16_t GMKEY_PLAYED_RANGES[][2] = {{229, 252}, {262, 293}};
// Bound always.
const uint16_t GMKEY_ALWAYS[] = {128, 176, 206, 207, 133, 140, 185, 186, 228, 194, 191, 189, 182,
                                 302, 303, 144, 208, 218, 136, 190, 161, 137, 148, 304, 147, 188,
                                 195, 149, 227, 158, 196, 197, 159, 160, 300, 305, 306, 219, 223};
// Each pair is the first and last key, both included.
const uint16_t GMKEY_ALWAYS_RANGES[][2] = {{209, 213}, {150, 157}, {198, 201},
                                           {214, 217}, {258, 261}, {220, 222},
                                           {294, 297}, {224, 226}, {254, 257}};

// Modifier bits of a key action.
const uint32_t GMKEY_MOD_1 = 0x2;
// Reverses the direction of the cycling actions in GmkeyRun, while GMKEY_MOD_1 turns the chat key
// into a whisper to the target.
const uint32_t GMKEY_MOD_2 = 0x4;

// Preference flags.
const unsigned GMKEY_PREF_WINDOW_INVENTORY_AGGREGATE = 64;

// Agent masks.
uint32_t GmkeyM1()
{
    // A function and not a constant because the mask depends on the kind of map, which is read at
    // each use.
    return MissionCliGetMap() == MISSION_MAP_GAME ? 0x2008 : 0x2000001;
}
uint32_t GmkeyM2()
{
    if (MissionCliGetMap() != MISSION_MAP_GAME)
        return 0xa0;
    // The observer's mask lacks bit 0x2000000. The pick masks below and the marker mask in
    // GmViewApplyTargetMarkers differ by the same bit, so a change to one probably concerns the
    // others.
    return MissionCliIsObserver() ? 0x8000093 : 0xa000093;
}
const uint32_t GMKEY_M3 = 0x1000600;
const uint32_t GMKEY_PICK_MASK = 0x60026db, GMKEY_PICK_MASK_OBSERVER = 0x40026db;

// Drag kinds and answers.
const uint32_t GMKEY_DRAG_GOLD = 3, GMKEY_DRAG_ITEM = 5, GMKEY_DRAG_BAG_ITEM = 6,
               GMKEY_DRAG_AGENT = 15;
// An answer to a drag query, not a drag kind, although it has the same number as GMKEY_DRAG_ITEM.
const int32_t GMKEY_DROP_ACCEPT = 5;

// Split and confirmation children.
const uint32_t GMKEY_CHILD_CONFIRM_LEAVE_OBSERVE = 87;
// The box carries its item as user data from GmViewShowItemSplit to GmViewOnNotify.
const uint32_t GMKEY_CHILD_CONFIRM_DROP = 91;
const uint32_t GMKEY_CHILD_CONFIRM_BIND = 98;
const uint32_t GMKEY_CHILD_CONFIRM_DESTROY = 99;
const uint32_t GMKEY_CHILD_GOLD_SPLIT = 105;
const uint32_t GMKEY_CHILD_ITEM_SPLIT = 106;
// The mission status's party button.
const uint32_t GMKEY_CHILD_PARTY_READY = 6;
const uint32_t GMKEY_TEXT_TRADE_UNDER_WAY = 1111;
const uint32_t GMKEY_TEXT_TRADE_RECENT = 1112;
const uint32_t GMKEY_TEXT_LEAVE_OBSERVE = 830;
// The questions' message boxes: an icon over yes and no (0x200000: a bit the
// message box does not read).
const uint32_t GMKEY_CONFIRM_LEAVE_OBSERVE_STYLES =
    0x200000 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4;
const uint32_t GMKEY_CONFIRM_DROP_STYLES =
    DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4;

const uint32_t GMKEY_MAP_NO_CLICK_WALK = 467;
// The id of the hint the view shows itself: bit 0x10000000 marks the
// client's own hints, which no hint of the server carries.
const uint32_t GMKEY_HINT_ID = 0x10000000;
const uint32_t GMKEY_HINT_TEXT = 2243;
const uint32_t GMKEY_HINT_MS = 15000;
const uint32_t GMKEY_HINT_KIND = 18;

bool GmkeyObserver()
{
    return MissionCliIsObserver();
}

// Asks whether to stop observing; agreeing makes the view leave the match.
void GmkeyConfirmLeaveObserve(uint32_t view)
{
    // An earlier box is removed first, so pressing the key twice leaves one question. The answer
    // arrives in GmViewOnNotify under this child code.
    GmViewDestroyChild(view, GMKEY_CHILD_CONFIRM_LEAVE_OBSERVE);
    UiCtlQuestionCreate(view, GMKEY_CONFIRM_LEAVE_OBSERVE_STYLES, GMKEY_CHILD_CONFIRM_LEAVE_OBSERVE,
                        TextEncodeId(GMKEY_TEXT_LEAVE_OBSERVE));
}

bool GmkeyKindOneMap()
{
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// Still false while the map fades in, because GmViewOnWorldMapOpened sets the flag. Keys and
// clicks therefore keep working until then.
bool GmkeyWorldMapOpen()
{
    return (s_gmView.flags & GM_VIEW_FLAG_WORLD_MAP_OPEN) != 0;
}

uint32_t GmkeyChild(uint32_t view, uint32_t code)
{
    return FrameGetChild(view, code);
}

// Without the child the message is dropped silently and out keeps its old value, so a caller that
// reads an answer must preset it.
void GmkeySend(uint32_t view, uint32_t code, uint32_t msgId, void* msg = nullptr,
               void* out = nullptr)
{
    if (const uint32_t child = GmkeyChild(view, code))
        FrameSendMessage(child, msgId, msg, out);
}

void GmkeyBindList(uint32_t view, const uint16_t* keys, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        FrameRegisterHotkey(view, keys[i], GMKEY_HOTKEY_FLAGS);
}

// Both ends of a range are bound: {229, 252} gives 24 keys, eight for each of three heroes, and
// {262, 293} gives 32 for four more.
void GmkeyBindRanges(uint32_t view, const uint16_t (*ranges)[2], unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        for (uint32_t key = ranges[i][0]; key <= ranges[i][1]; ++key)
            FrameRegisterHotkey(view, key, GMKEY_HOTKEY_FLAGS);
    }
}

void GmkeyOnHeroCommandKey(uint32_t view, uint32_t action)
{
    if (!GmkeyChild(view, GM_CONTROL_COMPASS))
        return;
    // The position in this table is the number the compass receives, 214 to 217 as 0 to 3, 258 to
    // 261 as 4 to 7 and 175 as 8, so the order must not change.
    static const uint16_t s_keys[] = {214, 215, 216, 217, 258, 259, 260, 261, 175};
    for (uint32_t flag = 0; flag < sizeof(s_keys) / sizeof(s_keys[0]); ++flag) {
        if (s_keys[flag] == action) {
            GmkeySend(view, GM_CONTROL_COMPASS, COMPASS_MSG_COMMAND_KEY, &flag);
            return;
        }
    }
    if (action == CONST_KEY_COMMAND_PARTY_CANCEL) {
        uint32_t zero = 0;
        GmkeySend(view, GM_CONTROL_COMPASS, COMPASS_MSG_CANCEL_ALL, &zero);
    }
}

// Selects without acting: the flag tells the receiver to start no default action, and
// GmViewOnWorldSelect refuses a selection that carries it.
void GmkeyBroadcastSelect(uint32_t id, uint32_t value)
{
    GmMsgSelectRec rec{GM_SELECT_FLAG_NO_INTERACT, value};
    FrameBroadcastMessage(id, &rec, nullptr);
}

// Slots number the players first and the henchmen after them: with three players, slot 4 is
// henchman 1.
void GmkeySelectPartySlot(uint32_t slot)
{
    const uint32_t party = PartyCliGetPlayerPartyId();
    if (const PartyCliPlayer* player = PartyCliGetPlayer(party, slot)) {
        GmkeyBroadcastSelect(GM_MSG_SELECT_PLAYER, player->playerId);
        return;
    }
    const unsigned players = PartyCliGetPlayerCount(party);
    // A player slot whose record is missing ends here; going on would take slot - players below
    // zero, which wraps round in unsigned arithmetic.
    if (slot < players)
        return;
    if (const PartyCliHenchman* henchman = PartyCliGetHenchman(party, slot - players))
        GmkeyBroadcastSelect(GM_MSG_SELECT_AGENT, henchman->agentId);
}

// Steps through the party in the same order as GmkeySelectPartySlot, starting from the current
// target, and selects the first member it may. Players are announced by player id and henchmen by
// agent id.
void GmkeyCyclePartySelection(bool forward)
{
    const uint32_t party = PartyCliGetPlayerPartyId();
    const unsigned players = PartyCliGetPlayerCount(party);
    const unsigned henchmen = PartyCliGetHenchmanCount(party);
    const unsigned count = players + henchmen;
    // An empty party would otherwise divide by zero in the steps below.
    if (!count)
        return;
    const uint32_t controlled = AvGetControlledAgent();
    const bool leads = AvCharIsClassBit4(controlled);
    uint32_t start = AvGetTarget();
    // With class bit 4 on the controlled agent and no target, the walk starts from that agent.
    if (!start && leads)
        start = controlled;
    auto agentAt = [&](unsigned i) -> uint32_t {
        if (i < players) {
            const PartyCliPlayer* p = PartyCliGetPlayer(party, i);
            return p ? CharCliPlayerGetAgent(p->playerId) : 0;
        }
        const PartyCliHenchman* h = PartyCliGetHenchman(party, i - players);
        return h ? h->agentId : 0;
    };
    // Used when the target is not in the party: stepping forward from the last slot wraps to slot
    // 0.
    unsigned index = count - 1;
    for (unsigned i = 0; i < count; ++i) {
        // The test of start keeps a member without an agent, which agentAt reports as 0, from
        // matching a missing target.
        if (agentAt(i) == start && start) {
            index = i;
            break;
        }
    }
    // At most one full round, which ends back at the starting member, so a party with nobody to
    // select cannot loop for ever.
    for (unsigned step = 0; step < count; ++step) {
        // Going back adds count - 1 instead of subtracting 1, which keeps the unsigned index from
        // wrapping: in a party of five, index 0 goes to 4.
        index = forward ? (index + 1) % count : (index + count - 1) % count;
        const uint32_t agent = agentAt(index);
        // Without class bit 4, members whose agent the view does not know are passed over; with it
        // they can still be selected.
        if (!leads && !AvValidate(agent))
            continue;
        if (index >= players) {
            GmkeyBroadcastSelect(GM_MSG_SELECT_AGENT, agent);
            return;
        }
        // A slot whose player record is gone has nobody to select.
        if (const PartyCliPlayer* player = PartyCliGetPlayer(party, index)) {
            GmkeyBroadcastSelect(GM_MSG_SELECT_PLAYER, player->playerId);
            return;
        }
    }
}

void GmkeyHeroSkill(uint32_t hero, uint32_t slot)
{
    const GmHeroCommander* record = nullptr;
    // The enumeration ends with a null record, so record is null after the loop when no commander
    // has this roster index.
    for (unsigned i = 0; (record = HeroCommanderEnum(&i));) {
        if (record->rosterIndex == hero)
            break;
    }
    if (!record)
        return;
    const uint32_t agent = record->heroId;
    uint32_t skill = 0, copy = 0;
    CharCliSkillGetHotKey(agent, slot, &skill, &copy);
    // An empty skill slot can be neither toggled nor used.
    if (!skill)
        return;
    // While the key of action 208 is held, the skill key toggles the slot instead of using the
    // skill. Otherwise the skill is used on the current target on a game map, and with target 0
    // elsewhere.
    if (s_gmView.flags & GM_VIEW_FLAG_MODIFIER_HELD)
        CharCliHeroToggleSlot(agent, slot);
    else
        CharCliSkillUse(agent, slot, GmkeyKindOneMap() ? AvGetTarget() : 0, 0);
}

// The argument is the action less 207, so 209 to 213 arrive as 2 to 6: 2 and 3 load, 4 manages, 5
// and 6 save. The first word is 1 for 2 and 5 and 0 for 3 and 6, which tells the two variants
// apart.
void GmkeyTemplate(uint32_t e)
{
    uint32_t index = e;
    const uint32_t open = FrameBroadcastAsk<uint32_t>(UI_MSG_TEMPLATES_DIALOG_IS_SHOWN, 0, &index);
    // If the dialog for this key is already shown, the same key closes it and opens nothing.
    if (open) {
        FrameBroadcastMessage(UI_MSG_TEMPLATES_DIALOG_CLOSE, &index, nullptr);
        return;
    }
    const uint32_t agent = AvGetControlledAgent();
    GmMsgTemplateRec rec{0, agent};
    switch (e) {
        case 2:
        case 3:
            rec.word0 = e == 2;
            FrameBroadcastMessage(UI_MSG_TEMPLATES_LOAD_OPEN, &rec, nullptr);
            break;
        case 4:
            rec = {2, 0};
            FrameBroadcastMessage(UI_MSG_TEMPLATES_MANAGE_OPEN, &rec, nullptr);
            break;
        default:
            rec.word0 = e == 5;
            FrameBroadcastMessage(UI_MSG_TEMPLATES_SAVE_OPEN, &rec, nullptr);
            break;
    }
}

void GmkeyCycle(uint32_t mask, bool back)
{
    if (back)
        AvTargetPrevious(mask);
    else
        AvTargetNext(mask);
}

// The key actions that only open or close one dialog.
struct GmkeyToggleRow
{
    uint16_t action;
    uint8_t dialog;
};

// One kind of target marker shows as its preference says, and the other way
// while its key is held.
void GmkeySetMarkers(unsigned pref, uint32_t flag, bool held)
{
    // The comparison flips the preference while held: on becomes off and off becomes on. A release
    // calls this with held false, which restores the preference.
    GmViewSetFlag(flag, PrefGetFlag(pref) != held);
}

// The action's effect after the pipeline's checks.
void GmkeyRun(uint32_t view, uint32_t action, uint32_t modifiers)
{
    const bool mod2 = (modifiers & GMKEY_MOD_2) != 0;
    // Each block below turns a run of action numbers into an index by subtracting its first
    // number, here 129 to 132 into weapon sets 0 to 3, and then returns.
    if (action >= 129 && action <= 132) {
        uint32_t set = action - 129;
        GmkeySend(view, GM_CONTROL_WEAPON_BAR, WEAPON_BAR_MSG_SWITCH_TO, &set);
        return;
    }
    // Two separate runs make twelve slots: 150 to 157 are 0 to 7, and 198 to 201 less 190 are 8 to
    // 11.
    if ((action >= 150 && action <= 157) || (action >= 198 && action <= 201)) {
        GmkeySelectPartySlot(action >= 198 ? action - 190 : action - 150);
        return;
    }
    // Actions 164 to 171 are skill slots 0 to 7; without a controlled agent nothing happens.
    if (action >= 164 && action <= 171) {
        if (const uint32_t agent = CharCliAgentGetControlled())
            GmSkillUseHotkey(agent, action - 164);
        return;
    }
    // Actions 178 to 181 open the inventory at bag 0 to 3. They do nothing when the inventory is
    // already open or on a PvP map.
    if (action >= 178 && action <= 181) {
        if (DialogGetFrame(view, GM_DLG_INVENTORY) || MissionCliIsMapPvp())
            return;
        uint32_t bag = action - 178;
        if (const uint32_t frame = DialogShow(view, GM_DLG_INVENTORY, 1))
            FrameSendMessage(frame, INV_WINDOW_MSG_OPEN_BAG, &bag, nullptr);
        return;
    }
    if (action >= 209 && action <= 213) {
        // These two become 2 and 5 in GmkeyTemplate, the load and save variants whose first word
        // is 1, and need the player's flag 11.
        if ((action == 209 || action == 212) && !CharCliIsPlayerFlag11())
            return;
        GmkeyTemplate(action - 207);
        return;
    }
    if ((action >= 214 && action <= 217) || action == 219 || (action >= 258 && action <= 261)) {
        GmkeyOnHeroCommandKey(view, action);
        return;
    }
    if ((action >= 220 && action <= 222) || (action >= 294 && action <= 297)) {
        // The second run carries on where the first stops: 220 to 222 are slots 0 to 2, and 294
        // less 291 is slot 3, up to 6 for 297.
        const uint32_t slot = action <= 222 ? action - 220 : action - 291;
        if (const GmHeroCommander* record = HeroCommanderGetSlotRecord(slot)) {
            uint32_t hero = record->heroId;
            FrameBroadcastMessage(GM_MSG_HERO_SLOT_TOGGLE, &hero, nullptr);
        }
        return;
    }
    // The first of eight skill actions for each hero, matching GMKEY_PLAYED_RANGES. Action 264
    // lies in the run from 262, so it is hero 3, slot 2.
    static const uint16_t s_heroSkillFirst[] = {229, 237, 245, 262, 270, 278, 286};
    for (uint32_t hero = 0; hero < 7; ++hero) {
        if (action >= s_heroSkillFirst[hero] && action < s_heroSkillFirst[hero] + 8u) {
            GmkeyHeroSkill(hero, action - s_heroSkillFirst[hero]);
            return;
        }
    }
    static const GmkeyToggleRow s_toggles[] = {
        {138, GM_DLG_ATTRIBUTES},   {139, GM_DLG_INVENTORY},     {142, GM_DLG_QUEST},
        {143, GM_DLG_DECK_BUILDER}, {182, GM_DLG_MAP_WINDOW},    {184, GM_DLG_INV_AGGREGATE},
        {185, GM_DLG_FRIENDS},      {186, GM_DLG_GUILD},         {189, GM_DLG_SCORE_CHART},
        {228, GM_DLG_HELP_GUIDE},   {253, GM_DLG_PARTY_MINIONS},
    };
    // Runs before the switch, so an action listed in the table must not also get a case below; it
    // would not be reached.
    for (const GmkeyToggleRow& row : s_toggles) {
        if (action == row.action) {
            DialogToggle(view, row.dialog);
            return;
        }
    }
    switch (action) {
        // Acts on the current target as a double click would; action 204 is the same with the
        // secondary request set.
        case 128:
            GmViewOnWorldSelect(view, AvGetTarget(), 0, 0);
            return;
        case 133:
            GmViewCloseAllDialogs(view);
            return;
        case 134: {
            uint32_t direction = mod2 ? 0 : 1;
            GmkeySend(view, GM_CONTROL_WEAPON_BAR, WEAPON_BAR_MSG_CYCLE, &direction);
            return;
        }
        // The plain key opens the chat before it moves the focus there. With GMKEY_MOD_1 it
        // whispers to the targeted player and does nothing when the target is not a player.
        case 136:
            if (!(modifiers & GMKEY_MOD_1)) {
                GmkeySend(view, GM_CONTROL_CHAT, GM_CHAT_MSG_OPEN);
                GmkeySend(view, GM_CONTROL_CHAT, GM_CHAT_MSG_FOCUS);
            } else if (const uint32_t player = AvCharGetPlayerId(AvGetTarget())) {
                GmkeySend(view, GM_CONTROL_CHAT, GM_CHAT_MSG_WHISPER,
                          const_cast<char16_t*>(CharCliPlayerGetName(player)));
            }
            return;
        // This action and 144, 148, 176, 208 and 304 last while the key is down;
        // GmViewOnKeyRelease has the matching reset, and a new action of this sort needs one there
        // too.
        case 137:
            GmkeySetMarkers(GM_VIEW_PREF_TARGET_MARKERS_A, GM_VIEW_FLAG_TARGET_MARKERS_A, true);
            GmViewApplyTargetMarkers();
            return;
        case 144:
            GmCamSetLookBack(true);
            return;
        case 147:
            AvTargetNearest(GmkeyM1());
            return;
        case 148:
            GmkeySetMarkers(GM_VIEW_PREF_TARGET_MARKERS_B, GM_VIEW_FLAG_TARGET_MARKERS_B, true);
            GmViewApplyTargetMarkers();
            return;
        case 149:
            GmkeyCycle(GmkeyM1(), mod2);
            return;
        // The mirror of 149: GMKEY_MOD_2 makes either key do what the other does without it.
        // Actions 196 and 197 form the same kind of pair, as do 202 and 203.
        case 158:
            GmkeyCycle(GmkeyM1(), !mod2);
            return;
        case 159: {
            const PartyCliPlayer* first = PartyCliGetPlayer(PartyCliGetPlayerPartyId(), 0);
            if (first)
                GmkeyBroadcastSelect(GM_MSG_SELECT_PLAYER, first->playerId);
            return;
        }
        case 160:
            if (AvValidate(AvGetControlledAgent()))
                AvSetManualTarget(AvGetControlledAgent());
            return;
        case 161: {
            // Stays 0 when there is no chat window; the second send is then dropped as well.
            uint32_t state = 0;
            GmkeySend(view, GM_CONTROL_CHAT, GM_CHAT_MSG_IS_CLOSED, nullptr, &state);
            GmkeySend(view, GM_CONTROL_CHAT, state ? GM_CHAT_MSG_OPEN_FILTERS : GM_CHAT_MSG_CLOSE);
            return;
        }
        // One key cancels everything under way: the current action, the walk and the walk keys,
        // and then the compass command that goes with it.
        case 175:
            CharCliCancelAction();
            CharCliWalkStop();
            GmWalkSuspendKeys();
            GmkeyOnHeroCommandKey(view, CONST_KEY_ACTION_CANCEL);
            return;
        case 176:
            GmCamSetFreeLook(true);
            return;
        case 188:
            AvTargetNearest(GmkeyM2());
            return;
        case 190:
            GmkeySend(view, GM_CONTROL_CHAT, GM_CHAT_MSG_OPEN);
            GmkeySend(view, GM_CONTROL_CHAT, GM_CHAT_MSG_WHISPER);
            return;
        // On an outpost the key toggles the party search, elsewhere the party window.
        case 191:
            if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
                GmViewToggleParty(view);
            else
                DialogToggle(view, GM_DLG_PARTY_SEARCH);
            return;
        // While observing, the key asks whether to leave; otherwise it toggles the choice of
        // matches.
        case 194:
            if (GmkeyObserver()) {
                GmkeyConfirmLeaveObserve(view);
            } else {
                DialogToggle(view, GM_DLG_OBSERVE_SELECT);
            }
            return;
        case 195:
            AvTargetNearest(GMKEY_M3);
            return;
        case 196:
            GmkeyCycle(GMKEY_M3, !mod2);
            return;
        case 197:
            GmkeyCycle(GMKEY_M3, mod2);
            return;
        case 202:
            GmkeyCyclePartySelection(!mod2);
            return;
        case 203:
            GmkeyCyclePartySelection(mod2);
            return;
        case 204:
            GmViewOnWorldSelect(view, AvGetTarget(), 1, 0);
            return;
        case 205:
            CharCliControlledRequest();
            return;
        case 206:
            GmCamZoom(1);
            return;
        case 207:
            GmCamZoom(-1);
            return;
        case 208:
            s_gmView.flags |= GM_VIEW_FLAG_MODIFIER_HELD;
            return;
        case 218:
            if (MissionCliGetMap() == MISSION_MAP_OUTPOST && CharCliIsPlayerFlag11())
                DialogToggle(view, GM_DLG_PVP_ITEM_CREATE);
            return;
        case 227:
            AvSetManualTarget(0);
            return;
        // Repeated presses move on. A manual target that fits the mask gives way to the next one;
        // failing that, a fitting automatic target is made the manual one; failing both, the
        // nearest is taken.
        case 300: {
            const uint32_t m1 = GmkeyM1();
            if (AvMatchMask(AvGetManualTarget(), m1))
                AvTargetNext(m1);
            else if (AvMatchMask(AvGetAutoTarget(), m1))
                AvSetManualTarget(AvGetAutoTarget());
            else
                AvTargetNearest(m1);
            return;
        }
        // An automatic target is made manual before the camera focuses on it. With neither target
        // the camera is given 0.
        case 301: {
            uint32_t focus = AvGetManualTarget();
            if (!focus && (focus = AvGetAutoTarget()))
                AvSetManualTarget(focus);
            GmCamSetFocusAgent(focus);
            return;
        }
        // With a manual target the first press clears the target; a press without one closes the
        // dialogs.
        case 302:
            if (AvGetManualTarget())
                AvTargetClear();
            else
                GmViewCloseAllDialogs(view);
            return;
        case 303:
            if (const uint32_t bar = GmkeyChild(view, GM_CONTROL_START_MENU_BAR))
                StartMenuBarToggle(bar);
            return;
        // Turns both marker kinds on outright instead of flipping their preferences as 137 and 148
        // do; the release returns both to the preferences.
        case 304:
            s_gmView.flags |= GM_VIEW_FLAG_TARGET_MARKERS_A | GM_VIEW_FLAG_TARGET_MARKERS_B;
            GmViewApplyTargetMarkers();
            return;
        case 305:
            AvTargetRight(GmkeyM1());
            return;
        case 306:
            AvTargetLeft(GmkeyM1());
            return;
        default:
            return;
    }
}

// A desktop icon's notification: clicked, dropped on the bar, moved.
void GmkeyOnStartMenuIcon(uint32_t view, uint32_t item, const FrameNotifyRec& rec)
{
    // The icon's child code is its item number above the first icon code, the reverse of the
    // subtraction in GmViewOnNotify.
    const uint32_t code = GM_CONTROL_START_MENU_ICON_FIRST + item;
    switch (rec.notifyId) {
        case START_MENU_NOTIFY_CLICKED:
            StartMenuActivate(view, item);
            return;
        case START_MENU_NOTIFY_REMOVE:
            StartMenuRemoveIcon(item, view, code);
            return;
        case START_MENU_NOTIFY_MOVED:
            if (rec.data) {
                const auto* point = reinterpret_cast<const FramePoint*>(rec.data);
                StartMenuDropIcon(item, view, code, *point);
            }
            return;
        default:
            return;
    }
}

// The party window (89) and the observed parties' frames (134): while
// observing, dragging a party display out makes a frame of its own for the
// next observed party, and closing one puts it away.
void GmkeyOnPartyFrame(uint32_t view, const FrameNotifyRec& rec)
{
    // The request to choose a mission works for players and observers alike; everything after it
    // is for observers.
    if (rec.childCode == CONTROL_PARTY_MAIN && rec.notifyId == PARTY_NOTIFY_SELECT_MISSION) {
        if (rec.data)
            DialogShow(view, GM_DLG_SELECT_MISSION, 1, reinterpret_cast<void*>(rec.data));
        return;
    }
    if (!GmkeyObserver())
        return;
    if (rec.notifyId == PARTY_NOTIFY_CLOSE) {
        // A spawned frame is destroyed and leaves the count, which is held at zero or above. The
        // main window is only hidden, so it can be shown again.
        if (rec.childCode == CONTROL_PARTY_SPAWNED) {
            if (s_gmView.partyFrameCount)
                --s_gmView.partyFrameCount;
            FrameDestroy(rec.childId);
        } else {
            GmViewSetChildHidden(view, CONTROL_PARTY_MAIN, 0, SHOW_TYPE_STATE);
        }
        // Tested after the count or the hidden state has changed: once the last party display is
        // gone, the preference is cleared.
        if (!s_gmView.partyFrameCount && GmViewIsHiddenFor(CONTROL_PARTY_MAIN, SHOW_TYPE_STATE))
            PrefSetFlag(GM_VIEW_PREF_PARTY_SHOWN, 0);
        return;
    }
    // The observe switch's menu record comes in the parameter: the menu
    // button's rectangle and the team the new window shows.
    if (rec.notifyId != PARTY_NOTIFY_OBSERVE_MENU || !rec.param)
        return;
    // Counts the spawned frames plus the main window if it shows. With one spawned, the main one
    // visible and two observed parties, shown is 2 and no further frame is made.
    const unsigned shown =
        s_gmView.partyFrameCount + (GmViewIsHiddenFor(CONTROL_PARTY_MAIN, SHOW_TYPE_STATE) ? 0 : 1);
    if (shown >= MissionCliGetGameEntityCount())
        return;
    auto* menu = reinterpret_cast<PtObserveMenuRec*>(rec.param);
    const uint32_t frame =
        UiScreenCreate(view, FRAME_STYLE_POPUP_ROOT, CONTROL_PARTY_SPAWNED, u"Party", nullptr);
    // Leaves before the count is raised, so partyFrameCount covers only frames that were created.
    if (!frame)
        return;
    FrameSendMessage(frame, PARTY_MSG_OBSERVED_TEAM, menu, nullptr);
    FramePoint size = {0, 0};
    FrameGetGeometry(rec.childId, nullptr, &size, nullptr, nullptr);
    // The new frame takes the size of the one it came from, is centred under the menu button and
    // has its top at the button's lower edge. With a button from 100 to 140 and a width of 200, x
    // is 120 - 100 = 20.
    const float middle = (menu->left + menu->right) / 2;
    FrameSetRect(frame, FramePoint{middle - size.x / 2, menu->bottom - size.y}, size);
    ++s_gmView.partyFrameCount;
}

} // namespace

// Searches the remap table for the lowest key bound to the action. CONST_INPUT_KEYS means none is,
// so a caller must test for it before using the result as a key.
uint32_t GmKeyFirstBound(uint32_t action)
{
    uint32_t table[CONST_INPUT_KEYS];
    FrameGetKeyRemapTable(CONST_INPUT_KEYS, table);
    for (uint32_t i = 0; i < CONST_INPUT_KEYS; ++i)
        if (table[i] == action)
            return i;
    return CONST_INPUT_KEYS;
}

// Only adds hotkeys, so a second call needs FrameClearHotkeys first, as in GmViewOnKeysChanged.
// Observers get neither the played lists nor the walk keys; camera and developer keys depend on
// the fly mode and the game master state at the time of the call.
void GmViewBindKeys(uint32_t view)
{
    if (!GmkeyObserver()) {
        GmkeyBindList(view, GMKEY_PLAYED, sizeof(GMKEY_PLAYED) / sizeof(GMKEY_PLAYED[0]));
        GmkeyBindRanges(view, GMKEY_PLAYED_RANGES,
                        sizeof(GMKEY_PLAYED_RANGES) / sizeof(GMKEY_PLAYED_RANGES[0]));
        GmWalkBindKeys(view);
    }
    GmkeyBindList(view, GMKEY_ALWAYS, sizeof(GMKEY_ALWAYS) / sizeof(GMKEY_ALWAYS[0]));
    GmkeyBindRanges(view, GMKEY_ALWAYS_RANGES,
                    sizeof(GMKEY_ALWAYS_RANGES) / sizeof(GMKEY_ALWAYS_RANGES[0]));
    if (GmCamGetMode(GMCAM_MODE_FLY))
        GmCamRegisterKeys(view);
    if (MissionCliIsGameMaster())
        GmViewRegisterDevKeys(view);
}

// Binds all the keys again and rebuilds the desktop icons. The examine flag is dropped for a
// player who is no game master.
void GmViewOnKeysChanged(uint32_t view)
{
    FrameClearHotkeys(view);
    GmViewBindKeys(view);
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item)
        GmViewDestroyChild(view, GM_CONTROL_START_MENU_ICON_FIRST + item);
    // Counts down from the last item to 0; the test comes before the decrement, so the unsigned
    // counter ends the loop correctly. The icons were destroyed just above, which frees their
    // child codes.
    for (uint32_t item = START_MENU_ITEMS; item-- > 0;) {
        if (StartMenuItemIsShown(item) && StartMenuHasIcon(item))
            StartMenuCreateIcon(view, item);
    }
    if (!MissionCliIsGameMaster())
        s_gmView.flags &= ~GM_VIEW_FLAG_EXAMINE;
}

// The order of the checks decides who gets a key: fly camera, cinematic, start menu, world map
// key, open world map, walking, and last GmkeyRun. A step that handles the key ends the chain.
void GmViewOnKeyAction(uint32_t view, const FrameKeyRec& rec)
{
    const uint32_t action = rec.key;
    const bool fly = GmCamGetMode(GMCAM_MODE_FLY) != 0;
    // Comes before the cinematic check, so the fly camera can still be steered during a cinematic.
    if (fly) {
        bool handled = false;
        GmCamOnKeyDown(action, &handled);
        if (handled)
            return;
    }
    if (AvIsCinematic())
        return;
    // A key that opens start-menu items needs one of them available.
    unsigned iter = 0;
    // One key can belong to several start menu items, so all of them are searched and one
    // available item is enough. A key that belongs to none passes.
    bool bound = false, available = false;
    for (uint32_t item; (item = StartMenuFindByKeyAction(action, &iter)) < START_MENU_ITEMS;) {
        bound = true;
        available = available || StartMenuItemIsAvailable(item);
    }
    if (bound && !available)
        return;
    // Must come before the test for an open map, or the key that opened the map could not close
    // it.
    if (action == 140) {
        GmViewToggleWorldMap(view);
        return;
    }
    if (GmkeyWorldMapOpen())
        return;
    // Walking takes its keys before the general actions, but not while observing or flying. A walk
    // key also closes the transient dialogs.
    if (!GmkeyObserver() && !fly) {
        bool handled = false;
        GmWalkOnKeyDown(action, &handled);
        if (handled) {
            GmViewCloseTransientDialogs(view);
            return;
        }
    }
    GmkeyRun(view, action, rec.modifiers);
}

// Unlike a press, a release is not stopped by a cinematic or an open world map, so a held action
// does not stay on when one begins before the key is let go.
void GmViewOnKeyRelease(uint32_t view, const FrameKeyRec& rec)
{
    (void)view;
    const uint32_t action = rec.key;
    switch (action) {
        case 137:
        case 148:
        case 304:
            // Action 304 passes this test and the next, so it resets both marker kinds; 137 resets
            // the first alone and 148 the second.
            if (action != 148)
                GmkeySetMarkers(GM_VIEW_PREF_TARGET_MARKERS_A, GM_VIEW_FLAG_TARGET_MARKERS_A,
                                false);
            if (action != 137)
                GmkeySetMarkers(GM_VIEW_PREF_TARGET_MARKERS_B, GM_VIEW_FLAG_TARGET_MARKERS_B,
                                false);
            GmViewApplyTargetMarkers();
            break;
        case 144:
            GmCamSetLookBack(false);
            break;
        case 176:
            GmCamSetFreeLook(false);
            break;
        case 208:
            s_gmView.flags &= ~GM_VIEW_FLAG_MODIFIER_HELD;
            break;
        default:
            break;
    }
    // The camera and, outside observer mode, the walking code hear of each release, also of keys
    // handled above.
    bool handled = false;
    GmCamOnKeyUp(action, &handled);
    if (!GmkeyObserver())
        GmWalkOnKeyUp(action, &handled);
}

// Builds the filter mask from the two marker flags; with both off it is 0. Call it after changing
// either flag, since the flags have no effect on the filter by themselves.
void GmViewApplyTargetMarkers()
{
    uint32_t mask = 0;
    if (s_gmView.flags & GM_VIEW_FLAG_TARGET_MARKERS_B)
        mask |= GmkeyM1();
    if (s_gmView.flags & GM_VIEW_FLAG_TARGET_MARKERS_A)
        mask |= GmkeyKindOneMap() ? (GmkeyObserver() ? 0x8000693 : 0xa000693) : 0x6a0;
    AvSetFilterA(mask);
}

// Targets the agent if the view knows it, and then tells the character client who was chosen. With
// the modifier held it stops after the targeting.
void GmViewSelectPartyMember(uint32_t agent, uint32_t player)
{
    if (AvValidate(agent))
        AvSetManualTarget(agent);
    if (s_gmView.flags & GM_VIEW_FLAG_MODIFIER_HELD)
        return;
    const uint32_t own = PartyCliGetPlayerPartyId();
    const uint32_t controlled = AvGetControlledAgent();
    const bool leads = AvCharIsClassBit4(controlled);
    // Observers may choose any player. Others may choose themselves and, with class bit 4 on the
    // controlled agent, the members of their own party.
    auto isPartyPlayer = [&](uint32_t p) {
        if (!p)
            return false;
        if (GmkeyObserver() || p == MissionCliGetPlayerId())
            return true;
        return leads && PartyCliPlayerIsMember(own, p);
    };
    if (player && isPartyPlayer(player)) {
        CharCliSelectPartyPlayer(player);
        return;
    }
    // A player who failed the test above is not tried again as an agent.
    if (!agent || player)
        return;
    unsigned index = 0;
    uint32_t owner = 0;
    const bool partyAgent = GmkeyObserver() || agent == controlled ||
                            (leads && (PartyCliFindHenchman(own, agent, &index) ||
                                       PartyCliFindHeroByKey(own, agent, &owner)));
    if (partyAgent)
        CharCliSelectPartyAgent(agent);
}

void GmViewOnWorldSelect(uint32_t view, uint32_t agent, uint32_t secondary, uint32_t selectFlags)
{
    (void)view;
    // Both are the caller's promises; a broken one is logged and dropped.
    if ((selectFlags & GM_SELECT_FLAG_NO_INTERACT) ||
        ((selectFlags & GM_SELECT_FLAG_DBL_CLICK) &&
         !(selectFlags & GM_SELECT_FLAG_DUE_TO_CLICK))) {
        LOG_AT(2, "World selection with flags 0x%x; dropped", selectFlags);
        return;
    }
    // A click without the double-click flag. Key actions pass 0 and so do not count as single
    // clicks, which lets them act on hostile agents at once.
    const bool singleClick = (selectFlags & 3) == GM_SELECT_FLAG_DUE_TO_CLICK;
    if (!AvValidate(agent) || GmkeyObserver())
        return;
    uint32_t action = GM_CORE_ACTION_NONE;
    const uint32_t controlled = AvGetControlledAgent();
    // No action is chosen while the modifier is held, or for a single click when the view's flag
    // rules that out.
    const bool skip = (s_gmView.flags & GM_VIEW_FLAG_MODIFIER_HELD) ||
                      (singleClick && (s_gmView.flags & GM_VIEW_FLAG_NO_DOUBLE_CLICK_ACTION));
    if (!skip && controlled) {
        if (!AvCharIsClassBit4(controlled) && agent != controlled) {
            // Agents the agent world does not know (yet) have no relation.
            const uint32_t relation = AgentIsValid(agent) ? CharCliAgentGetRelation(agent) : 0;
            const bool hostile = relation == 1 || relation == 2 || relation == 4 || relation == 5;
            // A single click on a hostile agent only selects it; a double click or a key goes on
            // to the default action.
            if (!(singleClick && hostile)) {
                action = GmCoreActionGetDefault(agent);
                // A secondary request replaces default actions 0, 2, 3 and 5 with 1 and leaves the
                // others as they are.
                if (secondary && (action == 0 || action == 2 || action == 3 || action == 5))
                    action = 1;
            }
        }
    }
    if (action != GM_CORE_ACTION_NONE) {
        const uint32_t mapId = MissionCliGetMapId();
        // The row is null for a map id out of range, which skips the hint and still runs the
        // action.
        const ConstMissionClientData* row =
            mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
        if (action == 0 && row && !(row->flags & MISSION_FLAG_40000)) {
            if (row->region == 7 || row->region == 11) {
                // Counts uses of action 0 in these two regions. At GM_SELECT_PRESSURE_HINT the
                // hint is sent unless its control is hidden, and the count restarts either way.
                s_gmView.selectPressure += 1;
                if (s_gmView.selectPressure >= GM_SELECT_PRESSURE_HINT) {
                    if (!GmViewIsHiddenFor(GM_CONTROL_HINT, SHOW_TYPE_CUSTOMIZE)) {
                        GmMsgHintRec hint{GMKEY_HINT_ID, TextEncodeId(GMKEY_HINT_TEXT), 0,
                                          GMKEY_HINT_MS, GMKEY_HINT_KIND};
                        FrameBroadcastMessage(GM_MSG_HINT, &hint, nullptr);
                    }
                    s_gmView.selectPressure = 0;
                }
            }
        }
        if (selectFlags & GM_SELECT_FLAG_DUE_TO_CLICK)
            GmCamMarkSelect();
        GmCoreActionRunWorld(action, agent, singleClick);
        return;
    }
    // No action was chosen: the agent is sent on as a target only for a key or double click while
    // the chat input is active.
    if (singleClick || !GmChatIsInputActive())
        return;
    CharCliSendTarget(AvCharIsClassBit4(agent) ? 0 : 10, agent);
}

void GmViewOnClick(uint32_t view, const FrameMouseRec& rec)
{
    if (GmkeyWorldMapOpen() || AvIsCinematic())
        return;
    const bool observer = GmkeyObserver();
    // Infinite coordinates mean the event has no point in the world to pick from.
    const bool hasPoint = !std::isinf(rec.x) && !std::isinf(rec.y);
    if (rec.button == 0 && rec.buttonState == 1 && hasPoint) {
        // A press on the world closes the transient dialogs and takes the focus from any control,
        // even if nothing is picked.
        GmViewCloseTransientDialogs(view);
        FrameSetFocus(0);
        // With all three modifier bits and extended access the click hands the agent to the
        // camera. This branch neither selects nor walks, also when no agent is under the cursor.
        if (rec.modifiers == 7 && MissionCliHasExtendedAccess()) {
            if (const uint32_t agent = AvPickAgent(GMKEY_PICK_MASK, rec.x, rec.y))
                GmCamSetAgent(agent);
        } else if (const uint32_t agent = AvPickAgent(
                       observer ? GMKEY_PICK_MASK_OBSERVER : GMKEY_PICK_MASK, rec.x, rec.y)) {
            // The selection is broadcast instead of being carried out here, with the click flags
            // GmViewOnWorldSelect expects: a double click carries both flags, since that function
            // drops a double flag on its own.
            GmMsgSelectRec select{GM_SELECT_FLAG_DUE_TO_CLICK |
                                      (rec.doubleClick ? GM_SELECT_FLAG_DBL_CLICK : 0),
                                  agent};
            FrameBroadcastMessage(GM_MSG_SELECT_AGENT, &select, nullptr);
        } else if (!observer && !(s_gmView.flags & (GM_VIEW_FLAG_NO_CLICK_WALK | 0x10000)) &&
                   MissionCliGetMapId() != GMKEY_MAP_NO_CLICK_WALK) {
            GmCamMarkSelect();
            GmWalkClickGround(rec.x, rec.y);
        }
    } else if (rec.button == 0) {
        // Button 0 with a state other than 1, or without a point, gets here and begins the
        // two-button walk.
        if (!observer) {
            GmViewCloseTransientDialogs(view);
            GmWalkBeginBothButtons();
        }
    } else if ((rec.button == 1 && !(rec.buttonState & 4)) ||
               (rec.button == 2 && !(rec.buttonState & 2))) {
        GmCamSetMode(GMCAM_MODE_CAPTURE, 1);
    }
    // Walking hears of every click that passed the first check, whatever the branches above did,
    // so its view of the buttons stays current.
    if (!observer)
        GmWalkMouseUpdate(rec.buttonState, 1);
}

void GmViewOnDragQuery(uint32_t view, const FrameDragRec& rec)
{
    (void)view;
    if (!rec.result)
        return;
    // Gold and items can be dropped only on a game map and outside a cinematic; otherwise the
    // answer is 0.
    const bool dropAllowed = GmkeyKindOneMap() && !AvIsCinematic();
    switch (rec.kind) {
        case 0:
            *rec.result = 1;
            break;
        case GMKEY_DRAG_GOLD:
            *rec.result = dropAllowed ? GMKEY_DROP_ACCEPT : 0;
            break;
        case GMKEY_DRAG_ITEM:
        case GMKEY_DRAG_BAG_ITEM:
            *rec.result = dropAllowed ? GMKEY_DROP_ACCEPT : 0;
            break;
        case 7:
            *rec.result = GMKEY_DROP_ACCEPT;
            break;
        case 9:
        case 10:
            *rec.result = int32_t(rec.kind);
            break;
        case GMKEY_DRAG_AGENT: {
            // The flags are set before the agent is tested, so they hold even when the answer is a
            // refusal.
            s_gmView.flags |= GM_VIEW_FLAG_CURSOR_INSIDE | GM_VIEW_FLAG_DRAGGING;
            const uint32_t agent = AvGetHighlight();
            *rec.result = AvValidate(agent) && AvGetType(agent) == 0x200 ? GMKEY_DRAG_AGENT : 0;
            break;
        }
        // An unknown kind leaves the answer as the sender set it.
        default:
            break;
    }
}

void GmViewOnDrop(uint32_t view, const FrameDragRec& rec)
{
    // For items and agents the data points to one word; without data the value is 0.
    const uint32_t value = rec.data ? *static_cast<const uint32_t*>(rec.data) : 0;
    switch (rec.kind) {
        case 0:
            // The drop's record: where the armed flag goes.
            GmkeySend(view, GM_CONTROL_COMPASS, COMPASS_MSG_WORLD_CLICK,
                      const_cast<FrameDragRec*>(&rec));
            return;
        case GMKEY_DRAG_GOLD: {
            const uint32_t gold = ItemCliGetGold();
            // With more than one gold the split window asks for the amount, and its answer drops
            // the gold in GmViewOnNotify.
            if (gold > 1) {
                GmViewDestroyChild(view, GMKEY_CHILD_GOLD_SPLIT);
                GmGoldSplitCreate create = {TextEncodeId(809), TextEncodeId(808)};
                FrameCreate(view, 0, GMKEY_CHILD_GOLD_SPLIT, GmGoldSplitProc, &create,
                            u"GoldSplit");
            } else {
                CharCliDropGold(1);
            }
            return;
        }
        case GMKEY_DRAG_ITEM:
        case GMKEY_DRAG_BAG_ITEM:
            GmViewShowItemSplit(view, value);
            return;
        case GMKEY_DRAG_AGENT: {
            // The agent is looked up again at the drop, since the highlight may have changed after
            // the last query.
            const uint32_t agent = AvGetHighlight();
            if (AvValidate(agent))
                CharCliSendTarget(value, agent);
            return;
        }
        default:
            return;
    }
}

// A stack opens the split window, whose answer drops the chosen count in GmViewOnNotify. A single
// item drops at once unless a trade is open or ended a short while ago, in which case the player
// is asked first.
void GmViewShowItemSplit(uint32_t view, uint32_t item)
{
    if (ItemCliGetQuantity(item) > 1) {
        GmViewDestroyChild(view, GMKEY_CHILD_ITEM_SPLIT);
        GmItemSplitCreate create = {item, TextEncodeId(806), TextEncodeId(807)};
        FrameCreate(view, FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL, GMKEY_CHILD_ITEM_SPLIT,
                    GmItemSplitProc, &create, u"ItemSplit");
        return;
    }
    uint32_t text = 0;
    uint32_t busy = 0;
    if (const uint32_t trade = DialogGetFrame(view, GM_DLG_TRADE))
        busy = FrameAsk<uint32_t>(trade, TRADE_DLG_MSG_IS_VIEW);
    // A trade under way comes before a recent one, so its text is used when both hold.
    if (busy)
        text = GMKEY_TEXT_TRADE_UNDER_WAY;
    else if (TimeGetMs() - s_gmView.lastTradeNotice < GM_TRADE_NOTICE_MS)
        text = GMKEY_TEXT_TRADE_RECENT;
    if (!text) {
        CharCliDropItem(item);
        return;
    }
    GmViewDestroyChild(view, GMKEY_CHILD_CONFIRM_DROP);
    const uint32_t box = UiCtlQuestionCreate(view, GMKEY_CONFIRM_DROP_STYLES,
                                             GMKEY_CHILD_CONFIRM_DROP, GmItemNamedText(text, item));
    // The item is stored on the box because the yes notification brings no item with it.
    if (box)
        FrameSetUserData(box, item);
}

// Shared by the desktop icons and the menu bar. An unavailable item does nothing, even if its icon
// is still on the desktop.
void StartMenuActivate(uint32_t view, uint32_t item)
{
    if (!StartMenuItemIsAvailable(item))
        return;
    // Indexed by item number, so the order must follow the items. 0xff marks those that are not a
    // plain dialog, 3, 8, 11, 12 and 13, and each has a case in the switch below.
    static const uint8_t s_dialogs[START_MENU_ITEMS] = {GM_DLG_INV_AGGREGATE,
                                                        GM_DLG_ATTRIBUTES,
                                                        GM_DLG_DECK_BUILDER,
                                                        0xff,
                                                        GM_DLG_FRIENDS,
                                                        GM_DLG_GUILD,
                                                        GM_DLG_HELP_GUIDE,
                                                        GM_DLG_INVENTORY,
                                                        0xff,
                                                        GM_DLG_MAP_WINDOW,
                                                        GM_DLG_OBSERVE_SELECT,
                                                        0xff,
                                                        0xff,
                                                        0xff,
                                                        GM_DLG_PARTY_SEARCH,
                                                        GM_DLG_QUEST,
                                                        GM_DLG_SCORE_CHART};
    if (item >= START_MENU_ITEMS)
        return;
    if (s_dialogs[item] != 0xff) {
        DialogToggle(view, s_dialogs[item]);
        return;
    }
    switch (item) {
        case 3:
            FrameBroadcastMessage(UI_MSG_SHOW_QUIT, nullptr, nullptr);
            return;
        case 8:
            GmViewToggleWorldMap(view);
            return;
        case 11:
            GmkeyConfirmLeaveObserve(view);
            return;
        case 12:
            FrameBroadcastMessage(UI_MSG_TOGGLE_OPTIONS, nullptr, nullptr);
            return;
        case 13:
            GmViewToggleParty(view);
            return;
        default:
            return;
    }
}

void GmViewOnNotify(uint32_t view, const FrameNotifyRec& rec)
{
    const uint32_t code = rec.childCode;
    const uint32_t notify = rec.notifyId;
    // The sender's code decides the route: first the range of dialogs, then the range of desktop
    // icons, then single codes. The two ranges return even when the notification is one they do
    // not use.
    if (code >= GM_CONTROL_DIALOG_FIRST && code < GM_CONTROL_DIALOG_FIRST + uint32_t(GM_DLGS)) {
        const unsigned dialog = code - GM_CONTROL_DIALOG_FIRST;
        if (notify == FRAME_NOTIFY_CLOSE) {
            DialogShow(view, dialog, 0);
            return;
        }
        if (dialog == GM_DLG_INVENTORY && notify == INV_WINDOW_NOTIFY_CLOSE_AGGREGATE) {
            PrefSetWindowVisible(GMKEY_PREF_WINDOW_INVENTORY_AGGREGATE, false);
            DialogShow(view, GM_DLG_INV_AGGREGATE, 0);
        } else if (dialog == GM_DLG_INVENTORY && notify == INV_WINDOW_NOTIFY_AGGREGATE_OPEN) {
            // Here data is the address of the asker's variable, and the answer is written there: 1
            // if the aggregate window is open.
            if (rec.data)
                *reinterpret_cast<uint32_t*>(rec.data) =
                    DialogGetFrame(view, GM_DLG_INV_AGGREGATE) != 0;
        } else if (dialog == GM_DLG_INVENTORY && notify == INV_WINDOW_NOTIFY_EQUIP_SETS) {
            DialogToggle(view, GM_DLG_INV_EQUIP_SET);
        } else if (dialog == GM_DLG_INVENTORY && notify == INV_WINDOW_NOTIFY_PVP_ITEM) {
            if (MissionCliGetMap() == MISSION_MAP_OUTPOST && CharCliIsPlayerFlag11())
                DialogToggle(view, GM_DLG_PVP_ITEM_CREATE);
        } else if (dialog == GM_DLG_INV_AGGREGATE &&
                   (notify == FRAME_NOTIFY_CREATED || notify == FRAME_NOTIFY_DESTROYED)) {
            // Keeps the inventory in step as the aggregate window comes and goes; nothing is sent
            // if the inventory is closed.
            if (const uint32_t inventory = DialogGetFrame(view, GM_DLG_INVENTORY))
                FrameSendMessage(inventory,
                                 notify == FRAME_NOTIFY_CREATED ? INV_WINDOW_MSG_OPEN_LAST
                                                                : INV_WINDOW_MSG_REOPEN,
                                 nullptr, nullptr);
        } else if (dialog == GM_DLG_MAP_WINDOW && notify == MAP_WINDOW_NOTIFY_DROP) {
            // The game point (two floats) comes in the parameter.
            GmkeySend(view, GM_CONTROL_COMPASS, COMPASS_MSG_PLACE_AT,
                      reinterpret_cast<void*>(rec.param));
        } else if (dialog == GM_DLG_SELECT_MISSION && notify == FRAME_NOTIFY_DESTROYED) {
            GmkeySend(view, CONTROL_PARTY_MAIN, PARTY_MSG_SELECT_OPEN);
        } else if (dialog == GM_DLG_SELECT_MISSION && notify == SELECT_MISSION_NOTIFY_CHOSEN) {
            GmkeySend(view, CONTROL_PARTY_MAIN, PARTY_MSG_MISSION_CHOSEN,
                      reinterpret_cast<void*>(rec.data));
        } else if (dialog == GM_DLG_TRADE && notify == FRAME_NOTIFY_DESTROYED) {
            // The third argument of GmViewSetChildHidden is 1 to show and 0 to hide, as
            // GmViewToggleParty uses it. The button returns only if the present target can be
            // traded with.
            GmViewSetChildHidden(view, GM_CONTROL_BTN_TRADE, GmViewIsTradeTarget(AvGetTarget()),
                                 SHOW_TYPE_STATE);
        } else if (dialog == GM_DLG_TRADE && notify == TRADE_DLG_NOTIFY_ENDED) {
            // Starts the period in which GmViewShowItemSplit asks before dropping a single item.
            s_gmView.lastTradeNotice = TimeGetMs();
        } else if (dialog == GM_DLG_TRADE && notify == TRADE_DLG_NOTIFY_VIEW) {
            // Opening the trade view brings up the inventory beside it and hides the trade button
            // until the trade dialog is destroyed.
            DialogShow(view, GM_DLG_INVENTORY, 1);
            GmViewApplyTradeForm(view, false);
            GmViewSetChildHidden(view, GM_CONTROL_BTN_TRADE, 0, SHOW_TYPE_STATE);
        }
        return;
    }
    if (code >= GM_CONTROL_START_MENU_ICON_FIRST &&
        code < GM_CONTROL_START_MENU_ICON_FIRST + START_MENU_ITEMS) {
        GmkeyOnStartMenuIcon(view, code - GM_CONTROL_START_MENU_ICON_FIRST, rec);
        return;
    }
    switch (code) {
        case GMKEY_CHILD_PARTY_READY:
            // Only the party leader's press counts; the battle dialog also needs the party window
            // to be open.
            if (notify == 6 && PartyCliIsLeader()) {
                if (GmkeyChild(view, CONTROL_PARTY_MAIN))
                    DialogShow(view, GM_DLG_PARTY_BATTLE, 1);
                // The mission status's content (not the container round it)
                // shows the party's wait; the value 1 comes as the message.
                if (const uint32_t status = GmkeyChild(view, GM_CONTROL_MISSION_STATUS))
                    if (const uint32_t content = UiPlacementContainerGetItem(status, 0))
                        FrameSendMessage(content, MISSION_STATUS_MSG_STATE,
                                         reinterpret_cast<void*>(uintptr_t(1)), nullptr);
            }
            return;
        case GM_CONTROL_LEVEL_PROGRESS:
            if (notify == GM_LEVEL_NOTIFY_TIP)
                DialogShow(view, GM_DLG_DECK_BUILDER, 1);
            return;
        case CONTROL_PARTY_MAIN:
        case CONTROL_PARTY_SPAWNED:
            GmkeyOnPartyFrame(view, rec);
            return;
        case GMKEY_CHILD_CONFIRM_LEAVE_OBSERVE:
            if (notify == DLG_MSG_NOTIFY_BTN_6)
                FrameBroadcastMessage(UI_MSG_TRAVEL_PLAYER_MAP, nullptr, nullptr);
            return;
        case GMKEY_CHILD_CONFIRM_BIND:
        case GMKEY_CHILD_CONFIRM_DESTROY:
            GmViewOnItemConfirmNotify(code, notify);
            return;
        case GMKEY_CHILD_CONFIRM_DROP:
            // Reads back the item GmViewShowItemSplit stored on the box. Any other button leaves
            // the item alone.
            if (notify == DLG_MSG_NOTIFY_BTN_6)
                CharCliDropItem(FrameGetUserData(rec.childId));
            return;
        case GM_CONTROL_NOTIFY_TEXT:
            if (notify == 11)
                EventQuit();
            return;
        case GMKEY_CHILD_GOLD_SPLIT:
            // The amount is the parameter itself, and 0 drops nothing.
            if (notify == GM_SPLIT_NOTIFY_DONE && rec.param)
                CharCliDropGold(uint32_t(rec.param));
            return;
        case GMKEY_CHILD_ITEM_SPLIT:
            if (notify == GM_SPLIT_NOTIFY_DONE && rec.data) {
                const uint32_t* words = reinterpret_cast<const uint32_t*>(rec.data);
                // The two words are the item and the count. The item may have gone while the
                // window was open, so its quantity is checked again.
                if (ItemCliGetQuantity(words[0]))
                    CharCliDropItemCount(words[0], words[1]);
            }
            return;
        case 107:
            if (notify == GM_SPLIT_NOTIFY_DONE && rec.data) {
                const uint32_t* words = reinterpret_cast<const uint32_t*>(rec.data);
                GmItemSplitTarget target = {0, 0};
                // The target bag and slot are kept by the split window and must be asked for while
                // it still exists; the notification brings the item and count alone.
                FrameSendMessage(rec.childId, GM_ITEM_SPLIT_MSG_GET_TARGET, &target, nullptr);
                if (ItemCliGetQuantity(words[0]))
                    GmItemMoveToBag(words[0], words[1], target.targetBag, target.targetSlot);
            }
            return;
        case GM_CONTROL_START_MENU_BAR:
            if (notify == START_MENU_BAR_NOTIFY_ACTIVATE) {
                StartMenuActivate(view, uint32_t(rec.data));
            } else if (notify == START_MENU_BAR_NOTIFY_DROP && rec.data) {
                const auto* drop = reinterpret_cast<const StartMenuDropRec*>(rec.data);
                // Checked before the item is added to the first icon code, which would otherwise
                // name some other child.
                if (drop->item < START_MENU_ITEMS)
                    StartMenuDropIcon(drop->item, view,
                                      GM_CONTROL_START_MENU_ICON_FIRST + drop->item,
                                      FramePoint{drop->x, drop->y});
            }
            return;
        case GM_CONTROL_BTN_TRADE:
            if (notify == CTLBTN_NOTIFY_CLICKED) {
                uint32_t target = AvGetTarget();
                FrameBroadcastMessage(GM_MSG_TRADE_WITH, &target, nullptr);
            }
            return;
        case GM_CONTROL_WORLD_MAP:
            if (notify == MAP_WORLD_NOTIFY_CLOSE)
                GmViewOpenWorldMap(view, false);
            return;
        default:
            return;
    }
}

// The map frame's user data holds its state, opening, open or closing, and a missing frame means
// closed. Opening takes 0.3 seconds and ends in GmViewOnWorldMapOpened; closing can begin in
// either of the first two states.
void GmViewOpenWorldMap(uint32_t view, bool open)
{
    uint32_t map = GmkeyChild(view, GM_CONTROL_WORLD_MAP);
    if (open) {
        // A map that is opening or open is left alone. One that is still fading out is destroyed,
        // so the new map can take its child code.
        if (map && FrameGetUserData(map) != GM_WORLD_MAP_CLOSING)
            return;
        if (map)
            FrameDestroy(map);
        // The world of the player's map is the window's create parameter.
        const uint32_t mapId = MissionCliGetPlayerMapId();
        // A map id or a world out of range falls back to world 0.
        const uint32_t world = mapId < MISSIONS ? ConstMissionGetClientData(mapId)->world : 0;
        map = UiScreenCreate(view, FRAME_STYLE_FILL_PARENT | FRAME_STYLE_POPUP_ROOT,
                             GM_CONTROL_WORLD_MAP, u"WorldMap",
                             reinterpret_cast<void*>(uintptr_t(world < WORLDS ? world : 0)));
        if (!map)
            return;
        FrameSetOpacity(map, 0);
        FrameSetUserData(map, GM_WORLD_MAP_OPENING);
        FrameFadeOpacity(map, 0, 1, 0.3f, 0);
        // Runs as long as the fade, so the opened state is not entered before the map is fully
        // visible.
        FrameSetTimer(view, 1, 0.3f);
        uint32_t on = 1;
        FrameSendMessage(map, MAP_WORLD_MSG_OPENED, &on, nullptr);
        return;
    }
    if (!map)
        return;
    const uint32_t state = FrameGetUserData(map);
    // Closed before it had finished opening: without this the timer would still fire for a map
    // that is on its way out.
    if (state == GM_WORLD_MAP_OPENING)
        FrameKillTimer(view, 1);
    // The other children were hidden only when the map became open, so they are shown again only
    // from that state.
    if (state == GM_WORLD_MAP_OPEN) {
        s_gmView.flags &= ~GM_VIEW_FLAG_WORLD_MAP_OPEN;
        GmViewHideAllChildren(view, SHOW_TYPE_WORLD_MAP, 1);
    }
    uint32_t off = 0;
    FrameSendMessage(map, MAP_WORLD_MSG_OPENED, &off, nullptr);
    FrameSetUserData(map, GM_WORLD_MAP_CLOSING);
    FrameFadeOpacity(map, 1, 0, 0.3f, 1);
}

void GmViewToggleWorldMap(uint32_t view)
{
    const uint32_t map = GmkeyChild(view, GM_CONTROL_WORLD_MAP);
    if (!map) {
        GmViewOpenWorldMap(view, true);
        return;
    }
    switch (FrameGetUserData(map)) {
        case GM_WORLD_MAP_OPENING:
        case GM_WORLD_MAP_OPEN:
            GmViewOpenWorldMap(view, false);
            return;
        // Pressing the key during the fade-out opens the map again.
        case GM_WORLD_MAP_CLOSING:
            GmViewOpenWorldMap(view, true);
            return;
        default:
            LOG_AT(2, "World map in state %u", FrameGetUserData(map));
            return;
    }
}

// Ends the opening state. From here on the flag stops other keys and world clicks, and the view's
// other children are hidden under the map until GmViewOpenWorldMap closes it.
void GmViewOnWorldMapOpened(uint32_t view)
{
    if (const uint32_t map = GmkeyChild(view, GM_CONTROL_WORLD_MAP))
        FrameSetUserData(map, GM_WORLD_MAP_OPEN);
    s_gmView.flags |= GM_VIEW_FLAG_WORLD_MAP_OPEN;
    GmViewHideAllChildren(view, SHOW_TYPE_WORLD_MAP, 0);
}

void GmViewOpenParty(uint32_t view, bool open)
{
    const uint32_t existing = GmkeyChild(view, CONTROL_PARTY_MAIN);
    if (!open) {
        if (existing)
            FrameDestroy(existing);
        return;
    }
    // A second window is not made, and without a party there is nothing to show.
    if (existing || !PartyCliGetPlayerPartyId())
        return;
    const uint32_t party =
        UiScreenCreate(view, FRAME_STYLE_POPUP_ROOT, CONTROL_PARTY_MAIN, u"Party", nullptr);
    if (!party)
        return;
    // A reason to hide the window may have been set before it existed, so the new frame starts
    // hidden to match.
    if (s_gmView.hideMask[CONTROL_PARTY_MAIN])
        FrameShow(party, 0);
    // Never moved by the player: the upper left of the view, below the
    // desktop icons' row and clear of the chat and the skill bar below.
    if (PrefIsWindowDefault(GM_DLG_PREF_PARTY)) {
        FramePoint viewSize{0, 0};
        FrameGetGeometry(party, nullptr, nullptr, &viewSize, nullptr);
        // y grows upwards, so the distance from the top is taken off the view's height: 1080 - 64
        // = 1016.
        FrameSetAnchor(party, FramePoint{GMKEY_PARTY_LEFT, viewSize.y - GMKEY_PARTY_TOP},
                       FramePoint{0, 0}, FRAME_PLACE_LEFT | FRAME_PLACE_TOP);
        return;
    }
    DialogRestorePlacement(party, true, false, GM_DLG_PREF_PARTY);
}

void GmViewToggleParty(uint32_t view)
{
    if (GmkeyObserver()) {
        // The new state, not the present one: a hidden window is to be shown. Observers hide and
        // show the window and keep the choice as a preference, while players destroy and create
        // it.
        const bool shown = GmViewIsHiddenFor(CONTROL_PARTY_MAIN, SHOW_TYPE_STATE);
        GmViewSetChildHidden(view, CONTROL_PARTY_MAIN, shown, SHOW_TYPE_STATE);
        PrefSetFlag(GM_VIEW_PREF_PARTY_SHOWN, shown);
        // Showing a window that was never created needs it made now; GmViewOpenParty does nothing
        // if it exists.
        if (shown)
            GmViewOpenParty(view, true);
        return;
    }
    // On an outpost the party window is not toggled at all for a player.
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        return;
    GmViewOpenParty(view, !GmkeyChild(view, CONTROL_PARTY_MAIN));
}
