// Sound scripts: small compiled programs that play other sound files with
// chosen volumes, pans, pitches, envelopes, categories and 3-D modes, wait,
// loop, pick at random, react to sound variables and start music.
#pragma once

#include "engine/sound/sndint.h"

// Script file: chunk file of type 8; chunk 1 the file table (zero-terminated
// UTF-16 names), chunk 2 the byte code.
const unsigned SND_SCRIPT_RIFF_TYPE = 8;
const uint32_t SND_SCRIPT_CHUNK_FILES = 1;
const uint32_t SND_SCRIPT_CHUNK_CODE = 2;

// Opcodes.
enum SndScriptOp : uint8_t
{
    SOP_LOAD,
    SOP_STORE,
    SOP_PUSH,
    SOP_DROP,
    SOP_ADD,
    SOP_SUB,
    SOP_LESS,
    SOP_JZ,
    SOP_JNZ,
    SOP_JMP,
    SOP_END,
    SOP_WAIT,
    SOP_RANDOM,
    SOP_PLAY,
    SOP_PAN,
    SOP_VOLUME,
    SOP_PITCH,
    SOP_MODE3D,
    SOP_CHECK,
    SOP_DURATION,
    SOP_VOLUME_KEY,
    SOP_PAN_KEY,
    SOP_PITCH_KEY,
    SOP_VOLUME_MB,
    SOP_CATEGORY,
    SOP_MUSIC_STATE,
    SOP_MUSIC,
    SOP_SYNC,
    SOP_EQUAL,
    SOP_REVERB,
    SOP_MUSIC_ALIVE,
    SOP_STOP_MUSIC,
    SOP_SET_MUSIC_STATE,
    SOP_PRIORITY,
    SOP_MUSIC_TRACK,
    SOP_MUSIC_TRACK_BIT,
    SOP_LEVEL,
    SOP_FIRE_EVENT,
    SOP_FADE_MUSIC,
    SOP_RANDOM_OTHER,
    SOP_NOT_EQUAL,
    SOP_SCALE_TYPE,
    SOP_SCALE_REVERB,
    SOP_RANGE,
    SOP_SET_PARAM,
    SOP_GET_PARAM,
    SOP_SET_VARIABLE,
    SOP_GET_VARIABLE,
    SOP_COUNT
};

const unsigned SND_SCRIPT_MAX_STEPS = 499;

// Compiles a script file image; null when it is not a usable script. `path`
// gives the folder that relative file-table entries are joined to.
HSndScriptCode SndScriptCodeCreate(const char16_t* path, const void* data, uint32_t bytes);
uint32_t SndScriptCodeBytes(HSndScriptCode code);
HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const float position[3], float range,
                                         uint32_t parentFlags);
uint32_t SndScriptRun(HSndScriptContext context);
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
void SndScriptReset(HSndScriptContext context);
void SndScriptSetPosition(HSndScriptContext context, const float position[3]);
void SndScriptSetVolume(HSndScriptContext context, float v);
float SndScriptGetLevel(HSndScriptContext context);
bool SndScriptTakeSignal(HSndScriptContext context);
int32_t SndScriptGetReverbIndex(HSndScriptContext context);
void SndScriptSetParam(HSndScriptContext context, uint32_t key, int32_t value);
bool SndScriptHasChildren(HSndScriptContext context);
