// Configuration values and observable games: named integers the game server
// sends at connection time, read by name with a default, and the list of
// running matches the player may watch, sent one game a message on request
// and then closed. Both live in the mission client context; everything runs
// on the client context's thread.
#pragma once

#include "game/mission/missioncli.h"

#include <cstdint>

// At most this many names and games are kept; further ones are dropped.
const unsigned MISSION_CONFIG_NAMES_MAX = 1024;
const unsigned MISSION_OBSERVE_GAMES_MAX = 1024;
// Names are kept as at most this many narrow characters.
const unsigned MISSION_CONFIG_NAME_CHARS = 127;
// A refresh within this time of the last one only re-announces the list.
const uint32_t MISSION_OBSERVE_REFRESH_MS = 15000;
const unsigned MISSION_OBSERVE_NAME_CHARS = 48;

// UI message: the observable-game list changed or was re-announced.
const uint32_t MISSION_UI_MSG_OBSERVE_LIST = 0x1000010d;
// UI message (no record): the server answered an observe request.
const uint32_t MISSION_UI_MSG_OBSERVE_ANSWERED = 0x1000010b;

// 0x184: sets a value (a second message with the same name replaces it).
void MissionCliPropSet(const char16_t* name, int32_t value);
// The value stored under the name, or the default.
int32_t MissionCliPropGet(const char* name, int32_t defaultValue);
// 0x186.
void MissionCliConfigSetWord(uint32_t word);
uint32_t MissionCliConfigGetWord();

// One team of a 0x19c game, as decoded.
struct MissionCliObserveTeamIn
{
    uint32_t flags;
    uint32_t colour;
    uint32_t emblem[7];
    const char16_t* name;
};
// 0x19c: a game joins the pending list (the shown list changes at 0x19d);
// teamCount above 2 is taken as 2.
void MissionCliObserveOnGame(uint32_t gameKey, uint32_t mapId, uint32_t minutes,
                             const uint32_t bytes[3], unsigned teamCount,
                             const MissionCliObserveTeamIn* teams);
// 0x19d: the pending games become the shown list.
void MissionCliObserveOnComplete();
unsigned MissionCliObserveCount();
// The game at a position of the shown list, or null (its view from gameKey).
const uint32_t* MissionCliObserveGetAt(unsigned index);
// The shown game with the key, or null.
const uint32_t* MissionCliObserveGetGame(uint32_t gameKey);
// Asks for the list, or only re-announces it within 15 seconds of the last
// request.
void MissionCliObserveRefresh();
// Asks to observe a game of the shown list.
void MissionCliObserveGame(uint32_t gameKey);
// The server's answer to an observe request: the hand-off to the game, an
// error redirect or a map entry. Broadcasts MISSION_UI_MSG_OBSERVE_ANSWERED
// once for the request waiting, nothing when none waits.
void MissionCliObserveOnAnswer();
// Empties the shown and the pending lists (the disconnect reset).
void MissionCliObserveClear();
