// The DirectSound face of the software mixer: secondary buffers that each
// keep their own play state over shared PCM data, volumes in millibels, pans
// in hundredths of a decibel (-10000 .. 10000), and 3-D buffer and listener
// settings that wait for a commit. There is no hardware: buffers asked for in
// hardware are refused, and no property sets (reverb) exist.
#pragma once

#include "platform/sndkit/sndmixer.h"

#include <cstdint>

struct DsBuffer;

const uint32_t DS_BUFFER_HARDWARE = 0x1;
const uint32_t DS_BUFFER_CTRL_3D = 0x2;
const uint32_t DS_BUFFER_CTRL_PAN = 0x4;
const uint32_t DS_BUFFER_CTRL_FREQUENCY = 0x8;
const uint32_t DS_BUFFER_MUTE_AT_MAX = 0x10;

const int32_t DS_VOLUME_MIN = -10000;
const int32_t DS_VOLUME_MAX = 0;

// Opens the mixer behind the face (see SndMixOpen).
bool DsOpen(uint32_t rate, SndMixSink sink, const char* path, bool realTime);
void DsClose();

// A new buffer with one reference; data, when given, is copied. Null when
// the flags ask for hardware or the format is not 16-bit mono or stereo.
DsBuffer* DsCreateBuffer(uint32_t flags, const SndMixFormat& format, uint32_t bytes,
                         const void* data);
// A second buffer over the same data with its own play state.
DsBuffer* DsDuplicateBuffer(DsBuffer* buffer);
uint32_t DsGetBufferFlags(const DsBuffer* buffer);
void DsAddRef(DsBuffer* buffer);
// Drops a reference; the last one stops and frees the buffer.
uint32_t DsRelease(DsBuffer* buffer);

bool DsLock(DsBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
            void** ptr2, uint32_t* bytes2);
void DsUnlock(DsBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2);
// Plays from the start, or changes the looping of a buffer already playing.
void DsPlay(DsBuffer* buffer, bool looping);
void DsStop(DsBuffer* buffer);
bool DsIsPlaying(DsBuffer* buffer);
bool DsGetCurrentPosition(DsBuffer* buffer, uint32_t* play);
void DsSetVolume(DsBuffer* buffer, int32_t millibels);
void DsSetPan(DsBuffer* buffer, int32_t pan);
void DsSetFrequency(DsBuffer* buffer, uint32_t samplesPerSec);

// Deferred 3-D settings, applied by DsCommitDeferred.
void DsSet3dPosition(DsBuffer* buffer, const float position[3]);
void DsSet3dDistances(DsBuffer* buffer, float minDistance, float maxDistance);
void DsSetListener(const float position[3], const float forward[3], const float up[3]);
void DsSetRolloff(float rolloff);
void DsCommitDeferred();
