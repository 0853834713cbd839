// Neutral art of the game controls: plain frames, borders, fills, arrows and
// marks under the content file ids the controls draw, written as TGA images
// by the image library, so that the controls' looks can be seen without the
// original art. Every picture is flat colours and outlines.
#pragma once

#include <cstdint>
#include <vector>

struct ContentArtFile
{
    uint32_t fileId;
    std::vector<uint8_t> bytes; // a TGA image
};

// Every art file, in file id order.
std::vector<ContentArtFile> ContentArtBuild();
