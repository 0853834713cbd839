// The one-block texture image of a single colour.
#include <cstring>

#include "engine/gr/grimglink.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"

// Chooses the encoding by alpha: 0 fills a DXT1 block with ones, which decodes as transparent, 255
// gives a solid DXT1 block, and other values give DXT5 with alpha in the first two words and
// colour in the last two.
void IGrBuildColorBlock(uint32_t color, unsigned* format, uint32_t block[4])
{
    const uint32_t alpha = color >> 24;
    std::memset(block, 0, 16);
    if (alpha == 0) {
        *format = GR_FORMAT_DXT1;
        std::memset(block, 0xFF, 8);
    } else if (alpha == 255) {
        *format = GR_FORMAT_DXT1;
        ImgDxtEncodeSolidColor(block, color, true);
    } else {
        *format = GR_FORMAT_DXT5;
        ImgDxtEncodeSolidAlpha(block, alpha);
        ImgDxtEncodeSolidColor(block + 2, color, false);
    }
}
