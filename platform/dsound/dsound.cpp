// The DirectSound face of the software mixer: see dsound.h.
#include "platform/dsound/dsound.h"

#include "base/rtl/list.h"
#include "base/rtl/rtlcore.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

// Gives sound buffers with DirectSound behaviour on top of the mixer's sounds and voices. A buffer
// holds a reference to a mixer sound and remembers its own settings, while its voice (-1 for none)
// comes from DsPlay, which hands the stored settings over before the voice is heard. Volume, pan
// and frequency go to the voice at once; 3D positions, distances and the listener are only stored
// until DsCommitDeferred sends them. One lock guards the settings, the listener state and the list
// of buffers that DsCommitDeferred and DsClose walk.
struct DsBuffer
{
    // Starts at 1: the creator owns the first reference and gives it back with DsRelease.
    std::atomic<uint32_t> m_refCount{1};
    TLink<DsBuffer> m_link;
    SndMixSound* m_sound = nullptr;
    SndMixFormat m_format = {};
    uint32_t m_flags = 0;
    SndMixVoice m_voice = -1;
    int32_t m_volume = 0;
    int32_t m_pan = 0;
    // 0 means no rate was set, and Apply then leaves the voice at the rate it started with.
    uint32_t m_frequency = 0;
    float m_position[3] = {};
    float m_minDistance = 1.0f;
    float m_maxDistance = 1.0e9f;
    // Marks 3D values changed since the last DsCommitDeferred.
    bool m_pending = false;
};

namespace {

std::recursive_mutex s_dsoundLock;
LIST_DECLARE(DsBuffer, m_link) s_buffers;
float s_listener[3] = {};
float s_forward[3] = {0, 1, 0};
float s_up[3] = {0, 0, -1};
float s_rolloff = 1.0f;
bool s_listenerPending = false;

// Turns hundredths of a decibel into a linear factor: 0 gives 1, -600 gives 10^-0.3, about 0.5. At
// the minimum and below the result is exactly 0, which the power alone would never reach.
float Gain(int32_t mB)
{
    return mB <= DS_VOLUME_MIN ? 0.0f : powf(10.0f, float(mB) / 2000.0f);
}

// Sends all stored settings to a new voice, 3D values not yet committed included. The caller holds
// the lock.
void Apply(DsBuffer* b)
{
    if (b->m_voice < 0)
        return;
    SndMixSetVolume(b->m_voice, Gain(b->m_volume));
    SndMixSetPan(b->m_voice, float(b->m_pan) / 10000.0f);
    if (b->m_frequency)
        SndMixSetFrequency(b->m_voice, float(b->m_frequency));
    if (b->m_flags & DS_BUFFER_CTRL_3D)
        SndMixSet3d(b->m_voice, true, b->m_position, b->m_minDistance, b->m_maxDistance,
                    (b->m_flags & DS_BUFFER_MUTE_AT_MAX) != 0);
}

} // namespace

bool DsOpen(uint32_t rate, SndMixSink sink, const char* path, bool realTime)
{
    return SndMixOpen(rate, sink, path, realTime);
}

// The voices end with the mixer, so each buffer forgets its number. The buffers themselves stay in
// the list with their sounds and references.
void DsClose()
{
    SndMixClose();
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    for (DsBuffer* b = s_buffers.Head(); b; b = s_buffers.Next(b))
        b->m_voice = -1;
}

DsBuffer* DsCreateBuffer(uint32_t flags, const SndMixFormat& format, uint32_t bytes,
                         const void* data)
{
    if (flags & DS_BUFFER_HARDWARE)
        return nullptr;
    // The buffer takes over this reference, and DsRelease returns it. Creating the sound first
    // means a failure leaves no buffer to undo.
    SndMixSound* sound = SndMixSoundCreate(format, bytes, data);
    if (!sound)
        return nullptr;
    DsBuffer* b = MEM_NEW(DsBuffer);
    b->m_sound = sound;
    b->m_format = format;
    b->m_flags = flags;
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    s_buffers.LinkTail(b);
    return b;
}

// Shares the sample data by a second reference to the same sound. Volume, pan, frequency and 3D
// settings are not copied and start at their defaults.
DsBuffer* DsDuplicateBuffer(DsBuffer* source)
{
    ASSERT(source);
    DsBuffer* b = MEM_NEW(DsBuffer);
    SndMixSoundAddRef(source->m_sound);
    b->m_sound = source->m_sound;
    b->m_format = source->m_format;
    b->m_flags = source->m_flags;
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    s_buffers.LinkTail(b);
    return b;
}

uint32_t DsGetBufferFlags(const DsBuffer* buffer)
{
    return buffer->m_flags;
}

void DsAddRef(DsBuffer* buffer)
{
    ASSERT(buffer);
    buffer->m_refCount.fetch_add(1);
}

uint32_t DsRelease(DsBuffer* buffer)
{
    ASSERT(buffer);
    // fetch_sub returns the count before the subtraction, so one less is what remains; only the
    // caller that gets 0 destroys the buffer.
    uint32_t left = buffer->m_refCount.fetch_sub(1) - 1;
    if (left)
        return left;
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    // The voice is stopped before the buffer gives up the sound it plays.
    SndMixStop(buffer->m_voice);
    SndMixSoundRelease(buffer->m_sound);
    buffer->m_link.Unlink();
    MEM_DELETE(buffer);
    return 0;
}

bool DsLock(DsBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
            void** ptr2, uint32_t* bytes2)
{
    return SndMixSoundLock(buffer->m_sound, offset, bytes, ptr1, bytes1, ptr2, bytes2);
}

void DsUnlock(DsBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2)
{
    SndMixSoundUnlock(buffer->m_sound, ptr1, bytes1, ptr2, bytes2);
}

void DsPlay(DsBuffer* buffer, bool looping)
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    // A buffer that is already playing is not restarted; only its looping changes.
    if (SndMixIsPlaying(buffer->m_voice)) {
        SndMixSetLooping(buffer->m_voice, looping);
        return;
    }
    // Starts paused, so that nothing is heard at default volume or pan before Apply has run.
    buffer->m_voice = SndMixPlay(buffer->m_sound, looping, true);
    Apply(buffer);
    SndMixSetPaused(buffer->m_voice, false);
}

void DsStop(DsBuffer* buffer)
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    SndMixStop(buffer->m_voice);
    buffer->m_voice = -1;
}

bool DsIsPlaying(DsBuffer* buffer)
{
    return SndMixIsPlaying(buffer->m_voice);
}

bool DsGetCurrentPosition(DsBuffer* buffer, uint32_t* play)
{
    *play = 0;
    return SndMixGetPosition(buffer->m_voice, play);
}

void DsSetVolume(DsBuffer* buffer, int32_t millibels)
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    buffer->m_volume = millibels < DS_VOLUME_MIN ? DS_VOLUME_MIN : millibels;
    SndMixSetVolume(buffer->m_voice, Gain(buffer->m_volume));
}

void DsSetPan(DsBuffer* buffer, int32_t pan)
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    // Limits the pan to the range that the division below maps to -1 to 1; 5000 becomes 0.5.
    buffer->m_pan = pan < -10000 ? -10000 : pan > 10000 ? 10000 : pan;
    SndMixSetPan(buffer->m_voice, float(buffer->m_pan) / 10000.0f);
}

void DsSetFrequency(DsBuffer* buffer, uint32_t samplesPerSec)
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    buffer->m_frequency = samplesPerSec;
    SndMixSetFrequency(buffer->m_voice, float(samplesPerSec));
}

void DsSet3dPosition(DsBuffer* buffer, const float position[3])
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    memcpy(buffer->m_position, position, sizeof(buffer->m_position));
    buffer->m_pending = true;
}

void DsSet3dDistances(DsBuffer* buffer, float minDistance, float maxDistance)
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    buffer->m_minDistance = minDistance;
    buffer->m_maxDistance = maxDistance;
    buffer->m_pending = true;
}

void DsSetListener(const float position[3], const float forward[3], const float up[3])
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    memcpy(s_listener, position, sizeof(s_listener));
    memcpy(s_forward, forward, sizeof(s_forward));
    memcpy(s_up, up, sizeof(s_up));
    s_listenerPending = true;
}

void DsSetRolloff(float rolloff)
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    s_rolloff = rolloff;
    s_listenerPending = true;
}

void DsCommitDeferred()
{
    std::lock_guard<std::recursive_mutex> guard(s_dsoundLock);
    // Position, orientation and rolloff share one mark, so a change to any of them sends them all.
    if (s_listenerPending) {
        SndMixSetListener(s_listener, s_forward, s_up);
        SndMixSetRolloff(s_rolloff);
        s_listenerPending = false;
    }
    for (DsBuffer* b = s_buffers.Head(); b; b = s_buffers.Next(b)) {
        if (!b->m_pending)
            continue;
        // Cleared even without a voice: the values stay stored, and Apply sends them when DsPlay
        // starts one.
        b->m_pending = false;
        if (b->m_voice >= 0 && (b->m_flags & DS_BUFFER_CTRL_3D))
            SndMixSet3d(b->m_voice, true, b->m_position, b->m_minDistance, b->m_maxDistance,
                        (b->m_flags & DS_BUFFER_MUTE_AT_MAX) != 0);
    }
}
