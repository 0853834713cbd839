// The mute device, which plays every sound in silence with simulated play
// positions, and the null device, which is sound switched off.
#include "base/rtl/rtlcore.h"
#include "engine/sound/sndint.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Stands in for real sound output in two ways. The mute device keeps a list of sounds and moves
// each playing one forward by the engine clock and its own byte rate, so code that waits for a
// sound to end or reads its position still works without audio. Lock hands out one scratch block
// shared by the whole device, and whatever is written there is dropped. The null device refuses
// each request and holds no state. Both are single static objects, and the engine tells that sound
// is off by comparing its device pointer with the null one.
const uint32_t MUTE_SCRATCH_BYTES = 4410000;

struct MuteSound
{
    // Starts at 1, which is the reference CreateSound hands to its caller.
    std::atomic<uint32_t> m_refCount{1};
    TLink<MuteSound> m_link;
    SndWaveFormat m_format = {};
    uint32_t m_flags = 0;
    bool m_playing = false;
    // While set, the position wraps at m_size; once EndLoop clears it, the sound plays on to its
    // next end and stops there.
    bool m_looping = false;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
};

// SndBuffer is only an opaque name here: CreateSound casts a MuteSound to it and this casts back,
// so a buffer made by another device must not reach these methods.
MuteSound* AsMute(SndBuffer* buffer)
{
    ASSERT(buffer);
    return reinterpret_cast<MuteSound*>(buffer);
}

class MuteDev final : public CSndDevice
{
  public:
    void AddRefBuffer(SndBuffer* buffer) override { AsMute(buffer)->m_refCount.fetch_add(1); }
    SndBuffer* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                           const void*) override
    {
        // The sample data is ignored; format, flags and size are enough to simulate playback. The
        // fields are filled in before the sound is linked, so AdvanceAll cannot meet a half-built
        // entry.
        MuteSound* s = MEM_NEW(MuteSound);
        s->m_format = format;
        s->m_flags = flags;
        // Timed and streaming sounds wrap like looping ones, so reaching the end of their buffer
        // does not end them.
        s->m_looping = (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING)) != 0;
        s->m_size = bytes;
        std::lock_guard<std::mutex> guard(m_lock);
        m_sounds.LinkTail(s);
        return reinterpret_cast<SndBuffer*>(s);
    }
    void Shutdown() override
    {
        MEM_FREE(m_scratch);
        m_scratch = nullptr;
        // Zeroing the size makes a later Lock allocate a new block, since any byte count is at
        // least 0.
        m_scratchBytes = 0;
    }
    SndBuffer* DuplicateBuffer(SndBuffer* buffer) override
    {
        // A duplicate is the same object with one more reference, so it shares position and
        // playing state with the original and needs its own ReleaseBuffer.
        AddRefBuffer(buffer);
        return buffer;
    }
    bool HasFailed() override { return false; }
    unsigned GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return "Unknown Device"; }
    unsigned GetEaxLevel() override { return 0; }
    unsigned GetHardware2dVoices() override { return 0; }
    unsigned GetHardware3dVoices() override { return 0; }
    bool GetPlayPosition(SndBuffer* buffer, uint32_t* bytes) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        *bytes = AsMute(buffer)->m_position;
        return true;
    }
    unsigned GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return "Unknown Vendor"; }
    bool Init() override
    {
        if (!m_scratch) {
            m_scratch = MEM_ALLOC_ZERO(MUTE_SCRATCH_BYTES);
            m_scratchBytes = MUTE_SCRATCH_BYTES;
        }
        // Starts the clock here, so the first advance does not count time from before the device
        // was started.
        m_lastAdvance = SndGetTime();
        return true;
    }
    bool Lock(SndBuffer*, uint32_t, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
              uint32_t* bytes2) override
    {
        // There is one scratch block for all buffers, so only one Lock may be open at a time; each
        // must be paired with Unlock before the next.
        bool wasLocked = m_bufferLocked.exchange(true);
        ASSERT_MSG(!wasLocked, "!s_bufferLocked");
        // Grows the block with 4096 bytes to spare: a request for 4410000 bytes reaches the
        // starting size and gives a block of 4414096. The old contents are not kept, which does no
        // harm as nothing reads them. The region comes back in one piece, with the second pointer
        // null.
        if (bytes >= m_scratchBytes) {
            MEM_FREE(m_scratch);
            m_scratchBytes = bytes + 4096;
            m_scratch = MEM_ALLOC_ZERO(m_scratchBytes);
        }
        *ptr1 = m_scratch;
        *bytes1 = bytes;
        *ptr2 = nullptr;
        *bytes2 = 0;
        return true;
    }
    void Play(const SndInfo&, const SndWaveFormat&, SndBuffer* buffer) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        MuteSound* s = AsMute(buffer);
        // Playing again restarts from the beginning, even if the sound is still running.
        s->m_position = 0;
        s->m_playing = true;
    }
    bool IsPlaying(SndBuffer* buffer) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return AsMute(buffer)->m_playing;
    }
    void ReleaseBuffer(SndBuffer* buffer) override
    {
        MuteSound* s = AsMute(buffer);
        // fetch_sub returns the count before the decrement, so just one caller sees 1 and destroys
        // the sound, even when several threads release together.
        uint32_t prevCount = s->m_refCount.fetch_sub(1);
        ASSERT(prevCount);
        if (prevCount == 1) {
            ASSERT_MSG(!s->m_refCount, "!m_refCount");
            {
                // Unlinking under the lock keeps AdvanceAll from walking through a node as it
                // leaves the list. Once unlinked, the sound can be deleted outside the lock.
                std::lock_guard<std::mutex> guard(m_lock);
                s->m_link.Unlink();
            }
            MEM_DELETE(s);
        }
    }
    void SetMaxEaxLevel(unsigned) override {}
    void SetMaxHardwareBuffers(unsigned) override {}
    void SetOptimizeStereo(bool) override {}
    void SetRolloff(float, float, float, float) override {}
    void ClearFailure() override {}
    void EndLoop(SndBuffer* buffer) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        AsMute(buffer)->m_looping = false;
    }
    // Positions follow the engine's clock. They move by the time since the
    // last advance (not by the last frame alone), since the listener is sent
    // only on voice re-sorts, which come every few frames.
    void DeviceUpdate() override { AdvanceAll(); }
    void SetFrequency(SndBuffer*, uint32_t) override {}
    void UpdateListener(const float*, const float*) override { AdvanceAll(); }
    void SetReverb(const SndReverbProps&) override {}
    void SetPan(SndBuffer*, float) override {}
    void SetPosition(SndBuffer*, const float*) override {}
    void SetOcclusion(SndBuffer*, const SndOcclusion&) override {}
    void SetVolume(SndBuffer*, int32_t) override {}
    void Unlock(SndBuffer*, void*, uint32_t, void*, uint32_t) override
    {
        bool wasLocked = m_bufferLocked.exchange(false);
        ASSERT_MSG(wasLocked, "s_bufferLocked");
    }

  private:
    void AdvanceAll()
    {
        uint32_t now = SndGetTime();
        // Unsigned subtraction stays right when the millisecond clock wraps. If both
        // UpdateListener and DeviceUpdate run in one frame, the second finds 0 ms and returns, so
        // time is not counted twice.
        uint32_t ms = now - m_lastAdvance;
        m_lastAdvance = now;
        if (!ms)
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        for (MuteSound* s = m_sounds.Head(); s; s = m_sounds.Next(s)) {
            if (!s->m_playing)
                continue;
            // The product is taken in 64 bits because 32 would overflow after a long gap, at
            // 176400 bytes per second after some 24 seconds. At that rate 16 ms adds 2822 bytes.
            uint64_t pos = s->m_position + uint64_t(ms) * s->m_format.avgBytesPerSec / 1000;
            if (pos >= s->m_size) {
                if (s->m_looping && s->m_size) {
                    // Keeps the overshoot: in a 10000-byte loop, 9000 plus 2822 lands on 1822.
                    pos %= s->m_size;
                } else {
                    s->m_playing = false;
                    // A finished sound rests on its last byte, 9999 for a size of 10000, and an
                    // empty one on 0, which also avoids a modulo by zero above.
                    pos = s->m_size ? s->m_size - 1 : 0;
                }
            }
            s->m_position = uint32_t(pos);
        }
    }

    // Guards the list and each sound's playing, looping and position fields. Reference counts are
    // atomic and need no lock.
    std::mutex m_lock;
    LIST_DECLARE(MuteSound, m_link) m_sounds;
    void* m_scratch = nullptr;
    uint32_t m_scratchBytes = 0;
    std::atomic<bool> m_bufferLocked{false};
    uint32_t m_lastAdvance = 0;
};

// Ignores its buffer arguments, so the null buffers it returns can be passed back to it. Init
// reports failure, which is why SndInit returns before starting a device when sound is switched
// off.
class NullDev final : public CSndDevice
{
  public:
    void AddRefBuffer(SndBuffer*) override {}
    SndBuffer* CreateSound(uint32_t, const SndWaveFormat&, uint32_t, const void*) override
    {
        return nullptr;
    }
    void Shutdown() override {}
    SndBuffer* DuplicateBuffer(SndBuffer*) override { return nullptr; }
    bool HasFailed() override { return false; }
    unsigned GetHardwareBufferCount() override { return 0; }
    const char* GetDeviceName() override { return "Unknown Device"; }
    unsigned GetEaxLevel() override { return 0; }
    unsigned GetHardware2dVoices() override { return 0; }
    unsigned GetHardware3dVoices() override { return 0; }
    bool GetPlayPosition(SndBuffer*, uint32_t* bytes) override
    {
        *bytes = 0;
        return false;
    }
    unsigned GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return "Unknown Vendor"; }
    bool Init() override { return false; }
    bool Lock(SndBuffer*, uint32_t, uint32_t, void** ptr1, uint32_t* bytes1, void** ptr2,
              uint32_t* bytes2) override
    {
        *ptr1 = *ptr2 = nullptr;
        *bytes1 = *bytes2 = 0;
        return false;
    }
    void Play(const SndInfo&, const SndWaveFormat&, SndBuffer*) override {}
    bool IsPlaying(SndBuffer*) override { return false; }
    void ReleaseBuffer(SndBuffer*) override {}
    void SetMaxEaxLevel(unsigned) override {}
    void SetMaxHardwareBuffers(unsigned) override {}
    void SetOptimizeStereo(bool) override {}
    void SetRolloff(float, float, float, float) override {}
    void ClearFailure() override {}
    void EndLoop(SndBuffer*) override {}
    void DeviceUpdate() override {}
    void SetFrequency(SndBuffer*, uint32_t) override {}
    void UpdateListener(const float*, const float*) override {}
    void SetReverb(const SndReverbProps&) override {}
    void SetPan(SndBuffer*, float) override {}
    void SetPosition(SndBuffer*, const float*) override {}
    void SetOcclusion(SndBuffer*, const SndOcclusion&) override {}
    void SetVolume(SndBuffer*, int32_t) override {}
    void Unlock(SndBuffer*, void*, uint32_t, void*, uint32_t) override {}
};

MuteDev s_muteDev;
NullDev s_nullDev;

} // namespace

CSndDevice* SndGetMuteDevice()
{
    return &s_muteDev;
}

CSndDevice* SndGetNullDevice()
{
    return &s_nullDev;
}
