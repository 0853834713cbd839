// The composite texture tables of the constant tables: blit rectangles by
// profession, sex, blit id and component, the blit textures' sizes and
// formats, and the component of each composite type.
#pragma once

#include <cstdint>

const unsigned COMPOSITE_CONST_TYPES = 20;

// One blit rectangle in full-size texture coordinates.
struct CompositeConstRect
{
    uint32_t x, y, width, height;
};

const CompositeConstRect* CompositeConstGetBlit(unsigned profession, unsigned sex, unsigned blitId,
                                                unsigned component, unsigned* count);
void CompositeConstGetDims(unsigned blitId, uint32_t* width, uint32_t* height);
uint32_t CompositeConstGetFormat(unsigned blitId);
// The component of a composite type; 8 (none) for a type of 20 or more.
unsigned CompositeConstGetComponent(unsigned type);
