// The software mixer: see sndmixer.h.
#include "platform/sndkit/sndmixer.h"

#include "base/os/win32/exe/errdump/ederror.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "platform/sdl/sdlsubsys.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// A reference-counted block of 16-bit samples. The creator holds one reference and each voice
// playing the sound holds another, so the data outlives the creator's release until the last voice
// stops.
struct SndMixSound
{
    std::atomic<uint32_t> m_refCount;
    SndMixFormat m_format;
    uint32_t m_blockAlign;
    // A whole multiple of m_blockAlign, so m_bytes / m_blockAlign is the exact number of frames.
    uint32_t m_bytes;
    uint8_t* m_data;
};

namespace {

struct Voice
{
    // Goes up whenever the voice stops. Part of the handle, it makes handles to earlier uses of
    // the same slot invalid.
    uint32_t m_generation = 0;
    SndMixSound* m_sound = nullptr; // null: free
    bool m_paused = false;
    bool m_looping = false;
    double m_frame = 0; // play position in frames of the sound
    float m_gain = 1.0f;
    float m_pan = 0.0f;
    // Frames of the sound per second; 0 or less means the sound's own rate.
    float m_rate = 0.0f;
    bool m_is3d = false;
    bool m_muteAtMax = false;
    float m_pos[3] = {};
    float m_minDist = 1.0f;
    float m_maxDist = 1.0e9f;
};

struct Mixer
{
    // Guards the voices, the listener and the output state. Functions ending in Locked expect it
    // to be held and must not take it again, as the mutex is not recursive.
    std::mutex m_lock;
    bool m_open = false;
    uint32_t m_rate = SNDMIX_DEFAULT_RATE;
    SndMixSink m_sink = SNDMIX_SINK_NONE;
    FILE* m_wav = nullptr;
    uint64_t m_wavFrames = 0;
    Voice m_voices[SNDMIX_VOICES];
    float m_listenerPos[3] = {};
    float m_right[3] = {1, 0, 0};
    float m_rolloff = 1.0f;
    // Working buffers kept between blocks, so that rendering at a steady block size does not
    // allocate each time.
    std::vector<float> m_accum;
    std::vector<int16_t> m_block;
    // Real-time rendering.
    std::thread m_thread;
    // Guards only m_threadStop. It is separate from m_lock so that waiting for the next block does
    // not hold up the mixer.
    std::mutex m_threadLock;
    std::condition_variable m_threadWake;
    bool m_threadStop = false;
    // Live output.
    SDL_AudioDeviceID m_device = 0;
    bool m_audioInit = false;
    // Set at the first failure to open the device and not reset, so repeated attempts log only
    // once.
    bool m_fallbackReported = false;
    SndMixOutputInfo m_info = {};
};

Mixer s_mixer;

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The 44-byte header of a 16-bit stereo PCM WAV file holding `frames`.
void WavHeader(uint8_t header[44], uint32_t rate, uint64_t frames)
{
    uint64_t data = frames * 4;
    // The WAV size fields have 32 bits. The cap leaves room for the 36 header bytes added below:
    // 0xFFFFFFD3 + 36 is 0xFFFFFFF7, which still fits.
    uint32_t dataBytes = data > 0xFFFFFFD3u ? 0xFFFFFFD3u : uint32_t(data);
    memcpy(header, "RIFF", 4);
    PutU32(header + 4, 36 + dataBytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, 16);
    // Format 1 is plain PCM, followed by two channels. A frame is 4 bytes, hence rate * 4 bytes
    // per second.
    PutU16(header + 20, 1);
    PutU16(header + 22, 2);
    PutU32(header + 24, rate);
    PutU32(header + 28, rate * 4);
    PutU16(header + 32, 4);
    PutU16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    PutU32(header + 40, dataBytes);
}

void ReleaseLocked(SndMixSound* sound)
{
    if (sound->m_refCount.fetch_sub(1) == 1) {
        MEM_FREE(sound->m_data);
        MEM_FREE(sound);
    }
}

// Gives up the voice's reference, which may free the sound, so callers must not use the sound
// afterwards. Stopping a free voice does nothing and leaves the generation alone.
void StopLocked(Voice* v)
{
    if (!v->m_sound)
        return;
    ReleaseLocked(v->m_sound);
    v->m_sound = nullptr;
    ++v->m_generation;
}

// Splits a handle into slot (low 8 bits) and generation (the 23 bits above): 773 is slot 5 in
// generation 3. Null for negative handles, free slots and handles whose voice has stopped since.
Voice* Find(SndMixVoice id)
{
    if (id < 0)
        return nullptr;
    unsigned index = unsigned(id) & 0xFF;
    if (index >= SNDMIX_VOICES)
        return nullptr;
    Voice* v = &s_mixer.m_voices[index];
    if (!v->m_sound || (v->m_generation & 0x7FFFFF) != (unsigned(id) >> 8))
        return nullptr;
    return v;
}

// Works out the volume of both channels. A 3D voice replaces its own pan by one derived from the
// listener's position, while its gain is multiplied by the attenuation.
void ComputeGains(const Voice& v, float* left, float* right)
{
    float gain = v.m_gain;
    float pan = v.m_pan;
    if (v.m_is3d) {
        float d[3];
        for (int i = 0; i < 3; ++i)
            d[i] = v.m_pos[i] - s_mixer.m_listenerPos[i];
        float dist = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        float minDist = v.m_minDist > 0 ? v.m_minDist : 1.0f;
        float att = 1.0f;
        if (v.m_muteAtMax && dist > v.m_maxDist)
            att = 0.0f;
        else {
            // Full volume up to minDist, then falling, and constant from maxDist on. With minDist
            // 1, rolloff 1 and distance 3 the factor is 1 / (1 + 1 * 2), a third.
            float clamped = dist < v.m_maxDist ? dist : v.m_maxDist;
            if (clamped > minDist)
                att = minDist / (minDist + s_mixer.m_rolloff * (clamped - minDist));
        }
        gain *= att;
        pan = 0.0f;
        // At the listener's own position there is no direction, so the sound stays centred and
        // nothing is divided by zero.
        if (dist > 1.0e-3f) {
            const float* r = s_mixer.m_right;
            // Projecting the direction on the right-hand vector gives -1 to 1. The factor keeps
            // some sound in the far ear: straight to the right, the left channel still gets 0.3.
            pan = 0.7f * (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / dist;
        }
    }
    // Panning lowers only the opposite channel: a pan of 0.5 gives left 0.5 and right 1.
    // SndMixSetPan stores its value unchecked, so the range is enforced here.
    if (pan < -1.0f)
        pan = -1.0f;
    if (pan > 1.0f)
        pan = 1.0f;
    *left = gain * (pan > 0 ? 1.0f - pan : 1.0f);
    *right = gain * (pan < 0 ? 1.0f + pan : 1.0f);
}

// Adds one voice to the accumulator, resampling by linear interpolation between neighbouring
// frames. Stops the voice when a sound that does not loop runs out.
void MixVoice(Voice* v, float* accum, uint32_t frames)
{
    SndMixSound* s = v->m_sound;
    uint32_t channels = s->m_format.channels;
    uint32_t total = s->m_bytes / s->m_blockAlign;
    if (!total) {
        StopLocked(v);
        return;
    }
    float left, right;
    ComputeGains(*v, &left, &right);
    // Brings samples to the range -1 to 1; RenderLocked scales the sum back.
    left /= 32768.0f;
    right /= 32768.0f;
    // Frames of the sound per output frame: a 22050 Hz sound in a 44100 Hz mix advances by 0.5, so
    // every second output frame is a blend of two.
    double step = double(v->m_rate > 0 ? v->m_rate : s->m_format.rate) / s_mixer.m_rate;
    const int16_t* pcm = reinterpret_cast<const int16_t*>(s->m_data);
    double frame = v->m_frame;
    for (uint32_t i = 0; i < frames; ++i) {
        uint32_t a = uint32_t(frame);
        float t = float(frame - a);
        uint32_t b = a + 1;
        bool bValid = true;
        // Past the last frame, a looping sound blends into its first frame and any other into
        // silence.
        if (b >= total) {
            b = 0;
            bValid = v->m_looping;
        }
        float l0, r0, l1 = 0, r1 = 0;
        if (channels == 2) {
            l0 = pcm[2 * a];
            r0 = pcm[2 * a + 1];
            if (bValid) {
                l1 = pcm[2 * b];
                r1 = pcm[2 * b + 1];
            }
        } else {
            l0 = r0 = pcm[a];
            if (bValid)
                l1 = r1 = pcm[b];
        }
        accum[2 * i] += (l0 + (l1 - l0) * t) * left;
        accum[2 * i + 1] += (r0 + (r1 - r0) * t) * right;
        frame += step;
        if (frame >= total) {
            if (!v->m_looping) {
                StopLocked(v);
                // The sound may have been freed by the stop, and the voice's position no longer
                // matters.
                return;
            }
            // Takes off all whole rounds at once, for steps longer than the sound: with 100
            // frames, 250.5 becomes 50.5.
            frame -= total * std::floor(frame / total);
        }
    }
    v->m_frame = frame;
}

// Mixes every playing voice into a block, clamps it and appends it to the WAV file if one is open.
// With a null out the samples go to an internal buffer, so voices advance and the file grows
// without a receiver.
void RenderLocked(int16_t* out, uint32_t frames)
{
    std::vector<float>& accum = s_mixer.m_accum;
    accum.assign(size_t(frames) * 2, 0.0f);
    for (Voice& v : s_mixer.m_voices)
        if (v.m_sound && !v.m_paused)
            MixVoice(&v, accum.data(), frames);
    std::vector<int16_t>& block = s_mixer.m_block;
    if (!out) {
        block.resize(size_t(frames) * 2);
        out = block.data();
    }
    for (size_t i = 0; i < size_t(frames) * 2; ++i) {
        float x = accum[i] * 32768.0f;
        // Clamped before the conversion, since several loud voices can add up to more than 16 bits
        // hold.
        out[i] = int16_t(x > 32767.0f ? 32767 : x < -32768.0f ? -32768 : int(lrintf(x)));
    }
    if (s_mixer.m_wav) {
        // A fixed buffer on the stack, so longer requests are written in pieces. PutU16 gives the
        // file little-endian samples on any machine.
        uint8_t bytes[4 * SNDMIX_BLOCK_FRAMES];
        for (uint32_t done = 0; done < frames;) {
            uint32_t n = frames - done < SNDMIX_BLOCK_FRAMES ? frames - done : SNDMIX_BLOCK_FRAMES;
            for (uint32_t i = 0; i < n * 2; ++i)
                PutU16(bytes + 2 * i, uint16_t(out[2 * size_t(done) + i]));
            fwrite(bytes, 4, n, s_mixer.m_wav);
            done += n;
        }
        s_mixer.m_wavFrames += frames;
    }
}

// Renders a block per period until SndMixClose sets the stop flag. It releases m_threadLock before
// taking m_lock, so it never holds both.
void ThreadProc()
{
    ErrThreadAltStack altStack;
    ErrThreadAltStackInstall(&altStack);
    using Clock = std::chrono::steady_clock;
    auto period =
        std::chrono::microseconds(uint64_t(SNDMIX_BLOCK_FRAMES) * 1000000 / s_mixer.m_rate);
    auto next = Clock::now();
    std::unique_lock<std::mutex> wait(s_mixer.m_threadLock);
    while (!s_mixer.m_threadStop) {
        wait.unlock();
        {
            std::lock_guard<std::mutex> guard(s_mixer.m_lock);
            RenderLocked(nullptr, SNDMIX_BLOCK_FRAMES);
        }
        // The deadline moves on by whole periods and not from the current time, so delays do not
        // add up. After a late block the wait returns at once and the thread catches up.
        next += period;
        wait.lock();
        // The predicate guards against spurious wakeups and lets a stop request end the wait
        // early.
        s_mixer.m_threadWake.wait_until(wait, next, [] { return s_mixer.m_threadStop; });
    }
    wait.unlock();
    ErrThreadAltStackRemove(&altStack);
}

// The audio device's thread asks for the next block.
void AudioCallback(void*, Uint8* stream, int len)
{
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    // A stereo frame of 16-bit samples is 4 bytes.
    RenderLocked(reinterpret_cast<int16_t*>(stream), uint32_t(len) / 4);
}

void CopyText(char* to, size_t size, const char* from)
{
    snprintf(to, size, "%s", from ? from : "");
}

// Opens the default output device for 16-bit stereo at rate; false (and
// nothing open) without one.
bool OpenAudio(uint32_t rate)
{
    if (!SdlInitSubSystem(SDL_INIT_AUDIO)) {
        if (!s_mixer.m_fallbackReported)
            LogMsg(2, "Sound: no audio driver (%s); the sound is not played", SDL_GetError());
        s_mixer.m_fallbackReported = true;
        return false;
    }
    SDL_AudioSpec want = {};
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = uint16_t(SNDMIX_BLOCK_FRAMES);
    want.callback = AudioCallback;
    SDL_AudioSpec have = {};
    // The audio layer converts when the device wants another format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        if (!s_mixer.m_fallbackReported)
            LogMsg(2, "Sound: no audio device (%s); the sound is not played", SDL_GetError());
        s_mixer.m_fallbackReported = true;
        // Pairs with the successful start above; on success SndMixClose does this instead.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    s_mixer.m_device = device;
    s_mixer.m_audioInit = true;
    SndMixOutputInfo& info = s_mixer.m_info;
    CopyText(info.driver, sizeof(info.driver), SDL_GetCurrentAudioDriver());
    const int count = SDL_GetNumAudioDevices(0);
    // SDL gives a negative count when it cannot list the devices; that is reported as 0.
    info.deviceCount = count > 0 ? unsigned(count) : 0;
    char* name = nullptr;
    SDL_AudioSpec format;
    if (SDL_GetDefaultAudioInfo(&name, &format, 0) == 0 && name) {
        CopyText(info.device, sizeof(info.device), name);
        // The name from SDL_GetDefaultAudioInfo belongs to the caller, while the one from
        // SDL_GetAudioDeviceName stays SDL's.
        SDL_free(name);
    } else if (count > 0) {
        CopyText(info.device, sizeof(info.device), SDL_GetAudioDeviceName(0, 0));
    }
    return true;
}

} // namespace

// Opens the mixer for one sink; false if it is already open, the rate is 0 or the WAV file cannot
// be created. Without a usable audio device it still succeeds with no sink, and realTime then
// decides whether a thread keeps the voices moving.
bool SndMixOpen(uint32_t rate, SndMixSink sink, const char* path, bool realTime)
{
    std::unique_lock<std::mutex> guard(s_mixer.m_lock);
    if (s_mixer.m_open || !rate)
        return false;
    s_mixer.m_info = {};
    SDL_version linked;
    SDL_GetVersion(&linked);
    s_mixer.m_info.version =
        uint32_t(linked.major) << 16 | uint32_t(linked.minor) << 8 | uint32_t(linked.patch);
    if (sink == SNDMIX_SINK_AUDIO) {
        if (OpenAudio(rate))
            realTime = false; // the device's callback keeps the time
        else
            sink = SNDMIX_SINK_NONE;
    }
    if (sink == SNDMIX_SINK_WAV) {
        ASSERT(path);
        s_mixer.m_wav = fopen(path, "wb");
        if (!s_mixer.m_wav)
            return false;
        uint8_t header[44];
        // Reserves the header's place with a length of 0; SndMixClose writes the real length once
        // it is known.
        WavHeader(header, rate, 0);
        fwrite(header, 1, sizeof(header), s_mixer.m_wav);
        s_mixer.m_wavFrames = 0;
    }
    s_mixer.m_rate = rate;
    s_mixer.m_sink = sink;
    s_mixer.m_info.sink = sink;
    s_mixer.m_open = true;
    if (realTime) {
        s_mixer.m_threadStop = false;
        // The thread starts while m_lock is held, so its first block waits until this function is
        // done.
        s_mixer.m_thread = std::thread(ThreadProc);
    }
    if (s_mixer.m_device) {
        // The callback takes the lock: start it with the lock released.
        const SDL_AudioDeviceID device = s_mixer.m_device;
        guard.unlock();
        // SDL opens devices paused, so no callback has run before this.
        SDL_PauseAudioDevice(device, 0);
    }
    return true;
}

void SndMixClose()
{
    // Closing the device waits for its callback, which takes the lock.
    SDL_AudioDeviceID device = 0;
    bool audioInit = false;
    {
        std::lock_guard<std::mutex> guard(s_mixer.m_lock);
        device = s_mixer.m_device;
        audioInit = s_mixer.m_audioInit;
        s_mixer.m_device = 0;
        s_mixer.m_audioInit = false;
    }
    if (device)
        SDL_CloseAudioDevice(device);
    if (audioInit)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Joined without m_lock held, because the thread needs that lock to finish its current block.
    if (s_mixer.m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> wait(s_mixer.m_threadLock);
            s_mixer.m_threadStop = true;
        }
        s_mixer.m_threadWake.notify_all();
        s_mixer.m_thread.join();
    }
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    // From here neither the callback nor the thread renders any more. Stopping the voices releases
    // their sounds and invalidates all handles.
    for (Voice& v : s_mixer.m_voices)
        StopLocked(&v);
    if (s_mixer.m_wav) {
        uint8_t header[44];
        WavHeader(header, s_mixer.m_rate, s_mixer.m_wavFrames);
        fseek(s_mixer.m_wav, 0, SEEK_SET);
        fwrite(header, 1, sizeof(header), s_mixer.m_wav);
        fclose(s_mixer.m_wav);
        s_mixer.m_wav = nullptr;
    }
    s_mixer.m_open = false;
}

bool SndMixIsOpen()
{
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    return s_mixer.m_open;
}

void SndMixGetOutputInfo(SndMixOutputInfo* info)
{
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    *info = s_mixer.m_info;
    // A closed mixer reports no sink, though the other fields keep the values of the last opening.
    info->sink = s_mixer.m_open ? s_mixer.m_sink : SNDMIX_SINK_NONE;
}

uint32_t SndMixGetRate()
{
    return s_mixer.m_rate;
}

void SndMixRender(int16_t* out, uint32_t frames)
{
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    RenderLocked(out, frames);
}

SndMixSound* SndMixSoundCreate(const SndMixFormat& format, uint32_t bytes, const void* data)
{
    if (format.channels < 1 || format.channels > 2 || !format.rate)
        return nullptr;
    SndMixSound* s = static_cast<SndMixSound*>(MEM_ALLOC_ZERO(sizeof(SndMixSound)));
    // The memory comes from the allocator, so the atomic has to be constructed in place, holding
    // the creator's reference.
    new (&s->m_refCount) std::atomic<uint32_t>(1);
    s->m_format = format;
    s->m_blockAlign = 2u * format.channels;
    // An incomplete last frame is cut off: 1003 bytes of stereo become 1000.
    s->m_bytes = bytes - bytes % s->m_blockAlign;
    // An empty sound gets one byte, so the request is never for 0 bytes. MixVoice stops such a
    // sound at once.
    s->m_data = static_cast<uint8_t*>(MEM_ALLOC_ZERO(s->m_bytes ? s->m_bytes : 1));
    if (data)
        memcpy(s->m_data, data, s->m_bytes);
    return s;
}

void SndMixSoundAddRef(SndMixSound* sound)
{
    ASSERT(sound);
    sound->m_refCount.fetch_add(1);
}

void SndMixSoundRelease(SndMixSound* sound)
{
    ASSERT(sound);
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    ReleaseLocked(sound);
}

uint32_t SndMixSoundGetBytes(const SndMixSound* sound)
{
    return sound->m_bytes;
}

// Gives direct access to a range that may run past the end and continue at the start. For a sound
// of 1000 bytes, offset 900 and 300 bytes give 100 bytes at 900 and 200 at the beginning. Despite
// the name no lock is held afterwards.
bool SndMixSoundLock(SndMixSound* sound, uint32_t offset, uint32_t bytes, void** ptr1,
                     uint32_t* bytes1, void** ptr2, uint32_t* bytes2)
{
    ASSERT(sound);
    *ptr1 = *ptr2 = nullptr;
    *bytes1 = *bytes2 = 0;
    if (offset >= sound->m_bytes || bytes > sound->m_bytes)
        return false;
    *ptr1 = sound->m_data + offset;
    if (offset + bytes <= sound->m_bytes) {
        *bytes1 = bytes;
    } else {
        *bytes1 = sound->m_bytes - offset;
        *ptr2 = sound->m_data;
        *bytes2 = bytes - *bytes1;
    }
    return true;
}

void SndMixSoundUnlock(SndMixSound*, void*, uint32_t, void*, uint32_t) {}

// Starts the sound on the first free voice, which takes a reference of its own; -1 if the mixer is
// closed or all voices are busy.
SndMixVoice SndMixPlay(SndMixSound* sound, bool looping, bool paused)
{
    ASSERT(sound);
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    if (!s_mixer.m_open)
        return -1;
    for (unsigned i = 0; i < SNDMIX_VOICES; ++i) {
        Voice& v = s_mixer.m_voices[i];
        if (v.m_sound)
            continue;
        uint32_t generation = v.m_generation;
        // Resets all settings left by the previous sound, but the generation has to survive or old
        // handles would match again.
        v = Voice();
        v.m_generation = generation;
        sound->m_refCount.fetch_add(1);
        v.m_sound = sound;
        v.m_looping = looping;
        v.m_paused = paused;
        v.m_rate = float(sound->m_format.rate);
        // Only 23 bits of the generation are used, so the handle stays positive and cannot be
        // mistaken for -1.
        return SndMixVoice(((generation & 0x7FFFFF) << 8) | i);
    }
    return -1;
}

// Takes the lock until the end of the calling function and looks the voice up. It ends in an open
// return, so what follows is the result for an invalid handle: nothing in void functions, false in
// the others.
#define WITH_VOICE(id)                                                                             \
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);                                             \
    Voice* v = Find(id);                                                                           \
    if (!v)                                                                                        \
    return

void SndMixStop(SndMixVoice voice)
{
    WITH_VOICE(voice);
    StopLocked(v);
}

bool SndMixIsPlaying(SndMixVoice voice)
{
    WITH_VOICE(voice) false;
    // A paused voice counts as playing, since it still holds its sound.
    return true;
}

bool SndMixGetPosition(SndMixVoice voice, uint32_t* bytes)
{
    WITH_VOICE(voice) false;
    *bytes = uint32_t(v->m_frame) * v->m_sound->m_blockAlign;
    // The position moves on a block at a time and is rounded down to whole frames: frame 100.7 of
    // a stereo sound gives 400 bytes.
    return true;
}

void SndMixSetPaused(SndMixVoice voice, bool paused)
{
    WITH_VOICE(voice);
    v->m_paused = paused;
}

void SndMixSetLooping(SndMixVoice voice, bool looping)
{
    WITH_VOICE(voice);
    v->m_looping = looping;
}

void SndMixSetVolume(SndMixVoice voice, float gain)
{
    WITH_VOICE(voice);
    v->m_gain = gain < 0 ? 0 : gain > 1 ? 1 : gain;
}

void SndMixSetPan(SndMixVoice voice, float pan)
{
    WITH_VOICE(voice);
    v->m_pan = pan;
}

void SndMixSetFrequency(SndMixVoice voice, float rate)
{
    WITH_VOICE(voice);
    // The lower limit keeps the rate above 0, which MixVoice would take as the sound's own rate.
    v->m_rate = rate > 100.0f ? rate : 100.0f;
}

void SndMixSet3d(SndMixVoice voice, bool enabled, const float pos[3], float minDist, float maxDist,
                 bool muteAtMax)
{
    WITH_VOICE(voice);
    v->m_is3d = enabled;
    // A null pos keeps the position set before.
    if (pos)
        memcpy(v->m_pos, pos, sizeof(v->m_pos));
    v->m_minDist = minDist;
    v->m_maxDist = maxDist;
    v->m_muteAtMax = muteAtMax;
}

void SndMixSetPosition3d(SndMixVoice voice, const float pos[3])
{
    WITH_VOICE(voice);
    memcpy(v->m_pos, pos, sizeof(v->m_pos));
}

void SndMixSetListener(const float pos[3], const float forward[3], const float up[3])
{
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    memcpy(s_mixer.m_listenerPos, pos, sizeof(s_mixer.m_listenerPos));
    // Right-hand side of a listener in the left-handed world: up × forward.
    float r[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                  up[0] * forward[1] - up[1] * forward[0]};
    float len = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // If up and forward are parallel or zero there is no right-hand side, and the previous one is
    // kept. With up (0,1,0) and forward (0,0,1) the result is (1,0,0), the default.
    if (len > 1.0e-6f)
        for (int i = 0; i < 3; ++i)
            s_mixer.m_right[i] = r[i] / len;
}

void SndMixSetRolloff(float rolloff)
{
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    // A negative rolloff could bring the divisor in ComputeGains to zero; 0 itself turns the
    // distance falloff off.
    s_mixer.m_rolloff = rolloff < 0 ? 0 : rolloff;
}

unsigned SndMixGetPlayingCount()
{
    std::lock_guard<std::mutex> guard(s_mixer.m_lock);
    unsigned n = 0;
    for (const Voice& v : s_mixer.m_voices)
        n += v.m_sound != nullptr;
    return n;
}

bool SndMixGetGains(SndMixVoice voice, float* left, float* right)
{
    WITH_VOICE(voice) false;
    ComputeGains(*v, left, right);
    return true;
}
