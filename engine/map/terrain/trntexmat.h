// The terrain's material data: layer plans per material kind, the stored
// material records written from them, and the pixel programs.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/gr.h"

#include <cstdint>

const unsigned TRN_MAT_NORMAL = 0;
const unsigned TRN_MAT_SHINY = 1;
const unsigned TRN_MAT_REFLECT = 2;
const unsigned TRN_MAT_OVERLAY = 3;
const unsigned TRN_MAT_KINDS = 4;
const unsigned TRN_MAT_MAX_LAYERS = 8;

struct TrnMatLayer
{
    unsigned op;
    int texArray;
    int transform;
    uint32_t flags;
    unsigned texture;
};

// The layers of a material kind, each with its own texture in order:
// high resolution the atlas three times, else the chunk's colour texture;
// then the light texture (or the overlay texture for the overlay kind) and,
// for the shiny kind, the shiny texture.
struct TrnMatPlan
{
    unsigned count;
    TrnMatLayer layers[TRN_MAT_MAX_LAYERS];
    unsigned textureCount;
};

// `atlasLayers` (1..3) leaves out the high-resolution atlas layers above
// it, which are blank over the chunk.
TrnMatPlan TrnMaterialPlan(bool hires, unsigned kind, bool alternate, uint32_t stageFlags,
                           unsigned atlasLayers = 3);
// The stored material record (a material file) of a kind, its layers with
// the given stage flags (the terrain's sampling flags).
const TArray<uint8_t>& TrnMaterialRecord(bool hires, bool alternate, unsigned kind,
                                         uint32_t stageFlags, unsigned atlasLayers = 3);
// The ps 1.1 tokens and the pixel program of a kind.
TArray<uint32_t> TrnMaterialProgramTokens(bool hires, unsigned kind, unsigned atlasLayers = 3);
HGrMaterialProgram TrnMaterialProgram(bool hires, unsigned kind, unsigned atlasLayers = 3);
