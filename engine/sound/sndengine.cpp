// The sound engine's module state and public operations: device choice,
// type volumes and scales, quality presets, the listener and distance model,
// sound variables and events, and the per-frame update.
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "engine/sound/sndkeyvalue.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"
#include "platform/sndkit/sndmixer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

// Keeps the sound engine's state in one static object and drives the other sound parts from it.
// SndInit picks a device and StartDevice brings it up together with the decode thread; after that
// SndUpdate must run once per frame, as it moves the clock and does the fades, voice sorting,
// cache eviction and device update. New sounds go from SndCreate to the cache, and later calls
// reach them through their handle. Volumes are added up in millibels from type scale, type volume,
// sound and category. When start-up or the device fails, SndShutdown installs the null device, and
// the public calls carry on without sound.
const uint32_t SND_CATEGORY_DEFAULT = 0xD2FA8D3F;
const uint32_t SND_CATEGORY_MUSIC = 0x300A2B5B;

namespace {

// A fade of one sound type. The from, to and master values are linear from 0 to 1, while millibels
// holds the result of the last tick, which is what the volume sums read.
struct TypeScale
{
    float master = 1.0f;
    float from = 1.0f;
    float to = 1.0f;
    uint32_t fadeStart = 0;
    uint32_t fadeEnd = 0;
    int32_t millibels = 0;
    bool fading = false;
};

struct EventRec
{
    SndEventProc callback;
    int32_t value;
};

const float DEG = 3.14159265358979f / 180.0f;

// Indexed by quality, 0 to 4. The movement thresholds are stored squared, so distances can be
// compared without a square root: 1296 is 36 units and 144 is 12. The turn thresholds are cosines,
// so a smaller angle gives a larger number.
const SndPreset SND_PRESETS[5] = {
    {6, 80, 200, 100, 4, 1296.0f, cosf(14 * DEG), 28},
    {8, 60, 150, 50, 6, 900.0f, cosf(13 * DEG), 36},
    {10, 40, 100, 0, 8, 576.0f, cosf(12 * DEG), 44},
    {12, 30, 50, 0, 10, 324.0f, cosf(11 * DEG), 60},
    {14, 20, 25, 0, 12, 144.0f, cosf(10 * DEG), 92},
};

// The engine's module context.
struct SndEngine
{
    // Null until SndInit; read it through Device(), which puts the null device in its place.
    CSndDevice* device = nullptr;
    unsigned deviceKind = SND_DEVICE_AUTO;
    int32_t volume[SND_NUM_TYPES];
    TypeScale scales[SND_NUM_TYPES];
    uint32_t cacheBytes = 0;
    int quality = 2;
    // Copies from SND_PRESETS while s_snd is being constructed, so the table must stay defined
    // above s_snd in this file.
    SndPreset preset = SND_PRESETS[2];
    unsigned voiceLimit = 32;
    // 2 mixes in software, 0 and 1 use hardware voices; see ComputeVoiceMode.
    unsigned voiceMode = 2;
    bool active = true;
    bool globalFocus = false;
    bool hardware3d = false;
    bool eax = false;
    bool optimizeStereo = false;
    void* window = nullptr;
    float listenerPos[3] = {};
    float listenerForward[3] = {0, 1, 0};
    bool listenerSet = false;
    float rolloff = 1.0f;
    float minScale = 0.3f;
    float maxScale = 100.0f;
    float defaultRange = 1080.0f;
    float maxScaleSq = 10000.0f;
    // The square of maxScale times defaultRange, here 100 times 1080. SndSetRolloff keeps it in
    // step.
    float maxRangeSq = 108000.0f * 108000.0f;
    uint32_t now = 0;
    uint32_t frameMs = 0;
    uint32_t prevUpdate = 0;
    bool updated = false;
    uint32_t lastCollect = 0;
    uint32_t lastResort = 0;
    uint32_t lastTick = 0;
    bool resortRequested = false;
    float loadFactor = 1.0f;
    SndKeyTable variables{LINK_OFFSET(KeyValue, m_hashLink)};
    std::unordered_map<uint32_t, EventRec> events;
    int32_t musicState = 0;
    int32_t mapVariable = 0;
    RandLcg random;
    SndClockProc clock = nullptr;
    std::string pluginFolder;

    SndEngine()
    {
        // A volume of 0.8 comes to -193 millibels.
        for (int32_t& v : volume)
            v = SndVolumeToMillibels(0.8f);
    }
};

SndEngine s_snd;

uint32_t ClockNow()
{
    return s_snd.clock ? s_snd.clock() : ExeTimeGetMs();
}

CSndDevice* Device()
{
    return s_snd.device ? s_snd.device : SndGetNullDevice();
}

void TickScale(TypeScale* s)
{
    // Times are compared through signed differences, so a fade survives the wrap of the
    // millisecond clock. A fade of zero length fails the second test and settles on its target at
    // once.
    uint32_t now = s_snd.now;
    if (int32_t(now - s->fadeEnd) <= 0 && int32_t(s->fadeStart - s->fadeEnd) < 0) {
        float span = float(s->fadeEnd - s->fadeStart);
        // With master 1, a fade from 1 to 0 over 1000 to 2000 ms gives t = 0.5 at 1500, so the
        // value is 0.5 and the result -602 millibels. At exactly fadeEnd this branch still runs
        // with t = 1, and the fading flag clears on a later tick.
        float t = float(now - s->fadeStart) / (span < 1 ? 1 : span);
        float value = s->from + t * (s->to - s->from);
        value = value < 0 ? 0 : value > 1 ? 1 : value;
        s->millibels = SndVolumeToMillibels(s->master * value);
    } else {
        s->millibels = SndVolumeToMillibels(s->master * s->to);
        s->fading = false;
    }
}

void ComputeVoiceMode()
{
    // Without hardware 3D the reverb extension goes off too, so a SndEnableEax(true) made while
    // hardware 3D is off is undone the next time this runs.
    if (!s_snd.hardware3d) {
        s_snd.voiceMode = 2;
        s_snd.eax = false;
        SndReverbOff();
    } else {
        // A device with 28 or more 2D hardware voices gets mode 0, one with fewer gets mode 1.
        s_snd.voiceMode = Device()->GetHardware2dVoices() >= 28 ? 0 : 1;
    }
}

void ComputeVoiceLimit()
{
    // Depends on voiceMode, so it must run after ComputeVoiceMode. Mode 0 takes the smaller of the
    // device's 3D voices and the preset's limit, mode 1 uses the lowest preset's limit whatever
    // the quality, and mode 2 uses the preset as it is.
    switch (s_snd.voiceMode) {
        case 0: {
            unsigned hw = Device()->GetHardware3dVoices();
            s_snd.voiceLimit = hw < s_snd.preset.voiceLimit ? hw : s_snd.preset.voiceLimit;
            break;
        }
        case 1:
            s_snd.voiceLimit = SND_PRESETS[0].voiceLimit;
            break;
        default:
            s_snd.voiceLimit = s_snd.preset.voiceLimit;
            break;
    }
}

void ReapplyType(unsigned type)
{
    SndCacheReapplyType(type);
    SndMusicReapplyType(type);
}

void SetListenerNow(const float position[3], const float forward[3])
{
    for (int i = 0; i < 3; ++i) {
        s_snd.listenerPos[i] = position[i];
        s_snd.listenerForward[i] = forward[i];
    }
}

// Steps 4 to 6 of start-up, shared with re-initialisation.
bool StartDevice(const char* initFailed, const char* threadFailed)
{
    // The option is handed over before Init; a later change while sound is on goes through
    // SndReinit and so passes here again.
    Device()->SetOptimizeStereo(s_snd.optimizeStereo);
    if (!Device()->Init()) {
        LogMsg(3, "%s", initFailed);
        // Shutting down leaves the null device in place, so calls made after a failed start do
        // nothing instead of reaching a device that is not running.
        SndShutdown();
        return false;
    }
    // Live output asked for, but no audio device opened (the mixer said so
    // once): the mute device keeps time in its place.
    if (Device() == SndGetDsDevice() || Device() == SndGetFmodDevice()) {
        int sink = SNDMIX_SINK_NONE;
        const char* path = nullptr;
        bool realTime = false;
        SndKitGetOutput(&sink, &path, &realTime);
        SndMixOutputInfo info;
        SndMixGetOutputInfo(&info);
        if (sink == SNDMIX_SINK_AUDIO && info.sink != SNDMIX_SINK_AUDIO) {
            // The device that opened without audio is shut down before the pointer moves on, as
            // nothing would reach it through Device() afterwards.
            Device()->Shutdown();
            s_snd.device = SndGetMuteDevice();
            if (!Device()->Init()) {
                LogMsg(3, "%s", initFailed);
                SndShutdown();
                return false;
            }
        }
    }
    if (!SndThreadStart()) {
        LogMsg(3, "%s", threadFailed);
        SndShutdown();
        return false;
    }
    // Needs the final device, because both read its voice counts; hence it comes after the
    // possible switch to the mute device.
    ComputeVoiceMode();
    ComputeVoiceLimit();
    // Sends the distance model to the new device, which has not seen it yet. This also puts back
    // the defaults after a re-initialisation, so custom values must be set again.
    SndSetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    const float origin[3] = {0, 0, 0};
    const float forward[3] = {0, 1, 0};
    SetListenerNow(origin, forward);
    // Lets the first voice sort go ahead before the game has placed a listener.
    s_snd.listenerSet = true;
    SndRequestUpdate();
    return true;
}

} // namespace

int32_t SndVolumeToMillibels(float v)
{
    ASSERT(v <= 1.0f + 1e-6f);
    // Keeps zero away from the logarithm and treats anything under 0.01 as silence.
    if (v < 0.01f)
        return SND_MIN_MILLIBELS;
    // The scale is 2000 times the base-10 logarithm: 1 gives 0, 0.5 gives -602 and 0.1 gives
    // -2000. The cast drops the fraction, and the clamp covers inputs a rounding error above 1.
    int32_t mB = int32_t(2000.0f * log10f(v));
    return mB > 0 ? 0 : mB;
}

float SndMillibelsToVolume(int32_t mB)
{
    // Inverse of SndVolumeToMillibels, but for the fraction lost there: -602 comes back as about
    // 0.50003.
    return powf(10.0f, float(mB) / 2000.0f);
}

// ---- queries of the other parts

uint32_t SndGetTime()
{
    // Changes only in SndInit and SndUpdate, so everything done within one frame sees the same
    // time.
    return s_snd.now;
}

float SndGetTimeSeconds()
{
    return float(s_snd.now) / 1000.0f;
}

uint32_t SndGetFrameMs()
{
    return s_snd.frameMs;
}

float SndGetFrameSeconds()
{
    return float(s_snd.frameMs) / 1000.0f;
}

CSndDevice* SndGetDevice()
{
    return Device();
}

const SndPreset& SndGetPreset()
{
    return s_snd.preset;
}

const float* SndGetListenerPosition()
{
    return s_snd.listenerPos;
}

float SndGetLoadFactor()
{
    return s_snd.loadFactor;
}

void SndSetLoadFactor(float factor)
{
    s_snd.loadFactor = factor;
}

void SndRequestUpdate()
{
    s_snd.resortRequested = true;
}

int32_t SndGetTypeMillibels(unsigned type)
{
    ASSERT(type < SND_NUM_TYPES);
    // Adding millibels multiplies volumes: 0.5 scaled by 0.5 is -602 - 602 = -1204, which is 0.25.
    // The sum is not clamped here.
    return s_snd.scales[type].millibels + s_snd.volume[type];
}

int32_t SndComputeVolume(const SndInfo& info)
{
    // Without focus everything falls silent, unless the player asked to hear sound in the
    // background.
    if (!s_snd.active && !s_snd.globalFocus)
        return SND_MIN_MILLIBELS;
    unsigned type = info.flags & SND_FLAG_TYPE_MASK;
    if (type >= SND_NUM_TYPES)
        type = SND_TYPE_EFFECT;
    // Summed in 64 bits so that extreme volumes cannot overflow before the clamps below.
    int64_t sum = int64_t(s_snd.scales[type].millibels) + s_snd.volume[type] + info.volume +
                  info.handleVolume;
    if (info.flags & SND_FLAG_CATEGORY)
        sum += SndCategoryGet(info.category)->m_volume;
    if (sum < SND_MIN_MILLIBELS)
        sum = SND_MIN_MILLIBELS;
    if (sum > SND_MAX_MILLIBELS)
        sum = SND_MAX_MILLIBELS;
    return int32_t(sum);
}

bool SndIsAudible(const SndInfo& info, float* distanceSq)
{
    // The squared distance is written for the caller even when the answer is false. A sound with
    // its own range of 50 is cut off at 100 times 50 = 5000 units under the default maxScale;
    // others use the common limit.
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        float d = info.position[i] - s_snd.listenerPos[i];
        d2 += d * d;
    }
    *distanceSq = d2;
    if (info.flags & SND_FLAG_RANGE) {
        float limit = s_snd.maxScale * info.range;
        return d2 < limit * limit;
    }
    return d2 < s_snd.maxRangeSq;
}

void SndGetDistanceModel(float* minScale, float* maxScale, float* defaultRange)
{
    *minScale = s_snd.minScale;
    *maxScale = s_snd.maxScale;
    *defaultRange = s_snd.defaultRange;
}

uint32_t SndRandRange(uint32_t lo, uint32_t hi)
{
    return RandLcgGetRange(&s_snd.random, lo, hi);
}

bool SndIsEaxOn()
{
    // Needs both the player's option and a device that supports it.
    return s_snd.eax && Device()->GetEaxLevel() > 0;
}

unsigned SndGetVoiceMode()
{
    return s_snd.voiceMode;
}

unsigned SndGetVoiceLimit()
{
    return s_snd.voiceLimit;
}

uint32_t& SndCacheBytesRef()
{
    // Gives out the counter itself, so the cache code can change it. It must be back at 0 after
    // SndCacheClear, which SndShutdown asserts.
    return s_snd.cacheBytes;
}

void SndSetClockProc(SndClockProc proc)
{
    s_snd.clock = proc;
}

void SndSetPluginFolder(const char* folder)
{
    s_snd.pluginFolder = folder ? folder : "";
}

const char* SndGetPluginFolder()
{
    return s_snd.pluginFolder.c_str();
}

// ---- start-up and options

void SndSetDeviceKind(unsigned kind)
{
    ASSERT(kind <= SND_DEVICE_NONE);
    s_snd.deviceKind = kind;
}

unsigned SndGetDeviceKind()
{
    return s_snd.deviceKind;
}

void SndApplyCommandLine(bool (*hasFlag)(const char* name))
{
    // The first match wins, so "nosound" beats the rest and "sndfastbuf" counts only when no other
    // switch is given. Call this before SndInit, which reads the device kind; SndShutdown clears
    // the variables set here.
    if (hasFlag("nosound"))
        SndSetDeviceKind(SND_DEVICE_NONE);
    else if (hasFlag("mute"))
        SndSetDeviceKind(SND_DEVICE_MUTE);
    else if (hasFlag("dsound"))
        SndSetDeviceKind(SND_DEVICE_DSOUND);
    else if (hasFlag("sndasio")) {
        SndSetVariable(SND_VAR_ASIO, 1);
        SndSetDeviceKind(SND_DEVICE_FMOD);
    } else if (hasFlag("sndwinmm")) {
        SndSetVariable(SND_VAR_WINMM, 1);
        SndSetDeviceKind(SND_DEVICE_FMOD);
    } else if (hasFlag("sndfastbuf"))
        SndSetVariable(SND_VAR_FASTBUF, 1);
}

void SndSetWindow(void* window)
{
    s_snd.window = window;
}

void* SndGetWindow()
{
    return s_snd.window;
}

bool SndInit(uint32_t seed)
{
    s_snd.now = ClockNow();
    // Makes the first SndUpdate report a frame time of 0 instead of the gap since an earlier run.
    s_snd.updated = false;
    SndSetVariable(SND_VAR_RESET, 0);
    // A non-zero seed makes the random sequence repeatable; zero draws a seed from RandGet.
    RandLcgSeed(&s_snd.random, seed ? seed : RandGet());

    MemStatus status;
    MemGetStatus(&status);
    SndCacheSetBudgetFromMemory(status.totalPhysMb);
    for (unsigned t = 0; t < SND_NUM_TYPES; ++t)
        SndScaleType(t, 1.0f, 0);

    CSndDevice* device = nullptr;
    switch (s_snd.deviceKind) {
        case SND_DEVICE_AUTO:
            // If hardware 3D was switched on before start-up, voiceMode is already 1, because the
            // null device reports no 2D voices, and the DirectSound device is chosen. StartDevice
            // then works out the mode again from the real device.
            device = s_snd.voiceMode == 2 ? SndGetFmodDevice() : SndGetDsDevice();
            break;
        case SND_DEVICE_FMOD:
            device = SndGetFmodDevice();
            break;
        case SND_DEVICE_DSOUND:
            device = SndGetDsDevice();
            break;
        case SND_DEVICE_MUTE:
            device = SndGetMuteDevice();
            break;
        default:
            // Sound switched off counts as a successful start; no thread or device is brought up.
            s_snd.device = SndGetNullDevice();
            return true;
    }
    s_snd.device = device ? device : SndGetNullDevice();
    if (!StartDevice("Sound failed to init", "Sound decode thread failed to init"))
        return false;

    // Reported after StartDevice, which may have replaced the chosen device with the mute one.
    OsSetSoundDeviceInfo(Device()->GetDeviceName(), Device()->GetVendorName(),
                         Device()->GetEaxLevel(), Device()->GetHardware2dVoices(),
                         Device()->GetHardware3dVoices());
    SndSetVariable(SND_VAR_MUSIC_STATE, 0);
    SndSetVariable(SND_VAR_MUSIC_TRACK, 0);
    SndSetVariable(SND_VAR_MAP, 0);
    return true;
}

bool SndReinit()
{
    if (SndIsOff())
        return false;
    SndSoundsResetScripts();
    // Sounds and music go first, then the decode thread stops, and only then are the cached audio
    // and the device torn down, so nothing still uses a buffer when its device shuts down.
    // Variables and events are kept, unlike in SndShutdown.
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
    Device()->ClearFailure();
    SndThreadStop();
    SndCacheDropAudio();
    Device()->Shutdown();
    bool ds = s_snd.deviceKind == SND_DEVICE_DSOUND || s_snd.voiceMode != 2;
    CSndDevice* device = ds ? SndGetDsDevice() : SndGetFmodDevice();
    if (s_snd.deviceKind == SND_DEVICE_MUTE)
        device = SndGetMuteDevice(); // the mute device stays mute
    s_snd.device = device ? device : SndGetNullDevice();
    return StartDevice("Sound failed to re-initialize",
                       "Sound decode thread failed to re-initialize");
}

void SndShutdown()
{
    // Also runs on failed starts and device errors. Registered events and variables are lost,
    // while device kind, quality and type volumes stay for the next SndInit.
    s_snd.events.clear();
    SndKeyTableClear(&s_snd.variables);
    s_snd.musicState = 0;
    s_snd.mapVariable = 0;
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
    Device()->ClearFailure();
    SndThreadStop();
    SndCacheClear();
    ASSERT_MSG(!s_snd.cacheBytes, "!s_cacheBytes");
    ASSERT(SndSoundsCheckListEmpty());
    Device()->Shutdown();
    SndReverbFreePresets();
    SndCategoriesDestroy();
    // Must come last, since the releases above still need the device that made the buffers.
    s_snd.device = SndGetNullDevice();
}

void SndSetQuality(int quality)
{
    if (quality == s_snd.quality)
        return;
    // Clamped because it indexes the five presets: 7 becomes 4.
    quality = quality < 0 ? 0 : quality > 4 ? 4 : quality;
    s_snd.quality = quality;
    s_snd.preset = SND_PRESETS[quality];
    ComputeVoiceLimit();
}

int SndGetQuality()
{
    return s_snd.quality;
}

void SndSetMasterVolume(float v)
{
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    for (TypeScale& s : s_snd.scales) {
        s.master = v;
        // A running fade picks up the new master on its next tick. An idle type gets a fade of
        // zero length, which makes TickScale recompute it once and stop.
        if (!s.fading) {
            s.fadeStart = s.fadeEnd = s_snd.now;
            s.fading = true;
        }
    }
}

void SndSetVolume(unsigned type, float v)
{
    ASSERT_MSG(type < arrsize(s_snd.volume), "(unsigned)type < arrsize(s_volume)");
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    int32_t mB = SndVolumeToMillibels(v);
    // Compared in millibels, so a change too small to matter, such as 0.8 to 0.8001, does not
    // touch the playing sounds.
    if (mB == s_snd.volume[type])
        return;
    s_snd.volume[type] = mB;
    ReapplyType(type);
}

float SndGetVolume(unsigned type)
{
    ASSERT_MSG(type < arrsize(s_snd.volume), "(unsigned)type < arrsize(s_volume)");
    float v = SndMillibelsToVolume(s_snd.volume[type]);
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void SndEnableHardware3d(bool on)
{
    bool changed = on != s_snd.hardware3d;
    s_snd.hardware3d = on;
    // The mode is worked out before SndReinit, which chooses the device by it.
    ComputeVoiceMode();
    ComputeVoiceLimit();
    if (changed && !SndIsOff())
        SndReinit();
}

bool SndIsHardware3dEnabled()
{
    return s_snd.hardware3d;
}

void SndEnableEax(bool on)
{
    s_snd.eax = on;
    if (!on)
        SndReverbOff();
}

bool SndIsEaxEnabled()
{
    return s_snd.eax;
}

void SndSetOptimizeStereo(bool on)
{
    bool changed = on != s_snd.optimizeStereo;
    s_snd.optimizeStereo = on;
    ComputeVoiceMode();
    ComputeVoiceLimit();
    if (changed && !SndIsOff())
        SndReinit();
}

bool SndGetOptimizeStereo()
{
    return s_snd.optimizeStereo;
}

void SndSetGlobalFocus(bool on)
{
    s_snd.globalFocus = on;
}

bool SndGetGlobalFocus()
{
    return s_snd.globalFocus;
}

void SndResetOptions()
{
    s_snd.globalFocus = false;
    if (s_snd.hardware3d)
        SndEnableHardware3d(false);
    SndEnableEax(false);
    if (s_snd.quality != 2)
        SndSetQuality(2);
    if (s_snd.optimizeStereo)
        SndSetOptimizeStereo(false);
    for (unsigned t = 0; t < SND_NUM_TYPES; ++t)
        SndSetVolume(t, 0.8f);
}

void SndSetActive(bool active)
{
    // Set before the refresh, as SndComputeVolume reads it.
    s_snd.active = active;
    SndSoundsRefreshVolumes();
    SndMusicReapplyType(SND_TYPE_MUSIC);
}

bool SndHasEax()
{
    return Device()->GetEaxLevel() > 0;
}

bool SndHasHardware3d()
{
    return Device()->GetHardware3dVoices() > 15;
}

unsigned SndGetSpeakerMode()
{
    return Device()->GetSpeakerMode();
}

bool SndIsOff()
{
    // Also true before SndInit, because Device() falls back to the null device.
    return Device() == SndGetNullDevice();
}

uint32_t SndGetStat(unsigned which)
{
    switch (which) {
        case SND_STAT_SOUNDS:
            return SndSoundsCount(false);
        case SND_STAT_STREAMS:
            return SndSoundsCount(true);
        case SND_STAT_SCRIPTS:
            return SndSoundsScriptCount();
        case SND_STAT_CACHE_BYTES:
            return s_snd.cacheBytes;
        case SND_STAT_DECODES:
            return SndThreadDecodesInFlight();
        default:
            return 0;
    }
}

// ---- playing

HSound SndPlay(const char16_t* fileName, uint32_t flags)
{
    ASSERT_MSG(!(flags & 0xF0001F80), "! (flags & NOT_ALLOWED)");
    SndInfo info;
    info.flags = flags;
    return SndCreate(fileName, info);
}

HSound SndPlayAt(const char16_t* fileName, uint32_t flags, const float position[3], float range)
{
    ASSERT_MSG(!(flags & 0xF0000380), "! (flags & NOT_ALLOWED)");
    SndInfo info;
    // A range of 0 is allowed: SndCreate then drops the range flag, and the common distance limit
    // applies.
    info.flags = flags | SND_FLAG_3D | SND_FLAG_RANGE;
    for (int i = 0; i < 3; ++i)
        info.position[i] = position[i];
    info.range = range;
    return SndCreate(fileName, info);
}

HSound SndCreate(const char16_t* fileName, const SndInfo& request)
{
    ASSERT_MSG(fileName, "filename");
    SndInfo info = request;
    HSound handle = nullptr;
    CSoundHandle* object = nullptr;
    if (info.flags & SND_FLAG_NO_HANDLE) {
        // Without a handle SndStop could not reach a looping sound, so the two flags exclude each
        // other.
        ASSERT_MSG((info.flags & SND_FLAG_LOOPING) == 0, "(info.flags & SND_FLAG_LOOPING) == 0");
        info.flags |= SND_FLAG_HANDLELESS;
    } else {
        object = new CSoundHandle;
        // Made before the check for sound being off, so callers get a handle in either case and
        // need no special path. Only SND_FLAG_NO_HANDLE returns null.
        handle = HandleCreate<HSound>(object, "HSound", HANDLE_KEY_SOUND);
    }
    if (SndIsOff())
        return handle;
    if ((info.flags & SND_FLAG_RANGE) && info.range == 0)
        info.flags &= ~SND_FLAG_RANGE;
    // Panning and 3D placement exclude each other; panning wins.
    if ((info.flags & SND_FLAG_PAN) && (info.flags & SND_FLAG_3D))
        info.flags &= ~SND_FLAG_3D;
    SndCacheRequest(fileName, object, info.flags, info);
    return handle;
}

static CSoundHandle* LookupSound(HSound handle)
{
    // The handle must not be null, but its m_sound may be, when no sound is attached. That is why
    // each caller tests it, and why SndIsPlaying needs nothing more.
    ASSERT(handle);
    return static_cast<CSoundHandle*>(HandleLookup(handle, HANDLE_KEY_SOUND));
}

void SndStop(HSound handle, uint32_t fadeMs)
{
    CSoundImp* sound = LookupSound(handle)->m_sound;
    if (!sound)
        return;
    if (sound->m_script)
        SndSoundsStopChildren(sound, fadeMs);
    // The fade is started on the buffer while the sound still holds it; Destroy then ends the
    // sound at once, without waiting for the fade. Virtual sounds are not faded.
    if (fadeMs && sound->m_buffer && !sound->m_virtual)
        SndFadeBuffer(sound->m_buffer, fadeMs, sound->m_info.effectiveVolume);
    sound->Destroy();
}

void SndDetach(HSound handle)
{
    CSoundImp* sound = LookupSound(handle)->m_sound;
    if (sound)
        sound->DetachHandle();
}

bool SndIsPlaying(HSound handle)
{
    return LookupSound(handle)->m_sound != nullptr;
}

void SndSetHandleVolume(HSound handle, float v)
{
    ASSERT_MSG(v >= SND_MIN_VOLUME, "volume >= SND_MIN_VOLUME");
    ASSERT_MSG(v <= SND_MAX_VOLUME, "volume <= SND_MAX_VOLUME");
    CSoundImp* sound = LookupSound(handle)->m_sound;
    if (sound)
        sound->SetVolume(v);
}

bool SndSetPosition(HSound handle, const float position[3])
{
    CSoundImp* sound = LookupSound(handle)->m_sound;
    if (!sound)
        return false;
    sound->SetPosition(position);
    return true;
}

void SndSetScriptParam(HSound handle, uint32_t key, int32_t value)
{
    CSoundImp* sound = LookupSound(handle)->m_sound;
    if (sound && sound->m_script)
        SndScriptSetParam(sound->m_script, key, value);
}

float SndGetHandleLevel(HSound handle)
{
    CSoundImp* sound = LookupSound(handle)->m_sound;
    return sound ? sound->GetLevel() : 0.0f;
}

void SndStopAll(uint32_t fadeMs)
{
    // The fades must be set up before the sounds that own the buffers are destroyed.
    SndSoundsFadeAll(fadeMs);
    SndMusicFadeAll(fadeMs);
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
}

void SndScaleType(unsigned type, float scale, uint32_t ms)
{
    ASSERT_MSG(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    ASSERT_MSG(scale >= 0.0f && scale <= 1.0f, "scale >= 0.0f && scale <= 1.0f");
    TypeScale& s = s_snd.scales[type];
    s.from = SndMillibelsToVolume(s.millibels);
    s.to = scale;
    s.fadeStart = s_snd.now;
    // Only records the fade; the level changes on the ticks in SndUpdate. With ms at 0, the first
    // tick goes straight to the target.
    s.fadeEnd = s_snd.now + ms;
    s.fading = true;
}

// ---- world

void SndSetListener(const float position[3], const float forward[3])
{
    s_snd.listenerSet = true;
    float d2 = 0;
    float dot = 0;
    for (int i = 0; i < 3; ++i) {
        // Measured from the last accepted position, not the last call, so slow movement adds up:
        // at quality 2 the limit is 24 units, and steps of 10 get through on the third. Both
        // directions should be unit length for the dot product to be a cosine.
        float d = position[i] - s_snd.listenerPos[i];
        d2 += d * d;
        dot += forward[i] * s_snd.listenerForward[i];
    }
    if (d2 > s_snd.preset.moveThresholdSq || fabsf(dot) < s_snd.preset.turnThresholdCos)
        SetListenerNow(position, forward);
}

void SndSetRolloff(float rolloff, float minScale, float maxScale, float defaultRange)
{
    ASSERT_MSG(rolloff >= 0, "rolloff >= 0");
    ASSERT_MSG(rolloff <= 10, "rolloff <= 10");
    s_snd.rolloff = rolloff;
    s_snd.minScale = minScale;
    s_snd.maxScale = maxScale;
    s_snd.defaultRange = defaultRange;
    s_snd.maxScaleSq = maxScale * maxScale;
    s_snd.maxRangeSq = (maxScale * defaultRange) * (maxScale * defaultRange);
    SndRequestUpdate();
    Device()->SetRolloff(rolloff, minScale, maxScale, defaultRange);
}

uint32_t SndUpdate()
{
    // 1. Clock.
    s_snd.now = ClockNow();
    uint32_t elapsed = s_snd.updated ? s_snd.now - s_snd.prevUpdate : 0;
    // Capped so that a long stall does not make time-based changes jump: after 900 ms the frame
    // counts as 200, though the clock itself moves the full 900.
    s_snd.frameMs = elapsed > 200 ? 200 : elapsed;
    s_snd.prevUpdate = s_snd.now;
    s_snd.updated = true;
    // The clock above runs even with sound off, so SndGetTime stays usable.
    if (SndIsOff())
        return s_snd.now;

    // 2. to 5.
    if (s_snd.now - s_snd.lastCollect >= 166) {
        s_snd.lastCollect = s_snd.now;
        SndThreadCollect(false);
    }
    SndSoundsCheck();
    SndCacheAdvancePending();
    SndSoundsRunScripts();

    // 6. and 7. Voice re-sort.
    uint32_t sinceResort = s_snd.now - s_snd.lastResort;
    bool due;
    if (s_snd.voiceMode == 2) {
        // In software mode a requested sort is honoured early only from quality 2 up; at 0 and 1
        // the request is dropped and the sort waits for its interval.
        due = sinceResort >= s_snd.preset.resortSoftwareMs ||
              (s_snd.resortRequested && s_snd.quality >= 2);
        if (!due && s_snd.quality <= 1)
            s_snd.resortRequested = false;
    } else {
        due = sinceResort >= s_snd.preset.resortHardwareMs || s_snd.resortRequested;
    }
    bool isFmod = Device() == SndGetFmodDevice();
    if (isFmod)
        Device()->UpdateListener(s_snd.listenerPos, s_snd.listenerForward);
    // The FMOD device gets the listener every frame, the others just before a sort. Those others
    // also need a SndSetListener call since the last update; without one the sort is put off, and
    // a pending request stays set.
    if (due && (s_snd.listenerSet || isFmod)) {
        if (!isFmod)
            Device()->UpdateListener(s_snd.listenerPos, s_snd.listenerForward);
        SndSoundsResort();
        s_snd.lastResort = s_snd.now;
        s_snd.resortRequested = false;
    }
    // Must be set afresh by SndSetListener before the next update.
    s_snd.listenerSet = false;

    // 8. and 9.
    SndSoundsAdvanceEnvelopes();
    SndSoundsSendOcclusion();
    SndMusicUpdate();

    // 10. Type scales.
    if (s_snd.now - s_snd.lastTick >= s_snd.preset.tickMs) {
        s_snd.lastTick = s_snd.now;
        for (unsigned t = 0; t < SND_NUM_TYPES; ++t) {
            if (!s_snd.scales[t].fading)
                continue;
            int32_t before = s_snd.scales[t].millibels;
            TickScale(&s_snd.scales[t]);
            // Volumes are pushed out only when the rounded level really changed.
            if (before != s_snd.scales[t].millibels)
                ReapplyType(t);
        }
    }

    // 11. and 12.
    SndCacheEvict();
    // At least 1, so a device reporting no voices does not cause a division by zero.
    float limit = float(s_snd.voiceLimit ? s_snd.voiceLimit : 1);
    float used = float(SndSoundsCount(false)) / limit;
    float free = 1.0f - (used < 0 ? 0 : used > 1 ? 1 : used);
    float seconds = float(s_snd.frameMs) / 1000.0f;
    float& factor = s_snd.loadFactor;
    // The load factor follows the share of free voices slowly, and ignores differences up to 0.1
    // so that it does not flutter. It rises by at most 0.03 per second and falls by at most 0.5:
    // with half the voices free, a factor of 1 and a 20 ms frame, it drops by 0.01 to 0.99.
    if (free > factor + 0.1f)
        factor += std::min(free - factor, 0.03f) * seconds;
    else if (free < factor - 0.1f)
        factor -= std::min(factor - free, 0.5f) * seconds;
    factor = factor < 0 ? 0 : factor > 1 ? 1 : factor;

    // 13. and 14.
    SndCategoriesUpdateLimits();
    Device()->DeviceUpdate();
    // After a failure the null device is in place, so later updates only keep the clock going.
    if (Device()->HasFailed()) {
        LogMsg(2, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
    return s_snd.now;
}

// ---- variables and events

int32_t SndSetVariable(uint32_t key, int32_t value)
{
    SndKeyTableSet(&s_snd.variables, key, value);
    // The music state and map are mirrored in plain fields, kept in step here whichever call sets
    // them.
    if (key == SND_VAR_MUSIC_STATE)
        s_snd.musicState = value;
    else if (key == SND_VAR_MAP)
        s_snd.mapVariable = value;
    return value;
}

int32_t SndGetVariable(uint32_t key)
{
    return SndKeyTableGet(&s_snd.variables, key);
}

void SndSetMusicState(int32_t state, int32_t track)
{
    SndSetVariable(SND_VAR_MUSIC_STATE, state);
    SndSetVariable(SND_VAR_MUSIC_TRACK, track);
}

int32_t SndGetMusicState()
{
    return s_snd.musicState;
}

void SndSetMapVariable(int32_t mapId)
{
    SndSetVariable(SND_VAR_MAP, mapId);
}

void SndRegisterEvent(SndEventProc callback, uint32_t key, int32_t value)
{
    // Registering a key again replaces its callback and value.
    s_snd.events[key] = EventRec{callback, value};
}

void SndUnregisterEvent(uint32_t key)
{
    s_snd.events.erase(key);
}

void SndFireEvent(uint32_t key)
{
    auto it = s_snd.events.find(key);
    // An unknown key or a null callback is ignored.
    if (it != s_snd.events.end() && it->second.callback)
        it->second.callback(it->second.value);
}
