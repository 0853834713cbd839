// The mission client: which map the game server has put the player in, its
// kind and district, the local player's id and permissions, the teams of a
// match, and the state of the game-server connection (missiontravel.h), the
// content manifests and feats (missioncontent.h, missionfeat.h) and the
// configuration values and observable games (missionconfig.h). Its state
// lives in one context record in slot 17 of the thread's property context;
// everything runs on the thread of the client's event context.
#pragma once

#include "game/const/const.h"
#include "game/mission/missionclock.h"
#include "game/mission/missioncontent.h"
#include "game/mission/missionfeat.h"
#include "game/mission/missionmatch.h"
#include "game/mission/missiontourn.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Map kinds.
const uint32_t MISSION_MAP_OUTPOST = 0;
const uint32_t MISSION_MAP_GAME = 1;
const uint32_t MISSION_MAPS = 2; // no map known
// Game types are 0..16; this one means none.
const uint32_t GAME_TYPES = 17;
// Language ids are below this; the district language while none is known.
const uint32_t MISSION_LANGUAGES = 18;

const unsigned MISSION_CHAR_NAME_CHARS = 20;    // 19 and a terminator
const unsigned MISSION_ACCOUNT_NAME_CHARS = 64; // 63 and a terminator
const unsigned MISSION_CHAR_KEY_BYTES = 16;
const unsigned MISSION_HANDOFF_BYTES = 24;

// playerFlags bits.
const uint32_t PLAYER_FLAG_PERMISSION0 = 0x01;
const uint32_t PLAYER_FLAG_CONNECTED = 0x02;
const uint32_t PLAYER_FLAG_EXTENDED = 0x04;
const uint32_t PLAYER_FLAG_GAME_MASTER = 0x08;
const uint32_t PLAYER_FLAG_OBSERVER = 0x10; // the player observes a game

// stateFlags bits.
const uint32_t MISSION_STATE_ALT_ENTRY = 0x001;
const uint32_t MISSION_STATE_CONNECT_CANCELLED = 0x002;
const uint32_t MISSION_STATE_TRAVEL_CANCELLED = 0x004;
const uint32_t MISSION_STATE_RECONNECT_TIMER = 0x008;
const uint32_t MISSION_STATE_CONNECT_PENDING = 0x010;
const uint32_t MISSION_STATE_CONNECTING = 0x020;
const uint32_t MISSION_STATE_CONNECT_SETTLED = 0x040;
const uint32_t MISSION_STATE_MAP_ENTERED = 0x080;
const uint32_t MISSION_STATE_TRAVELLING = 0x200;

// UI messages of the map entry.
const uint32_t MISSION_UI_MSG_PERMISSIONS = 0x1000008a; // none
const uint32_t MISSION_UI_MSG_MAP_LOAD = 0x10000096;    // MissionCliMapLoadRec
const uint32_t MISSION_UI_MSG_DISTRICT = 0x100000c3;    // the district itself

// The record of MISSION_UI_MSG_MAP_LOAD: whoever creates the map writes its
// handle (non-zero) or 0 into *result.
struct MissionCliMapLoadRec
{
    const char16_t* fileName;
    uint32_t mapId;
    uint32_t map;
    float x, y;
    float angle;
    int32_t spawnValue;
    uint32_t* result;
};

// A game-server connect: its target and the hand-off to use.
struct MissionCliConnect
{
    uint32_t gameType = 0; // 0..16 in the low 5 bits; higher bits pass through
    uint32_t mapId = 0;
    uint32_t reconnectable = 0;
    uint8_t handoff[MISSION_HANDOFF_BYTES] = {};
    uint32_t connectValue = 0;
    uint32_t guildValue = 0;
    uint32_t connectFlag = 0;
};

// The last travel request.
struct MissionCliTravel
{
    uint32_t kind = 0; // 1 default, 2 keyed, 3 mission redirect
    uint32_t value = 0;
    uint32_t missionId = 0;
    uint8_t key[16] = {};
    int32_t territory = 0;
    uint32_t district = 0;
    uint32_t extra = 0;
    uint32_t flag = 0;
};

// Configuration values and their word (missionconfig.h).
struct MissionCliConfig
{
    std::unordered_map<std::string, int32_t> values;
    uint32_t word = 0;
};

// A team of an observable game.
struct MissionCliObserveTeam
{
    uint32_t colour;
    uint32_t bit0;
    uint32_t hasEmblem;
    uint32_t emblem[7];
    const char16_t* name;
};

// An observable game; the UI's view starts at gameKey.
struct MissionCliObservedGame
{
    uint32_t key;
    uint32_t gameKey;
    uint32_t mapId;
    uint32_t minutes;
    uint32_t byte1, byte2, byte3;
    uint32_t teamCount;
    MissionCliObserveTeam teams[2];
    std::u16string names; // the team names, each zero-terminated
};

struct MissionCliObserveTable
{
    std::vector<std::unique_ptr<MissionCliObservedGame>> shown; // arrival order
    std::unordered_map<uint32_t, MissionCliObservedGame*> byKey;
    std::vector<std::unique_ptr<MissionCliObservedGame>> pending;
};

struct MissionCliContext
{
    uint8_t charKey[MISSION_CHAR_KEY_BYTES] = {};
    char16_t charName[MISSION_CHAR_NAME_CHARS] = {};
    MissionCliConfig config;
    MissionCliContent content; // download, missionValues, skillFileIds
    MissionCliFeats feats;
    uint32_t stateFlags = 0;
    MissionCliConnect connect;
    MissionCliConnect pendingConnect;
    MissionCliTravel travel;
    int32_t district = -1;
    uint32_t districtLanguage = MISSION_LANGUAGES;
    uint32_t mapId = MISSIONS;
    uint32_t playerMapId = MISSIONS;
    uint32_t map = MISSION_MAPS;
    uint32_t playerMap = MISSION_MAPS;
    MissionCliObserveTable observeTable;
    uint32_t observeRefreshTime = 0;
    // An observe request (0x8c) waits for the server's answer.
    bool observePending = false;
    uint32_t playerFlags = 0;
    uint32_t playerId = 0;
    int64_t serverTimeOffset = 0;
    uint32_t serverValue = 0;
    MissionCliTeams teams;
    MissionCliScores scores;
    MissionCliHudState hud; // clock, progressBars, textBuffer
    MissionCliTournaments tournaments;
    char16_t accountName[MISSION_ACCOUNT_NAME_CHARS] = {};
};

// The current thread's context, created on first use.
MissionCliContext* MissionCliGetContext();
// Returns the context to the state of a fresh connection (the disconnect
// reset's second step): the map, district, flags and the per-connection
// tables go; the character, account, configuration and stored mission
// values stay.
void MissionCliResetContext();

// Set by the pre-game screens before a travel.
void MissionCliSetCharKey(const uint8_t key[MISSION_CHAR_KEY_BYTES]);
const uint8_t* MissionCliGetCharKey();
void MissionCliSetCharName(const char16_t* name);
const char16_t* MissionCliGetCharName();
void MissionCliSetAccountName(const char16_t* name);
const char16_t* MissionCliGetAccountName();

// MISSION_MAP_OUTPOST, MISSION_MAP_GAME, or MISSION_MAPS while no map is known.
uint32_t MissionCliGetMap();
// The current map id (MISSIONS while none).
uint32_t MissionCliGetMapId();
uint32_t MissionCliGetPlayerMapId();
int32_t MissionCliGetDistrict();
uint32_t MissionCliGetDistrictLanguage();
// The territory of the current log-in, which the district belongs to.
int MissionCliGetDistrictTerritory();
// The local player's id; 0 before the map entry.
uint32_t MissionCliGetPlayerId();
bool MissionCliIsObserver();
bool MissionCliIsGameMaster();
bool MissionCliHasExtendedAccess();
bool MissionCliIsConnected();
bool MissionCliTestStateBit0();
// True while a connect or a travel request is in flight.
bool MissionCliIsBusy();
// Fields of the current map's row (0 without a map).
uint32_t MissionCliGetMapFlags();
uint32_t MissionCliGetMapType();
uint32_t MissionCliGetMapRegionType();
bool MissionCliIsMapPvp();
// The map is an explorable area (mission type 2).
bool MissionCliIsExplorable();
bool MissionCliUseAlternateArt();
bool MissionCliIsChatRelaxedMap();
// The game server's time, in 100-nanosecond units.
int64_t MissionCliGetServerTime();
uint32_t MissionCliGetServerValue();
// The game type of a mission (party mode or single), GAME_TYPES for none or
// for a mission id out of range.
uint32_t MissionCliGetGameType(uint32_t missionId, uint32_t partyMode);

// The map-entry messages (their handlers take the decoded fields).
// 0x198; false when the map id or kind is out of range (dropped).
bool MissionCliOnMapEntry(uint32_t playerId, uint32_t mapId, uint32_t map, int32_t district,
                          uint32_t districtLanguage, uint32_t observer);
// 0x1a3; a map id or kind out of range is dropped and answered with 0x8a.
void MissionCliOnInstanceEntry(uint32_t playerId, uint32_t mapId, uint32_t map, int32_t district,
                               uint32_t districtLanguage, uint32_t observer, uint32_t mapFileId,
                               float x, float y, uint32_t facing, int32_t spawnValue,
                               const char16_t* charName, int64_t serverTime);
// 0x194.
void MissionCliOnMapLoad(uint32_t mapFileId, float x, float y, uint32_t facing, int32_t spawnValue,
                         int64_t serverTime);
// 0x188.
void MissionCliOnAltEntry();
// 0x16d.
void MissionCliOnPermissions(uint32_t flags);
// 0x1af.
void MissionCliOnDistrict(int32_t district);
// 0x17c.
void MissionCliOnCharName(const char16_t* name);
// Sends 0x87 or 0x8f once the map was entered and the connect settled.
void MissionCliReadyReport();
// The facing byte as an angle in radians.
float MissionCliFacingToAngle(uint32_t facing);

// Broadcasts a UI message (and tells the observer, tests and tools).
void MissionCliBroadcast(uint32_t msgId, const void* data, unsigned bytes);
typedef void (*MissionCliUiObserver)(uint32_t msgId, const void* data, unsigned bytes);
void MissionCliSetUiObserver(MissionCliUiObserver observer);
// Sends a record {id, fields} on the game connection; nothing without one.
// The observer (tests, tools) sees every record, with or without one.
void MissionCliSend(const void* record, unsigned bytes);
void MissionCliSetSendObserver(MissionCliUiObserver observer);
