// What the screens ask of the mission client: the account and character the
// game connection is for, the play, travel and reconnect requests, and the
// state of the current game. Until the mission client's game connection
// exists these keep the names and the state the screens read, and log the
// requests.
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "game/mission/missioncli.h"

#include <cstdint>

const unsigned MISSION_ACCOUNT_CHARS = 64;
const unsigned MISSION_CHARACTER_CHARS = 20;
const unsigned MISSION_GAME_KEY_BYTES = 16;

void MissionCliStart();
void MissionCliStop();

void MissionCliSetAccountName(const char16_t* name);
const char16_t* MissionCliGetAccountName();
void MissionCliSetCharacterName(const char16_t* name);
const char16_t* MissionCliGetCharacterName();
void MissionCliSetGameKey(const uint8_t key[MISSION_GAME_KEY_BYTES]);

// Connects to the game of the stored key (flag: the PvP character's play).
void MissionCliPlay(uint32_t flag);
void MissionCliCancelConnect();
void MissionCliRetryConnect();
// 1 when a reconnect was started.
int MissionCliReconnect();
void MissionCliForgetGame();
void MissionCliLeaveGame();

bool MissionCliIsInGame();
bool MissionCliTestStateBit0();
bool MissionCliIsTransferring();
// True when the key names the game the client knows as its current one.
bool MissionCliIsCurrentGame(const uint8_t key[MISSION_GAME_KEY_BYTES]);
// The map of the player's character; 0 when none.
uint32_t MissionCliGetPlayerMapId();
// The district of the map instance entered: its language and territory.
int MissionCliGetDistrictLanguage();
int MissionCliGetDistrictTerritory();

void MissionCliTravelToInstance(const uint8_t key[MISSION_GAME_KEY_BYTES], uint32_t flag);
void MissionCliTravelToMap(uint32_t map, int territory, uint32_t district, uint8_t language,
                           uint32_t flag);
void MissionCliTravelReturn(uint32_t flag);
unsigned MissionCliSelectServerKind(uint32_t map, bool outpostKind);
void MissionCliRedirect(unsigned serverKind, uint32_t map, int territory, uint32_t district,
                        int language);
void MissionCliRedirectByKey(unsigned serverKind, const uint8_t key[MISSION_GAME_KEY_BYTES]);

// The game server's address of the last connection (zero when none).
void MissionCliGetSavedServerAddress(ExeAddr* address);

// The state a game connection would report, set by whoever stands in for
// the game server (a test, the test realm's script).
struct MissionCliGameState
{
    bool inGame;
    bool transferring;
    unsigned mapKind;
    uint32_t playerMapId;
    int districtLanguage;
    int districtTerritory;
    ExeAddr serverAddress;
};
void MissionCliSetGameState(const MissionCliGameState& state);
// The requests made since the last call, one line each ("play 0",
// "leave", ...), for the record of a session.
const char* MissionCliTakeRequests();
