// The realm's sounds: short plain tones and noise bursts under the file ids
// the screens and the world play, written as MPEG-1 Layer III streams (the
// program's sound format) by the MP3 frame writer: each sound is a few
// spectral lines or a band of noise that fades out, never a recording; the
// music is a quiet steady tone.
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <vector>

// How a sound is made.
struct ContentSoundRow
{
    uint32_t fileId;
    unsigned line;     // the tone's spectral line (its pitch); 0: a noise burst
    unsigned granules; // its length in granules of 1,152 / 2 samples at 32 kHz
    // Music: a quiet steady tone with no fade and no silent tail, so that
    // it loops without a gap.
    bool music = false;
};

// The sounds and how each is made, in file id order.
const std::vector<ContentSoundRow>& ContentSoundRows();

// One sound's stream.
std::vector<uint8_t> ContentSoundWrite(const ContentSoundRow& sound);

// Every sound, in file id order.
std::vector<ContentArtFile> ContentSoundBuild();

// The compass's flag sound is the file the map windows draw as the agents'
// arrow (one id, both played and drawn): a tick of one frame (two
// granules, 252 bytes at 56 kbit/s) in the picture's TGA image ID field,
// which picture readers pass over and where the sound's decoder finds its
// frame. The picture's own bytes are kept off the frame sync (no 0xFF
// byte: full channels become 0xFE), so the decoder finds nothing after the
// tick. Empty when the bytes are no TGA without an ID field.
const uint32_t CONTENT_SOUND_FLAG = 50466;
std::vector<uint8_t> ContentSoundJoinFlag(const std::vector<uint8_t>& tga);
