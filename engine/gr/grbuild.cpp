// Procedural geometry (box, disc, cylinder, rectangle) and single-colour
// textures and materials.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grimglink.h"

namespace {

// Lays out vertices and 16-bit indices for simple shapes and turns them into geosets, and makes
// textures and materials from one encoded colour block. The geoset builders end in Make, and the
// model builders pass the result through ModelOf, which consumes the geoset and passes a null on.
// Colour functions share IGrBuildColorBlock, which picks the format along with the texels.
// Rejected arguments are reported through FATAL and return null.
struct BuildVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// Eight 4-byte floats: Make hands the array over as raw GR_FVF_BUILD vertices, so padding would
// shift the fields.
static_assert(sizeof(BuildVertex) == 32);

// Takes over the geoset: its handle is closed here whether or not the model could be made. The
// material handle stays the caller's to close.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material)
{
    if (!geoset)
        return nullptr;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

HGrGeoset Make(const BuildVertex* vertices, unsigned vertexCount, const uint16_t* indices,
               unsigned indexCount)
{
    return GrGeosetCreate(vertexCount, GR_FVF_BUILD, vertices, indexCount, indices, 0);
}

} // namespace

HGrGeoset GrBuildBoxGeoset(const GrVec3& m, const GrVec3& M)
{
    // Written as a negated >= so that NaN is refused too; equal values pass and give a flat box.
    if (!(M.x >= m.x)) {
        FATAL("maxPoint.x >= minPoint.x");
        return nullptr;
    }
    if (!(M.y >= m.y)) {
        FATAL("maxPoint.y >= minPoint.y");
        return nullptr;
    }
    if (!(M.z >= m.z)) {
        FATAL("maxPoint.z >= minPoint.z");
        return nullptr;
    }
    const float cx = (m.x + M.x) / 2, cy = (m.y + M.y) / 2;
    // Corners are repeated because the normal differs by face: 5 vertices for the bottom (centre
    // and corners), 5 for the top, then 4 for each of the four sides. Around the sides u runs from
    // 0 to 1, so the edge at (m.x, m.y) appears with both values.
    const BuildVertex v[26] = {
        {cx, cy, m.z, 0, 0, -1, 0, 0},           {m.x, m.y, m.z, 0, 0, -1, 0, 0.25f},
        {M.x, m.y, m.z, 0, 0, -1, 0.25f, 0.25f}, {M.x, M.y, m.z, 0, 0, -1, 0.5f, 0.25f},
        {m.x, M.y, m.z, 0, 0, -1, 0.75f, 0.25f}, {cx, cy, M.z, 0, 0, 1, 0, 1},
        {m.x, m.y, M.z, 0, 0, 1, 0, 0.75f},      {M.x, m.y, M.z, 0, 0, 1, 0.25f, 0.75f},
        {M.x, M.y, M.z, 0, 0, 1, 0.5f, 0.75f},   {m.x, M.y, M.z, 0, 0, 1, 0.75f, 0.75f},
        {m.x, m.y, m.z, 0, -1, 0, 0, 0.25f},     {M.x, m.y, m.z, 0, -1, 0, 0.25f, 0.25f},
        {m.x, m.y, M.z, 0, -1, 0, 0, 0.75f},     {M.x, m.y, M.z, 0, -1, 0, 0.25f, 0.75f},
        {M.x, m.y, m.z, 1, 0, 0, 0.25f, 0.25f},  {M.x, M.y, m.z, 1, 0, 0, 0.5f, 0.25f},
        {M.x, m.y, M.z, 1, 0, 0, 0.25f, 0.75f},  {M.x, M.y, M.z, 1, 0, 0, 0.5f, 0.75f},
        {M.x, M.y, m.z, 0, 1, 0, 0.5f, 0.25f},   {m.x, M.y, m.z, 0, 1, 0, 0.75f, 0.25f},
        {M.x, M.y, M.z, 0, 1, 0, 0.5f, 0.75f},   {m.x, M.y, M.z, 0, 1, 0, 0.75f, 0.75f},
        {m.x, M.y, m.z, -1, 0, 0, 0.75f, 0.25f}, {m.x, m.y, m.z, -1, 0, 0, 1, 0.25f},
        {m.x, M.y, M.z, -1, 0, 0, 0.75f, 0.75f}, {m.x, m.y, M.z, -1, 0, 0, 1, 0.75f},
    };
    // The first 24 indices are the two fans of four triangles; the loop below fills the other 24,
    // six per side.
    uint16_t idx[48] = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6};
    unsigned at = 24;
    // s is the first vertex of a side: 10, 14, 18 and 22. For 10 the triangles are 10, 11, 12 and
    // 12, 11, 13.
    for (uint16_t s = 10; s <= 22; s = uint16_t(s + 4)) {
        const uint16_t quad[6] = {
            s, uint16_t(s + 1), uint16_t(s + 2), uint16_t(s + 2), uint16_t(s + 1), uint16_t(s + 3)};
        for (uint16_t i : quad)
            idx[at++] = i;
    }
    return Make(v, 26, idx, 48);
}

HGrModel GrBuildDiscModel(const GrVec3& center, float radius, unsigned segments, unsigned mapping,
                          HGrMaterial material)
{
    if (segments < 3) {
        FATAL("rings >= 3");
        return nullptr;
    }
    if (!material) {
        FATAL("materialPtr");
        return nullptr;
    }
    const bool unit = mapping == GR_BUILD_MAP_UNIT;
    std::vector<BuildVertex> v(segments + 1);
    // The unit mapping puts the disc in 0..1 with v running against y; otherwise the coordinates
    // are the plain cosine and sine, with 0 at the centre.
    v[0] = {center.x, center.y, center.z, 0, 0, -1, unit ? 0.5f : 0.0f, unit ? 0.5f : 0.0f};
    const float step = 2.0f * float(M_PI) / float(segments);
    float a = 0;
    for (unsigned k = 1; k <= segments; ++k, a += step) {
        float c = std::cos(a), s = std::sin(a);
        v[k] = {center.x + radius * c,      center.y + radius * s,     center.z, 0, 0, -1,
                unit ? 0.5f * c + 0.5f : c, unit ? 0.5f - 0.5f * s : s};
    }
    std::vector<uint16_t> idx;
    for (unsigned k = 0; k < segments; ++k) {
        idx.push_back(0);
        // The modulo closes the fan: with 4 segments the last triangle is 0, 1, 4. Naming the
        // later rim vertex first makes the winding agree with the -z normal.
        idx.push_back(uint16_t((k + 1) % segments + 1));
        idx.push_back(uint16_t(k + 1));
    }
    return ModelOf(Make(v.data(), unsigned(v.size()), idx.data(), unsigned(idx.size())), material);
}

HGrGeoset GrBuildCylinderGeoset(const GrVec2& center, float radius, const GrVec2& heightRange,
                                unsigned n)
{
    if (n < 3) {
        FATAL("rings >= 3");
        return nullptr;
    }
    const float x = center.x, y = center.y, z0 = heightRange.x, z1 = heightRange.y;
    const float h = std::fabs(z1 - z0);
    // L is the angle from the middle of the axis up to the rim, as a fraction of a half turn. When
    // half the height equals the radius it is 0.25, so the side spans v 0.25 to 0.75 and the caps
    // take the rest up to 0 and 1.
    const float L = std::atan2(h / 2, radius) / float(M_PI);
    const float vT = 0.5f + L, vB = 0.5f - L;
    // Top centre at 0, top ring from 1, bottom centre at n + 2, bottom ring from n + 3, side pairs
    // from 2n + 4. Rings hold n + 1 vertices, because the seam needs both u = 0 and u = 1. The
    // last index is 4n + 5 and must fit in 16 bits, which limits n to 16382.
    std::vector<BuildVertex> v(4 * n + 6);
    v[0] = {x, y, z1, 0, 0, 1, 0.5f, 1};
    v[n + 2] = {x, y, z0, 0, 0, -1, 0.5f, 0};
    const float step = 2.0f * float(M_PI) / float(n);
    float a = 0;
    for (unsigned i = 0; i <= n; ++i, a += step) {
        // The closing vertex uses angle 0 again, since the summed steps would miss it by rounding
        // and leave a crack.
        float ai = i == n ? 0.0f : a;
        float c = std::cos(ai), s = std::sin(ai), u = float(i) / float(n);
        float px = x + radius * c, py = y + radius * s;
        v[1 + i] = {px, py, z1, 0, 0, 1, u, vT};
        v[n + 3 + i] = {px, py, z0, 0, 0, -1, u, vB};
        v[2 * n + 4 + 2 * i] = {px, py, z1, c, s, 0, u, vT};
        v[2 * n + 5 + 2 * i] = {px, py, z0, c, s, 0, u, vB};
    }
    std::vector<uint16_t> idx;
    auto tri = [&](unsigned a0, unsigned a1, unsigned a2) {
        idx.push_back(uint16_t(a0));
        idx.push_back(uint16_t(a1));
        idx.push_back(uint16_t(a2));
    };
    for (unsigned j = 0; j < n; ++j)
        tri(0, j + 1, j + 2);
    // Reversed against the top cap, as this one faces -z.
    for (unsigned k = 0; k < n; ++k)
        tri(n + 2, n + k + 4, n + k + 3);
    for (unsigned k = 0; k < n; ++k) {
        // s is the top vertex of column k, s + 1 the one below it, and s + 2 and s + 3 the next
        // column.
        unsigned s = 2 * n + 4 + 2 * k;
        tri(s, s + 1, s + 2);
        tri(s + 2, s + 1, s + 3);
    }
    return Make(v.data(), unsigned(v.size()), idx.data(), unsigned(idx.size()));
}

HGrModel GrBuildCylinderModel(const GrVec2& center, float radius, const GrVec2& heightRange,
                              unsigned segments, HGrMaterial material)
{
    // Too few segments give a null geoset, which ModelOf passes on as a null model.
    return ModelOf(GrBuildCylinderGeoset(center, radius, heightRange, segments), material);
}

HGrGeoset GrBuildQuadGeoset(const GrRect& r, float z, unsigned mapping)
{
    const bool unit = mapping == GR_BUILD_MAP_UNIT;
    // In the unit mapping v is 1 at y0 and 0 at y1; otherwise both coordinates run from -1 to 1
    // along x and y.
    const BuildVertex v[4] = {
        {r.x0, r.y0, z, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 1.0f : -1.0f},
        {r.x0, r.y1, z, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 0.0f : 1.0f},
        {r.x1, r.y0, z, 0, 0, -1, 1.0f, unit ? 1.0f : -1.0f},
        {r.x1, r.y1, z, 0, 0, -1, 1.0f, unit ? 0.0f : 1.0f},
    };
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    return Make(v, 4, idx, 6);
}

HGrModel GrBuildQuadModel(const GrRect& rect, float z, unsigned mapping, HGrMaterial material)
{
    return ModelOf(GrBuildQuadGeoset(rect, z, mapping), material);
}

HGrTexture GrBuildColorTextureEx(uint32_t color, uint32_t textureFlags)
{
    uint32_t block[4];
    unsigned format;
    IGrBuildColorBlock(color, &format, block);
    // Levels of 4 x 4, 2 x 2 and 1 x 1 texels take one compressed block each, so the same block
    // serves all three.
    void* levels[3] = {block, block, block};
    return GrTextureCreate(levels, format, {4, 4}, 3, textureFlags);
}

HGrTexture GrBuildColorTexture(uint32_t color)
{
    return GrBuildColorTextureEx(color, 0);
}

HGrTextureCube GrBuildColorTextureCube(uint32_t color, uint32_t textureFlags)
{
    uint32_t block[4];
    unsigned format;
    IGrBuildColorBlock(color, &format, block);
    // The cube call wants a list of levels per face, so six lists are built that all point to one
    // block.
    void* levels[6][3];
    void** faces[6];
    for (unsigned f = 0; f < 6; ++f) {
        for (unsigned l = 0; l < 3; ++l)
            levels[f][l] = block;
        faces[f] = levels[f];
    }
    return GrTextureCubeCreate(faces, format, {4, 4}, 3, textureFlags);
}

HGrMaterial GrBuildColorMaterialEx(uint32_t color, uint32_t materialFlags, uint32_t textureFlags)
{
    HGrTexture texture = GrBuildColorTextureEx(color, textureFlags);
    // Full alpha needs no blending: 0xFF203040 is loaded, 0x80203040 is blended.
    const unsigned op = (color >> 24) == 255 ? GR_TEXOP_LOAD : GR_TEXOP_BLEND_ALPHA;
    const uint32_t layerFlags = 0;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, materialFlags, 0);
    // The texture was made here and is not returned, so this handle is closed here.
    HandleClose(texture);
    return material;
}

HGrMaterial GrBuildColorMaterial(uint32_t color)
{
    return GrBuildColorMaterialEx(color, 0, 0);
}
