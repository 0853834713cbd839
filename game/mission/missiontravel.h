// Game-server travel, connection and reconnection: a travel request goes to
// the log-in server as a play transaction, whose answer names a game server
// that the client then connects to; a game server may hand the client on
// (0x1a4) or ask for a redirect after an error (0x190). While the player is
// in a map a reconnect record (archive file 11) lets the pre-game screens
// rejoin the same instance within ten minutes of a lost connection. When
// the connection closes every client module is reset in a fixed order.
#pragma once

#include "game/mission/missioncli.h"

#include <cstdint>

// The reconnect record.
const uint32_t MISSION_RECONNECT_FILE_ID = 11;
const unsigned MISSION_RECONNECT_BYTES = 73;
const uint32_t MISSION_RECONNECT_VERSION = 1;
// A record is valid for this many minutes after it was written.
const uint32_t MISSION_RECONNECT_MINUTES = 10;
const float MISSION_RECONNECT_TIMER_SECONDS = 60.0f;

// UI messages.
const uint32_t MISSION_UI_MSG_CLOSED = 0x1000010e;         // {reason}
const uint32_t MISSION_UI_MSG_CONNECT_START = 0x1000010f;  // {map id, same map, from answer}
const uint32_t MISSION_UI_MSG_CONNECT_RESULT = 0x10000110; // MissionCliConnectResultRec

// The result a connect gets when it cannot be made: the answer was cut, or
// the game server named a map the client does not know.
const uint32_t MISSION_CONNECT_REFUSED = uint32_t(-1);

struct MissionCliConnectResultRec
{
    uint32_t result;
    uint8_t handoff[MISSION_HANDOFF_BYTES];
    int32_t district;
};

// Event 35's handler (the network client's results) in the calling
// thread's context, and its removal; the shutdown also runs the disconnect
// reset when connected and deletes the reconnect record.
void MissionCliRegisterEvents();
void MissionCliShutdown();

// Travel requests through the log-in server.
void MissionCliTravelDefault(uint32_t flag);
void MissionCliTravelKeyed(uint32_t value, const uint8_t key[16]);
// gameType & 0x1f must be below GAME_TYPES.
void RedirectMission(uint32_t gameType, uint32_t missionId, int32_t territory, uint32_t district,
                     uint32_t value);
// Re-issues the last travel request.
void MissionCliTravelRetry();
// Connects with the reconnect record: 1, or 0 without a valid record.
int MissionCliReconnect();
// Cancels the running travel request and the running connect.
void MissionCliCancel();
// Cancels a running connect and closes the game connection.
void MissionCliDisconnect();
// 1 when a valid reconnect record exists for the character key.
bool MissionCliHasReconnect(const uint8_t key[16]);
void MissionCliGetReconnectHandoff(uint8_t out[MISSION_HANDOFF_BYTES]);
void MissionCliDeleteReconnect();
void MissionCliGetConnectHandoff(uint8_t out[MISSION_HANDOFF_BYTES]);

// The messages handled here.
// 0x1a4; a territory other than 0..6, -2 or -3 drops the message.
void MissionCliOnHandoff(const uint8_t handoff[MISSION_HANDOFF_BYTES], uint32_t gameType,
                         int32_t territory, uint32_t mapId, uint32_t reconnectable,
                         uint32_t connectValue);
// 0x190; a mission without a game type is logged and ignored.
void MissionCliOnErrorRedirect(uint32_t missionId);
// 0x18d.
void MissionCliOnMapReady();

// The reconnect record's bytes for a connect written at a minute.
void MissionCliReconnectBuild(const MissionCliConnect& connect, const uint8_t charKey[16],
                              uint32_t minutes, uint8_t out[MISSION_RECONNECT_BYTES]);
// Whether bytes hold a valid record at the minute now; when valid, the
// connect and the character key are copied out (either may be null).
bool MissionCliReconnectCheck(const uint8_t* bytes, unsigned size, uint32_t now,
                              MissionCliConnect* connect, uint8_t charKey[16]);

// The disconnect reset runs these steps in order; an observer (tests) hears
// each step's name as it runs.
void MissionCliDisconnectReset();
void MissionCliSetResetObserver(void (*observer)(const char* step));

// The requests made since the last call, one line each ("travel 1",
// "redirect 1 0 -3 0 -1", "cancel", ...), for the record of a session.
const char* MissionCliTakeRequests();
// Offline, requests are only recorded: nothing goes to the network client
// (tests of the screens without servers).
void MissionCliSetOffline(bool offline);
