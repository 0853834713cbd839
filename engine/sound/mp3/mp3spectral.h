// Layer III spectral decoding: scale factors, Huffman-coded values,
// requantisation, mid/side and intensity stereo, and the reordering of short
// blocks into the order the transforms read.
#pragma once

#include "engine/sound/mp3/mp3api.h"

#include <cstring>

// Scale-factor band boundaries of one sample rate, in spectral lines.
struct Mp3BandTable {
    uint16_t longBounds[23];
    uint16_t shortBounds[14];
};

// The working arrays of one granule (on the frame routine's stack).
struct Mp3GranuleData {
    // Quantised values in bitstream order (576 plus room for the last quadruple).
    alignas(16) int32_t values[MP3_MAX_CHANNELS][580];
    // Requantised spectrum in bitstream order.
    alignas(16) float spectrum[MP3_MAX_CHANNELS][MP3_GRANULE_SAMPLES];
    // Transform inputs: 32 subbands of 18 values per channel.
    alignas(16) float xt[MP3_MAX_CHANNELS][MP3_GRANULE_SAMPLES];
};

// The next n bits (1 to 25) most-significant first; reads the 4 bytes from the
// one holding the position, so a buffer needs 3 bytes of slack.
inline uint32_t Mp3GetBits(const uint8_t* buffer, uint32_t* bitPos, unsigned n)
{
    const uint8_t* p = buffer + (*bitPos >> 3);
    uint32_t v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    v <<= *bitPos & 7;
    *bitPos += n;
    return v >> (32 - n);
}

// The 8 bits at the position, without advancing.
inline uint32_t Mp3PeekByte(const uint8_t* buffer, uint32_t bitPos)
{
    const uint8_t* p = buffer + (bitPos >> 3);
    const uint32_t v = (uint32_t(p[0]) << 8) | p[1];
    return (v >> (8 - (bitPos & 7))) & 0xff;
}

void Mp3SpectralStartup();
void Mp3SpectralShutdown();

// The band boundaries of a sample rate (header fields ID, MPEG-2.5 flag and
// sampling_frequency), and of the current frame's.
const Mp3BandTable* Mp3GetBands(uint32_t id, uint32_t mpeg25, uint32_t samplingFrequency);
const Mp3BandTable* Mp3GetBandTable(const Mp3Decoder* mp);

// The end lines of the three big-value regions of a granule.
void Mp3GetRegionEnds(const Mp3GranuleInfo& gi, const Mp3BandTable* bands, bool mpeg25,
                      uint32_t ends[3]);

// Reads the channel's scale factors and Huffman-coded values from the
// reservoir at m_reservoirBitPos; records the count of values decoded.
void Mp3DecodeHuffman(Mp3Decoder* mp, uint32_t gr, uint32_t ch, int32_t* values);

// Turns the quantised values into 576 spectral values.
void Mp3Requantize(Mp3Decoder* mp, uint32_t gr, uint32_t ch, const int32_t* values,
                   float* spectrum);

// Stereo processing of both channels, then reordering into the transform inputs.
void Mp3StereoReorder(Mp3Decoder* mp, uint32_t gr, Mp3GranuleData* data);
