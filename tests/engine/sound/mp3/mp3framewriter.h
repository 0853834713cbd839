// A Layer III frame writer: builds streams from chosen side information,
// scale factors and quantised values, so that tests can reach what common
// encoders never write (intensity stereo, mixed blocks, every Huffman
// table, scale-factor reuse); the fuzz seeds and the realm's sounds
// (tools/content/contentsound.h) are written with it too.
#pragma once

#include "engine/sound/mp3/mp3api.h"

#include <cstdint>
#include <random>
#include <vector>

enum Mp3WriterVersion {
    MP3_WRITER_MPEG1,
    MP3_WRITER_MPEG2,
    MP3_WRITER_MPEG25,
    MP3_WRITER_RESERVED, // version code 01: decoded as MPEG-1
};

// One granule of one channel. Side fields that the writer works out itself:
// part2_3_length, big_values (from bigPairs), scalefac_compress for MPEG-2.
struct Mp3WriterGranule {
    Mp3GranuleInfo side = {};
    uint32_t bigPairs = 0;   // value pairs coded with the big-value tables
    uint32_t count1End = 0;  // end line of the count1 quadruples
    int32_t values[576] = {};
    uint8_t scalefacLong[22] = {};
    uint8_t scalefacShort[13][3] = {};
    // MPEG-2 scale-factor lengths per group (MPEG-1 uses scalefac_compress).
    unsigned slen[4] = {};
    unsigned intensityScale = 0; // MPEG-2, right channel under intensity stereo
    // MPEG-2 scale-factor table row (0-2, or 3-5 for the right channel under
    // intensity stereo); -1: row 2 with preflag, 3 under intensity, else 0.
    int sfRow = -1;
};

struct Mp3WriterFrame {
    Mp3WriterVersion version = MP3_WRITER_MPEG1;
    unsigned samplingFrequency = 0; // index 0..2
    unsigned bitrateIndex = 14;
    unsigned mode = 0;
    unsigned modeExtension = 0;
    bool crc = false;
    unsigned scfsi[2][4] = {};
    Mp3WriterGranule granule[2][2];
};

struct Mp3WriterOptions {
    // Use the bit reservoir: each frame's main data starts as early in the
    // free tail of the previous frames as allowed.
    bool reservoir = false;
};

// Appends the frames to `out` (whole frames, main data padded with zeros).
// Fails (returns false) when a frame's data does not fit its frame.
bool Mp3WriteFrames(const std::vector<Mp3WriterFrame>& frames, const Mp3WriterOptions& options,
                    std::vector<uint8_t>* out);

// Random content for a granule: `kind` 0 long, 1 short, 2 mixed, 3 start, 4
// stop. Values stay within the chosen tables; the gain keeps the level modest.
// `topLine` bounds the nonzero lines.
void Mp3WriterRandomGranule(std::mt19937* rng, const Mp3WriterFrame& frame, unsigned kind,
                            unsigned topLine, Mp3WriterGranule* g);

// The frame's channel and granule counts.
unsigned Mp3WriterChannels(const Mp3WriterFrame& frame);
unsigned Mp3WriterGranules(const Mp3WriterFrame& frame);
