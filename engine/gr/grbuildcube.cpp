#include "engine/gr/grbuildcube.h"

#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgmem.h"

HGrTextureCube GrBuildColorTextureCube(uint32_t color, HGrTextureCube existing)
{
    // A cube's faces cannot be rewritten: an existing cube is left alone and
    // a new one is made.
    (void)existing;
    const ImgDims dims = {4, 4};
    ImgCubeLevels faces = ImgMemAllocCubeFormat(GR_FORMAT_ARGB8888, dims, 1);
    for (unsigned face = 0; face < 6; ++face) {
        uint8_t* texels = faces[face][0];
        for (unsigned i = 0; i < dims.x * dims.y; ++i) {
            texels[4 * i + 0] = uint8_t(color);
            texels[4 * i + 1] = uint8_t(color >> 8);
            texels[4 * i + 2] = uint8_t(color >> 16);
            texels[4 * i + 3] = uint8_t(color >> 24);
        }
    }
    return GrTextureCubeCreate(reinterpret_cast<void***>(faces), GR_FORMAT_ARGB8888,
                               GrDims{dims.x, dims.y}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}
