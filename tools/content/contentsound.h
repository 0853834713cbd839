// The realm's sounds: short plain tones and noise bursts under the file ids
// the screens and the world play, written as MPEG-1 Layer III streams (the
// program's sound format) by the MP3 frame writer: each sound is a few
// spectral lines or a band of noise that fades out, never a recording.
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
};

// The sounds and how each is made, in file id order.
const std::vector<ContentSoundRow>& ContentSoundRows();

// One sound's stream.
std::vector<uint8_t> ContentSoundWrite(const ContentSoundRow& sound);

// Every sound, in file id order.
std::vector<ContentArtFile> ContentSoundBuild();
