// Placeholder art of the guild capes that tabards and figures paint: each
// pattern's ground and trim, each layer image and each emblem of the
// constant tables, light greys and white on clear (the painter tints them
// with the guild's colours), written as DXT5 textures with their mips.
#pragma once

#include "tools/content/contentart.h"

#include <vector>

// Every cape art file, in file id order.
std::vector<ContentArtFile> ContentCapeArtBuild();
