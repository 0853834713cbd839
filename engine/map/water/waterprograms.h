// The water's device programs (pass 1 and the specular pass 2, a pixel and a
// vertex program each, as vs/ps 1.1 token streams) and the material file the
// techniques with programs fall back to on devices without program
// materials.
#pragma once

#include "engine/gr/grtypes.h"

#include <cstdint>
#include <vector>

// Program slots of CWater::m_programs.
const unsigned WATER_PROGRAM_PIXEL1 = 0;
const unsigned WATER_PROGRAM_VERTEX1 = 1;
const unsigned WATER_PROGRAM_PIXEL2 = 2;
const unsigned WATER_PROGRAM_VERTEX2 = 3;
const unsigned WATER_CONSTANT_NAMES = 25;

extern const char* const WATER_CONSTANT_NAME_LIST[WATER_CONSTANT_NAMES];

// The token stream of a program slot.
std::vector<uint32_t> WaterProgramTokens(unsigned slot);
// Makes the programs of the slots that are still null.
void WaterCreatePrograms(HGrMaterialProgram programs[4]);
// The material file of technique 3 or 4 for devices without program
// materials; its layers name the technique's textures in their order.
const std::vector<uint8_t>& WaterMaterialFile(unsigned technique);
