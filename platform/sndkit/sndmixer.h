// The software mixer under both sound faces (the sound kit's sounds and
// channels, and DirectSound's buffers): up to 128 voices of 16-bit PCM,
// mono or stereo, each with volume, pan, frequency, looping and optional 3-D
// distance attenuation and panning against one listener. Output is 16-bit
// stereo at the mixer's rate, rendered in blocks by the caller (the manual
// sink, the tests) or by the mixer's own thread in real time, and written to
// a WAV file or discarded.
//
// Play positions are in bytes of the sound's own data already mixed: data
// before a voice's position may be rewritten while it plays.
//
// Every call takes the mixer's lock and may come from any thread.
#pragma once

#include <cstdint>

const unsigned SNDMIX_VOICES = 128;
const unsigned SNDMIX_BLOCK_FRAMES = 1024;
const uint32_t SNDMIX_DEFAULT_RATE = 44100;

// Where rendered blocks go.
enum SndMixSink
{
    SNDMIX_SINK_NONE,  // rendered and discarded
    SNDMIX_SINK_WAV,   // appended to a 16-bit stereo WAV file
    SNDMIX_SINK_AUDIO, // played live by the audio device, which asks for the blocks
};

// What the output is, for reports.
struct SndMixOutputInfo
{
    SndMixSink sink;      // in effect: SNDMIX_SINK_NONE when no audio device opened
    char driver[32];      // the audio driver ("" without an audio device)
    char device[128];     // the output device's name ("" when unknown)
    unsigned deviceCount; // output devices the driver offers
    uint32_t version;     // of the audio layer: major << 16 | minor << 8 | patch
};

struct SndMixFormat
{
    uint32_t rate;     // samples per second
    uint16_t channels; // 1 or 2
};

struct SndMixSound;          // reference-counted PCM data
typedef int32_t SndMixVoice; // voice id; negative: none

// Opens the mixer. `path` names the WAV file of SNDMIX_SINK_WAV (UTF-8).
// With `realTime` a thread renders one block every block period; otherwise
// the caller renders with SndMixRender. SNDMIX_SINK_AUDIO opens the default
// output device (the audio driver may be chosen with SDL_AUDIODRIVER), whose
// callback renders the blocks; without a device the mixer falls back to
// SNDMIX_SINK_NONE (reported once per run), rendered by its own thread when
// `realTime`. False when the file cannot be made or the mixer is open
// already.
bool SndMixOpen(uint32_t rate, SndMixSink sink, const char* path, bool realTime);
// Stops the thread, finishes the WAV file and stops every voice; sounds stay
// valid until released.
void SndMixClose();
bool SndMixIsOpen();
void SndMixGetOutputInfo(SndMixOutputInfo* info);
uint32_t SndMixGetRate();

// Renders `frames` stereo frames into `out` (may be null) and into the sink.
void SndMixRender(int16_t* out, uint32_t frames);

// Sounds. A sound starts with one reference; data, when given, is copied.
SndMixSound* SndMixSoundCreate(const SndMixFormat& format, uint32_t bytes, const void* data);
void SndMixSoundAddRef(SndMixSound* sound);
void SndMixSoundRelease(SndMixSound* sound);
uint32_t SndMixSoundGetBytes(const SndMixSound* sound);
// Opens a region for writing: two parts when it wraps past the end.
bool SndMixSoundLock(SndMixSound* sound, uint32_t offset, uint32_t bytes, void** ptr1,
                     uint32_t* bytes1, void** ptr2, uint32_t* bytes2);
void SndMixSoundUnlock(SndMixSound* sound, void* ptr1, uint32_t bytes1, void* ptr2,
                       uint32_t bytes2);

// Voices. A voice holds a reference on its sound until it stops.
// -1 when all voices are busy or the mixer is closed.
SndMixVoice SndMixPlay(SndMixSound* sound, bool looping, bool paused);
void SndMixStop(SndMixVoice voice);
bool SndMixIsPlaying(SndMixVoice voice);
bool SndMixGetPosition(SndMixVoice voice, uint32_t* bytes);
void SndMixSetPaused(SndMixVoice voice, bool paused);
void SndMixSetLooping(SndMixVoice voice, bool looping);
void SndMixSetVolume(SndMixVoice voice, float gain); // linear 0..1
void SndMixSetPan(SndMixVoice voice, float pan);     // -1 left .. 1 right
void SndMixSetFrequency(SndMixVoice voice, float rate);
// 3-D voices ignore their pan; the distance gain is 1 inside minDist, falls
// as minDist / (minDist + rolloff × (d − minDist)) beyond it and holds its
// value (or is silent with muteAtMax) beyond maxDist.
void SndMixSet3d(SndMixVoice voice, bool enabled, const float pos[3], float minDist, float maxDist,
                 bool muteAtMax);
void SndMixSetPosition3d(SndMixVoice voice, const float pos[3]);
void SndMixSetListener(const float pos[3], const float forward[3], const float up[3]);
void SndMixSetRolloff(float rolloff);
unsigned SndMixGetPlayingCount();

// The gains a voice would get now (tests and diagnostics).
bool SndMixGetGains(SndMixVoice voice, float* left, float* right);
