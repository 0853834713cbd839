// The DirectSound device over the DirectSound face of the software mixer.
// The face has no hardware buffers and no property sets, so this device
// reports no hardware voices and no reverb extension; buffers are software
// buffers, duplicates are the face's own duplicates.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/sound/sndint.h"
#include "platform/dsound/dsound.h"

#include <cstring>

namespace {

// SndBuffer is only an opaque handle in the device interface: CreateSound and DuplicateBuffer cast
// a DsBuffer to it and this casts it back, so a buffer made by another device must not come in
// here. A null buffer is a caller's error and is asserted, not handled.
DsBuffer* AsDs(SndBuffer* buffer)
{
    ASSERT_MSG(buffer, "dsb");
    return reinterpret_cast<DsBuffer*>(buffer);
}

// Adapter that turns each call of the device interface into calls of the Ds functions. It holds no
// list of buffers: callers own them by reference count, through AddRefBuffer and ReleaseBuffer.
// What it keeps is the open state, the hardware buffer count and the distance settings that Play
// applies to new 3D voices.
class DsDev final : public CSndDevice
{
  public:
    void AddRefBuffer(SndBuffer* buffer) override { DsAddRef(AsDs(buffer)); }

    SndBuffer* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                           const void* data) override
    {
        uint32_t dsFlags = 0;
        bool streaming = (flags & SND_FLAG_STREAMING) != 0;
        // Only a streaming buffer in voice mode 0 asks for hardware; other sounds are created as
        // software buffers in every mode.
        if (streaming && SndGetVoiceMode() == 0)
            dsFlags |= DS_BUFFER_HARDWARE;
        if (flags & SND_FLAG_PITCH)
            dsFlags |= DS_BUFFER_CTRL_FREQUENCY;
        // 3D placement and panning exclude each other here: a sound with both flags gets only the
        // 3D controls. Play and SetPan still address the pan of such a buffer by its own flags, so
        // keep the two in step.
        if (flags & SND_FLAG_3D)
            dsFlags |= DS_BUFFER_CTRL_3D | DS_BUFFER_MUTE_AT_MAX;
        else if (flags & SND_FLAG_PAN)
            dsFlags |= DS_BUFFER_CTRL_PAN;
        DsBuffer* b = nullptr;
        // Only 16-bit data can be mixed. Another sample size leaves b null and ends in the same
        // failure path as a refused buffer.
        if (format.bitsPerSample == 16)
            b = DsCreateBuffer(dsFlags, SndMixFormat{format.samplesPerSec, format.channels}, bytes,
                               data);
        if (!b) {
            LogMsg(2, "DsDevice::CreateSound() failed %#x", 0x88780078u);
            return nullptr;
        }
        // Counted only once the buffer exists. ReleaseBuffer takes it off again, and it recognises
        // such a buffer by the same flag.
        if (dsFlags & DS_BUFFER_HARDWARE)
            ++m_hardwareBuffers;
        return reinterpret_cast<SndBuffer*>(b);
    }

    void Shutdown() override
    {
        // The flag lets Shutdown run twice, or without a successful Init, and still close the
        // output just once.
        if (m_open)
            DsClose();
        m_open = false;
    }

    SndBuffer* DuplicateBuffer(SndBuffer* buffer) override
    {
        DsBuffer* source = AsDs(buffer);
        // A hardware copy is tried outside software voice mode; the face has
        // none, so voice mode 0 gets no buffer and the others a duplicate.
        if (SndGetVoiceMode() != 2 && m_hardwareBuffers < m_maxHardwareBuffers) {
            DsBuffer* copy = DsCreateBuffer(DsGetBufferFlags(source) | DS_BUFFER_HARDWARE,
                                            SndMixFormat{44100, 1}, 16, nullptr);
            if (copy)
                DsRelease(copy);
        }
        if (SndGetVoiceMode() == 0)
            return nullptr;
        return reinterpret_cast<SndBuffer*>(DsDuplicateBuffer(source));
    }

    bool HasFailed() override { return m_failed; }
    unsigned GetHardwareBufferCount() override { return m_hardwareBuffers; }
    const char* GetDeviceName() override { return m_name; }
    unsigned GetEaxLevel() override { return 0; }
    unsigned GetHardware2dVoices() override { return 0; }
    unsigned GetHardware3dVoices() override { return 0; }

    bool GetPlayPosition(SndBuffer* buffer, uint32_t* bytes) override
    {
        return DsGetCurrentPosition(AsDs(buffer), bytes);
    }

    unsigned GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return "Unknown Vendor"; }

    bool Init() override
    {
        // The count and the name are reset before anything can fail, so a failed Init leaves the
        // placeholder name.
        m_hardwareBuffers = 0;
        strcpy(m_name, "Unknown Device");
        if (!SndGetWindow())
            return false;
        // A repeated Init keeps the output that is already open and only refreshes the name, the
        // report and the rolloff.
        if (!m_open) {
            int sink;
            const char* path;
            bool realTime;
            SndKitGetOutput(&sink, &path, &realTime);
            if (!DsOpen(SNDMIX_DEFAULT_RATE, SndMixSink(sink), path, realTime))
                return false;
            m_open = true;
        }
        strcpy(m_name, "Software mixer (DirectSound)");
        SndMixOutputInfo info;
        SndMixGetOutputInfo(&info);
        // A real audio sink replaces the general name with that of its device, cut to the size of
        // m_name; other sinks keep the general one.
        if (info.sink == SNDMIX_SINK_AUDIO && info.device[0])
            StrCopyA(m_name, info.device, sizeof(m_name));
        SndReportDeviceInfo(true, 0, 0, 0);
        // SetRolloff may have been called before the output was open, so the stored value is
        // applied again here.
        DsSetRolloff(m_rolloff);
        return true;
    }

    bool Lock(SndBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2) override
    {
        return DsLock(AsDs(buffer), offset, bytes, ptr1, bytes1, ptr2, bytes2);
    }

    void Play(const SndInfo& info, const SndWaveFormat& format, SndBuffer* buffer) override
    {
        DsBuffer* b = AsDs(buffer);
        // Volume, pan, frequency and place are all set before DsPlay, so that the voice does not
        // start with the settings of an earlier use.
        DsSetVolume(b, info.effectiveVolume);
        // The pan is scaled to hundredths of a decibel, the unit of DirectSound: -0.25 becomes
        // -2500.
        if (info.flags & SND_FLAG_PAN)
            DsSetPan(b, int32_t(info.pan * 10000.0f));
        // Pitch is a factor on the sound's own rate: 22,050 Hz at pitch 1.5 plays at 33,075 Hz.
        if (info.flags & SND_FLAG_PITCH)
            DsSetFrequency(b, uint32_t(float(format.samplesPerSec) * info.pitch));
        if ((info.flags & SND_FLAG_3D) && !m_failed) {
            // With the initial settings a sound without its own range gets 600, so its minimum
            // distance is 600 * 0.15 = 90 and its maximum 600 * 15 = 9,000.
            float range = (info.flags & SND_FLAG_RANGE) ? info.range : m_defaultRange;
            DsSet3dDistances(b, range * m_minScale, range * m_maxScale);
            DsSet3dPosition(b, info.position);
            DsCommitDeferred(); // a new voice takes its place at once
        }
        // Streams loop because their buffer is a ring that is refilled while it plays. Looping and
        // timed sounds repeat until EndLoop plays the buffer again without the loop flag.
        DsPlay(b, (info.flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING)) != 0);
    }

    bool IsPlaying(SndBuffer* buffer) override { return DsIsPlaying(AsDs(buffer)); }

    void ReleaseBuffer(SndBuffer* buffer) override
    {
        DsBuffer* b = AsDs(buffer);
        // The flags must be read before DsRelease, since the last release can destroy the buffer.
        // The count drops only when no reference is left, and never below zero.
        bool hardware = (DsGetBufferFlags(b) & DS_BUFFER_HARDWARE) != 0;
        if (!DsRelease(b) && hardware && m_hardwareBuffers)
            --m_hardwareBuffers;
    }

    void SetMaxEaxLevel(unsigned level) override { m_maxEax = level; }
    void SetMaxHardwareBuffers(unsigned count) override { m_maxHardwareBuffers = count; }
    void SetOptimizeStereo(bool on) override { m_optimizeStereo = on; }

    void SetRolloff(float rolloff, float minScale, float maxScale, float defaultRange) override
    {
        m_rolloff = rolloff;
        m_minScale = minScale;
        m_maxScale = maxScale;
        m_defaultRange = defaultRange;
        // The rolloff goes to the output at once, but the scales and the default range are read
        // only by Play: voices already playing keep their distances.
        DsSetRolloff(rolloff);
    }

    void ClearFailure() override { m_failed = false; }
    void EndLoop(SndBuffer* buffer) override { DsPlay(AsDs(buffer), false); }
    void DeviceUpdate() override {}
    void SetFrequency(SndBuffer* buffer, uint32_t samplesPerSec) override
    {
        DsSetFrequency(AsDs(buffer), samplesPerSec);
    }

    void UpdateListener(const float position[3], const float forward[3]) override
    {
        const float up[3] = {0, 0, -1};
        DsSetListener(position, forward, up);
        // One commit applies the listener together with the positions that SetPosition deferred
        // since the last commit, so all of them move in the same step.
        DsCommitDeferred();
    }

    void SetReverb(const SndReverbProps&) override {}
    void SetPan(SndBuffer* buffer, float pan) override
    {
        DsSetPan(AsDs(buffer), int32_t(pan * 10000.0f));
    }
    void SetPosition(SndBuffer* buffer, const float position[3]) override
    {
        DsSet3dPosition(AsDs(buffer), position);
    }
    void SetOcclusion(SndBuffer*, const SndOcclusion&) override {}

    void SetVolume(SndBuffer* buffer, int32_t millibels) override
    {
        ASSERT_MSG(millibels <= DS_VOLUME_MAX, "volume <= DSBVOLUME_MAX");
        // Values below the minimum are raised to it, as a computed attenuation can go lower than
        // the output accepts. Values above the maximum are a caller's error.
        DsSetVolume(AsDs(buffer), millibels < DS_VOLUME_MIN ? DS_VOLUME_MIN : millibels);
    }

    void Unlock(SndBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2,
                uint32_t bytes2) override
    {
        DsUnlock(AsDs(buffer), ptr1, bytes1, ptr2, bytes2);
    }

  private:
    bool m_open = false;
    bool m_failed = false;
    bool m_optimizeStereo = false;
    char m_name[48] = "Unknown Device";
    unsigned m_hardwareBuffers = 0;
    unsigned m_maxHardwareBuffers = 256;
    unsigned m_maxEax = 5;
    float m_rolloff = 1.0f;
    float m_minScale = 0.15f;
    float m_maxScale = 15.0f;
    float m_defaultRange = 600.0f;
};

DsDev s_dsDev;

} // namespace

CSndDevice* SndGetDsDevice()
{
    return &s_dsDev;
}
