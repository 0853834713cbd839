// Procedural shapes and single-colour textures and materials.
#include <cmath>

#include "engine/gr/grimglink.h"
#include "tests/engine/gr/grmodeltest.h"

namespace {

// Small shapes and single-colour resources are built and their vertices, indices and formats
// compared with values worked out by hand. DataOf and Vertices lay V over a geoset's raw bytes
// without a check, so V must keep the eight floats in the stored order.
struct V
{
    float x, y, z, nx, ny, nz, u, v;
};

const CIGrGeosetData* DataOf(HGrGeoset geoset)
{
    return IGrGeosetFromHandle(geoset)->m_data;
}

const V* Vertices(const CIGrGeosetData* d)
{
    return reinterpret_cast<const V*>(d->m_vertex.Ptr());
}

} // namespace

class GrBuild : public CGrModelTest
{
};

TEST_F(GrBuild, Box)
{
    HGrGeoset box = GrBuildBoxGeoset({1, 2, 3}, {3, 6, 9});
    const CIGrGeosetData* d = DataOf(box);
    EXPECT_EQ(d->m_fvf, 261u);
    ASSERT_EQ(d->m_vertexCount, 26u);
    ASSERT_EQ(d->m_index.Count(), 48u);
    const V* v = Vertices(d);
    // The first vertex is the middle of the low z face: x = (1 + 3) / 2 = 2, y = (2 + 6) / 2 = 4,
    // z = 3.
    EXPECT_EQ(v[0].x, 2.0f);
    EXPECT_EQ(v[0].y, 4.0f);
    EXPECT_EQ(v[0].z, 3.0f);
    EXPECT_EQ(v[25].nx, -1.0f);
    EXPECT_EQ(v[25].u, 1.0f);
    EXPECT_EQ(v[25].v, 0.75f);
    const uint16_t lastQuad[6] = {22, 23, 24, 24, 23, 25};
    // The 48 indices are eight groups of six, so the last group starts at 42.
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(d->m_index[42 + i], lastQuad[i]);
    HandleClose(box);
    // Minimum equal to maximum: valid and degenerate.
    HGrGeoset point = GrBuildBoxGeoset({1, 1, 1}, {1, 1, 1});
    ASSERT_TRUE(point);
    EXPECT_EQ(DataOf(point)->m_vertexCount, 26u);
    HandleClose(point);
}

TEST_F(GrBuild, DiscCylinderAndQuad)
{
    HGrModel disc = GrBuildDiscModel({0, 0, 1}, 2, 3, GR_BUILD_MAP_UNIT, Material(2));
    m_models.push_back(disc);
    const CIGrGeosetData* d = IGrModelFromHandle(disc)->m_submodel[0].geoset->m_data;
    ASSERT_EQ(d->m_vertexCount, 4u);
    // The third triangle closes the fan by going back to rim vertex 1, as there is no vertex 4.
    EXPECT_EQ(d->m_index[6], 0u);
    EXPECT_EQ(d->m_index[7], 1u);
    EXPECT_EQ(d->m_index[8], 3u);
    EXPECT_EQ(Vertices(d)[0].u, 0.5f);
    EXPECT_FLOAT_EQ(Vertices(d)[1].x, 2.0f);
    EXPECT_FLOAT_EQ(Vertices(d)[1].u, 1.0f);

    HGrGeoset cylinder = GrBuildCylinderGeoset({0, 0}, 1, {0, 2}, 4);
    d = DataOf(cylinder);
    ASSERT_EQ(d->m_vertexCount, 22u);
    EXPECT_EQ(d->m_index.Count(), 48u);
    const V* v = Vertices(d);
    // Four sides give five rim vertices: the fifth repeats the first one's position so that u can
    // end at 1 there instead of jumping back to 0.
    EXPECT_EQ(v[1].x, v[5].x);
    EXPECT_EQ(v[1].y, v[5].y);
    EXPECT_EQ(v[1].u, 0.0f);
    EXPECT_EQ(v[5].u, 1.0f);
    EXPECT_FLOAT_EQ(v[1].v, 0.75f); // 0.5 + atan2(1, 1) / pi
    HandleClose(cylinder);

    HGrGeoset quad = GrBuildQuadGeoset({0, 0, 2, 1}, 5, 0);
    v = Vertices(DataOf(quad));
    EXPECT_EQ(v[1].y, 1.0f);
    EXPECT_EQ(v[1].u, -1.0f);
    EXPECT_EQ(v[1].v, 1.0f);
    EXPECT_EQ(v[2].x, 2.0f);
    EXPECT_EQ(DataOf(quad)->m_index[5], 3u);
    HandleClose(quad);
}

TEST_F(GrBuild, ColourBlocksTexturesAndMaterials)
{
    unsigned format;
    uint32_t block[4];
    // Alpha picks the format: 0 and 0xFF both give 15, 0x80 gives 19. At alpha 0 the first two
    // words are all ones, with no trace of the colour 0x123456.
    IGrBuildColorBlock(0x00123456, &format, block);
    EXPECT_EQ(format, 15u);
    EXPECT_EQ(block[0], 0xFFFFFFFFu);
    EXPECT_EQ(block[1], 0xFFFFFFFFu);
    IGrBuildColorBlock(0x80FF0000, &format, block);
    EXPECT_EQ(format, 19u);
    IGrBuildColorBlock(0xFF00FF00, &format, block);
    EXPECT_EQ(format, 15u);

    HGrTexture texture = GrBuildColorTexture(0x80FF0000);
    GrDims dims;
    unsigned levels, texFormat;
    GrTextureGetInfo(texture, &dims, &levels, &texFormat);
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(texFormat, 19u);
    HandleClose(texture);

    HGrTextureCube cube = GrBuildColorTextureCube(0xFF00FF00, 0);
    EXPECT_TRUE(cube);
    HandleClose(cube);

    // Alpha 0 must count as translucent too, although its block format is the one the opaque
    // colour gets.
    for (uint32_t color : {0x80FF0000u, 0x00000000u}) {
        HGrMaterial material = GrBuildColorMaterial(color);
        EXPECT_TRUE(IGrMaterialFromHandle(material)->m_shader->m_flags & GR_SHADER_TRANSLUCENT);
        HandleClose(material);
    }
    HGrMaterial opaque = GrBuildColorMaterialEx(0xFF00FF00, 0, 0);
    EXPECT_FALSE(IGrMaterialFromHandle(opaque)->m_shader->m_flags & GR_SHADER_TRANSLUCENT);
    HandleClose(opaque);
}
