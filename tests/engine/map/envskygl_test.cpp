// The sky dome drawn through the back end over the OpenGL layer, compared
// with the shader interpreters running the same programs: the compiled
// material's haze darkens the dome towards the fog colour as the vertex
// program's fog factor says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/osansi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/map/env/environment.h"
#include "engine/map/env/skyprograms.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/support/vshader/pshader.h"
#include "tests/support/vshader/vshader.h"
#include "tools/mapfile/mapenv.h"
#include "tests/engine/map/mapgltest.h"

namespace {

const uint32_t ENVSKYGL_SIZE = 64;
const uint32_t ENVSKYGL_TEXEL = 0xFFC08040; // the sky texture's one colour
const uint32_t ENVSKYGL_FOG = 0xFF206080;
const float s_envSkyGlRect[4] = {-3072, -3072, 3072, 3072};

float EnvSkyGlChannel(uint32_t argb, unsigned shift)
{
    return float((argb >> shift) & 0xFF) / 255.0f;
}

class EnvSkyGl : public CMapGlTest
{
  protected:
    EnvSkyGl() : CMapGlTest(ENVSKYGL_SIZE) {}
    void SetUp() override
    {
        CMapGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        char dir[] = "/tmp/envskyglXXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override
    {
        if (m_env)
            EnvDestroy(m_env);
        CMapGlTest::TearDown();
        if (!m_dir.empty()) {
            std::remove((m_dir + "/sky.tga").c_str());
            std::remove(m_dir.c_str());
        }
    }

    // An environment whose sky has one texture of one colour in slot 0.
    void MakeSky()
    {
        GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, GrDims{8, 8}, 1, nullptr);
        ASSERT_TRUE(bits);
        std::fill_n(static_cast<uint32_t*>(bits[0]), 64, ENVSKYGL_TEXEL);
        const std::string path = m_dir + "/sky.tga";
        std::vector<char16_t> name(path.size() + 8);
        OsPathFromPosix(name.data(), path.c_str(), unsigned(name.size()));
        ASSERT_TRUE(GrImageSave(name.data(), bits, nullptr, GR_FORMAT_ARGB8888, GrDims{8, 8}, 1));
        GrImageFree(bits);
        MapFileEnv stored = MapFileEnvSample();
        stored.sky[0].textures[0] = 0;
        const std::u16string deps = std::u16string(name.data()) + u'\0' + u'\0';
        MapBytes payload = MapFileEnvPayload(stored);
        m_env = EnvCreate(s_envSkyGlRect, unsigned(payload.size()), payload.data(), deps.c_str(),
                          nullptr);
        ASSERT_TRUE(m_env);
        SkyAddWeight(&m_env->sky, -1, 1);
        SkyUpdate(&m_env->sky, 0, m_env->current, m_env->current);
    }

    // Draws the dome looking straight up and returns the centre pixel.
    uint32_t DrawZenith(float hazeOffset, float hazeHeight)
    {
        GrDeviceSetFog(nullptr, &ENVSKYGL_FOG, 10, 100);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspectiveForDevice(GR_TRANSFORM_PROJECTION, 1.4f, 100000.0f,
                                           GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {0, 0, -1}, {0, 1, 0});
        TArray<HGrModel> models;
        SkyCollectRenderModels(&m_env->sky, 1.0f, hazeOffset, hazeHeight, &models);
        GrModelsCaptureTransforms(models.Count(), models.Ptr());
        const uint32_t black = 0xFF000000;
        GrDeviceClear(m_device, 3, &black);
        GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> pixels(ENVSKYGL_SIZE * ENVSKYGL_SIZE);
        GrDeviceReadBack(m_device, GR_FORMAT_ARGB8888, GrDims{ENVSKYGL_SIZE, ENVSKYGL_SIZE},
                         pixels.data());
        GrDevicePresent(m_device);
        return pixels[(ENVSKYGL_SIZE / 2) * ENVSKYGL_SIZE + ENVSKYGL_SIZE / 2];
    }

    // The interpreters' colour of the dome's zenith: the vertex program's fog
    // factor there, the pixel program's colour, fogged as the device fogs.
    void Interpret(float hazeOffset, float hazeHeight, float out[3])
    {
        const std::vector<uint32_t> vs = SkyProgramTokens(false, 2);
        std::vector<vshader::Instr> code;
        std::string error;
        ASSERT_TRUE(vshader::Decode(vs.data(), vs.size(), &code, &error)) << error;
        vshader::Machine m;
        const float radius = m_env->sky.m_radius;
        const float pole[4] = {0, 0, -radius, 1};
        memcpy(m.v[0], pole, 16);
        // The pole's ring: texture v 0.001953, grey (1 - v)^2 stored in a byte.
        const float g = std::floor((1 - 0.001953f) * (1 - 0.001953f) * 255) / 255;
        const float grey[4] = {g, g, g, 1};
        memcpy(m.v[5], grey, 16);
        m.v[7][1] = 0.001953f;
        const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        memcpy(m.c[0], identity, sizeof identity);
        m.c[4][0] = SkyHazeScale(hazeHeight);
        m.c[4][1] = -hazeOffset;
        ASSERT_TRUE(vshader::Run(code, &m, &error)) << error;
        const float fog = std::clamp(m.oFog[0], 0.0f, 1.0f);

        const std::vector<uint32_t> ps = SkyProgramTokens(true, 1);
        pshader::Pixel px;
        px.sample = [](unsigned sampler, bool, const float*, float, float texel[4]) {
            // Stage 0 the sky texture, stage 1 the empty cloud slot.
            const uint32_t c = sampler == 0 ? ENVSKYGL_TEXEL : 0;
            for (unsigned k = 0; k < 3; ++k)
                texel[k] = EnvSkyGlChannel(c, 16 - 8 * k);
            texel[3] = EnvSkyGlChannel(c, 24);
        };
        ASSERT_TRUE(pshader::Run(ps.data(), ps.size(), &px, &error)) << error;
        for (unsigned k = 0; k < 3; ++k)
            out[k] = fog * px.color[k] + (1 - fog) * EnvSkyGlChannel(ENVSKYGL_FOG, 16 - 8 * k);
    }

    CEnvironment* m_env = nullptr;
    std::string m_dir;
};

} // namespace

// Without haze the zenith shows the sky texture; a haze close overhead
// (the night look's height 1) with an offset mixes in the fog colour by
// the vertex program's factor.
TEST_F(EnvSkyGl, ZenithAgreesWithTheInterpreters)
{
    MakeSky();
    ASSERT_TRUE(m_env->sky.m_useShaders);
    ASSERT_FALSE(m_env->sky.m_usePrograms);
    ASSERT_TRUE(
        IGrModelFromHandle(m_env->sky.m_modelA)->m_submodel.at(0).material->m_shader->IsBinary());
    const struct
    {
        float offset, height;
    } cases[] = {{0, 0}, {0.5f, 1}, {0.25f, 1}, {0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " height " << c.height);
        float want[3];
        Interpret(c.offset, c.height, want);
        const uint32_t got = DrawZenith(c.offset, c.height);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_NEAR(EnvSkyGlChannel(got, 16 - 8 * k), want[k], 3.5f / 255) << k;
    }
}
