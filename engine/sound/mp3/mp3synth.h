// Layer III synthesis: alias reduction, the inverse MDCT with overlap-add and
// frequency inversion, and the polyphase synthesis filterbank with the
// conversion to 16-bit samples.
#pragma once

#include "engine/sound/mp3/mp3api.h"

struct Mp3GranuleData;

// Processor features (bits of Mp3GetCpuFeatures).
const unsigned MP3_CPU_MMX = 1;
const unsigned MP3_CPU_3DNOW = 2;
const unsigned MP3_CPU_SSE = 4;

unsigned Mp3GetCpuFeatures();

// Builds the transform tables and chooses the forms for this processor.
void Mp3SynthStartup();

// Chooses the forms of the windowing for a feature set (the scalar form for
// 0). All forms give the same samples.
void Mp3SynthSetFeatures(unsigned features);

// Turns the transform inputs of one granule into 576 samples per channel,
// written interleaved from pcm on.
void Mp3SynthGranule(Mp3Decoder* mp, uint32_t gr, Mp3GranuleData* data, int16_t* pcm);
