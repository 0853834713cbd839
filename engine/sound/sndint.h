// What the parts of the sound engine share among themselves: the engine's
// queries, sound instances, cache entries, categories and envelopes.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndreverb.h"

HANDLE_DECLARE(HDecodeTask);
HANDLE_DECLARE(HSndScriptCode);
HANDLE_DECLARE(HSndScriptContext);

class CSndCacheImp;
class SndCategory;

// One row of the quality presets.
struct SndPreset
{
    unsigned maxDecodes;
    unsigned tickMs;
    unsigned resortSoftwareMs;
    unsigned resortHardwareMs;
    unsigned decodeSteps;
    float moveThresholdSq;
    float turnThresholdCos;
    unsigned voiceLimit;
};

// Engine queries.
uint32_t SndGetTime();
float SndGetTimeSeconds();
uint32_t SndGetFrameMs();
float SndGetFrameSeconds();
CSndDevice* SndGetDevice();
const SndPreset& SndGetPreset();
const float* SndGetListenerPosition();
float SndGetLoadFactor();
void SndSetLoadFactor(float factor); // tests
void SndRequestUpdate();
int32_t SndComputeVolume(const SndInfo& info);
int32_t SndGetTypeMillibels(unsigned type);
// The distance test of a positioned request: stores the squared distance.
bool SndIsAudible(const SndInfo& info, float* distanceSq);
void SndGetDistanceModel(float* minScale, float* maxScale, float* defaultRange);
uint32_t SndRandRange(uint32_t lo, uint32_t hi); // [lo, hi]
bool SndIsEaxOn();
unsigned SndGetVoiceMode();
unsigned SndGetVoiceLimit();
uint32_t& SndCacheBytesRef();
extern const uint32_t SND_CATEGORY_DEFAULT;
extern const uint32_t SND_CATEGORY_MUSIC;

// Envelope of one value.
class SndEnvelope
{
  public:
    void Clear();
    bool Append(float value, uint32_t time); // false: earlier than the last key
    void SetKeys(const std::vector<SndEnvKey>& keys);
    float Advance(uint32_t delta, bool integer);
    float Value(bool integer) const;
    bool Finished() const { return m_keys.empty() || m_index + 1 >= m_keys.size(); }
    bool Empty() const { return m_keys.empty(); }

  private:
    std::vector<SndEnvKey> m_keys;
    unsigned m_index = 0;
    uint32_t m_elapsed = 0;
};
// Appends a key to an envelope's key array with the same rules.
bool SndEnvKeysAppend(std::vector<SndEnvKey>* keys, float value, uint32_t time);

// Categories.
class SndCategory
{
  public:
    uint32_t m_key = 0;
    int32_t m_volume = 0;
    int32_t m_effects = 0;
    uint32_t m_numPlaying = 0;
    uint32_t m_maxSounds = 0;
    uint32_t m_limit = 0;
    uint32_t m_minSounds = 0;
    uint32_t m_soundType = 0;
    uint32_t m_mode3d = 0;
    uint32_t m_solo = 0;
    uint32_t m_mute = 0;
    char m_name[8] = {};

    void UpdateLimit();
};
SndCategory* SndCategoryGet(uint32_t key);
SndCategory* SndCategoryFind(uint32_t key);
SndCategory* SndCategoryCreate(uint32_t key);
void SndCategoriesUpdateLimits();
void SndCategoriesDestroy();
uint32_t SndCategory3dFlags(uint32_t mode3d);
bool SndCategoryFileMissing();

// The object behind an HSound handle.
class CSoundImp;
// Handles and instances come from block pools: a fight starts sounds many
// times a second.
class CSoundHandle : public CRefObj
{
  public:
    ~CSoundHandle() override;
    static void* operator new(size_t bytes);
    static void operator delete(void* block);
    CSoundImp* m_sound = nullptr;
};

// One playing (or waiting, or virtual) sound.
class CSoundImp
{
  public:
    static void* operator new(size_t bytes);
    static void operator delete(void* block);

    TLink<CSoundImp> m_checkLink;
    TLink<CSoundImp> m_soundLink;
    TLink<CSoundImp> m_envelopeLink;
    TLink<CSoundImp> m_cacheLink;
    TLink<CSoundImp> m_allLink;
    TPriority<CPriqPair> m_queueLink;
    TPriority<uint32_t> m_scriptLink;
    SndInfo m_info;
    float m_distanceSq = 0;
    CSoundHandle* m_handle = nullptr;
    SndBuffer* m_buffer = nullptr;
    HSndScriptContext m_script = nullptr;
    CSndCacheImp* m_cache = nullptr;
    uint32_t m_startTime = 0;
    uint32_t m_lastEnvelopeTime = 0;
    uint32_t m_lastLevelTime = 0;
    HDecodeTask m_stream = nullptr;
    bool m_virtual = false;
    SndOcclusion m_occlusion;
    SndCategory* m_category = nullptr;
    float m_occlusionLevel = 1.0f;
    float m_occlusionTarget = 1.0f;
    float m_occlusionNextProbe = 0;
    SndEnvelope m_volumeEnv;
    SndEnvelope m_pitchEnv;
    SndEnvelope m_panEnv;
    float m_level = 0;
    uint32_t m_streamBytes = 0;
    bool m_started = false;
    uint32_t m_advanceRound = 0;

    void Destroy();
    void DetachHandle();
    void SetPosition(const float position[3]);
    void SetVolume(float v);
    bool PrepareStream();
    bool Start();
    bool IsAlive();
    bool StartScript();
    void ReapplyTypeVolume(unsigned type);
    float GetLevel();
    void StopScript();
    void ApplyVolume();
    unsigned Class() const;
};

CSoundImp* SndSoundCreate(CSndCacheImp* cache, CSoundHandle* handle, const SndInfo& info,
                          uint32_t flags);
void SndSoundsCheck();
void SndSoundsRunScripts();
void SndSoundsResort();
void SndSoundsAdvanceEnvelopes();
void SndSoundsSendOcclusion();
void SndSoundsFadeAll(uint32_t ms);
void SndSoundsDestroyAll();
void SndSoundsRefreshVolumes();
void SndSoundsResetScripts();
unsigned SndSoundsCount(bool streaming);
unsigned SndSoundsScriptCount();
unsigned SndSoundsQueueCount();
bool SndSoundsCheckListEmpty();
void SndSoundsStopChildren(CSoundImp* sound, uint32_t fadeMs);
unsigned SndPriorityClass(uint32_t flags);

// Cache entries.
class CSndCacheImp
{
  public:
    TLink<CSndCacheImp> m_pendingLink;
    TLink<CSndCacheImp> m_lruLink;
    TLink<CSndCacheImp> m_allLink;
    TList<CSoundImp> m_sounds;
    HFile m_file = nullptr;
    void* m_fileData = nullptr;
    uint32_t m_fileSize = 0;
    SndWaveFormat m_format = {};
    bool m_valid = true;
    uint32_t m_flags = 0;
    SndBuffer* m_buffer = nullptr;
    uint32_t m_cacheBytes = 0;
    HSndScriptCode m_scriptCode = nullptr;
    HDecodeTask m_decodeTask = nullptr;
    uint32_t m_bufferSize = 0;
    SndLevelMeter* m_meter = nullptr;
    uint32_t m_hash = 0;
    char16_t m_name[MAX_PATH] = {};

    CSndCacheImp();
    void Destroy();
    void AddSound(CSoundImp* sound);
    void RemoveSound(CSoundImp* sound);
    void ReleaseStreamBytes(uint32_t bytes);
    void AddStreamBytes(uint32_t bytes);
    SndBuffer* TakeBuffer();
    void Advance();
    bool HasScript() const { return m_scriptCode != nullptr; }
    bool IsStreaming() const { return (m_flags & SND_FLAG_STREAMING) != 0; }

  private:
    void ReleaseFile();
};

void SndCacheRequest(const char16_t* fileName, CSoundHandle* handle, uint32_t flags,
                     const SndInfo& info);
void SndCacheAdvancePending();
void SndCacheEvict();
void SndCacheReapplyType(unsigned type);
void SndCacheClear();
void SndCacheDropAudio();
void SndCacheSetBudget(uint32_t bytes);
uint32_t SndCacheGetBudget();
void SndCacheSetBudgetFromMemory(uint32_t totalMb);
unsigned SndCacheEntryCount();

void* SndGetWindow();

// Output of the software mixer under the kit device: where rendered blocks go
// (SNDMIX_SINK_AUDIO, live through the audio device, unless told otherwise)
// and whether the mixer's own thread renders them in real time. Tests render
// by hand (SndMixRender) into a WAV file or nothing.
void SndKitSetOutput(int sink, const char* wavPath, bool realTime);
// The same settings, read by the DirectSound device.
void SndKitGetOutput(int* sink, const char** wavPath, bool* realTime);
unsigned SndKitGetMixBufferCount();

// Adds the "DirectSound Device Info" section to the crash report, once per
// run for each of the two devices: with describeDevice (the DirectSound
// device), the output device and its driver first.
void SndReportDeviceInfo(bool describeDevice, unsigned voices3d, unsigned voices2d,
                         unsigned eaxLevel);
// Lets the next device start report again (tests).
void SndResetDeviceInfoReport();
