// Models whose material word asks for triangle sorting (smallest, summed or
// largest vertex depth), written by the project's model writer, drawn by the
// graphics layer through the Direct3D 9 back end over the OpenGL layer
// (headless when there is no display): the draw carries the sort flag, the
// layer gives the back end the depth planes of the model's transforms, and
// the back end orders the far triangles first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grxform.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9wnd.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"
#include "tests/support/d3d9/gltestwindow.h"

// The back end's header repeats the layer's vertex format names: its sort
// is declared here.
namespace IDx9 {
void IDxBufferSortTriangles(uint32_t geosetId, uint32_t viewId, uint32_t modelId, unsigned submodel,
                            uint32_t flags, unsigned vertexCount, unsigned indexCount,
                            uint16_t* indices);
} // namespace IDx9

namespace {

const uint32_t MDLSORT_WIDTH = 64, MDLSORT_HEIGHT = 48;
const uint32_t MDLSORT_BACKGROUND = 0xFF102060;
const uint32_t MDLSORT_TEXTURE_ID = 0x56100;
const float MDLSORT_ORIGIN[3] = {0.0f, 0.0f, 0.0f};

class MdlSortTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string skip = m_window.Open();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, MDLSORT_WIDTH);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, MDLSORT_HEIGHT);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        WriteTexture();
    }
    void TearDown() override
    {
        ModelFlushUnused();
        if (m_device)
            HandleClose(m_device);
        m_window.Close();
        CMdlArchiveTest::TearDown();
    }

    static std::u16string Name(uint32_t id)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }

    // A 4 x 4 texture, half transparent: red on its left half, green on
    // its right half.
    void WriteTexture()
    {
        GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, GrDims{4, 4}, 1, nullptr);
        ASSERT_TRUE(bits);
        auto* texels = reinterpret_cast<uint32_t*>(bits[0]);
        for (unsigned i = 0; i < 16; ++i)
            texels[i] = i % 4 < 2 ? 0x80FF0000 : 0x8000FF00;
        TArray<uint8_t> bytes;
        ASSERT_TRUE(GrImageSaveToMemory(&bytes, u"x.tga", bits, nullptr, GR_FORMAT_ARGB8888,
                                        GrDims{4, 4}, 1));
        GrImageFree(bits);
        unsigned error = 0;
        HFile out = FileOpenStream(m_archive, MDLSORT_TEXTURE_ID, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, bytes.Ptr(), bytes.Count());
        HandleClose(out);
    }

    // Two alpha-blended quads on one bone, overlapping in the middle of the
    // view: the near one (z = 2, listed first, red) from x = -16 to 8, the
    // far one (z = 6, green) from x = -8 to 16; the material word is `word`
    // (culling off).
    void WriteModel(uint32_t id, uint32_t word)
    {
        MwFile file = MwMakeBlock(10.0f, 10.0f);
        MwGeoset g;
        const float quads[2][4] = {{-16.0f, -4.0f, 2.0f, 0.125f}, {-8.0f, -4.0f, 6.0f, 0.875f}};
        for (const auto& q : quads) {
            const uint16_t base = uint16_t(g.m_positions.size() / 3);
            for (unsigned k = 0; k < 4; ++k) {
                const float x = q[0] + (k & 1 ? 24.0f : 0.0f), y = q[1] + (k & 2 ? 16.0f : 0.0f);
                g.m_positions.insert(g.m_positions.end(), {x, y, q[2]});
                g.m_normals.insert(g.m_normals.end(), {0.0f, 0.0f, -1.0f});
                g.m_uvs.insert(g.m_uvs.end(), {q[3], 0.5f});
            }
            g.m_indices.insert(g.m_indices.end(),
                               {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                                uint16_t(base + 1), uint16_t(base + 3)});
        }
        g.m_groupSizes = {8};
        g.m_groupTransforms = {1};
        g.m_transforms = {0};
        file.m_geometry.m_geosets = {g};
        file.m_geometry.m_layeredMaterials[0].m_word = word | GR_MATERIAL_DISABLE_CULLING;
        // Alpha blended: order-dependent translucency keeps the sort flags.
        file.m_geometry.m_layeredMaterials[0].m_layers[0].m_op = 7;
        file.m_textures = {Name(MDLSORT_TEXTURE_ID)};
        const MwBytes bytes = MwBuildFile(file);
        unsigned error = 0;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }

    // Draws the model looking along +z (orthographic, 64 x 48 units about
    // the origin, depth 16) and reads the frame back, rows from the top.
    std::vector<uint32_t> Draw(HModel model)
    {
        TArray<HGrModel> queue;
        ModelUpdate(1.0f);
        ModelRender(model, 1.0f, &queue, 0);
        EXPECT_EQ(queue.Count(), 1u);
        GrDeviceValidate(m_device);
        GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
        GrDeviceClear(m_device, 1 | 2, &MDLSORT_BACKGROUND);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{-32, -24, 32, 24}, 16);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrModelsCaptureTransforms(queue.Count(), queue.Ptr());
        GrDeviceRenderModels(m_device, queue.Count(), queue.Ptr(), 1);
        std::vector<uint32_t> pixels(MDLSORT_WIDTH * MDLSORT_HEIGHT, 0);
        GrDeviceReadBack(m_device, GR_FORMAT_ARGB8888, GrDims{MDLSORT_WIDTH, MDLSORT_HEIGHT},
                         pixels.data());
        return pixels;
    }

    HGrDevice m_device = nullptr;
    CGlTestWindow m_window;
};

TEST_F(MdlSortTest, EachSortingFlagDrawsTheFarTrianglesFirst)
{
    const uint32_t flags[] = {0x20000, 0x40000, 0x80000};
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(flags[i]);
        WriteModel(0x56200 + i, flags[i]);
        HModel model = ModelLoadDefault(Name(0x56200 + i).c_str(), MDLSORT_ORIGIN);
        ASSERT_TRUE(ModelIsLoaded(model));
        const std::vector<uint32_t> pixels = Draw(model);
        // Each quad alone over the background, and their overlap: drawn far
        // first, the overlap is the near quad's colour over the far one's.
        const uint32_t nearOnly = pixels[20 * MDLSORT_WIDTH + 20];
        const uint32_t farOnly = pixels[20 * MDLSORT_WIDTH + 44];
        const uint32_t overlap = pixels[20 * MDLSORT_WIDTH + 32];
        EXPECT_EQ(pixels[2 * MDLSORT_WIDTH + 32], MDLSORT_BACKGROUND);
        EXPECT_NE(nearOnly, MDLSORT_BACKGROUND);
        EXPECT_NE(farOnly, MDLSORT_BACKGROUND);
        for (unsigned shift = 0; shift < 24; shift += 8) {
            const auto channel = [shift](uint32_t c) { return int((c >> shift) & 0xFF); };
            const int expected = channel(nearOnly) +
                                 (channel(farOnly) - channel(MDLSORT_BACKGROUND)) / 2;
            EXPECT_NEAR(channel(overlap), expected, 3)
                << std::hex << nearOnly << " " << farOnly << " " << overlap;
        }

        // The submodel carries the flag into its draw, and the layer's depth
        // planes make the back end put the far quad's triangles first.
        const CIGrModel* gr = IGrModelFromHandle(ModelResolve(model, "model")->m_grModel);
        ASSERT_EQ(gr->m_submodel.size(), 1u);
        const GrSubmodel& s = gr->m_submodel[0];
        EXPECT_TRUE(s.materialFlags & flags[i]);
        ASSERT_TRUE(gr->m_frustum);
        const uint32_t snapshot = gr->m_frustum->m_id;
        const float* planes = DdiTransformGetModelDepthPlanes(snapshot, s.modelId, 0);
        // Depth is z / 16 for a model at the origin.
        EXPECT_NEAR(planes[2], 1.0f / 16.0f, 1e-6f);
        EXPECT_NEAR(planes[3], 0.0f, 1e-6f);
        std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
        IDx9::IDxBufferSortTriangles(s.geosetId, snapshot, s.modelId, 0, flags[i], 8,
                                     unsigned(indices.size()), indices.data());
        for (unsigned k = 0; k < 6; ++k)
            EXPECT_GE(indices[k], 4u) << k;
        HandleClose(model);
    }
}

} // namespace
