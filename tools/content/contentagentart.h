// Placeholder art the world's figures draw with: the blob shadow under a
// character, its footprints, the selection rings, the bar and marker over a
// character's head, and the figures' reflection cube. Flat colours and
// outlines, written as TGA images (the cube as a DDS cube map).
#pragma once

#include "tools/content/contentart.h"

#include <vector>

// Every file, in file id order.
std::vector<ContentArtFile> ContentAgentArtBuild();
