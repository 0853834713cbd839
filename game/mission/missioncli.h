// The mission client: which map the game server has put the player in, its
// kind, the local player's id and permissions, and the teams of a match. Its
// state lives in a context record in slot 17 of the thread's property
// context. Until the mission client handles its messages, tests fill the
// context; nothing else writes it.
#pragma once

#include <cstdint>
#include <vector>

// Map kinds.
const uint32_t MISSION_MAP_OUTPOST = 0;
const uint32_t MISSION_MAP_GAME = 1;
const uint32_t MISSION_MAPS = 2; // no map known

// Player flags.
const uint32_t PLAYER_FLAG_OBSERVER = 0x10; // the player observes a game

// A team of a match on a game map.
struct MissionCliTeam
{
    uint32_t teamToken = 0;
    uint32_t partyId = 0;
    uint32_t colour = 0;
    std::vector<uint8_t> emblem; // the guild emblem data; empty: none
};

struct MissionCliContext
{
    uint32_t mapId;              // row of the mission table; MISSIONS while none
    uint32_t map = MISSION_MAPS; // kind of the current map
    uint32_t playerFlags = 0;
    uint32_t playerId = 0;   // 0 before the map entry
    bool explorable = false; // the map is an explorable area
    std::vector<MissionCliTeam> teams;

    MissionCliContext();
};

// The current thread's context, created on first use.
MissionCliContext* MissionCliGetContext();

// MISSION_MAP_OUTPOST, MISSION_MAP_GAME, or MISSION_MAPS while no map is known.
uint32_t MissionCliGetMap();
// The current map id (MISSIONS while none).
uint32_t MissionCliGetMapId();
// The local player's id; 0 before the map entry.
uint32_t MissionCliGetPlayerId();
bool MissionCliIsExplorable();
bool MissionCliIsObserver();

// Teams of the match; all but MissionCliValidateTeam are asked only on a game
// map. The party id of the team with the token after skipping n others with
// the same token, or 0.
uint32_t MissionCliGetGameAgent(uint32_t teamToken, unsigned n);
unsigned MissionCliGetGameEntityCount();
// The team's guild emblem data, or null.
const void* MissionCliGetGameEntityData(uint32_t partyId);
// The team's colour id, or 0 without a team.
uint32_t MissionCliGetGameEntityValue(uint32_t partyId);
// True when a team with the token exists.
bool MissionCliValidateTeam(uint32_t teamToken);
