#include "tools/mapfile/maptile.h"

#include "engine/gr/gr.h"

#include <algorithm>
#include <cmath>

namespace {

const unsigned FORMAT_DXT3 = 17;

// The fade of a soft shape at t (0 at the open edge, 1 at the covered one):
// 0 up to the margin the terrain keeps inside a quarter, then a smooth rise
// to 1 at the middle and beyond.
float MapTileFade(float t)
{
    const float s = std::clamp((t - 0.07f) / 0.43f, 0.0f, 1.0f);
    return s * s * (3 - 2 * s);
}

unsigned MapTileSoftAlpha(unsigned x, unsigned y)
{
    const float u = (float(x % 128) + 0.5f) / 128, v = (float(y % 128) + 0.5f) / 128;
    float a = 0;
    switch ((y / 128) * 2 + x / 128) {
        case 0: // the lower two corners
            a = MapTileFade(v);
            break;
        case 1: // the top-right corner, cut along the diagonal
            a = MapTileFade(u - v);
            break;
        case 2: // the left two corners
            a = MapTileFade(1 - u);
            break;
        default: // the bottom-right corner, cut along the diagonal
            a = MapTileFade(u + v - 1);
            break;
    }
    return unsigned(std::lround(a * 15));
}

// A colour index of 0 to 3 scattered over the texels (a hash of the place).
unsigned MapTileGrain(unsigned x, unsigned y)
{
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 3;
}

unsigned Alpha(const MapFileTile& tile, unsigned x, unsigned y)
{
    if (tile.shapedAlpha && tile.softShapes)
        return MapTileSoftAlpha(x, y);
    if (tile.shapedAlpha) {
        const unsigned u = x % 128, v = y % 128;
        switch ((y / 128) * 2 + x / 128) {
            case 0:
                return v >= 64 ? 15 : 0;
            case 1:
                return u >= 64 && v < 64 ? 15 : 0;
            case 2:
                return u < 64 ? 15 : 0;
            default:
                return u >= 64 && v >= 64 ? 15 : 0;
        }
    }
    return tile.patternedAlpha ? ((x / 16 + y / 16) & 15) : 15;
}

} // namespace

std::vector<uint8_t> MapFileTileBlocks(const MapFileTile& tile)
{
    std::vector<uint8_t> blocks(64 * 64 * 16);
    for (unsigned by = 0; by < 64; ++by)
        for (unsigned bx = 0; bx < 64; ++bx) {
            uint8_t* b = &blocks[(by * 64 + bx) * 16];
            for (unsigned k = 0; k < 16; k += 2) {
                unsigned x = 4 * bx + k % 4, y = 4 * by + k / 4;
                b[k / 2] = uint8_t(Alpha(tile, x, y) | Alpha(tile, x + 1, y) << 4);
            }
            const uint16_t c0 = tile.colors[(by / 32) * 2 + bx / 32];
            const uint16_t c1 = tile.flatColor ? c0 : uint16_t((c0 >> 1) & 0x7BEF);
            b[8] = uint8_t(c0);
            b[9] = uint8_t(c0 >> 8);
            b[10] = uint8_t(c1);
            b[11] = uint8_t(c1 >> 8);
            // Index (x + y) & 3 of each texel, or a scattered grain.
            for (unsigned row = 0; row < 4; ++row) {
                unsigned v = 0;
                for (unsigned col = 0; col < 4; ++col) {
                    const unsigned index = tile.softShapes
                                               ? MapTileGrain(4 * bx + col, 4 * by + row)
                                               : (col + row + bx + by) & 3;
                    v |= tile.flatColor ? 0 : index << (2 * col);
                }
                b[12 + row] = uint8_t(v);
            }
        }
    return blocks;
}

namespace {

MapBytes TileImage(const MapFileTile& tile, const char16_t* fileName)
{
    std::vector<uint8_t> blocks = MapFileTileBlocks(tile);
    const GrDims dims = {256, 256};
    GrImageBits bits = GrImageAlloc(FORMAT_DXT3, dims, 1, nullptr);
    for (size_t i = 0; i < blocks.size(); ++i)
        static_cast<uint8_t*>(bits[0])[i] = blocks[i];
    TArray<uint8_t> out;
    GrImageSaveToMemory(&out, fileName, bits, nullptr, FORMAT_DXT3, dims, 1);
    GrImageFree(bits);
    return MapBytes(out.Ptr(), out.Ptr() + out.Count());
}

} // namespace

MapBytes MapFileTileDds(const MapFileTile& tile)
{
    return TileImage(tile, u"tile.dds");
}

MapBytes MapFileTileTttx(const MapFileTile& tile)
{
    return TileImage(tile, u"tile.tttx");
}
