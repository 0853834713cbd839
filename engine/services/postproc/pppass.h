// The full-screen passes of the post-processing chain: their vertex and
// pixel programs (vs_2_0 and ps_2_0 token streams), the material data that
// carries them, and the names of the constants they read.
#pragma once

#include <cstdint>
#include <vector>

enum EPostProcPass : unsigned
{
    POSTPROC_PASS_COPY,
    POSTPROC_PASS_DOWNSAMPLE,
    POSTPROC_PASS_BLUR_H,
    POSTPROC_PASS_BLUR_V,
    POSTPROC_PASS_MOTION_BLUR,
    POSTPROC_PASS_ADD,
    POSTPROC_PASS_SMOOTH_ADD,
    POSTPROC_PASS_SATURATION,
    POSTPROC_PASS_TINT,
    POSTPROC_PASS_FULL,
    POSTPROC_PASSES,
};

// Named material constants, in registration order.
enum EPostProcConst : unsigned
{
    POSTPROC_CONST_BLOOM_AMOUNT,
    POSTPROC_CONST_BLUR_PARAMS,
    POSTPROC_CONST_DISTORT_AFT,
    POSTPROC_CONST_MOTION_BLUR,
    POSTPROC_CONST_LEVELS,
    POSTPROC_CONST_SATURATION,
    POSTPROC_CONST_SCREEN_DIMS_INV,
    POSTPROC_CONST_TINT_COLOR,
    POSTPROC_CONST_TINT_COLOR_COMP,
    POSTPROC_CONST_TRANSFER_AMOUNT,
    POSTPROC_CONSTS,
};

extern const char* const POSTPROC_CONST_NAMES[POSTPROC_CONSTS];

// A named constant a program reads, and the register it sits in.
struct PostProcProgramConst
{
    EPostProcConst constant;
    unsigned reg;
};

struct PostProcProgram
{
    std::vector<uint32_t> tokens;
    std::vector<PostProcProgramConst> constants;
};

const PostProcProgram& IPostProcVertexProgram(EPostProcPass pass);
const PostProcProgram& IPostProcPixelProgram(EPostProcPass pass);
// Source textures a pass samples: 2 for the combines, else 1.
unsigned IPostProcPassTextures(EPostProcPass pass);
// Whether the pass draws on the 40 x 40 grid.
bool IPostProcPassUsesGrid(EPostProcPass pass);
// The pass's material data: a material file with one technique of one pass.
const std::vector<uint8_t>& IPostProcMaterialData(EPostProcPass pass);
