// UI message ids where the party client, the party window and its HUD, the
// commanders, the game view, the mission status, the character, cinematic,
// mission and agent view clients and the UI root meet:
// every id is declared once, by the module whose message it is, and the
// modules that take it read it by that name, so that one id never carries
// two meanings. Likewise the doll
// renderer's flags: one bit, one flag.
#include "game/char/charclibuff.h"
#include "game/char/charclievent.h"
#include "game/char/charcliexplore.h"
#include "game/char/charclihero.h"
#include "game/char/charcliobserver.h"
#include "game/char/charcliprof.h"
#include "game/char/charcliscore.h"
#include "game/char/charclitext.h"
#include "game/char/cli/charcliapi.h"
#include "game/cinematic/cinematiccli.h"
#include "game/party/partycli.h"
#include "game/ui/game/agents/gmagentcommander.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uigame.h"
#include "game/mission/missionmsg.h"
#include "game/mission/missioncli.h"
#include "game/mission/missiontravel.h"
#include "game/agentview/agentview.h"
#include "game/ui/game/missions/gmmissionstatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct UiMsgIdsRow
{
    const char* name;
    uint32_t id;
};
#define UIMSGIDS(name) UiMsgIdsRow{#name, name}

const UiMsgIdsRow UIMSGIDS_DECLARED[] = {
    // The party client's.
    UIMSGIDS(PARTY_UI_MSG_OWN_PARTY),
    UIMSGIDS(PARTY_UI_MSG_MARK),
    UIMSGIDS(PARTY_UI_MSG_BATTLES),
    UIMSGIDS(PARTY_UI_MSG_BATTLE_STATUS),
    UIMSGIDS(PARTY_UI_MSG_BATTLE_ACTIVE),
    UIMSGIDS(PARTY_UI_MSG_REQUEST_STATUS),
    UIMSGIDS(PARTY_UI_MSG_MISSION_FLAG),
    UIMSGIDS(PARTY_UI_MSG_HENCHMAN_ADD),
    UIMSGIDS(PARTY_UI_MSG_HENCHMAN_REMOVE),
    UIMSGIDS(PARTY_UI_MSG_HENCHMEN_CLEAR),
    UIMSGIDS(PARTY_UI_MSG_HERO_ADD),
    UIMSGIDS(PARTY_UI_MSG_HERO_REMOVE),
    UIMSGIDS(PARTY_UI_MSG_INCOMING_ADD),
    UIMSGIDS(PARTY_UI_MSG_OUTGOING_ADD),
    UIMSGIDS(PARTY_UI_MSG_LEADER),
    UIMSGIDS(PARTY_UI_MSG_PLAYER_ADD),
    UIMSGIDS(PARTY_UI_MSG_PLAYER_READY),
    UIMSGIDS(PARTY_UI_MSG_PLAYER_FLAG4_OFF),
    UIMSGIDS(PARTY_UI_MSG_PLAYER_UNREADY),
    UIMSGIDS(PARTY_UI_MSG_PLAYER_FLAG4_ON),
    UIMSGIDS(PARTY_UI_MSG_PLAYER_REMOVE),
    UIMSGIDS(PARTY_UI_MSG_PLAYER_MEMBER),
    UIMSGIDS(PARTY_UI_MSG_MEMBERSHIP_LOCK),
    UIMSGIDS(PARTY_UI_MSG_OBSERVED_PARTIES),
    UIMSGIDS(PARTY_UI_MSG_A1_STATUS),
    UIMSGIDS(PARTY_UI_MSG_NOTICE),
    UIMSGIDS(PARTY_UI_MSG_FORMATIONS),
    UIMSGIDS(PARTY_UI_MSG_OBSERVE_OFFERED),
    UIMSGIDS(PARTY_UI_MSG_GAME_STATE),
    UIMSGIDS(PARTY_UI_MSG_UNLINK),
    UIMSGIDS(PARTY_UI_MSG_VALUE),
    UIMSGIDS(PARTY_UI_MSG_JOIN_STATUS),
    UIMSGIDS(PARTY_UI_MSG_MINION_ADD),
    UIMSGIDS(PARTY_UI_MSG_MINION_REMOVE),
    UIMSGIDS(PARTY_UI_MSG_RESULT),
    // The party window's and the observed-parties HUD's.
    UIMSGIDS(PARTY_UI_MSG_RANDOM_TINT),
    UIMSGIDS(PT_UI_MSG_SEARCH_BUTTON),
    // The commanders' that the party window follows, and the game view's
    // that open and close them.
    UIMSGIDS(PET_COMMANDER_UI_MSG_GET_NUMBER),
    UIMSGIDS(PET_COMMANDER_UI_MSG_CLOSED),
    UIMSGIDS(PET_COMMANDER_UI_MSG_OPENED),
    UIMSGIDS(PET_COMMANDER_UI_MSG_IS_OPEN),
    UIMSGIDS(AGENT_COMMANDER_UI_MSG_CLOSED),
    UIMSGIDS(AGENT_COMMANDER_UI_MSG_IS_OPEN),
    UIMSGIDS(AGENT_COMMANDER_UI_MSG_OPENED),
    UIMSGIDS(GM_MSG_PET_COMMANDER_OPEN),
    UIMSGIDS(GM_MSG_PET_COMMANDER_CLOSE),
    UIMSGIDS(GM_MSG_HERO_SLOT_CLOSE),
    UIMSGIDS(GM_MSG_HERO_SLOT_SHOW),
    UIMSGIDS(PT_UI_MSG_TOGGLE_DIALOG),
    UIMSGIDS(PT_UI_MSG_BATTLE_GUIDE),
    // The mission status's tournament button and the game view's
    // auto-tournament window, which the party window's battles open too.
    UIMSGIDS(MISSION_STATUS_UI_MSG_BUTTON_0),
    UIMSGIDS(GM_MSG_AUTO_TOURN_SHOW),
    // The character client's that the windows take.
    UIMSGIDS(CHAR_UI_MSG_ANNOUNCEMENT),
    UIMSGIDS(CHAR_UI_MSG_PARTY_PANEL_VALUE),
    UIMSGIDS(CHAR_UI_MSG_AGENT_WATCHED),
    UIMSGIDS(CHAR_UI_MSG_AGENT_UNWATCHED),
    UIMSGIDS(CHAR_UI_MSG_OFFER_STORAGE),
    UIMSGIDS(CHAR_UI_MSG_OFFER_TOURNAMENTS),
    UIMSGIDS(CHAR_UI_MSG_OFFER_FEAT_BOARD),
    UIMSGIDS(CHAR_UI_MSG_OFFER_STYLIST),
    UIMSGIDS(CHAR_UI_MSG_OFFER_MERCENARIES),
    UIMSGIDS(CHAR_UI_MSG_OFFER_LEAVE),
    UIMSGIDS(CHAR_UI_MSG_AGENT_LINK),
    UIMSGIDS(CHAR_UI_MSG_PLAYER_LINK),
    UIMSGIDS(CHAR_UI_MSG_CAPTURE_OFFER),
    UIMSGIDS(CHAR_UI_MSG_PLAYER_TITLE),
    UIMSGIDS(CHAR_UI_MSG_FACTION_MAX),
    UIMSGIDS(CHAR_UI_MSG_MISSION_COUNTERS),
    UIMSGIDS(CHAR_UI_MSG_MINIMAP_STROKE),
    UIMSGIDS(CHAR_UI_MSG_MINIMAP_POINT),
    UIMSGIDS(CHAR_UI_MSG_MAP_POINT),
    UIMSGIDS(CHAR_UI_MSG_CELLS_EXPLORED),
    UIMSGIDS(CHAR_UI_MSG_MARKER_CHANGED),
    UIMSGIDS(CHAR_UI_MSG_MAP_REACHED),
    UIMSGIDS(CHAR_UI_MSG_PROGRESS_CHANGED),
    UIMSGIDS(CHAR_UI_MSG_HERO_ACTIVATED),
    UIMSGIDS(CHAR_UI_MSG_HERO_ADDED),
    UIMSGIDS(CHAR_UI_MSG_HERO_DISABLED),
    UIMSGIDS(CHAR_UI_MSG_HERO_ENABLED),
    UIMSGIDS(CHAR_UI_MSG_HERO_VALUE),
    UIMSGIDS(CHAR_UI_MSG_HERO_TARGET),
    UIMSGIDS(CHAR_UI_MSG_HERO_FLAG),
    UIMSGIDS(CHAR_UI_MSG_MORALE),
    UIMSGIDS(CHAR_UI_MSG_PET_REMOVED),
    UIMSGIDS(CHAR_UI_MSG_PET_AI_MODE),
    UIMSGIDS(CHAR_UI_MSG_PET_TARGET),
    UIMSGIDS(CHAR_UI_MSG_PET_RENAMED),
    UIMSGIDS(CHAR_UI_MSG_BUFF_ADDED),
    UIMSGIDS(CHAR_UI_MSG_BUFF_EXTENDED),
    UIMSGIDS(CHAR_UI_MSG_BUFF_REMOVED),
    UIMSGIDS(CHAR_UI_MSG_BUFF_SOURCE_ADDED),
    UIMSGIDS(CHAR_UI_MSG_BUFF_SOURCE_REMOVED),
    UIMSGIDS(CHAR_UI_MSG_SCORE_HISTORY),
    UIMSGIDS(CHAR_UI_MSG_SCORE_SLICE),
    UIMSGIDS(UI_MSG_AGENT_REPORTED),
    UIMSGIDS(GM_MSG_NPC_LINE),
    UIMSGIDS(GM_MSG_AGENT_SPEAKS),
    UIMSGIDS(GM_AGENT_UI_MSG_NAME),
    UIMSGIDS(SKILL_MONITOR_MSG_INSTANT),
    UIMSGIDS(GM_BUNDLE_UI_PICKED_UP),
    UIMSGIDS(GM_BUNDLE_UI_DROPPED),
    UIMSGIDS(PT_UI_MSG_AGENT_SUMMARY),
    UIMSGIDS(GM_MSG_TARGET_LOST),
    UIMSGIDS(DECK_BUILDER_UI_MSG_SEALED_ASSIGNED),
    UIMSGIDS(GM_MSG_STAT_CHANGED),
    UIMSGIDS(GM_CHAT_UI_MSG_REPORT),
    UIMSGIDS(GM_MSG_OPEN_VENDOR),
    UIMSGIDS(VN_UI_MSG_HERO_OFFERS),
    UIMSGIDS(VN_UI_MSG_UNLOCK_ITEMS),
    UIMSGIDS(VENDOR_UI_MSG_PRICES),
    UIMSGIDS(VN_UI_MSG_SKILL_LISTS),
    UIMSGIDS(GM_MSG_HINT),
    UIMSGIDS(PT_UI_MSG_OBSERVED_TEAMS),
    UIMSGIDS(GM_BLURB_UI_LINE),
    UIMSGIDS(GM_BLURB_UI_CLEARED),
    UIMSGIDS(QUEST_COMPLETE_UI_QUEST),
    UIMSGIDS(QUEST_COMPLETE_UI_QUEST_2),
    UIMSGIDS(QUEST_COMPLETE_UI_MEDAL),
    UIMSGIDS(QUEST_COMPLETE_UI_MISSION),
    UIMSGIDS(QUEST_UI_MSG_OBJECTIVE_ADDED),
    UIMSGIDS(QUEST_UI_MSG_OBJECTIVE_DONE),
    UIMSGIDS(QUEST_UI_MSG_OBJECTIVE_TEXT),
    // The cinematic client's.
    UIMSGIDS(CINEMATIC_UI_NOTIFY),
    UIMSGIDS(CINEMATIC_UI_START),
    UIMSGIDS(CINEMATIC_UI_END),
    UIMSGIDS(CINEMATIC_UI_NO_SKIP),
    // The mission client's and the agent view's that the UI root takes.
    UIMSGIDS(MISSION_UI_MSG_CREATE_ALLOWED),
    UIMSGIDS(MISSION_UI_MSG_MAP_LOAD),
    UIMSGIDS(MISSION_UI_MSG_SUMMARY),
    UIMSGIDS(MISSION_UI_MSG_TEXT),
    UIMSGIDS(MISSION_UI_MSG_CLOSED),
    UIMSGIDS(MISSION_UI_MSG_CONNECT_START),
    UIMSGIDS(MISSION_UI_MSG_CONNECT_RESULT),
    UIMSGIDS(AV_MSG_MARKER),
    // The UI root's.
    UIMSGIDS(UI_MSG_PLAY_STATE),
    UIMSGIDS(UI_MSG_LEAVE_GAME),
    UIMSGIDS(UI_MSG_GAME_LEAVING),
    UIMSGIDS(UI_MSG_STOP_RATING),
    UIMSGIDS(UI_MSG_CREATE_CANCELLED),
    UIMSGIDS(UI_MSG_CREATE_WAITS),
    UIMSGIDS(UI_MSG_GET_STATE),
    UIMSGIDS(UI_MSG_TRAVEL_CANCELLED),
    UIMSGIDS(UI_MSG_TRAVEL_FIXED_MAP),
    UIMSGIDS(UI_MSG_TRAVEL_BY_KEY),
    UIMSGIDS(UI_MSG_TRAVEL_PLAYER_MAP),
    UIMSGIDS(UI_MSG_TRAVEL_RETURN),
};

const UiMsgIdsRow UIMSGIDS_DOLL_FLAGS[] = {
    UIMSGIDS(GM_DOLL_FLAG_REBUILD), UIMSGIDS(GM_DOLL_FLAG_HIDE_SLOT4),
    UIMSGIDS(GM_DOLL_FLAG_HIDE_SLOT7), UIMSGIDS(GM_DOLL_FLAG_HIDE_SLOT8)};
#undef UIMSGIDS

// "0x... is NAME and NAME" for every id of the rows with two names.
std::string UiMsgIdsTwice(const UiMsgIdsRow* rows, size_t count)
{
    std::map<uint32_t, std::string> names;
    std::string twice;
    for (size_t i = 0; i < count; ++i) {
        auto [it, added] = names.emplace(rows[i].id, rows[i].name);
        if (added)
            continue;
        char id[16];
        std::snprintf(id, sizeof(id), "0x%08x", rows[i].id);
        twice += std::string(id) + " is " + it->second + " and " + rows[i].name + "\n";
    }
    return twice;
}

} // namespace

TEST(UiMsgIdsTest, EveryIdHasOneMeaning)
{
    EXPECT_EQ(UiMsgIdsTwice(UIMSGIDS_DECLARED, std::size(UIMSGIDS_DECLARED)), "");
    EXPECT_EQ(UiMsgIdsTwice(UIMSGIDS_DOLL_FLAGS, std::size(UIMSGIDS_DOLL_FLAGS)), "");
    for (const UiMsgIdsRow& flag : UIMSGIDS_DOLL_FLAGS)
        EXPECT_EQ(flag.id & (flag.id - 1), 0u) << flag.name << " is one bit";
}
