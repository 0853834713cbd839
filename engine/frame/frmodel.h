// The graphics models that the frame system puts into content layers: a
// textured quad, a quad cut from an art file, a border sliced three by three
// from an art file and a dotted outline; and the cache of art textures by file
// name that the art models share.
//
// Positions are frame units with z 0 and a rectangle is (left, bottom, right,
// top); texture v grows downwards. Every model gets the owner tag "frme", sort
// group 6 and the identity as its transform 0.
#pragma once

#include "engine/frame/frame.h"

// The owner tag of frame models, four characters most significant first.
const uint32_t FRAME_MODEL_TAG = (uint32_t('f') << 24) | (uint32_t('r') << 16) |
                                 (uint32_t('m') << 8) | uint32_t('e');
const unsigned FRAME_MODEL_SORT = 6;

// A one-layer material over the art file's cached texture. A file that cannot
// be made into a texture is reported once and drawn as a transparent
// placeholder; it is tried again at the next request, so content that arrives
// later (downloaded or repaired) shows up.
HGrMaterial FrModelArtMaterial(const char16_t* fileName, unsigned texOp, uint32_t flags);
// (ua, va) for the top-left and (ub, vb) for the bottom-right.
HGrModel FrModelQuad(const FrameRect& rect, FramePoint uvTopLeft, FramePoint uvBottomRight,
                     HGrMaterial material);
HGrModel FrModelArt(const FrameRect& rect, const char16_t* fileName, GrDims artDims,
                    GrPos sourcePos, GrDims sourceSize, unsigned texOp, uint32_t flags);
// Border sizes (left, bottom, right, top) in frame units.
HGrModel FrModelBorder(const FrameRect& rect, const FrameRect& borders, const char16_t* fileName,
                       GrDims artDims, unsigned texOp, uint32_t flags);
HGrModel FrModelPattern(const FrameRect& rect, uint32_t color, uint32_t pattern);
// The 32 x 32 texture of a pattern (texel i of each row is the colour when
// bit i is set) as a material: for an outline's edges (drawn wireframe) or
// for a filled area.
HGrMaterial FrModelPatternMaterial(uint32_t color, uint32_t pattern, bool outline);
// Destroys every cached art texture.
void FrModelFlushCache();
// The number of art files cached, and how many of them are missing.
unsigned FrModelGetCacheCount(unsigned* missing);
