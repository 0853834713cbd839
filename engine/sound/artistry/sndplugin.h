// Loader of the optional interactive-music plug-in: found in the folder that
// the host names (SndSetPluginFolder), loaded with the decode thread, asked to
// start whenever a music request allows it; its PCM output is streamed like a
// music file.
#pragma once

#include "engine/sound/snddevice.h"

#include <cstdint>

// Name of the plug-in's shared object inside its folder.
extern const char SND_PLUGIN_FILE_NAME[];

// States.
const int SND_PLUGIN_NOT_INSTALLED = 0;
const int SND_PLUGIN_UNUSABLE = 1;
const int SND_PLUGIN_LOADED = 2;
const int SND_PLUGIN_STREAMING = 3;

const unsigned SND_PLUGIN_PARAMS = 6;

bool SndPluginLoad();
void SndPluginUnload();
int SndPluginGetState();
// The start parameters (words 3 to 5 are set by music requests of scripts).
uint32_t* SndPluginParams();
uint32_t SndPluginStart(const uint32_t* params); // stream id, 0 when not started
void SndPluginStop(uint32_t id);
bool SndPluginGetFormat(uint32_t id, SndWaveFormat* format);
uint32_t SndPluginGetData(uint32_t id, void* destination, uint32_t bytes);
int32_t SndPluginGetVolume(uint32_t id);
