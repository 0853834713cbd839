// The sky's device programs: two vertex programs (1: the haze dome, 2: the
// sky dome) and four pixel programs (1 and 2: the sky dome with one or two
// layers, 3 and 4: the haze dome with one or two layers), as token streams.
#pragma once

#include "engine/gr/grtypes.h"

#include <cstdint>
#include <vector>

// Index i holds program i + 1.
void SkyCreatePrograms(HGrMaterialProgram pixel[4], HGrMaterialProgram vertex[2]);
// The token stream of a program: pixel programs 1..4, vertex programs 1..2.
std::vector<uint32_t> SkyProgramTokens(bool pixel, unsigned number);
// The built-in compiled materials of devices with shaders that take no
// programs in materials: the same programs as one technique of one pass,
// for the sky dome (`haze` false; textures L0, L1 of each layer) or the
// haze dome (the slot-2 texture of each layer), of one or two layers.
const std::vector<uint8_t>& SkyMaterialData(bool haze, unsigned layers);
