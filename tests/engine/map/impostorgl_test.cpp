// The impostors' picture material drawn through the back end over the
// OpenGL layer: a device with the shader versions its technique needs draws
// it with the material's own programs, and the picture shows through them.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlimpostor.h"
#include "tests/engine/map/mapdx9peek.h"
#include "tests/engine/map/mapgltest.h"

namespace {

const uint32_t IMPGL_SIZE = 32;
const uint32_t IMPGL_PICTURE = 0xFF30C060;

class ImpostorGl : public CMapGlTest
{
  protected:
    ImpostorGl() : CMapGlTest(IMPGL_SIZE) {}
};

} // namespace

TEST_F(ImpostorGl, PictureMaterialTakesItsCompiledTechnique)
{
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    if ((caps & IMP_CAPS_PROGRAMS) != IMP_CAPS_PROGRAMS)
        GTEST_SKIP() << "the device does not run the picture's programs";
    std::vector<uint32_t> texels(64, IMPGL_PICTURE);
    void* levels[1] = {texels.data()};
    HGrTexture picture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, 0);
    ASSERT_TRUE(picture);
    // As the impostors make it: the picture through the quad's transform 0.
    const std::vector<uint8_t>& data = ImpostorGetMaterialData();
    const int transform = 0;
    HGrMaterial material = GrMaterialCreateFromData(uint32_t(data.size()), data.data(), 1, &picture,
                                                    1, &transform, GR_MATERIAL_DISABLE_CULLING);
    ASSERT_TRUE(material);
    // A quad filling the view, in front of the camera.
    const float v[4][5] = {
        {-50, 10, -50, 0, 0}, {50, 10, -50, 1, 0}, {-50, 10, 50, 0, 1}, {50, 10, 50, 1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset quad = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, v, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &quad, &material, nullptr, nullptr);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(model, 0);
    LookAt({0, -10, 0}, {0, 10, 0}, {0, 0, -1}, 1000);
    const uint32_t centre = DrawCentre(1, &model, 0xFF000000);

    GrMaterialDrawInfo info = {};
    ASSERT_TRUE(IGrMaterialGetDrawInfo(IGrMaterialFromHandle(material), &info));
    EXPECT_EQ(MapTestCompiledCoords(info.shaderId), 1u);
    // Without haze the premultiplied picture shows as it is.
    for (unsigned shift : {0u, 8u, 16u})
        EXPECT_NEAR(int((centre >> shift) & 0xFF), int((IMPGL_PICTURE >> shift) & 0xFF), 3)
            << shift;
    HandleClose(model);
    HandleClose(quad);
    HandleClose(material);
    HandleClose(picture);
}
