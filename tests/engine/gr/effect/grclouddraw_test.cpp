// Drawing particle clouds: ramp tables, colour halving, triangles and quads
// (view-aligned, turned and animated), back-to-front order and the draw of a
// cloud in a model.
#include "engine/gr/effect/greffectint.h"
#include "tests/engine/gr/grmodeltest.h"

namespace {

const GrRange CLOUDDRAW_ZERO = {0, 0};

GrParticle CloudDrawParticle(GrVec3 position, float age = 0, uint32_t bits = 0)
{
    return {position, {0, 0, 0}, {0, 0, 0}, 1, age, 100, bits};
}

} // namespace

class GrCloudDraw : public CGrModelTest
{
  protected:
    void TearDown() override
    {
        for (HGrCloud cloud : m_clouds)
            HandleClose(cloud);
        m_clouds.clear();
        CGrModelTest::TearDown();
    }

    HGrCloud Cloud(float maxLifetime, uint32_t flags = 0, float size = 1)
    {
        HGrCloud cloud = GrCloudCreate(0, size, {0, 0, 0}, {0, 0, 0}, 0,
                                       {maxLifetime / 2, maxLifetime}, 0, nullptr, flags);
        m_clouds.push_back(cloud);
        return cloud;
    }

    static CIGrCloud* Ptr(HGrCloud cloud) { return IGrCloudFromHandle(cloud); }

    // The draw's vertices and indices with an identity world matrix.
    static std::vector<CloudVertex> Output(HGrCloud cloud, std::vector<uint16_t>* indices = nullptr,
                                           uint32_t drawFlags = 0)
    {
        CIGrCloud* c = Ptr(cloud);
        GrMatrix state[2], world;
        GrMatrixIdentity(&state[0]);
        GrMatrixIdentity(&state[1]);
        GrMatrixIdentity(&world);
        std::vector<CloudVertex> vertices(c->GetVertexCount());
        std::vector<uint16_t> idx(c->GetIndexCount());
        uint32_t worldSpace = 0;
        c->OutputVertices(unsigned(vertices.size()), vertices.data(), c->GetFvf(),
                          unsigned(idx.size()), idx.data(), &world, state, &worldSpace, drawFlags);
        EXPECT_EQ(worldSpace, 1u);
        if (indices)
            *indices = idx;
        return vertices;
    }

    std::vector<HGrCloud> m_clouds;
};

// Ramp tables have 60 entries a second of the longest life plus one, at
// most 256; keys blend per byte, holding the first and last values outside.
TEST_F(GrCloudDraw, RampTables)
{
    HGrCloud shortLived = Cloud(2);
    const float times[2] = {0.5f, 1.5f};
    const uint32_t colors[2] = {0x00000000, 0xC8C8C8C8};
    GrCloudSetColorRamp(shortLived, 2, times, colors);
    CIGrCloud* c = Ptr(shortLived);
    ASSERT_EQ(c->m_colorTable.Count(), 121u);
    EXPECT_FLOAT_EQ(c->m_rampRate, 60.0f);
    EXPECT_EQ(c->m_colorTable[0], 0x00000000u);
    EXPECT_EQ(c->m_colorTable[30], 0x00000000u); // 0.5 s, the first key
    EXPECT_EQ(c->m_colorTable[60], 0x64646464u); // halfway
    EXPECT_EQ(c->m_colorTable[120], 0xC8C8C8C8u);

    HGrCloud longLived = Cloud(10);
    const float sizeTimes[3] = {0, 5, 10};
    const float sizes[3] = {1, 3, 2};
    GrCloudSetScaleRamp(longLived, 3, sizeTimes, sizes);
    c = Ptr(longLived);
    ASSERT_EQ(c->m_sizeTable.Count(), 256u);
    EXPECT_FLOAT_EQ(c->m_rampRate, 25.5f);
    EXPECT_FLOAT_EQ(c->m_sizeTable[0], 1.0f);
    EXPECT_NEAR(c->m_sizeTable[51], 1.8f, 1e-4f); // 2 s
    EXPECT_FLOAT_EQ(c->m_sizeTable[255], 2.0f);
    EXPECT_EQ(c->m_particleSize, 3.0f);
}

// One colour key without a size ramp is one entry; a size ramp set later
// stretches it to the ramp's length; one size key drops the size table.
TEST_F(GrCloudDraw, SingleKeysAndStretching)
{
    HGrCloud cloud = Cloud(2);
    const float t0 = 0;
    const uint32_t red = 0xFFFF0000;
    GrCloudSetColorRamp(cloud, 1, &t0, &red);
    CIGrCloud* c = Ptr(cloud);
    ASSERT_EQ(c->m_colorTable.Count(), 1u);
    EXPECT_EQ(c->m_rampRate, 0.0f);
    c->m_particleArray.Push(CloudDrawParticle({0, 0, 0}, 1.5f));
    EXPECT_EQ(Output(cloud)[0].color, red);

    const float times[3] = {0, 1, 2};
    const float sizes[3] = {-1, 0.5f, 0.25f};
    GrCloudSetScaleRamp(cloud, 3, times, sizes);
    ASSERT_EQ(c->m_colorTable.Count(), 121u);
    EXPECT_EQ(c->m_colorTable[120], red);
    EXPECT_EQ(c->m_particleSize, 0.5f);
    // A colour key with a size table bakes to the full length too.
    const uint32_t blue = 0xFF0000FF;
    GrCloudSetColorRamp(cloud, 1, &t0, &blue);
    EXPECT_EQ(c->m_colorTable.Count(), 121u);
    EXPECT_EQ(c->m_colorTable[60], blue);

    const float big = 4;
    GrCloudSetScaleRamp(cloud, 1, &t0, &big);
    EXPECT_EQ(c->m_sizeTable.Count(), 0u);
    EXPECT_EQ(c->m_particleSize, 4.0f);
}

// Draw flag 0x2000 halves every channel, truncating.
TEST_F(GrCloudDraw, HalvedColors)
{
    HGrCloud cloud = Cloud(2);
    const float t0 = 0;
    const uint32_t color = 0xFF400102;
    GrCloudSetColorRamp(cloud, 1, &t0, &color);
    Ptr(cloud)->m_particleArray.Push(CloudDrawParticle({0, 0, 0}));
    std::vector<CloudVertex> v = Output(cloud, nullptr, 0x2000);
    EXPECT_EQ(v[0].color, 0x7F200001u);
}

// Triangles face the camera and cover the unit square of the texture.
TEST_F(GrCloudDraw, Triangles)
{
    HGrCloud cloud = Cloud(2, 0, 2);
    Ptr(cloud)->m_particleArray.Push(CloudDrawParticle({1, 2, 3}));
    std::vector<uint16_t> indices;
    std::vector<CloudVertex> v = Output(cloud, &indices);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(indices.empty());
    const float expect[3][5] = {{1, 5, 3, 0.5f, -1}, {3, 1, 3, 1.5f, 1}, {-1, 1, 3, -0.5f, 1}};
    for (unsigned j = 0; j < 3; ++j) {
        EXPECT_NEAR(v[j].x, expect[j][0], 3e-2f) << j;
        EXPECT_NEAR(v[j].y, expect[j][1], 3e-2f) << j;
        EXPECT_FLOAT_EQ(v[j].z, expect[j][2]) << j;
        EXPECT_EQ(v[j].u, expect[j][3]);
        EXPECT_EQ(v[j].v, expect[j][4]);
        EXPECT_EQ(v[j].color, 0xFFFFFFFFu);
    }
}

// Quads: view-aligned, or turned by the particle's random bits.
TEST_F(GrCloudDraw, Quads)
{
    HGrCloud aligned = Cloud(2, GR_CLOUD_QUAD_GEOMETRY, 2);
    Ptr(aligned)->m_particleArray.Push(CloudDrawParticle({0, 0, 0}));
    Ptr(aligned)->m_particleArray.Push(CloudDrawParticle({10, 0, 0}));
    std::vector<uint16_t> indices;
    std::vector<CloudVertex> v = Output(aligned, &indices);
    ASSERT_EQ(v.size(), 8u);
    const uint16_t expectIndices[12] = {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6};
    EXPECT_EQ(indices, std::vector<uint16_t>(expectIndices, expectIndices + 12));
    // h = 0.5 s, times the particle size 2.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[4 + k].x, 10 + corners[k][0], 1e-2f) << k;
        EXPECT_NEAR(v[4 + k].y, corners[k][1], 1e-2f) << k;
        EXPECT_EQ(v[4 + k].u, uv[k][0]);
        EXPECT_EQ(v[4 + k].v, uv[k][1]);
    }

    HGrCloud turned = Cloud(2, GR_CLOUD_RANDOM_ROTATION, 1);
    EXPECT_TRUE(Ptr(turned)->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    Ptr(turned)->m_particleArray.Push(CloudDrawParticle({0, 0, 0}, 0, 0));
    Ptr(turned)->m_particleArray.Push(CloudDrawParticle({0, 0, 0}, 0, 4));
    v = Output(turned);
    const float expect[4][2] = {{0.5f, 0}, {0, -0.5f}, {-0.5f, 0}, {0, 0.5f}};
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[k].x, expect[k][0], 1e-2f) << k;
        EXPECT_NEAR(v[k].y, expect[k][1], 1e-2f) << k;
        // Bits 4 start a quarter turn later.
        EXPECT_NEAR(v[4 + k].x, expect[(k + 1) % 4][0], 1e-2f) << k;
        EXPECT_NEAR(v[4 + k].y, expect[(k + 1) % 4][1], 1e-2f) << k;
    }
}

// An animation of 4 frames at 10 a second from frame 2 shows entries 2, 3,
// 0, 1 at ages 0 to 0.3 s; entry k shows sheet cell 2 + k.
TEST_F(GrCloudDraw, TextureAnimation)
{
    HGrCloud cloud = Cloud(2);
    GrCloudSetTextureAnimation(cloud, 4, 2, 2, 4, 10);
    EXPECT_TRUE(Ptr(cloud)->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    for (float age : {0.0f, 0.1f, 0.2f, 0.3f})
        Ptr(cloud)->m_particleArray.Push(CloudDrawParticle({0, 0, 0}, age));
    std::vector<CloudVertex> v = Output(cloud);
    const unsigned entries[4] = {2, 3, 0, 1};
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned cell = 2 + entries[i];
        const float u = float(cell % 4) / 4, tv = float(cell / 4) / 2;
        EXPECT_FLOAT_EQ(v[4 * i].u, u) << i;
        EXPECT_FLOAT_EQ(v[4 * i].v, tv) << i;
        EXPECT_FLOAT_EQ(v[4 * i + 2].u, u + 0.25f) << i;
        EXPECT_FLOAT_EQ(v[4 * i + 2].v, tv + 0.5f) << i;
    }
}

// Sort flags reorder the particles back to front along the view's depth.
TEST_F(GrCloudDraw, BackToFront)
{
    HGrCloud cloud = Cloud(2);
    for (float z : {1.0f, 5.0f, -2.0f, 3.0f})
        Ptr(cloud)->m_particleArray.Push(CloudDrawParticle({0, 0, z}));
    Ptr(cloud)->m_particleArray.Push(CloudDrawParticle({0, 0, NAN}));
    Output(cloud);
    EXPECT_EQ(Ptr(cloud)->m_particleArray[0].position.z, 1.0f); // unsorted
    Output(cloud, nullptr, 0x40000);
    const float order[4] = {5, 3, 1, -2};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(Ptr(cloud)->m_particleArray[i].position.z, order[i]);
}

// A cloud is geometry of a model: it draws as dynamic geometry without
// lights.
TEST_F(GrCloudDraw, DrawsInAModel)
{
    HGrCloud cloud = Cloud(2);
    GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_SPHERE, 0.1f, CLOUDDRAW_ZERO, {0, 0, 0}, CLOUDDRAW_ZERO,
                      CLOUDDRAW_ZERO, CLOUDDRAW_ZERO, {1, 1});
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 10, 0});
    GrCloudSetEmitterTransform(cloud, 0);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const uint32_t on = 1;
    ASSERT_TRUE(GrCloudUpdate(cloud, 0.05f, nullptr, 1, &on));
    HGrGeoset geometry = IGrGeometryHandle(cloud);
    HGrMaterial material = Material(5);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    m_models.push_back(model);
    GrModelSetTransform(model, 0);
    GrModelCaptureTransforms(model);
    DdiRecord::Reset();
    GrDeviceRenderModels(m_device, 1, &model, 0);
    GrDeviceFlush(m_device);
    unsigned dynamicDraws = 0;
    for (const DdiRecord::Record& batch : DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH))
        for (const DdiRecord::Record& r : Inside(batch))
            dynamicDraws += r.type == DDI_CMD_DRAW_DYNAMIC;
    EXPECT_EQ(dynamicDraws, 1u);
    EXPECT_EQ(DdiDynamicGetVertexCount(Ptr(cloud)->m_id), 3u);
    EXPECT_EQ(DdiDynamicGetFvf(Ptr(cloud)->m_id), 0x109u);
}
