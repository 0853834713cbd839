// The kit device: the sound kit's sounds and channels over the software
// mixer (platform/sndkit), with software mixing, 128 channels and the kit's
// distance model. Every kit call is made under one lock, from the game thread
// or the decode thread.
#include "base/rtl/rtllog.h"
#include "engine/sound/sndint.h"
#include "platform/sndkit/sndmixer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const unsigned KIT_CHANNELS = 128;
const uint32_t KIT_SCRATCH_BYTES = 1411200;

// Kit sounds shared by the wrappers of one buffer and its duplicates.
struct KitHolder
{
    // Counts the wrappers that share this sound, the one from CreateSound included. A buffer with
    // two duplicates stands at 3, and ReleaseBuffer frees the kit sound when the last wrapper
    // goes.
    std::atomic<uint32_t> m_refCount{1};
    SndMixSound* m_sound = nullptr;
};

// What a SndBuffer pointer from this device really points to. The samples sit in the holder and
// may be shared, while the voice belongs to the wrapper, so a buffer and its duplicate can sound
// at once with their own volume, pan and position.
struct FmodSound
{
    std::atomic<uint32_t> m_refCount{1};
    KitHolder* m_holder = nullptr;
    // Negative until a voice is started, and again when the last SndMixPlay gave none.
    SndMixVoice m_channel = -1;
    uint32_t m_flags = 0;
};

// Undoes the cast made by CreateSound and DuplicateBuffer, so it is valid just for pointers those
// two returned; null trips the assert.
FmodSound* AsKit(SndBuffer* buffer)
{
    ASSERT_MSG(buffer, "fmodsound");
    return reinterpret_cast<FmodSound*>(buffer);
}

class FmodDev final : public CSndDevice
{
  public:
    void AddRefBuffer(SndBuffer* buffer) override { AsKit(buffer)->m_refCount.fetch_add(1); }

    SndBuffer* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                           const void* data) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // A buffer without data is limited to the kit's scratch area; a larger
        // request (its size comes from file or plug-in data) is refused.
        if (!data && bytes > KIT_SCRATCH_BYTES) {
            LogMsg(2, "Sound kit: buffer of %u bytes refused", bytes);
            return nullptr;
        }
        if (format.bitsPerSample != 16 || format.channels < 1 || format.channels > 2)
            return nullptr;
        // The kit sound comes before the wrapper and its holder, so a failure here leaves nothing
        // to free.
        SndMixSound* sound =
            SndMixSoundCreate(SndMixFormat{format.samplesPerSec, format.channels}, bytes, data);
        if (!sound)
            return nullptr;
        FmodSound* s = MEM_NEW(FmodSound);
        s->m_holder = MEM_NEW(KitHolder);
        s->m_holder->m_sound = sound;
        s->m_flags = flags;
        return reinterpret_cast<SndBuffer*>(s);
    }

    void Shutdown() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_open)
            SndMixClose();
        m_open = false;
    }

    SndBuffer* DuplicateBuffer(SndBuffer* buffer) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        FmodSound* source = AsKit(buffer);
        FmodSound* s = MEM_NEW(FmodSound);
        s->m_holder = source->m_holder;
        // The new wrapper shares the samples without a copy, but starts at one reference and
        // without a voice, whatever the source is playing.
        s->m_holder->m_refCount.fetch_add(1);
        s->m_flags = source->m_flags;
        return reinterpret_cast<SndBuffer*>(s);
    }

    bool HasFailed() override { return false; }
    unsigned GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return m_name.c_str(); }
    unsigned GetEaxLevel() override { return 0; }
    unsigned GetHardware2dVoices() override { return 0; }
    unsigned GetHardware3dVoices() override { return 0; }

    bool GetPlayPosition(SndBuffer* buffer, uint32_t* bytes) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        *bytes = 0;
        return SndMixGetPosition(AsKit(buffer)->m_channel, bytes);
    }

    unsigned GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return "Unknown Vendor"; }

    bool Init() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_name = "Unknown Device";
        if (!SndGetWindow()) {
            LogMsg(3, "Unable to initialize FMod.");
            return false;
        }
        // Mixing buffers of 1024 samples.
        unsigned q = unsigned(SndGetQuality());
        // SND_VAR_FASTBUF forces 4 buffers; otherwise quality 0 or 1 gives 8, 2 gives 6 and higher
        // gives 4. SND_VAR_WINMM is tested last and overrides both with 10.
        if (SndGetVariable(SND_VAR_FASTBUF))
            m_mixBuffers = 4;
        else
            m_mixBuffers = q <= 1 ? 8 : q == 2 ? 6 : 4;
        if (SndGetVariable(SND_VAR_WINMM))
            m_mixBuffers = 10;
        // A second Init without a Shutdown keeps the open mixer, so output settings changed in
        // between wait for the next open.
        if (!m_open) {
            if (!SndMixOpen(SNDMIX_DEFAULT_RATE, SndMixSink(m_sink),
                            m_wavPath.empty() ? nullptr : m_wavPath.c_str(), m_realTime)) {
                LogMsg(3, "Unable to initialize FMod.");
                return false;
            }
            m_open = true;
        }
        m_name = m_sink == SNDMIX_SINK_WAV ? "Software mixer (WAV file)" : "Software mixer";
        SndReportDeviceInfo(false, GetHardware3dVoices(), GetHardware2dVoices(), GetEaxLevel());
        return true;
    }

    bool Lock(SndBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2) override
    {
        // The lock covers the call itself, not the time in which the caller fills the returned
        // spans. They belong to the shared sound, so duplicates get the new samples too.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        FmodSound* s = AsKit(buffer);
        ASSERT_MSG(s->m_holder->m_sound, "fmodsound && fmodsound->GetSound()");
        return SndMixSoundLock(s->m_holder->m_sound, offset, bytes, ptr1, bytes1, ptr2, bytes2);
    }

    // Restarts the buffer. A wrapper tracks one voice, so the earlier one is stopped before
    // m_channel is overwritten and it can no longer be reached. The new voice starts paused, gets
    // its volume, pan, rate and position, and is unpaused last, so nothing is heard with unset
    // values.
    void Play(const SndInfo& info, const SndWaveFormat& format, SndBuffer* buffer) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        FmodSound* s = AsKit(buffer);
        if (s->m_channel >= 0)
            SndMixStop(s->m_channel);
        bool looping = (info.flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING)) != 0;
        s->m_channel = SndMixPlay(s->m_holder->m_sound, looping, true);
        if (s->m_channel < 0)
            return;
        SndMixSetVolume(s->m_channel, Gain(info.effectiveVolume));
        if (info.flags & SND_FLAG_PAN)
            SndMixSetPan(s->m_channel, info.pan);
        // The pitch is a factor on the wave's own rate: 22050 samples per second at 1.5 play at
        // 33075.
        if (info.flags & SND_FLAG_PITCH)
            SndMixSetFrequency(s->m_channel, float(format.samplesPerSec) * info.pitch);
        if (info.flags & SND_FLAG_3D) {
            // The scales turn one range into the voice's two distances. With the initial values, a
            // request without SND_FLAG_RANGE gets 600 * 0.15 = 90 and 600 * 15 = 9000.
            float range = (info.flags & SND_FLAG_RANGE) ? info.range : m_defaultRange;
            SndMixSet3d(s->m_channel, true, info.position, range * m_minScale, range * m_maxScale,
                        false);
        }
        SndMixSetPaused(s->m_channel, false);
    }

    bool IsPlaying(SndBuffer* buffer) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return SndMixIsPlaying(AsKit(buffer)->m_channel);
    }

    void ReleaseBuffer(SndBuffer* buffer) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        FmodSound* s = AsKit(buffer);
        // fetch_sub returns the count before the subtraction, so 1 means the last reference is
        // gone.
        if (s->m_refCount.fetch_sub(1) != 1)
            return;
        // The voice plays from the holder's samples, so it is stopped before they may be released.
        if (s->m_channel >= 0)
            SndMixStop(s->m_channel);
        if (s->m_holder->m_refCount.fetch_sub(1) == 1) {
            SndMixSoundRelease(s->m_holder->m_sound);
            MEM_DELETE(s->m_holder);
        }
        MEM_DELETE(s);
    }

    void SetMaxEaxLevel(unsigned) override {}
    void SetMaxHardwareBuffers(unsigned) override {}
    void SetOptimizeStereo(bool on) override { m_optimizeStereo = on; }

    // The rolloff goes to the mixer at once, but the scales and the default range are read by the
    // next positioned Play; voices already playing keep the distances they started with.
    void SetRolloff(float rolloff, float minScale, float maxScale, float defaultRange) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_rolloff = rolloff;
        m_minScale = minScale;
        m_maxScale = maxScale;
        m_defaultRange = defaultRange;
        SndMixSetRolloff(rolloff);
    }

    void ClearFailure() override {}

    // Clears the loop flag that Play set, without stopping the voice.
    void EndLoop(SndBuffer* buffer) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SndMixSetLooping(AsKit(buffer)->m_channel, false);
    }

    void DeviceUpdate() override {}

    // Takes the final playback rate. The pitch factor from Play is not applied again, so the
    // caller must include it.
    void SetFrequency(SndBuffer* buffer, uint32_t samplesPerSec) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SndMixSetFrequency(AsKit(buffer)->m_channel, float(samplesPerSec));
    }

    void UpdateListener(const float position[3], const float forward[3]) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        const float up[3] = {0, 0, -1};
        SndMixSetListener(position, forward, up);
    }

    void SetReverb(const SndReverbProps&) override {}

    void SetPan(SndBuffer* buffer, float pan) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SndMixSetPan(AsKit(buffer)->m_channel, pan);
    }

    void SetPosition(SndBuffer* buffer, const float position[3]) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SndMixSetPosition3d(AsKit(buffer)->m_channel, position);
    }

    void SetOcclusion(SndBuffer*, const SndOcclusion&) override {}

    void SetVolume(SndBuffer* buffer, int32_t millibels) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SndMixSetVolume(AsKit(buffer)->m_channel, Gain(millibels));
    }

    void Unlock(SndBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2,
                uint32_t bytes2) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SndMixSoundUnlock(AsKit(buffer)->m_holder->m_sound, ptr1, bytes1, ptr2, bytes2);
    }

    // Stores the settings without touching the mixer. Init reads them when it opens the mixer, so
    // call this before Init, or between Shutdown and the next Init. A null path is kept as an
    // empty string, which is turned back into null when read.
    void SetOutput(int sink, const char* path, bool realTime)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_sink = sink;
        m_wavPath = path ? path : "";
        m_realTime = realTime;
    }

    unsigned MixBuffers() const { return m_mixBuffers; }
    // A non-null path points into the device's own string, so it holds until the next SetOutput;
    // copy it to keep it longer.
    void GetOutput(int* sink, const char** path, bool* realTime)
    {
        *sink = m_sink;
        *path = m_wavPath.empty() ? nullptr : m_wavPath.c_str();
        *realTime = m_realTime;
    }

  private:
    // Turns hundredths of a decibel into a linear factor, 10^(mB / 2000): 0 gives 1.0, -600 about
    // 0.5 and -2000 gives 0.1. Input is clamped to -10000..0, so positive values cannot amplify,
    // and the bottom gives exact silence instead of 0.00001.
    static float Gain(int32_t millibels)
    {
        int32_t mB = millibels < -10000 ? -10000 : millibels > 0 ? 0 : millibels;
        return mB <= -10000 ? 0.0f : powf(10.0f, float(mB) / 2000.0f);
    }

    std::recursive_mutex m_lock;
    std::string m_name = "Unknown Device";
    bool m_open = false;
    bool m_optimizeStereo = false;
    unsigned m_mixBuffers = 6;
    float m_rolloff = 1.0f;
    float m_minScale = 0.15f;
    float m_maxScale = 15.0f;
    float m_defaultRange = 600.0f;
    int m_sink = SNDMIX_SINK_AUDIO;
    std::string m_wavPath;
    bool m_realTime = true;
};

FmodDev s_fmodDev;

} // namespace

CSndDevice* SndGetFmodDevice()
{
    return &s_fmodDev;
}

void SndKitSetOutput(int sink, const char* wavPath, bool realTime)
{
    s_fmodDev.SetOutput(sink, wavPath, realTime);
}

unsigned SndKitGetMixBufferCount()
{
    return s_fmodDev.MixBuffers();
}

void SndKitGetOutput(int* sink, const char** wavPath, bool* realTime)
{
    s_fmodDev.GetOutput(sink, wavPath, realTime);
}
