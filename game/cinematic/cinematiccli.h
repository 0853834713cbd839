// The cinematic client: cut-scenes that the game server streams as compiled
// scripts. The server sends the script in chunks, binds the script's
// character tokens to agents of the map and names the scenes to play; the
// client runs them on its own clock and hands the game camera its view each
// frame. The state lives in a context record in slot 12 of the thread's
// property context. Everything runs on the thread of the client's event
// context.
#pragma once

#include <cstdint>
#include <vector>

class CCineScript;

// The most script bytes kept while a script arrives; a script that grows
// past it is dropped (logged) and its end chunk makes no script.
const unsigned CINEMATIC_SCRIPT_BYTES_MAX = 1u << 20;
// The agent definition of the cinematic agent.
const unsigned CINEMATIC_AGENT_DEF = 5;

// UI messages.
const uint32_t CINEMATIC_UI_NOTIFY = 0x10000074;  // CinematicUiNotifyRec
const uint32_t CINEMATIC_UI_START = 0x10000075;   // param: 1 streamed, 0 empty
const uint32_t CINEMATIC_UI_END = 0x10000079;     // no record
const uint32_t CINEMATIC_UI_NO_SKIP = 0x1000007a; // no record

struct CinematicUiNotifyRec
{
    uint32_t a;
    uint32_t b;
};

// Flags of CinematicCliUpdate.
const uint32_t CINEMATIC_UPDATE_ENDED = 0x1;
const uint32_t CINEMATIC_UPDATE_LOOK_MOVING = 0x2;

struct CinematicCliContext
{
    uint32_t agentId = 0;          // the cinematic agent the server created last
    CCineScript* script = nullptr; // null when no cinematic is loaded
    std::vector<uint8_t> received; // script bytes so far
    bool receivedTooLong = false;  // the bytes passed the cap; the script is dropped
};

// The current thread's context, created on first use.
CinematicCliContext* CinematicCliGetContext();

// True while a script exists.
bool CinematicCliIsRunning();
// The script, or null.
CCineScript* CinematicCliGetScript();
// Asks the server to skip (message 0x61) when a script exists.
void CinematicCliRequestSkip();
// Called by the game camera every frame while a cinematic runs: advances the
// script's clock, writes the camera, and ends the cinematic (flag 1) when
// its end was asked and no timed statement is left. Without a script it
// writes nothing and returns false.
bool CinematicCliUpdate(float elapsedSeconds, float cameraPos[3], float lookAt[3], float* fov,
                        uint32_t* flags);

// The game server's messages.
void CinematicCliHandleSkip();                         // 0xfd
void CinematicCliHandleNotify(uint32_t a, uint32_t b); // 0xfe
void CinematicCliHandlePlayScene(uint32_t scene);      // 0xff
void CinematicCliHandleStartEmpty(uint32_t flag);      // 0x100
void CinematicCliHandleBindToken(uint32_t tokenId, uint32_t agentId,
                                 const char16_t* name);                  // 0x101
void CinematicCliHandleStart();                                          // 0x102
void CinematicCliHandleScriptData(unsigned count, const uint8_t* bytes); // 0x103
void CinematicCliHandleEndWhenDone();                                    // 0x104

// The cinematic agent's factory (agent definition 5).
void CinematicCliAgentFactory(uint32_t agentId, uint32_t creationKey, uint32_t serverData,
                              struct AgentFactoryResult* result);
