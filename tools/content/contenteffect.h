// The water effects of the run command's world: small models under the
// file ids of the splash a controlled character makes on entering water and
// of the wake that follows it there, each a thin coloured slab with the
// sequences the character view plays on it, and their textures.
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <vector>

const uint32_t CONTENT_EFFECT_SPLASH_MODEL = 43043;
const uint32_t CONTENT_EFFECT_WAKE_MODEL = 42631;
// The splash's and the wake's textures.
const uint32_t CONTENT_EFFECT_TEXTURES = 0x7A110; // and the next
// The wake's sequences: standing and moving in the water.
const uint32_t CONTENT_EFFECT_WAKE_STILL = 0xC45A93E0;
const uint32_t CONTENT_EFFECT_WAKE_MOVING = 0x58EF8DB8;
// The splash's one sequence and its length.
const uint32_t CONTENT_EFFECT_SPLASH_SEQUENCE = 0x5EC0;
const float CONTENT_EFFECT_SPLASH_SECONDS = 0.75f;

// The two models and their textures under their file ids.
std::vector<ContentArtFile> ContentEffectBuild();
