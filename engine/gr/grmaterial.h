// Materials: how geometry is coloured. A material pairs a collage (its
// textures) with a shader (how texture layers combine into passes and how
// each pass blends into the frame buffer), a cull mode and a sort group.
// Equal materials, collages and shaders are shared.
#pragma once

#include <cstdint>

#include "engine/gr/grtypes.h"

// Texture ops: a layer value T with the current value C inside a pass, or a
// finished pass T with the frame buffer C. Ops from GR_TEXOP_FIRST_EFFECT on
// arise only inside the layer; GR_TEXOPS means no op.
const unsigned GR_TEXOP_LOAD = 0;
const unsigned GR_TEXOP_LOAD_ALPHA_TEST = 1;
const unsigned GR_TEXOP_LOAD_ALPHA_TEST_INV = 2;
const unsigned GR_TEXOP_ADD = 3;
const unsigned GR_TEXOP_ADD_ALPHA = 4;
const unsigned GR_TEXOP_ADD_MODULATE_ALPHA = 5;
const unsigned GR_TEXOP_SCREEN = 6;
const unsigned GR_TEXOP_BLEND_ALPHA = 7;
const unsigned GR_TEXOP_BLEND_INV_ALPHA = 8;
const unsigned GR_TEXOP_BLEND_COLOR = 9;
const unsigned GR_TEXOP_BLEND_INV_COLOR = 10;
const unsigned GR_TEXOP_BLEND_PREMULTIPLIED = 11;
const unsigned GR_TEXOP_ADD_INV_ALPHA = 12;
const unsigned GR_TEXOP_MODULATE = 13;
const unsigned GR_TEXOP_MODULATE_2X = 14;
const unsigned GR_TEXOP_MODULATE_INV = 15;
const unsigned GR_TEXOP_KEEP = 16;
const unsigned GR_TEXOP_FIRST_EFFECT = 16;
const unsigned GR_TEXOP_LOAD_ALPHA_TEST_INV_REVERSED = 17;
const unsigned GR_TEXOP_LOAD_ALPHA_TEST_REVERSED = 18;
const unsigned GR_TEXOP_ADD_MODULATE_ALPHA_REVERSED = 19;
const unsigned GR_TEXOP_ADD_ALPHA_REVERSED = 20;
const unsigned GR_TEXOP_BLEND_INV_ALPHA_REVERSED = 21;
const unsigned GR_TEXOP_BLEND_ALPHA_REVERSED = 22;
const unsigned GR_TEXOP_BUMP_ENV_MAP = 23;
const unsigned GR_TEXOPS = 24;

// Layer flags, one word per texture layer or stage.
const uint32_t GR_TEXFLAG_ADD_ARG = 0x1;
const uint32_t GR_TEXFLAG_MODULATE_ARG = 0x2;
const uint32_t GR_TEXFLAG_MODULATE_2X_ARG = 0x4;
const uint32_t GR_TEXFLAG_OP_ARG_MASK = 0x7;
const uint32_t GR_TEXFLAG_ARG_COLOR_CONSTANT = 0x8;
const uint32_t GR_TEXFLAG_ARG_ALPHA_CONSTANT = 0x10;
const uint32_t GR_TEXFLAG_ARG_COLOR_VERTEX = 0x20;
const uint32_t GR_TEXFLAG_ARG_ALPHA_VERTEX = 0x40;
const uint32_t GR_TEXFLAG_ARG_COLOR_MASK = 0x28;
const uint32_t GR_TEXFLAG_ARG_ALPHA_MASK = 0x50;
const uint32_t GR_TEXFLAG_TRANSFORM = 0x800;
const uint32_t GR_TEXFLAG_HAS_TEX_ARRAY = 0x1000;
const uint32_t GR_TEXFLAG_BLEND_AS_OPAQUE = 0x40000;
const uint32_t GR_TEXFLAG_PASS_STATE = 0x80000;
const uint32_t GR_TEXFLAG_DXTL = 0x100000;
const uint32_t GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000;
// Starts a pass of its own. The flag reaches the back end in the pass's
// stage flags, where the same bit draws the pass as a wireframe (the debug
// overlays use it that way): a layer that only needs to come after the one
// before it goes without it (blended layers are split into passes in order).
const uint32_t GR_TEXFLAG_NEW_PASS = 0x400000;
const uint32_t GR_TEXFLAG_BUMP_STAGE = 0x800000;
const uint32_t GR_TEXFLAG_NO_TEX_ARRAY = 0x1000000;

// Public material flags (a few; the rest pass to the back end as they are).
const uint32_t GR_MATERIAL_WAIT_FOR_TEXTURES = 0x2;
const uint32_t GR_MATERIAL_DISABLE_CULLING = 0x80;
// The material flags of art drawn flat on the screen: the frames' art and
// image lists, fonts, the cursor, the post-process passes and the maps'
// tiles. Culling is off among them.
const uint32_t GR_MATERIAL_FLAGS_SCREEN = 0x3E0;

// Sort groups of the model renderer; GR_SORT_DEFAULT lets the layer choose.
const unsigned GR_SORTS = 17;
const unsigned GR_SORT_DEFAULT = 0;

HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* textures,
                             const unsigned* texOps, const uint32_t* texFlags, const int* texArray,
                             const int* texTransform, uint32_t flags, unsigned sortOrder);
// Explicit passes of explicit stages: stageCount[p] stages for pass p, one
// entry per stage in the stage arrays (a null texture: a stage without one).
HGrMaterial GrMaterialCreateMultiPass(unsigned passCount, const unsigned* bufferOp,
                                      const unsigned* stageCount, unsigned stageTotalCount,
                                      const uint32_t* stageInputs, const HGrTexture* textures,
                                      const unsigned* texColorOp, const unsigned* texAlphaOp,
                                      const uint32_t* texFlags, const int* texArray,
                                      const int* texTransform, uint32_t flags, unsigned sortOrder);
// Passes that run pixel (and optionally vertex) programs over textureCount[p]
// textures each.
HGrMaterial GrMaterialCreateWithProgram(unsigned passCount, const HGrMaterialProgram* pixelProgram,
                                        const HGrMaterialProgram* vertexProgram,
                                        const unsigned* textureCount, const HGrTexture* textures,
                                        const uint32_t* texFlags, const int* texArray,
                                        const int* texTransform, const unsigned* frameBlend,
                                        uint32_t flags, unsigned sortOrder);
// A material file in memory; equal bytes share one copy.
HGrMaterial GrMaterialCreateFromData(uint32_t byteCount, const void* data, unsigned textureCount,
                                     const HGrTexture* textures, unsigned texTransformCount,
                                     const int* texTransform, uint32_t flags);
// A material file by name, loaded when first drawn (or a little every frame).
HGrMaterial GrMaterialCreateFromFile(const char16_t* fileName, unsigned textureCount,
                                     const HGrTexture* textures, unsigned texTransformCount,
                                     const int* texTransform, uint32_t flags);
// False for an invalid material; with GR_MATERIAL_WAIT_FOR_TEXTURES true only
// once its file and textures are in.
bool GrMaterialIsReady(HGrMaterial material);

// A device program: kind 0 a pixel program, any other a vertex program, with
// the names of the shader constants it reads.
HGrMaterialProgram GrMaterialProgramCreate(unsigned kind, uint32_t byteCount, const void* byteCode,
                                           unsigned constantCount,
                                           const char* const* constantNames);

// The id of a named shader constant (one register).
uint32_t GrMatConstRegister(const char* name);
