// What a cinematic reaches outside itself: the map, the agent views, the
// sound engine, the downloader, the UI broadcast and the game connection.
// The program's table calls the real modules; tests and tools put in their
// own table to watch every call in order.
#pragma once

#include "engine/sound/sndapi.h"
#include "game/agentview/agentview.h"

#include <cstdint>

struct CineServices
{
    // Map.
    void (*mapBeginCinematic)();
    void (*mapEndCinematic)();
    void (*mapEnableTerrainUpdate)(bool enable);
    void (*mapEnvFade)(uint32_t sourceTag, uint32_t targetTag, float seconds);
    float (*mapTerrainAltitude)(float x, float y);
    uint32_t (*mapGetId)();
    uint32_t (*missionMapId)();

    // Agent views.
    bool (*avValidate)(uint32_t agent);
    void (*avGetPosition)(AvPoint3* point, uint32_t agent);
    float (*avGetHeight)(uint32_t agent);
    void (*avCinematicBegin)();
    void (*avCinematicEnd)();
    void (*avSetOpacity)(uint32_t agent, float opacity, uint32_t ms);
    void (*avPlayAnimation)(uint32_t agent, uint32_t animation, bool loop, uint32_t offset);
    void (*avEndAnimationLoop)(uint32_t agent);
    void (*avPlaySequence)(uint32_t agent, uint32_t sequence, bool looping);
    void (*avStopSequence)(uint32_t agent, uint32_t sequence);
    void (*avSetSequenceValue)(uint32_t agent, uint32_t sequence, float value);
    // stow: both held-item slots emptied; otherwise the character's own items.
    void (*avSetHeldItems)(uint32_t agent, bool stow);

    // Sound. position null: not positioned. Release stops the sound with the
    // fade and closes the handle.
    HSound (*sndPlay)(const char16_t* name, uint32_t flags, const float* position);
    void (*sndRelease)(HSound sound, uint32_t fadeMs);
    void (*sndSetHandleVolume)(HSound sound, float volume);
    void (*sndSetPosition)(HSound sound, const float position[3]);
    float (*sndGetVolume)(unsigned type);
    void (*sndSetVolume)(unsigned type, float volume);
    void (*sndScaleType)(unsigned type, float scale, uint32_t ms);
    void (*sndRegisterEvent)(SndEventProc callback, uint32_t key, int32_t value);
    void (*sndUnregisterEvent)(uint32_t key);
    void (*sndSetVariable)(uint32_t key, int32_t value);

    // Client.
    void (*broadcast)(uint32_t msgId, void* record);
    void (*downloadSuspend)(bool suspend);
    // Sends a message record on the game connection (nothing without one).
    void (*send)(const void* record, unsigned bytes);
};

// The table in force (the program's unless a test set another).
const CineServices* CineSvcGet();
// Replaces the table; null restores the program's.
void CineSvcSet(const CineServices* services);
// The program's table, for tables that change only a few entries.
const CineServices* CineSvcGetProgram();
