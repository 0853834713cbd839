// One-layer materials of pictures for the screens: a texture, or an art
// file of the content archive by file id, drawn as it is.
#pragma once

#include "engine/gr/grtypes.h"

#include <cstdint>

// A material of the texture (null without one); the caller closes it.
HGrMaterial UiMaterialFromTexture(HGrTexture texture);
// A material of the art file's texture, made with the texture flags.
HGrMaterial UiMaterialFromArt(uint32_t fileId, uint32_t textureFlags);
