// Reverb zones, per-sound occlusion and the level meter that follows a
// voice's loudness for lip-sync.
#pragma once

#include "engine/sound/snddevice.h"

#include <cstdint>
#include <vector>

// Listener reverb properties: 23 fields, 92 bytes.
struct SndReverbProps
{
    int32_t roomEffect;
    int32_t roomEffectHF;
    int32_t roomEffectLF;
    float roomRolloffFactor;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float environmentDiffusion;
    float airAbsorptionHF;
};

// Per-sound source block: 12 values, 48 bytes.
struct SndOcclusion
{
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float unused; // 1.5
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    int32_t outsideVolumeHF;
    float airAbsorptionFactor;
};

extern const SndReverbProps SND_REVERB_DEFAULT;
extern const SndOcclusion SND_OCCLUSION_DEFAULT;

void SndReverbOff();
void SndReverbScale(float scale, uint32_t ms);
void SndReverbTickScale();
int32_t SndReverbScaleMillibels();
void SndReverbBlend(const std::vector<std::pair<unsigned, int32_t>>& zones);
void SndReverbFreePresets();
unsigned SndReverbGetPresetCount();
const SndReverbProps& SndReverbGetCurrent();

// Occlusion of one sound: the direct path is muffled when the map blocks the
// line between the listener and the sound. `level` is the smoothed level,
// `target` the last probe's decision, `nextProbe` the time (in sound
// seconds) of the next probe, 0 before the first.
void SndComputeOcclusion(const float position[3], int32_t categoryEffects, SndOcclusion* block,
                         float* level, float* target, float* nextProbe);
// A new pass over the buffered sounds: its probe count restarts.
void SndOcclusionStartPass();

// The map's line-of-sight query, which start-up connects (the sound engine
// does not link the map): whether a map exists, and the query itself (0 when
// not blocked, else with the fraction of the way to the first blocker).
struct SndSightHooks
{
    bool (*mapExists)();
    unsigned (*query)(const float from[3], const float to[3], unsigned flags, float* fraction,
                      float radius);
};
void SndSetSightHooks(const SndSightHooks* hooks);
SndSightHooks SndGetSightHooks();

// Level meter.
class SndLevelMeter
{
  public:
    void AddRef() { ++m_refCount; }
    void Release();
    void SetFormat(const SndWaveFormat& format, uint32_t ringSize);
    void Process(const void* samples, uint32_t bytes);
    void Advance(uint32_t ms) { m_steps = ms; }
    float Read();

  private:
    uint32_t m_refCount = 1;
    SndWaveFormat m_format = {};
    std::vector<float> m_ring;
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    uint32_t m_samplesPerWindow = 44;
    uint32_t m_samplesInWindow = 0;
    float m_peak = 0;
    float m_level = 0;
    float m_trend = 0;
    uint32_t m_steps = 0;
    bool m_dataSeen = false;
};
