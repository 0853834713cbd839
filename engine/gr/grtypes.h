// Handles and small records of the graphics layer's public interface. Kept
// apart from gr.h so that the files that also use the image library (whose
// format constants gr.h names too) can include them.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

// ---------------------------------------------------------------------------
// Handles and small records

// Handle types; their access keys are the HANDLE_KEY_GR_* keys of the handle
// table: HGrDevice 'grdv', HGrGeoset 'grgm', HGrMaterial 'grmt', HGrModel
// 'grmd', HGrTexture 'grtx', HGrFont 'grfo'.
HANDLE_DECLARE(HGrDevice);
HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrFont);
// 'grtx' like HGrTexture: a cube texture is accepted wherever a texture is.
HANDLE_DECLARE(HGrTextureCube);
HANDLE_DECLARE(HGrTextureSheet);
HANDLE_DECLARE(HGrMaterialProgram);

struct GrVec2
{
    float x, y;
};

struct GrVec3
{
    float x, y, z;
};

// A rectangle by its corners, x0 <= x1 and y0 <= y1 where the operation needs it.
struct GrRect
{
    float x0, y0, x1, y1;
};

// Whole-number dimensions and positions of images and textures.
struct GrDims
{
    uint32_t x, y;
};

struct GrPos
{
    uint32_t x, y;
};

// A texel rectangle; an x1 or y1 of 0xFFFFFFFF reaches the source's edge.
struct GrTexRect
{
    uint32_t x0, y0, x1, y1;
};

typedef void** GrImageBits;
