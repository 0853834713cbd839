// Texture tables of the character appearance composites.
#pragma once

#include "engine/model/model.h"
#include "game/const/const.h"

const unsigned COMPOSITE_COMPONENTS = 8;

struct ConstCompositeBlit
{
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

struct ConstCompositeDims
{
    uint32_t width;
    uint32_t height;
};

// The first blit row of a component and, in `count`, the number of its rows.
const ConstCompositeBlit* ConstCompositeGetBlit(unsigned profession, unsigned sex, unsigned blitId,
                                                unsigned component, unsigned* count);
uint32_t ConstCompositeGetComponent(unsigned type);
const ConstCompositeDims* ConstCompositeGetDims(unsigned blitId);
uint32_t ConstCompositeGetFormat(unsigned blitId);
