// Reverb presets and zones, per-sound occlusion and the level meter.
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtllog.h"
#include "engine/sound/sndint.h"

#include <cmath>
#include <cstring>

// Loads reverb presets from a profile, blends those named by weighted zones into one current set
// and passes it to the device when it changes. SndComputeOcclusion fills a sound's source block
// from the category's effects level and a smoothed line-of-sight level, limited by the global
// reverb scale that SndReverbTickScale moves along. SndLevelMeter separately turns 16-bit samples
// into a slowly moving level kept in a ring. Presets must be loaded before a blend has any effect,
// and SndOcclusionStartPass must open each pass over the sounds.
const SndReverbProps SND_REVERB_DEFAULT = {-1000,
                                           -100,
                                           0,
                                           0.0f,
                                           1.49f,
                                           0.83f,
                                           1.0f,
                                           -2602,
                                           0.007f,
                                           {0, 0, 0},
                                           0.25f,
                                           0.0f,
                                           0.25f,
                                           0.0f,
                                           200,
                                           0.011f,
                                           {1.0f, 0.0f, 0.0f},
                                           0.0f,
                                           -5.0f};

// The values are positional, so moving a field in SndOcclusion would shift them.
const SndOcclusion SND_OCCLUSION_DEFAULT = {0, 0, 0, 0, 0.0f, 0, 1.5f, 0.25f, 0, 0.25f, 0, 1.0f};

namespace {

// The solid kinds a probe tests.
const unsigned SND_SIGHT_FLAGS = 0x1C;
// With either hook null no probe is made and sounds count as unblocked.
SndSightHooks s_sight;
unsigned s_occlusionProbes; // probes made in the present pass

// Serves both as the lower limit in Clamp and as the zero point of SndReverbBlend, where a weight
// of 0 leaves a field at its minimum.
const SndReverbProps REVERB_MIN = {-10000, -10000, -10000,       0.0f,   0.1f,   0.1f,  0.1f,
                                   -10000, 0.0f,   {-1, -1, -1}, 0.075f, 0.0f,   0.04f, 0.0f,
                                   -10000, 0.0f,   {-1, -1, -1}, 0.0f,   -100.0f};
const SndReverbProps REVERB_MAX = {0,    0,    0,         10.0f, 20.1f, 2.0f, 2.0f,
                                   1000, 0.3f, {1, 1, 1}, 0.25f, 1.0f,  4.0f, 1.0f,
                                   2000, 1.0f, {1, 1, 1}, 1.0f,  0.0f};

// In the order of the profile's sections; a zone names its preset by this index.
std::vector<SndReverbProps> s_presets;
// The last set chosen, kept up to date even when SndReverbBlend does not send it to the device.
SndReverbProps s_current = SND_REVERB_DEFAULT;

// Fade of the global reverb scale. The ends are linear volumes from 0 to 1, while the present
// value is in millibels, where 0 is full level.
struct Scale
{
    float from = 1, to = 1;
    uint32_t start = 0, end = 0;
    int32_t millibels = 0;
    bool fading = false;
} s_scale;

// Field-by-field operations over the 23 fields (integers and floats).
template <class IntOp, class FloatOp>
void ForEachField(SndReverbProps* p, IntOp intOp, FloatOp floatOp, unsigned* index = nullptr)
{
    (void)index;
    // The 5 integers here and the 18 floats below cover the whole struct. A field left out of both
    // lists would be neither clamped nor blended.
    int32_t* ints[] = {&p->roomEffect, &p->roomEffectHF, &p->roomEffectLF, &p->reflections,
                       &p->reverb};
    unsigned intIds[] = {0, 1, 2, 7, 16};
    float* floats[] = {&p->roomRolloffFactor,
                       &p->decayTime,
                       &p->decayHFRatio,
                       &p->decayLFRatio,
                       &p->reflectionsDelay,
                       &p->reflectionsPan[0],
                       &p->reflectionsPan[1],
                       &p->reflectionsPan[2],
                       &p->echoTime,
                       &p->echoDepth,
                       &p->modulationTime,
                       &p->modulationDepth,
                       &p->reverbDelay,
                       &p->reverbPan[0],
                       &p->reverbPan[1],
                       &p->reverbPan[2],
                       &p->environmentDiffusion,
                       &p->airAbsorptionHF};
    for (unsigned i = 0; i < arrsize(ints); ++i)
        intOp(intIds[i], ints[i]);
    for (unsigned i = 0; i < arrsize(floats); ++i)
        floatOp(i, floats[i]);
}

// Finds in p the field that sits at the same byte offset as `field` does in base, so one lambda
// can reach the matching field of another struct. For decayTime the offset is 16, after four
// fields of 4 bytes. The pointer must lie inside base.
template <class T>
T& FieldOf(SndReverbProps* p, T* field, const SndReverbProps* base)
{
    return *reinterpret_cast<T*>(
        reinterpret_cast<uint8_t*>(p) +
        (reinterpret_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(base)));
}

void Clamp(SndReverbProps* p)
{
    SndReverbProps lo = REVERB_MIN, hi = REVERB_MAX;
    ForEachField(
        p,
        [&](unsigned, int32_t* v) {
            int32_t a = FieldOf(&lo, v, p), b = FieldOf(&hi, v, p);
            *v = *v < a ? a : *v > b ? b : *v;
        },
        [&](unsigned, float* v) {
            float a = FieldOf(&lo, v, p), b = FieldOf(&hi, v, p);
            *v = *v < a ? a : *v > b ? b : *v;
        });
}

bool SameProps(const SndReverbProps& a, const SndReverbProps& b)
{
    // A byte comparison works because all fields are 4 bytes wide and leave no padding. It sees
    // 0.0 and -0.0 as different, which costs no more than an extra call to the device.
    return memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

// Replaces the whole preset list. The old presets are gone even when loading fails, and false also
// comes back for a profile without sections.
bool SndLoadReverbPresets(const char16_t* path)
{
    s_presets.clear();
    if (!path || !*path)
        return false;
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, path)) {
        uint32_t fileId = FileIdFromName(path);
        if (fileId)
            LogMsg(2, "Sound: Failed to load eax init file %#08x", fileId);
        else
            LogMsgW(2, u"Sound: Failed to load eax init file %s", path);
        HandleClose(profile);
        return false;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* s = ProfileSectionEnumNext(sections)) {
        const SndReverbProps& d = SND_REVERB_DEFAULT;
        // A key missing from the section keeps the default. Values are taken as read;
        // SndReverbBlend clamps its result instead.
        SndReverbProps p = d;
        p.roomEffect = ProfileGetInt(profile, s, u"RoomEffect", d.roomEffect, 0);
        p.roomEffectHF = ProfileGetInt(profile, s, u"RoomEffectHF", d.roomEffectHF, 0);
        p.roomEffectLF = ProfileGetInt(profile, s, u"RoomEffectLF", d.roomEffectLF, 0);
        p.roomRolloffFactor =
            ProfileGetFloat(profile, s, u"RoomRolloffFactor", d.roomRolloffFactor, 0);
        p.decayTime = ProfileGetFloat(profile, s, u"DecayTime", d.decayTime, 0);
        p.decayHFRatio = ProfileGetFloat(profile, s, u"DecayHFRatio", d.decayHFRatio, 0);
        p.decayLFRatio = ProfileGetFloat(profile, s, u"DecayLFRatio", d.decayLFRatio, 0);
        p.reflections = ProfileGetInt(profile, s, u"Reflections", d.reflections, 0);
        p.reflectionsDelay =
            ProfileGetFloat(profile, s, u"ReflectionsDelay", d.reflectionsDelay, 0);
        // The three pan components share one key, and the last argument picks the value within it.
        for (unsigned i = 0; i < 3; ++i)
            p.reflectionsPan[i] =
                ProfileGetFloat(profile, s, u"ReflectionsPan", d.reflectionsPan[i], i);
        p.echoTime = ProfileGetFloat(profile, s, u"EchoTime", d.echoTime, 0);
        p.echoDepth = ProfileGetFloat(profile, s, u"EchoDepth", d.echoDepth, 0);
        p.modulationDepth = ProfileGetFloat(profile, s, u"ModulationDepth", d.modulationDepth, 0);
        p.modulationTime = ProfileGetFloat(profile, s, u"ModulationTime", d.modulationTime, 0);
        p.reverb = ProfileGetInt(profile, s, u"Reverb", d.reverb, 0);
        p.reverbDelay = ProfileGetFloat(profile, s, u"ReverbDelay", d.reverbDelay, 0);
        for (unsigned i = 0; i < 3; ++i)
            p.reverbPan[i] = ProfileGetFloat(profile, s, u"ReverbPan", d.reverbPan[i], i);
        p.environmentDiffusion =
            ProfileGetFloat(profile, s, u"EnvironmentDiffusion", d.environmentDiffusion, 0);
        p.airAbsorptionHF = ProfileGetFloat(profile, s, u"AirAbsorptionHF", d.airAbsorptionHF, 0);
        s_presets.push_back(p);
    }
    HandleClose(sections);
    HandleClose(profile);
    return !s_presets.empty();
}

void SndReverbFreePresets()
{
    s_presets.clear();
}

unsigned SndReverbGetPresetCount()
{
    return unsigned(s_presets.size());
}

const SndReverbProps& SndReverbGetCurrent()
{
    return s_current;
}

// Puts the room effect at its minimum of -10000 millibels and sends this whether or not EAX is on.
// Since s_current is changed too, a later blend that differs from it is sent again.
void SndReverbOff()
{
    s_current = SND_REVERB_DEFAULT;
    s_current.roomEffect = -10000;
    s_current.roomEffectHF = 0;
    SndGetDevice()->SetReverb(s_current);
}

void SndReverbBlend(const std::vector<std::pair<unsigned, int32_t>>& zones)
{
    if (s_presets.empty() || zones.empty())
        return;
    SndReverbProps result = REVERB_MIN;
    unsigned used = 0;
    for (const auto& zone : zones) {
        // No more than the first four zones count, including those that name no loaded preset.
        if (used == 4)
            break;
        ++used;
        if (zone.first >= s_presets.size())
            continue; // a zone naming no loaded preset is ignored
        // Zone weights arrive in millibels and are applied as linear factors.
        float w = SndMillibelsToVolume(zone.second);
        SndReverbProps preset = s_presets[zone.first];
        SndReverbProps lo = REVERB_MIN;
        ForEachField(
            &result,
            [&](unsigned, int32_t* v) {
                // v points into result, so result is the base for both lookups.
                int32_t m = FieldOf(&lo, v, &result), p = FieldOf(&preset, v, &result);
                *v += int32_t(w * float(p - m));
            },
            [&](unsigned, float* v) {
                float m = FieldOf(&lo, v, &result), p = FieldOf(&preset, v, &result);
                *v += w * (p - m);
            });
    }
    // Weights can add up to more than 1 and carry a field past its maximum.
    Clamp(&result);
    // An unchanged blend does not reach the device.
    if (SameProps(result, s_current))
        return;
    s_current = result;
    if (SndIsEaxOn())
        SndGetDevice()->SetReverb(s_current);
}

void SndReverbScale(float scale, uint32_t ms)
{
    scale = scale < 0 ? 0 : scale > 1 ? 1 : scale;
    // Starts from the present value, so a scale that interrupts a running fade causes no jump.
    s_scale.from = SndMillibelsToVolume(s_scale.millibels);
    s_scale.to = scale;
    s_scale.start = SndGetTime();
    s_scale.end = SndGetTime() + ms;
    s_scale.fading = true;
}

void SndReverbTickScale()
{
    if (!s_scale.fading)
        return;
    uint32_t now = SndGetTime();
    // Signed differences keep the order right when the clock wraps. The second test sends a fade
    // without length straight to its target and keeps the division below from dividing by zero.
    if (int32_t(now - s_scale.end) <= 0 && int32_t(s_scale.start - s_scale.end) < 0) {
        // Interpolates the linear volume, not the millibels: going from 1 to 0 over 1000 ms, 250
        // ms in gives t = 0.25 and a volume of 0.75.
        float t = float(now - s_scale.start) / float(s_scale.end - s_scale.start);
        float v = s_scale.from + t * (s_scale.to - s_scale.from);
        s_scale.millibels = SndVolumeToMillibels(v < 0 ? 0 : v > 1 ? 1 : v);
    } else {
        // Lands exactly on the target, whatever the last step was.
        s_scale.millibels = SndVolumeToMillibels(s_scale.to);
        s_scale.fading = false;
    }
}

int32_t SndReverbScaleMillibels()
{
    return s_scale.millibels;
}

void SndSetSightHooks(const SndSightHooks* hooks)
{
    // Null disconnects the map again.
    s_sight = hooks ? *hooks : SndSightHooks{};
}

SndSightHooks SndGetSightHooks()
{
    return s_sight;
}

void SndOcclusionStartPass()
{
    // Without this restart the count would stay over the limit, and from then on only new sounds
    // would be probed.
    s_occlusionProbes = 0;
}

void SndComputeOcclusion(const float position[3], int32_t categoryEffects, SndOcclusion* block,
                         float* level, float* target, float* nextProbe)
{
    bool eax = SndIsEaxOn();
    // Without EAX the room path is set to -10000, its lowest level.
    block->room = block->roomHF = eax ? categoryEffects : -10000;
    // A time of 0 marks a sound that has not been probed; the time stored later is at least 1.5
    // seconds, so it cannot be mistaken for this.
    bool first = *nextProbe == 0;
    const float now = SndGetTimeSeconds();
    // Probes repeat after 1.5 to 2 seconds. The random part spreads out sounds that began
    // together, and between probes the old target holds.
    if (first || now > *nextProbe) {
        // The probe starts at the listener's head (the world's up is -z).
        const float* listener = SndGetListenerPosition();
        const float from[3] = {listener[0], listener[1], listener[2] - 120.0f};
        const float dx = position[0] - from[0], dy = position[1] - from[1],
                    dz = position[2] - from[2];
        // Distances are compared squared to save the root; the limit of 57600 below is 240 units.
        const float d2 = dx * dx + dy * dy + dz * dz;
        *target = 1.0f;
        const bool mapExists = s_sight.mapExists && s_sight.query && s_sight.mapExists();
        // Sounds near the listener, lower quality settings and a used-up probe count all leave the
        // target at 1, which is unblocked. A new sound is probed whatever the count; others need
        // no more than two earlier probes in the pass.
        if (mapExists && eax && d2 > 57600.0f && SndGetQuality() > 2 &&
            (first || s_occlusionProbes <= 2)) {
            float fraction = 1.0f;
            const bool blocked =
                s_sight.query(from, position, SND_SIGHT_FLAGS, &fraction, 0.0f) != 0;
            ++s_occlusionProbes;
            // A blocker in the last quarter of the line is ignored, so what stands close to the
            // sound does not muffle it.
            if (blocked && fraction < 0.75f) {
                // Blocked sounds go from 0.4 close by down to 0.2 far away. A squared distance of
                // 17971200 gives t = 0.5 and a target of 0.3.
                float t = d2 / 35942400.0f;
                t = t < 0 ? 0 : t > 1 ? 1 : t;
                *target = 0.4f - 0.2f * t;
            }
        }
        *nextProbe = now + (1500.0f + float(SndRandRange(0, 500))) / 1000.0f;
    }
    // A new sound starts at its target, as there is no earlier level to glide from.
    if (first) {
        *level = *target;
    } else {
        // Moves by half a unit per second and stops at the target. With frames of 0.1 seconds the
        // step is 0.05, so going from 1.0 to 0.4 takes about 1.2 seconds.
        float step = 0.5f * SndGetFrameSeconds();
        if (*level < *target)
            *level = *level + step < *target ? *level + step : *target;
        else
            *level = *level - step > *target ? *level - step : *target;
    }
    int32_t occlusion = SndVolumeToMillibels(*level < 0 ? 0 : *level > 1 ? 1 : *level);
    int32_t scale = SndReverbScaleMillibels();
    // The quieter of the two wins and they are not added: an occlusion of -600 with a scale of
    // -2000 gives -2000.
    block->occlusion = occlusion < scale ? occlusion : scale;
    if (block->occlusion < -10000)
        block->occlusion = -10000;
}

// ---- level meter

void SndLevelMeter::Release()
{
    // The count starts at 1 for the creator. The last release deletes the meter, so the caller
    // must not use its pointer afterwards.
    if (--m_refCount == 0)
        MEM_DELETE(this);
}

// Starts the meter afresh. The ring has at least one entry, since its size is used as a divisor in
// Process and Read.
void SndLevelMeter::SetFormat(const SndWaveFormat& format, uint32_t ringSize)
{
    m_format = format;
    m_ring.assign(ringSize ? ringSize : 1, 0.0f);
    m_write = m_read = 0;
    // A window holds a thousandth of the sample rate, 44 at 44100 Hz, and produces one ring entry.
    // Rates under 1000 would give 0 and are raised to 1.
    m_samplesPerWindow = format.samplesPerSec / 1000;
    if (!m_samplesPerWindow)
        m_samplesPerWindow = 1;
    m_samplesInWindow = 0;
    m_peak = m_level = m_trend = 0;
    m_steps = 0;
    m_dataSeen = false;
}

void SndLevelMeter::Process(const void* samples, uint32_t bytes)
{
    // The ring is empty until SetFormat has been called; samples before that are ignored.
    if (m_ring.empty())
        return;
    const uint8_t* p = static_cast<const uint8_t*>(samples);
    // An odd last byte counts as a sample: 5 bytes make 3 samples, the last having its low byte
    // alone.
    uint32_t count = (bytes + 1) / 2;
    for (uint32_t i = 0; i < count; ++i) {
        // A window is closed by the first sample after it, so a partly filled window carries over
        // to the next call.
        if (m_samplesInWindow >= m_samplesPerWindow) {
            float x = m_peak / 32768.0f * 0.9f;
            // The trend is the level's change per window, and the change of the trend is itself
            // limited, more tightly downwards than upwards. From rest, loud input raises the trend
            // to 0.00009 and then 0.00018, so the level goes to 0.00009 and then 0.00027.
            float change = x - m_level - m_trend;
            change = change < -0.00004f ? -0.00004f : change > 0.00009f ? 0.00009f : change;
            m_trend += change;
            m_level += m_trend;
            // At either limit the trend is cleared too, or it would go on pushing against the
            // limit and delay the turn.
            if (m_level < 0) {
                m_level = 0;
                m_trend = 0;
            } else if (m_level > 0.4f) {
                m_level = 0.4f;
                m_trend = 0;
            }
            m_ring[m_write] = m_level;
            m_write = (m_write + 1) % uint32_t(m_ring.size());
            m_samplesInWindow = 0;
            m_peak = 0;
        }
        int16_t v = 2 * i + 1 < bytes ? int16_t(p[2 * i] | p[2 * i + 1] << 8) : int16_t(p[2 * i]);
        // The absolute value is taken as a float because 32768, from a sample of -32768, does not
        // fit in 16 bits.
        float a = fabsf(float(v));
        if (a > m_peak)
            m_peak = a;
        ++m_samplesInWindow;
    }
    m_dataSeen = true;
}

// Returns the entry at the read position, then moves on by the steps given to Advance, though not
// past the write position. The steps are used up by this, so a second Read without a new Advance
// returns the latest level instead.
float SndLevelMeter::Read()
{
    if (m_steps > 0 && m_dataSeen && !m_ring.empty()) {
        float value = m_ring[m_read];
        uint32_t size = uint32_t(m_ring.size());
        for (uint32_t i = 0; i < m_steps && m_read != m_write; ++i)
            m_read = (m_read + 1) % size;
        m_steps = 0;
        return value;
    }
    return m_level;
}
