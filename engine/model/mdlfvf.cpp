/*
 * Translates a model's vertex format word into the graphics form and packs separate attribute
 * streams into one vertex buffer laid out by that form. MdlFvfFromDesc builds the word and sizes
 * the vertex through MdlConvertFileFvf; MdlFvfInterleave then takes the converted word, not the
 * model word, and derives component offsets from the strides of its lower bits. The remaining
 * functions are independent checks and measures on vertices, blend groups, triangles and
 * cylinders. Nothing here keeps state between calls, and output buffers belong to the caller.
 */
#include "engine/model/mdlfvf.h"

#include "base/rtl/rtlcore.h"
#include "engine/gr/grfvf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint32_t MdlConvertFileFvf(uint32_t fileFvf)
{
    // The low nibble stays, bits 12-13 move down to 4-5, and the texture mask in bits 4-11 moves
    // up to 8-15. For example 0x3015 becomes 0x5 | 0x30 | 0x100 = 0x135. Bits 14 and above are
    // dropped.
    return (fileFvf & 0x000F) | ((fileFvf & 0x3000) >> 8) | ((fileFvf & 0x0FF0) << 4);
}

void MdlFvfFromDesc(bool normal, bool frame1, bool frame2, bool groups, unsigned texSets,
                    unsigned groupCount, uint32_t* modelFvf, unsigned* vertexSize)
{
    ASSERT(texSets <= 8);
    // Three sets give (8 - 1) << 4 = 0x70, and 0x71 with the position bit. A ninth set would spill
    // into MDL_FVF_FRAME1, hence the limit of 8.
    uint32_t fvf = (((1u << texSets) - 1) << MDL_FVF_TEXCOORD_SHIFT) | MDL_FVF_POSITION;
    if (normal)
        fvf |= MDL_FVF_NORMAL;
    if (frame1)
        fvf |= MDL_FVF_FRAME1;
    if (frame2)
        fvf |= MDL_FVF_FRAME2;
    if (groups || groupCount > 1)
        fvf |= MDL_FVF_GROUP;
    *modelFvf = fvf;
    *vertexSize = GrFvfGetStride(MdlConvertFileFvf(fvf));
}

namespace {

// Offset of a graphics component: the sizes of the present lower bits.
unsigned MdlFvfOffset(uint32_t grFvf, uint32_t bit)
{
    // Subtracting one from a single bit keeps just the bits below it, so `bit` must have exactly
    // one bit set.
    return GrFvfGetStride(grFvf & (bit - 1) & 0xFF);
}

void MdlFvfCopy(uint8_t* dest, unsigned stride, unsigned offset, unsigned vertexCount,
                const float* source, unsigned sourceSize)
{
    ASSERT_MSG(offset + sourceSize <= stride, "destOffset + sourceSize <= destStride");
    const uint8_t* src = reinterpret_cast<const uint8_t*>(source);
    for (unsigned i = 0; i < vertexCount; ++i)
        std::memcpy(dest + size_t(i) * stride + offset, src + size_t(i) * sourceSize, sourceSize);
}

} // namespace

void MdlFvfInterleave(void* dest, uint32_t grFvf, unsigned stride, unsigned vertexCount,
                      const float* positions, const float* normals, const float* frame1,
                      const float* frame2, const float* const* texCoords, unsigned groupCount,
                      const unsigned* groupSizes)
{
    uint8_t* out = static_cast<uint8_t*>(dest);
    if ((grFvf & GR_FVF_POSITION) && positions)
        MdlFvfCopy(out, stride, 0, vertexCount, positions, 12);
    if ((grFvf & GR_FVF_NORMAL) && normals)
        MdlFvfCopy(out, stride, MdlFvfOffset(grFvf, GR_FVF_NORMAL), vertexCount, normals, 12);
    if ((grFvf & GR_FVF_TANGENT) && frame1)
        MdlFvfCopy(out, stride, MdlFvfOffset(grFvf, GR_FVF_TANGENT), vertexCount, frame1, 12);
    if ((grFvf & GR_FVF_BITANGENT) && frame2)
        MdlFvfCopy(out, stride, MdlFvfOffset(grFvf, GR_FVF_BITANGENT), vertexCount, frame2, 12);
    // Texture coordinates follow the components of the low byte. Set n sits at 8 * n whether or
    // not lower sets are present, so the mask must be contiguous from set 0, as MdlFvfFromDesc
    // builds it.
    const unsigned texBase = GrFvfGetStride(grFvf & 0xFF);
    for (unsigned set = 0; set < 8; ++set)
        if ((grFvf & (GR_FVF_TEXCOORD0 << set)) && texCoords && texCoords[set])
            MdlFvfCopy(out, stride, texBase + 8 * set, vertexCount, texCoords[set], 8);
    if (grFvf & GR_FVF_GROUP) {
        const unsigned offset = MdlFvfOffset(grFvf, GR_FVF_GROUP);
        ASSERT_MSG(offset + 4 <= stride, "destOffset + sourceSize <= destStride");
        unsigned index = 0;
        for (unsigned group = 0; group < groupCount && index < vertexCount; ++group) {
            // Clamping keeps a run that is too long inside the buffer: sizes {3, 2} with 4
            // vertices write groups 0, 0, 0, 1. Vertices beyond the last run keep their old bytes.
            const unsigned n = std::min(groupSizes[group], vertexCount - index);
            for (unsigned i = 0; i < n; ++i, ++index) {
                ASSERT_MSG(index < vertexCount, "index < vertexCount");
                const uint32_t value = group;
                std::memcpy(out + size_t(index) * stride + offset, &value, 4);
            }
        }
    }
}

bool MdlFvfTexCoordsEqual(uint32_t grFvf, unsigned stride, const void* vertexA, const void* vertexB)
{
    ASSERT_MSG(GR_FVF_TEXCOORDS(8) & grFvf, "GR_FVF_TEXCOORDS(8) & grFvf");
    const uint8_t* a = static_cast<const uint8_t*>(vertexA);
    const uint8_t* b = static_cast<const uint8_t*>(vertexB);
    for (unsigned offset = GrFvfGetStride(grFvf & 0xFF); offset + 4 <= stride; offset += 4) {
        float fa, fb;
        std::memcpy(&fa, a + offset, 4);
        std::memcpy(&fb, b + offset, 4);
        if (std::fabs(fa - fb) > 0.00390625f)
            return false;
    }
    return true;
}

bool MdlFvfGroupsFit(const uint8_t* counts, uint32_t groups, unsigned countBytes,
                     uint64_t transforms)
{
    ASSERT_MSG(countBytes == 1 || countBytes == 4, "countBytes");
    uint64_t used = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        // Must start at zero, because a one-byte count fills just the first byte of the word.
        uint32_t count = 0;
        std::memcpy(&count, counts + size_t(g) * countBytes, countBytes);
        if (!count || count > 4)
            return false;
        used += count;
    }
    // Counts 1, 3, 2 fit exactly 6 transforms; no groups fit only an empty list.
    return used == transforms;
}

float MdlTriangleArea(const float a[3], const float b[3], const float c[3])
{
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float x = e1[1] * e2[2] - e1[2] * e2[1];
    const float y = e1[2] * e2[0] - e1[0] * e2[2];
    const float z = e1[0] * e2[1] - e1[1] * e2[0];
    return 0.5f * std::sqrt(x * x + y * y + z * z);
}

float MdlGetDefaultImpostorDistance(unsigned cylinderCount, const float* firstCylinderValues)
{
    float radius = 36.0f, height = 72.0f;
    if (cylinderCount && firstCylinderValues) {
        radius = firstCylinderValues[0];
        height = firstCylinderValues[1];
    }
    // std::max returns its first argument when the comparison is false, so a NaN radius yields the
    // height, and only a NaN height reaches the test below.
    float size = std::max(height, 2.0f * radius);
    if (!(size == size)) // NaN from a broken file reads as the smallest distance
        size = 0.0f;
    const float distance = size * 5.2083335f / 0.767327f;
    // The default cylinder gives size 72 and a distance of about 489, which is raised to 3000.
    // Sizes between roughly 442 and 2357 fall inside the range.
    return std::clamp(distance, 3000.0f, 16000.0f);
}
