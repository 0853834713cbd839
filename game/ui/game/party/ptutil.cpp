/*
 * Small helpers without state of their own that answer the party windows' questions from the
 * client's party, mission and character data, and that set up the status bar and mouse handling of
 * roster entries. No answer is cached, so a caller asks again after a change. The three map limits
 * share one lookup of the current mission row and read 0 when there is none. An entry's bar takes
 * its flags from the styles of the entry frame, and one message table serves both to register and
 * to recognise the party messages.
 */
#include "game/ui/game/party/ptutil.h"
#include "game/ui/game/party/party.h"

#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/hud/gmbars.h"
#include "game/const/const.h"
#include "game/ui/uitext.h"

namespace {

// The list order of the search categories, by position. The text table below goes by category
// instead, so position 0 leads to category 1 and from there to text 57784.
const uint32_t PTUTIL_CATEGORIES[PT_UTIL_SEARCH_CATEGORIES] = {1, 2, 0, 4, 3};
const uint32_t PTUTIL_CATEGORY_TEXTS[PT_UTIL_SEARCH_CATEGORIES] = {57782, 57784, 57785, 57786,
                                                                  57833};
const uint32_t PTUTIL_TEXT_TEAM_NUMBERED = 2655;
const int PTUTIL_TERRITORY_TWO = 2;
// A non-player character that may be invited has this status bit.
const uint32_t PTUTIL_STATUS_INVITABLE = 0x10;
const uint32_t PTUTIL_PARTY_MESSAGES[] = {
    PARTY_UI_MSG_HENCHMAN_ADD, PARTY_UI_MSG_HENCHMAN_REMOVE, PARTY_UI_MSG_HENCHMEN_CLEAR,
    PARTY_UI_MSG_HERO_ADD,     PARTY_UI_MSG_HERO_REMOVE,     PARTY_UI_MSG_PLAYER_ADD,
    PARTY_UI_MSG_PLAYER_REMOVE, PARTY_UI_MSG_VALUE};
// Flags of the roster entries' status bars.
const uint32_t PTUTIL_ENTRY_FLAGS =
    AGENT_STATUS_STYLE_TARGET_LOOK | AGENT_STATUS_STYLE_SHOW_HEALTH |
    AGENT_STATUS_STYLE_GREY_WHEN_GONE | AGENT_STATUS_STYLE_FULL_WITHOUT_AGENT;
const uint32_t PTUTIL_ENTRY_FLAG_NO_DOT = AGENT_STATUS_STYLE_NO_DOT;
const uint32_t PTUTIL_STYLE_NO_DOT = 0x1000;
const uint32_t PTUTIL_STYLE_TEAM = 0x2000;
const uint32_t PTUTIL_STYLE_ALT = 0x4000;
const uint32_t PTUTIL_FLAG_TEAM = AGENT_STATUS_STYLE_TEAM_COLOR;
const uint32_t PTUTIL_FLAG_ALT = AGENT_STATUS_STYLE_ALT_LOOK;

// The fields of the mission row the party windows read: the party-size
// limit, the size that enters without confirmation and the player limit.
const ConstMissionClientData* PtutilRow()
{
    // A map id at or beyond MISSIONS gives no row, which the three limit getters turn into 0.
    const uint32_t mapId = MissionCliGetMapId();
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

} // namespace

bool PtUtilMakeHeroKey(uint32_t playerId, uint32_t heroAgentId, uint32_t* key)
{
    // 0xFFFF itself is refused, so 0xFFFE is the largest id a key can hold. Player 3 with hero
    // agent 0x25 gives 0x30025.
    if (playerId >= PT_UTIL_KEY_LIMIT || heroAgentId >= PT_UTIL_KEY_LIMIT) {
        LOG_AT(1, "Party: player %u or hero agent %u does not fit a roster key", playerId,
               heroAgentId);
        *key = 0;
        return false;
    }
    *key = (playerId << 16) | heroAgentId;
    return true;
}

void PtUtilSplitHeroKey(uint32_t key, uint32_t* playerId, uint32_t* heroAgentId)
{
    if (playerId)
        *playerId = key >> 16;
    if (heroAgentId)
        *heroAgentId = key & 0xFFFF;
}

uint32_t PtUtilGetSearchCategory(unsigned index)
{
    return index < PT_UTIL_SEARCH_CATEGORIES ? PTUTIL_CATEGORIES[index]
                                             : PT_UTIL_SEARCH_CATEGORY_END;
}

// Gives the list position, not the category: category 0 is at 2 and category 3 at 4.
int PtUtilFindSearchCategory(uint32_t category)
{
    for (unsigned i = 0; i < PT_UTIL_SEARCH_CATEGORIES; ++i)
        if (PTUTIL_CATEGORIES[i] == category)
            return int(i);
    return -1;
}

// Takes a category as PtUtilGetSearchCategory gives it; the end marker 5 falls outside the table
// and gets CONST_TEXT_NONE.
uint32_t PtUtilGetCategoryTextId(uint32_t category)
{
    return category < PT_UTIL_SEARCH_CATEGORIES ? PTUTIL_CATEGORY_TEXTS[category] : CONST_TEXT_NONE;
}

unsigned PtUtilGetPartySizeNoHenchmen(uint32_t party)
{
    return PartyCliGetPlayerCount(party) + PartyCliGetHeroCount(party) + PartyCliGetValue(party);
}

unsigned PtUtilGetPartySize(uint32_t party)
{
    return PtUtilGetPartySizeNoHenchmen(party) + PartyCliGetHenchmanCount(party);
}

uint32_t PtUtilGetMapPartyLimit()
{
    const ConstMissionClientData* row = PtutilRow();
    return row ? row->values[1] : 0;
}

uint32_t PtUtilGetMapPartyThreshold()
{
    const ConstMissionClientData* row = PtutilRow();
    return row ? row->values[3] : 0;
}

uint32_t PtUtilGetMapPlayerLimit()
{
    const ConstMissionClientData* row = PtutilRow();
    return row ? row->values[2] : 0;
}

const char16_t* PtUtilGetLeaderName(uint32_t party)
{
    const PartyCliPlayer* leader = PartyCliGetPlayer(party, 0);
    if (!leader)
        return TextEncodeId(UI_TEXT_EMPTY);
    return CharCliPlayerGetName(leader->playerId);
}

const char16_t* PtUtilGetPartyNameText(uint32_t partyId)
{
    if (!partyId || !MissionCliFindTeam(partyId))
        return nullptr;
    const uint32_t number = MissionCliGetPartyInfo(partyId);
    const char16_t* name = MissionCliGetPartyName(partyId);
    // With number 0 the name goes back as it came, null included.
    if (!number)
        return name;
    // A null name is replaced here, because a std::u16string must not be built from a null
    // pointer.
    const std::u16string nameText = name ? name : u"";
    return TextEncode(PTUTIL_TEXT_TEAM_NUMBERED, TEXT_PARAM_NUMBER_1, number, TEXT_PARAM_CODED_1,
                      nameText.c_str(), TEXT_PARAM_END);
}

bool PtUtilIsFormationMap()
{
    return !(MissionCliGetMapFlags() & PT_UTIL_MAP_FLAG_NO_FORMATION);
}

bool PtUtilIsPartyMapType()
{
    const uint32_t type = MissionCliGetMapType();
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. Type
    // 4 tests bit 0x10, which the mask has; type 2 tests 0x4, which it lacks.
    return type < 32 && (PT_UTIL_PARTY_MAP_TYPES & (1u << type)) &&
           !(MissionCliGetMapFlags() & PT_UTIL_MAP_FLAG_NO_PARTY);
}

bool PtUtilIsBattleOutpost()
{
    const uint32_t type = MissionCliGetMapType();
    return (type == PT_UTIL_MAP_TYPE_BATTLE_A || type == PT_UTIL_MAP_TYPE_BATTLE_B) &&
           MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

bool PtUtilIsTerritoryTwo()
{
    return MissionCliGetDistrictTerritory() == PTUTIL_TERRITORY_TWO;
}

bool PtUtilIsAgentInvitable(uint32_t agentId)
{
    if (!agentId)
        return false;
    // A character with a player id is judged by that player alone; the status bit and the henchman
    // list count just for the others.
    if (const uint32_t playerId = AvCharGetPlayerId(agentId))
        return !PartyCliFindPlayer(0, playerId, nullptr) && !PartyCliIsInOutgoing(playerId);
    return (CharCliAgentGetStatus(agentId) & PTUTIL_STATUS_INVITABLE) &&
           !PartyCliFindHenchman(0, agentId, nullptr);
}

uint32_t PtUtilEntryStylesToFlags(uint32_t frameId)
{
    uint32_t flags = PTUTIL_ENTRY_FLAGS;
    if (FrameTestStyles(frameId, PTUTIL_STYLE_NO_DOT))
        flags |= PTUTIL_ENTRY_FLAG_NO_DOT;
    if (FrameTestStyles(frameId, PTUTIL_STYLE_TEAM))
        flags |= PTUTIL_FLAG_TEAM;
    if (FrameTestStyles(frameId, PTUTIL_STYLE_ALT))
        flags |= PTUTIL_FLAG_ALT;
    return flags;
}

uint32_t PtUtilMakeEntryBar(uint32_t entry, uint32_t agentId, uint32_t dropFlags)
{
    // dropFlags is taken out last, so it can remove a common flag as well as one the entry's
    // styles added.
    const uint32_t styles = (PtUtilEntryStylesToFlags(entry) | PT_UTIL_BAR_STYLES) & ~dropFlags;
    const uint32_t bar = FrameCreate(entry, styles, PT_ENTRY_CHILD_BAR, PartyStatusBarProc,
                                     reinterpret_cast<void*>(uintptr_t(agentId)), u"Bar");
    // The entry may already be disabled when its bar is made; later changes reach the bar through
    // PtUtilEnableEntry.
    FrameEnable(bar, FrameIsEnabled(entry) ? 1 : 0);
    return bar;
}

bool PtUtilIsPartyMessage(uint32_t msgId)
{
    for (uint32_t id : PTUTIL_PARTY_MESSAGES)
        if (id == msgId)
            return true;
    return false;
}

void PtUtilRegisterPartyMessages(uint32_t frameId)
{
    for (uint32_t id : PTUTIL_PARTY_MESSAGES)
        FrameRegisterMessage(frameId, id);
}

void PtUtilEnableEntry(uint32_t frameId, bool enabled)
{
    if (enabled)
        FrameSetMouseFlags(frameId, PT_UTIL_MOUSE_FLAGS, 0);
    else
        FrameSetMouseFlags(frameId, 0, UI_CTL_MOUSE_ALL);
    // An entry without a bar needs nothing more: PtUtilMakeEntryBar copies the entry's state when
    // it makes one.
    if (const uint32_t bar = FrameGetChild(frameId, PT_ENTRY_CHILD_BAR))
        FrameEnable(bar, enabled ? 1 : 0);
}
