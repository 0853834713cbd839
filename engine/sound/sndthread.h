// The decode thread "DsDecodeThread": whole-file decodes, streams that keep
// their device ring buffers filled, and fades of stopped sounds. The game
// thread creates tasks and polls them through HDecodeTask handles.
#pragma once

#include "engine/sound/sndint.h"

typedef void (*SndTaskDoneProc)(void* argument);

bool SndThreadStart();
void SndThreadStop();
bool SndThreadIsRunning();
// Decodes `data` whole into one device buffer, or streams it (flags with
// SND_FLAG_STREAMING). The data must stay valid while the task lives.
HDecodeTask SndDecodeFile(HFile file, const void* data, uint32_t size, uint32_t flags,
                          SndLevelMeter* meter);
// A stream of the interactive-music plug-in.
HDecodeTask SndDecodePlugin(uint32_t streamId);
void SndFadeBuffer(SndBuffer* buffer, uint32_t ms, int32_t baseVolume);
// True once the task is ready; a ready task hands out a buffer reference.
// The handle is closed and nulled unless the task streams into a buffer.
bool SndDecodePoll(HDecodeTask* handle, SndBuffer** buffer, uint32_t* bufferSize,
                   SndWaveFormat* format);
void SndDecodeOnDone(HDecodeTask handle, SndTaskDoneProc proc, void* argument);
bool SndIsStreamWorthy(const void* data, uint32_t size, uint32_t flags);
void SndThreadCollect(bool force);
unsigned SndThreadDecodesInFlight();
unsigned SndThreadTaskCount(); // queued and done tasks (tests)
void SndThreadWake();
// True when no stream has a refill due at its buffer's play position.
bool SndThreadStreamsCaughtUp();
