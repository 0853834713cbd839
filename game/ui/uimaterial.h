// One-layer materials of pictures for the screens: a texture, or an art
// file of the content archive by file id, drawn as it is or blended by its
// alpha over what lies below. UI thread only.
#pragma once

#include "engine/gr/grtypes.h"

#include <cstdint>

// A material of the texture (null without one); the caller closes it.
HGrMaterial UiMaterialFromTexture(HGrTexture texture);
// A material of the art file's texture, made with the texture flags; null for
// an id that names no file (nothing is asked of the graphics layer then).
HGrMaterial UiMaterialFromArt(uint32_t fileId, uint32_t textureFlags);
// The same, blended by the art's alpha and drawn from both sides.
HGrMaterial UiMaterialBlendedFromArt(uint32_t fileId, uint32_t textureFlags);
