// The water's compiled material drawn through the back end over the OpenGL
// layer, compared with the shader interpreters running the same programs:
// the programs read the water's colours through their named constants, and
// what passes the surface darkens the frame below by the absorption.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/map/water/water.h"
#include "engine/map/water/waterprograms.h"
#include "tests/engine/map/water/watersample.h"
#include "tests/engine/map/mapgltest.h"
#include "tests/support/vshader/pshader.h"
#include "tests/support/vshader/vshader.h"

namespace {

const uint32_t WATERGL_SIZE = 64;
const uint32_t WATERGL_CLEAR = 0xFF80A0C0;

float WaterGlChannel(uint32_t argb, unsigned shift)
{
    return float((argb >> shift) & 0xFF) / 255.0f;
}

class WaterGl : public CMapGlTest
{
  protected:
    WaterGl() : CMapGlTest(WATERGL_SIZE) {}
    void TearDown() override
    {
        if (m_water)
            WaterDestroy(m_water);
        CMapGlTest::TearDown();
    }

    // The water seen straight down from 100 units over it, without fog;
    // returns the centre pixel.
    uint32_t DrawFromAbove(const WaterParams& params)
    {
        LookAt({0, 0, -100}, {0, 0, 0}, {0, 1, 0}, 100000);
        const float target[3] = {0, 0, 0}, light[3] = {0, 0.6f, 0.8f};
        const uint8_t colour[3] = {200, 220, 255};
        uint32_t pass = 0;
        WaterUpdate(m_water, 0.05f, target, light, colour, params, &pass);
        TArray<HGrModel> models;
        WaterRender(m_water, &models);
        return DrawCentre(models.Count(), models.Ptr(), WATERGL_CLEAR);
    }

    // The interpreters' colour there: the vertex program's colours from
    // the constants the water sets, the pixel program on the textures under
    // the centre (the fresnel texture's last column, looking straight down;
    // the pattern black), blended premultiplied over the clear colour.
    void Interpret(const WaterParams& params, float out[3])
    {
        const std::vector<uint32_t> vs = WaterProgramTokens(WATER_PROGRAM_VERTEX1);
        std::vector<vshader::Instr> code;
        std::string error;
        ASSERT_TRUE(vshader::Decode(vs.data(), vs.size(), &code, &error)) << error;
        vshader::Machine m;
        m.v[0][3] = 1;
        m.v[3][2] = -1;
        for (unsigned k = 0; k < 4; ++k) {
            m.c[k][k] = 1;
            m.c[4 + (k % 3)][k % 3] = 1;
        }
        m.c[6][3] = 100; // the view depth
        m.c[18][2] = -100;
        // The water's constants (its colours are blue, green, red, alpha).
        uint8_t key[4] = {params.color1[0], params.color1[1], params.color1[2], params.color1[3]};
        key[3] = key[3] == 0 ? 1 : key[3] == 255 ? 254 : key[3];
        for (unsigned k = 0; k < 4; ++k) {
            m.c[19][k] = params.fresnel;
            m.c[20][k] = params.color2[k == 3 ? 3 : 2 - k] / 255.0f;
            m.c[21][k] = key[k == 3 ? 3 : 2 - k] / 255.0f;
        }
        ASSERT_TRUE(vshader::Run(code, &m, &error)) << error;

        const std::vector<uint32_t> ps = WaterProgramTokens(WATER_PROGRAM_PIXEL1);
        pshader::Pixel px;
        for (unsigned i = 0; i < 2; ++i)
            for (unsigned k = 0; k < 4; ++k)
                px.v[i][k] = std::clamp(m.oD[i][k], 0.0f, 1.0f);
        px.sample = [](unsigned sampler, bool, const float*, float, float texel[4]) {
            std::fill_n(texel, 4, 0.0f);
            if (sampler == 2)
                texel[3] = 1 / 255.0f; // floor(255 / (1 + 255/256)^8)
            if (sampler == 3)
                texel[3] = 1;
        };
        ASSERT_TRUE(pshader::Run(ps.data(), ps.size(), &px, &error)) << error;
        for (unsigned k = 0; k < 3; ++k)
            out[k] = std::min(1.0f, px.color[k] + WaterGlChannel(WATERGL_CLEAR, 16 - 8 * k) *
                                                      (1 - px.color[3]));
    }

    CWater* m_water = nullptr;
};

} // namespace

// Technique 3 on the OpenGL layer (both pixel-shader levels, no program
// materials): the compiled programs draw it, and the picture agrees with
// the interpreters for absorptions from clear to nearly opaque.
TEST_F(WaterGl, CompiledTechniqueAgreesWithTheInterpreters)
{
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    if ((caps & 0x808000) != 0x808000 || (caps & 0x200))
        GTEST_SKIP() << "the device does not take the compiled technique";
    for (uint8_t alpha : {uint8_t(0x20), uint8_t(0x90), uint8_t(0xF0)}) {
        SCOPED_TRACE(int(alpha));
        if (m_water)
            WaterDestroy(m_water);
        m_water = WaterCreate();
        WaterParams params = WaterSampleParams(3);
        params.amplitude = 0;
        params.color1[3] = alpha;
        float want[3];
        Interpret(params, want);
        const uint32_t got = DrawFromAbove(params);
        ASSERT_EQ(m_water->m_technique, 3u);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_NEAR(WaterGlChannel(got, 16 - 8 * k), want[k], 3.5f / 255) << k;
    }
}

// Technique 4 adds the glint's pass: the device takes the two-pass compiled
// material, and the glint only adds light to the first pass's picture.
TEST_F(WaterGl, TheGlintPassRunsOnTheDeviceAndOnlyAddsLight)
{
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    if ((caps & 0x808000) != 0x808000 || (caps & 0x200))
        GTEST_SKIP() << "the device does not take the compiled technique";
    uint32_t got[2] = {};
    for (unsigned technique : {3u, 4u}) {
        SCOPED_TRACE(technique);
        if (m_water)
            WaterDestroy(m_water);
        m_water = WaterCreate();
        WaterParams params = WaterSampleParams(technique);
        params.amplitude = 0;
        got[technique - 3] = DrawFromAbove(params);
        ASSERT_EQ(m_water->m_technique, technique);
    }
    for (unsigned shift : {0u, 8u, 16u})
        EXPECT_GE((got[1] >> shift) & 0xFF, (got[0] >> shift) & 0xFF) << shift;
}
