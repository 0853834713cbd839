// Music streams: one music plays at a time, a new request fades the current
// one out, and only the newest waiting request survives.
#pragma once

#include "engine/sound/sndint.h"

void SndMusicUpdate();
void SndMusicDestroyAll();
void SndMusicReapplyType(unsigned type);
unsigned SndMusicCount();
int SndMusicCurrentState(); // -1 without music (tests)
uint32_t SndMusicFadeMs();  // of the current music (tests)
