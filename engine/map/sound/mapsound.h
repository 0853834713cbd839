// Map sound: the map's two default sounds and its circular emitters, mixed
// every frame from the point the camera looks at on two channels. The mix
// channel sounds up to four emitters at once, weighted by distance, with the
// first default sound filling the remainder; the solo channel sounds one
// emitter's second sound or the second default sound at a time.
#pragma once

#include "base/rtl/array.h"
#include "engine/sound/sndapi.h"

#include <cstdint>
#include <string>
#include <vector>

const uint32_t MAP_SOUND_SIGNATURE = 0x6d736e64;
const uint32_t MAP_SOUND_VERSION = 2;
const uint16_t MAP_SOUND_NONE = 0xFFFF;
const unsigned MAP_SOUND_VOICES = 4;
const uint32_t MAP_SOUND_MIX_TYPE = 0;
const uint32_t MAP_SOUND_SOLO_TYPE = 3;
const uint32_t MAP_SOUND_DROP_FADE_MS = 1000;
const uint32_t MAP_SOUND_DISABLE_FADE_MS = 500;

struct MapSoundEmitter
{
    int mix;  // name index of the object, -1 for none
    int solo; // name index of the object, -1 for none
    float x, y;
    float inner2, middle2, outer2;
};

struct MapSoundVoice
{
    bool failed;
    uint32_t generation;
    int key; // emitter index, -1 for the channel's default sound
    int name;
    HSound handle;
    float weight;
    float volume; // last volume given to the sound
};

struct MapSoundChannel
{
    bool enabled = true;
    uint32_t generation = 0;
    std::vector<MapSoundVoice> voices;
};

struct CMapSound
{
    // The sound names the object uses, each once.
    std::vector<std::u16string> names;
    int defaultMix = -1;
    int defaultSolo = -1;
    TArray<MapSoundEmitter> emitters{9};
    MapSoundChannel mix;
    MapSoundChannel solo;
};

CMapSound* MapSoundCreate();
// Null when the payload does not read; `names` is the chunk's dependency
// list (a double-NUL list) or null.
CMapSound* MapSoundImport(unsigned dataBytes, const void* data, const char16_t* names);
// Closes every voice's handle without stopping it.
void MapSoundDestroy(CMapSound* sound);
// Per frame, with the point the camera looks at (x and y are used).
void MapSoundUpdate(CMapSound* sound, const float point[3]);
// Turning a channel off stops its sounds with a 500 ms fade.
void MapSoundEnable(CMapSound* sound, bool soloOn, bool mixOn);
