// The sound engine's public operations: start-up and options, playing sounds
// and music, the listener, sound variables and events, and the per-frame
// update. Everything here runs on the game thread.
//
// Volumes inside the engine are attenuations in millibels (-10000 silence ..
// 0 full level); the public volume arguments are linear 0..1.
#pragma once

#include "base/rtl/handle.h"

#include <cstdint>
#include <vector>

HANDLE_DECLARE(HSound);
HANDLE_DECLARE(HMusic);

const unsigned SND_NUM_TYPES = 5;
const uint32_t SND_TYPE_BACKGROUND = 0;
const uint32_t SND_TYPE_EFFECT = 1;
const uint32_t SND_TYPE_UI = 2;
const uint32_t SND_TYPE_MUSIC = 3;
const uint32_t SND_TYPE_DIALOG = 4;

const uint32_t SND_FLAG_TYPE_MASK = 0x0000000F;
const uint32_t SND_FLAG_LOOPING = 0x00000010;
const uint32_t SND_FLAG_UNIQUE = 0x00000020;
const uint32_t SND_FLAG_NO_HANDLE = 0x00000040;
const uint32_t SND_FLAG_VOLUME = 0x00000080;
const uint32_t SND_FLAG_PAN = 0x00000100;
const uint32_t SND_FLAG_PITCH = 0x00000200;
const uint32_t SND_FLAG_3D = 0x00000400;
const uint32_t SND_FLAG_MOVING = 0x00000800;
const uint32_t SND_FLAG_RANGE = 0x00001000;
const uint32_t SND_FLAG_PRIORITY = 0x00002000;
const uint32_t SND_FLAG_TIMED = 0x00004000;
const uint32_t SND_FLAG_KEEP_MUSIC = 0x00008000; // music: not stopped by a newer request
const uint32_t SND_FLAG_LEVEL = 0x00010000;
const uint32_t SND_FLAG_CATEGORY = 0x00040000;
const uint32_t SND_FLAG_VOLUME_ENV = 0x00080000;
const uint32_t SND_FLAG_PITCH_ENV = 0x00100000;
const uint32_t SND_FLAG_PAN_ENV = 0x00200000;
const uint32_t SND_FLAG_NO_PLUGIN = 0x10000000;
const uint32_t SND_FLAG_COUNTED = 0x20000000;
const uint32_t SND_FLAG_STREAMING = 0x40000000;
const uint32_t SND_FLAG_HANDLELESS = 0x80000000;

const int32_t SND_MIN_MILLIBELS = -10000;
const int32_t SND_MAX_MILLIBELS = 0;
const float SND_MIN_VOLUME = 0.0f;
const float SND_MAX_VOLUME = 1.0f;

// Device kinds chosen before SndInit.
const unsigned SND_DEVICE_AUTO = 0;
const unsigned SND_DEVICE_FMOD = 1;
const unsigned SND_DEVICE_DSOUND = 2;
const unsigned SND_DEVICE_MUTE = 3;
const unsigned SND_DEVICE_NONE = 4;

// Keyed sound variables the engine itself uses.
const uint32_t SND_VAR_MUSIC_STATE = 0x4DD95B92;
const uint32_t SND_VAR_MUSIC_TRACK = 0x9735747C;
const uint32_t SND_VAR_MAP = 0x9F0460BA;
const uint32_t SND_VAR_RESET = 0x30001F5E;
const uint32_t SND_VAR_ASIO = 0x30027BEA;
const uint32_t SND_VAR_WINMM = 0x30311CD0;
const uint32_t SND_VAR_FASTBUF = 0x636FFF0F;

// Archive files of the category and reverb profiles.
const uint32_t SND_CATEGORY_FILE_ID = 175192;
const uint32_t SND_REVERB_FILE_ID = 175191;

struct SndEnvKey
{
    float value;   // millibels for volume, ratio for pitch, -1..1 for pan
    uint32_t time; // ms from the start
};

// A play request (zero-filled by the caller, then filled).
struct SndInfo
{
    uint32_t flags = 0;
    int32_t volume = 0;
    int32_t handleVolume = 0;
    int32_t effectiveVolume = 0;
    float pan = 0;
    float pitch = 0;
    float range = 0;
    uint32_t timeLimit = 0;
    float position[3] = {};
    uint32_t category = 0;
    std::vector<SndEnvKey> volumeKeys;
    std::vector<SndEnvKey> pitchKeys;
    std::vector<SndEnvKey> panKeys;
};

int32_t SndVolumeToMillibels(float v);
float SndMillibelsToVolume(int32_t mB);

// Start-up and options.
void SndSetDeviceKind(unsigned kind);
unsigned SndGetDeviceKind();
// Applies the sound flags of the command line ("nosound", "mute", "dsound",
// "sndasio", "sndwinmm", "sndfastbuf"); `hasFlag` tells whether one is given.
void SndApplyCommandLine(bool (*hasFlag)(const char* name));
void SndSetWindow(void* window);
bool SndInit(uint32_t seed);
bool SndReinit();
void SndShutdown();
void SndSetQuality(int quality);
int SndGetQuality();
void SndSetMasterVolume(float v);
void SndSetVolume(unsigned type, float v);
float SndGetVolume(unsigned type);
void SndEnableHardware3d(bool on);
bool SndIsHardware3dEnabled();
void SndEnableEax(bool on);
bool SndIsEaxEnabled();
void SndSetOptimizeStereo(bool on);
bool SndGetOptimizeStereo();
void SndSetGlobalFocus(bool on);
bool SndGetGlobalFocus();
void SndResetOptions();
void SndSetActive(bool active);
bool SndHasEax();
bool SndHasHardware3d();
unsigned SndGetSpeakerMode();
bool SndIsOff();

const unsigned SND_STAT_SOUNDS = 0;
const unsigned SND_STAT_STREAMS = 1;
const unsigned SND_STAT_SCRIPTS = 2;
const unsigned SND_STAT_CACHE_BYTES = 3;
const unsigned SND_STAT_DECODES = 4;
uint32_t SndGetStat(unsigned which);

// Playing.
HSound SndPlay(const char16_t* fileName, uint32_t flags);
HSound SndPlayAt(const char16_t* fileName, uint32_t flags, const float position[3], float range);
HSound SndCreate(const char16_t* fileName, const SndInfo& info);
void SndStop(HSound handle, uint32_t fadeMs);
void SndDetach(HSound handle);
bool SndIsPlaying(HSound handle);
void SndSetHandleVolume(HSound handle, float v);
bool SndSetPosition(HSound handle, const float position[3]);
void SndSetScriptParam(HSound handle, uint32_t key, int32_t value);
float SndGetHandleLevel(HSound handle);
void SndStopAll(uint32_t fadeMs);
void SndScaleType(unsigned type, float scale, uint32_t ms);

// Music (one stream at a time; the newest waiting request survives).
HMusic SndMusicPlay(const char16_t* name, const SndInfo& info);
bool SndMusicIsAlive(HMusic handle);
void SndMusicSetVolume(HMusic handle, float v);
void SndMusicStopAll();
void SndMusicFadeAll(uint32_t ms);

// World.
void SndSetListener(const float position[3], const float forward[3]);
void SndSetRolloff(float rolloff, float minScale, float maxScale, float defaultRange);
uint32_t SndUpdate();

// Variables and events.
int32_t SndSetVariable(uint32_t key, int32_t value);
int32_t SndGetVariable(uint32_t key);
void SndSetMusicState(int32_t state, int32_t track);
int32_t SndGetMusicState();
void SndSetMapVariable(int32_t mapId);
typedef void (*SndEventProc)(int32_t value);
void SndRegisterEvent(SndEventProc callback, uint32_t key, int32_t value);
void SndUnregisterEvent(uint32_t key);
void SndFireEvent(uint32_t key);

// Name keys and categories (see sndcategory.h).
uint32_t SndNameToKey(const char* name);
void SndLoadCategories(const char16_t* path);
bool SndLoadReverbPresets(const char16_t* path);

// What the host provides. The window and registry layer fills these; the
// defaults serve tests and headless runs: the platform's millisecond clock, a
// window that is present, and no music plug-in folder.
typedef uint32_t (*SndClockProc)();
void SndSetClockProc(SndClockProc proc); // null: the platform clock
// The folder of the interactive-music plug-in (the "MusicPath" value of the
// "Embervale" registry key); null or empty: not installed.
void SndSetPluginFolder(const char* folder);
const char* SndGetPluginFolder();
