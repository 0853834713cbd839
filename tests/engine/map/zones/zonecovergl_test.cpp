// Ground cover drawn through the back end over the OpenGL layer: a device
// with both pixel-shader levels takes the cluster material's compiled
// technique, and its picture agrees with the shader interpreters running the
// same programs: the light map over the atlas by the light's alpha, each
// looked up where it should be, faded by the cluster's opacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/zones/zonesint.h"
#include "tests/engine/map/mapdx9peek.h"
#include "tests/engine/map/mapgltest.h"
#include "tests/support/vshader/pshader.h"
#include "tests/support/vshader/vshader.h"

namespace {

const uint32_t ZCG_SIZE = 64;
const uint32_t ZCG_CLEAR = 0xFF204060;
const uint8_t ZCG_FADE = 0xC0;
// Quadrant colours (top-left, top-right, bottom-left, bottom-right) of the
// atlas and the light map. The light's alpha is its darkness.
const uint32_t ZCG_ATLAS[4] = {0xFFD09030, 0xFF30D090, 0xFF9030D0, 0xFFF0F0F0};
const uint32_t ZCG_LIGHT[4] = {0x00000000, 0xFF000000, 0x80102060, 0x40FFFFFF};
// The point the centre pixel shows: on the stand-by square (x -16 to 16, z
// 0 to -32, at y 0) at atlas coordinates (0.4375, 0.25), 2 units left of
// the atlas's quadrant border.
const float ZCG_POINT[3] = {-2, 0, -24};
// Where the square is placed in the world: the light map is looked up at
// world positions, a third of the light block from its origin.
const float ZCG_PLACE[2] = {1000, 1100};

float ZcgChannel(uint32_t argb, unsigned k)
{
    const unsigned shift[4] = {16, 8, 0, 24};
    return float((argb >> shift[k]) & 0xFF) / 255.0f;
}

// A 32 x 32 texture of four 16 x 16 quadrants: a texel of the atlas is one
// unit of the square, so the filter never reaches across a border from the
// points the test looks at.
HGrTexture ZcgQuadrants(const uint32_t colours[4])
{
    std::vector<uint32_t> texels(32 * 32);
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x)
            texels[y * 32 + x] = colours[(y / 16) * 2 + x / 16];
    void* levels[1] = {texels.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, {32, 32}, 1, 0);
}

void ZcgLookUp(const uint32_t colours[4], const float* coord, float out[4])
{
    const unsigned qx = coord[0] < 0.5f ? 0 : 1, qy = coord[1] < 0.5f ? 0 : 1;
    for (unsigned k = 0; k < 4; ++k)
        out[k] = ZcgChannel(colours[qy * 2 + qx], k);
}

class ZoneCoverGl : public CMapGlTest
{
  protected:
    ZoneCoverGl() : CMapGlTest(ZCG_SIZE) {}
    void SetUp() override
    {
        CMapGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        if ((caps & 0x808000) != 0x808000 || (caps & 0x200))
            GTEST_SKIP() << "the device does not take the compiled technique";
        m_atlas = ZcgQuadrants(ZCG_ATLAS);
        m_light = ZcgQuadrants(ZCG_LIGHT);
        ASSERT_TRUE(m_atlas && m_light);
        // The light origin puts the shown point at light coordinates
        // (0.25, 0.75).
        m_cluster.lightOrigin[0] = 3072 * 0.25f - ZCG_PLACE[0] - ZCG_POINT[0];
        m_cluster.lightOrigin[1] = 3072 * 0.25f - ZCG_PLACE[1] - ZCG_POINT[1];
    }
    void TearDown() override
    {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_material);
        HandleCloseSafe(m_atlas);
        HandleCloseSafe(m_light);
        CMapGlTest::TearDown();
    }

    // One placement of the stand-by square at the origin in a cluster batch
    // with the cluster material, faded to ZCG_FADE. A bending square carries
    // the bend coordinate 1 at every vertex: with sway it moves as a whole.
    void MakeCluster(bool sways, bool bends = false)
    {
        m_material = ZonesClusterMaterial(&m_zones, m_atlas, m_light, &m_cluster, sways);
        ASSERT_TRUE(m_material);
        ASSERT_TRUE(m_cluster.flags & ZONE_CLUSTER_MULTITEXTURED);
        // Position, normal, atlas coordinates, then the bend (0, 1).
        const float corners[4][5] = {
            {-16, 0, 0, 0, 1}, {-16, 0, -32, 0, 0}, {16, 0, 0, 1, 1}, {16, 0, -32, 1, 0}};
        std::vector<float> v;
        for (const float* c : corners) {
            v.insert(v.end(), {c[0], c[1], c[2], 0, 0, -1, c[3], c[4]});
            if (bends)
                v.insert(v.end(), {0, 1});
        }
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        HGrGeoset square =
            GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(bends ? 2 : 1),
                           v.data(), 6, indices, 0);
        const float x[1][4] = {{1, 0, 0, ZCG_PLACE[0]}}, y[1][4] = {{0, 1, 0, ZCG_PLACE[1]}},
                    z[1][4] = {{0, 0, 1, 0}};
        const float u[1][3] = {{1, 0, 0}}, w[1][3] = {{0, 1, 0}};
        m_model = GrModelCreateMerged(1, &square, m_material, x, y, z, u, w, sways ? 0x120 : 0);
        HandleClose(square);
        ASSERT_TRUE(m_model);
        GrModelSetSubmodelColor(m_model, 0, 0x00FFFFFFu | uint32_t(ZCG_FADE) << 24);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        m_cluster.model = m_model;
        ZonesClusterSetLightTransform(&m_cluster);
        m_cluster.model = nullptr;
    }

    // The cluster seen face on from 20 units, the centre pixel on
    // ZCG_POINT of the placed square, without fog.
    uint32_t Draw()
    {
        const float x = ZCG_PLACE[0] + ZCG_POINT[0], y = ZCG_PLACE[1] + ZCG_POINT[1];
        LookAt({x, y - 20, ZCG_POINT[2]}, {x, y, ZCG_POINT[2]}, {0, 0, -1}, 1000);
        return DrawCentre(1, &m_model, ZCG_CLEAR);
    }

    // The back end's coordinate-set count of the cluster material when it
    // runs the material's own programs, else 0.
    unsigned CompiledCoords()
    {
        GrMaterialDrawInfo info = {};
        if (!IGrMaterialGetDrawInfo(IGrMaterialFromHandle(m_material), &info))
            return 0;
        return MapTestCompiledCoords(info.shaderId);
    }

    // The interpreters' colour at ZCG_POINT: the vertex program's
    // coordinates from the light transform the model holds and the sway's
    // constants, the pixel program on the quadrant textures, blended by its
    // alpha over the clear. A bending square shows the point the sway moved
    // there.
    void Interpret(bool sways, bool bends, float out[3])
    {
        const std::vector<uint32_t> vs = ZoneVertexTokens(sways);
        std::vector<vshader::Instr> code;
        std::string error;
        ASSERT_TRUE(vshader::Decode(vs.data(), vs.size(), &code, &error)) << error;
        vshader::Machine m;
        for (unsigned k = 0; k < 4; ++k)
            m.c[k][k] = 1; // oPos: the moved world position
        const float c1[4] = {6.2831855f, -3.1415927f, 1.0f, -0.5f};
        const float c2[4] = {-2.5239851e-7f, 2.4760900e-5f, -0.0013888397f, 0.041666642f};
        const float c3[4] = {0.15915494f, 0.25f, 0.001f, 0};
        const float afs[4] = {16, 0.2f, 0, m_zones.m_cover.swayPhase};
        std::copy_n(c1, 4, m.c[4]);
        std::copy_n(c2, 4, m.c[5]);
        std::copy_n(c3, 4, m.c[6]);
        std::copy_n(afs, 4, m.c[7]);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        m_cluster.model = m_model;
        ZonesClusterSetLightTransform(&m_cluster);
        m_cluster.model = nullptr;
        const GrMatrix* light = GrTransformGetTop(GR_TRANSFORM_TEXTURE);
        std::copy_n(light->m[0], 4, m.c[8]);
        std::copy_n(light->m[1], 4, m.c[9]);
        m.v[8][1] = bends ? 1 : 0;
        // The sway moves the whole square by one offset: run once for it,
        // then at the point that lands on ZCG_POINT.
        m.v[9][0] = ZCG_PLACE[0];
        m.v[9][1] = ZCG_PLACE[1];
        float at[3] = {ZCG_POINT[0], ZCG_POINT[1], ZCG_POINT[2]};
        for (unsigned run = 0; run < 2; ++run) {
            m.v[0][0] = ZCG_PLACE[0] + at[0];
            m.v[0][1] = ZCG_PLACE[1] + at[1];
            m.v[0][2] = at[2];
            m.v[0][3] = 1;
            m.v[7][0] = (at[0] + 16) / 32;
            m.v[7][1] = (at[2] + 32) / 32;
            ASSERT_TRUE(vshader::Run(code, &m, &error)) << error;
            at[0] = ZCG_POINT[0] - (m.oPos[0] - m.v[0][0]);
        }
        // The light map is looked up where the light transform puts the
        // point, the atlas at the square's own coordinates.
        const float* origin = m_cluster.lightOrigin;
        EXPECT_NEAR(m.oT[0][0], (m.v[0][0] + origin[0]) / 3072, 1e-4f);
        EXPECT_NEAR(m.oT[0][1], 1 - (m.v[0][1] + origin[1]) / 3072, 1e-4f);
        EXPECT_NEAR(m.oT[1][0], m.v[7][0], 1e-4f);
        EXPECT_NEAR(m.oT[1][1], m.v[7][1], 1e-4f);
        EXPECT_NEAR(m.oPos[0], ZCG_PLACE[0] + ZCG_POINT[0], 1e-3f);

        const std::vector<uint32_t> ps = ZonePixelTokens();
        pshader::Pixel px;
        for (unsigned i = 0; i < 2; ++i)
            std::copy_n(m.oT[i], 4, px.t[i]);
        px.c[0][0] = px.c[0][1] = px.c[0][2] = 1;
        px.c[0][3] = ZCG_FADE / 255.0f;
        px.sample = [](unsigned sampler, bool, const float* coord, float, float texel[4]) {
            ZcgLookUp(sampler == 0 ? ZCG_LIGHT : ZCG_ATLAS, coord, texel);
        };
        ASSERT_TRUE(pshader::Run(ps.data(), ps.size(), &px, &error)) << error;
        for (unsigned k = 0; k < 3; ++k)
            out[k] = px.color[k] * px.color[3] + ZcgChannel(ZCG_CLEAR, k) * (1 - px.color[3]);
    }

    CZones m_zones;
    ZoneCluster m_cluster;
    HGrTexture m_atlas = nullptr, m_light = nullptr;
    HGrMaterial m_material = nullptr;
    HGrModel m_model = nullptr;
};

} // namespace

// The cluster material draws through its own programs (the compiled
// technique), not the layer table's fixed-function stages.
TEST_F(ZoneCoverGl, ShaderDeviceTakesTheCompiledTechnique)
{
    for (const bool sways : {false, true}) {
        SCOPED_TRACE(sways);
        MakeCluster(sways);
        Draw();
        EXPECT_EQ(CompiledCoords(), 2u);
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_material);
        m_model = nullptr;
        m_material = nullptr;
    }
}

// The device's picture agrees with the interpreters, and the light map lies
// over the atlas by its alpha (the shadow colour mixed in, never multiplied
// in), the whole faded by the cluster's opacity. With sway a square without
// bend coordinates stands still; one that bends moves across the atlas's
// quadrant border at the wind's phase.
TEST_F(ZoneCoverGl, CompiledTechniqueAgreesWithTheInterpreters)
{
    const struct
    {
        bool sways, bends;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sways " << c.sways << " bends " << c.bends);
        MakeCluster(c.sways, c.bends);
        // The wind's phase where the placement's sine is -1: the bending
        // square moves 3.2 units along -x, so the centre pixel shows the
        // atlas's top-right quadrant.
        m_zones.m_cover.swayPhase = 0;
        ZonesAdvanceSway(&m_zones, 1, -3.1415927f / 2 - ZCG_PLACE[0] / 1000);
        float want[3];
        Interpret(c.sways, c.bends, want);
        const uint32_t got = Draw();
        const float a = ZcgChannel(ZCG_LIGHT[2], 3), fade = ZCG_FADE / 255.0f;
        const uint32_t atlas = c.sways && c.bends ? ZCG_ATLAS[1] : ZCG_ATLAS[0];
        for (unsigned k = 0; k < 3; ++k) {
            EXPECT_NEAR(ZcgChannel(got, k), want[k], 3.5f / 255) << k;
            const float lit = ZcgChannel(ZCG_LIGHT[2], k) * a + ZcgChannel(atlas, k) * (1 - a);
            EXPECT_NEAR(want[k], lit * fade + ZcgChannel(ZCG_CLEAR, k) * (1 - fade), 1.5f / 255)
                << k;
        }
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_material);
        m_model = nullptr;
        m_material = nullptr;
    }
}
