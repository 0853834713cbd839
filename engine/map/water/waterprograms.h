// The water's device programs (pass 1 and the specular pass 2, a pixel and a
// vertex program each, as vs/ps 1.1 token streams) and the compiled material
// that runs them on devices without program materials.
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

// The model's texture transforms, in the order of the compiled material's
// transform list (its coordinate sources name them).
const uint32_t WATER_XF_PATTERN = 0, WATER_XF_SCREEN = 1, WATER_XF_PERTURB = 2, WATER_XF_GLINT = 3,
               WATER_XF_DETAIL = 4, WATER_XF_COUNT = 5;

// The token stream of a program slot.
std::vector<uint32_t> WaterProgramTokens(unsigned slot);
// Makes the programs of the slots that are still null.
void WaterCreatePrograms(HGrMaterialProgram programs[4]);
// The compiled material of technique 3 or 4 for devices without program
// materials: the programs of its one or two passes over the technique's
// textures in their order (pass 1: perturbation, reflection, fresnel,
// pattern; pass 2: perturbation, specular, fresnel).
const std::vector<uint8_t>& WaterMaterialFile(unsigned technique);
