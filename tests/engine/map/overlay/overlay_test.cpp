// Map overlays: sizes, the rebuild rules, pulse validation and animation,
// the texture transform, and the geometry on the terrain and on prop layers.
#include "tests/engine/map/maptest.h"

#include "engine/gr/gr.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmodelint.h"
#include "engine/map/map.h"
#include "engine/map/overlay/overlay.h"

#include <cmath>
#include <vector>

namespace {

class MapOverlayTest : public MapTest
{
  protected:
    void SetUp() override
    {
        MapTest::SetUp();
        ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
        m_texture = GrBuildColorTexture(0xFF808080);
        // The terrain builds its chunks around the camera.
        Camera(100);
    }
    void TearDown() override
    {
        for (HMapOverlay overlay : m_overlays)
            HandleClose(overlay);
        MapOverlaySetPropGeometryProc(nullptr);
        HandleCloseSafe(m_texture);
        MapDestroy();
        MapTest::TearDown();
    }

    void Camera(float x)
    {
        const float eye[3] = {x, 10, -2000}, target[3] = {x, 0, 0}, up[3] = {0, 0, -1};
        float direction[3];
        MapUpdate(0.016f, eye, target, up, direction);
    }

    HMapOverlay Circle(float radius, unsigned layers = 1, const uint32_t* flags = nullptr)
    {
        std::vector<HGrTexture> textures(layers, m_texture);
        m_overlays.push_back(MapOverlayCreate(radius, layers, textures.data(), flags));
        return m_overlays.back();
    }

    std::vector<HGrModel> Render(float elapsed)
    {
        TArray<HGrModel> models;
        MapRender(elapsed, &models, nullptr, nullptr, nullptr);
        return std::vector<HGrModel>(models.Ptr(), models.Ptr() + models.Count());
    }

    static MapOverlayInfo Info(HMapOverlay overlay)
    {
        MapOverlayInfo info;
        MapOverlayGetInfo(overlay, &info);
        return info;
    }

    static uint32_t Color(HMapOverlay overlay)
    {
        return IGrModelFromHandle(Info(overlay).model)->m_submodel[0].color;
    }

    HGrTexture m_texture = nullptr;
    std::vector<HMapOverlay> m_overlays;
};

const float s_overlayEast[2] = {1, 0};

struct OverlayFakeProp
{
    std::vector<uint32_t> planes;
    bool ground = true;
};
OverlayFakeProp s_overlayFakeProp;

// One triangle under the point, as a prop layer's surface at z = -300.
void OverlayFakePropGeometry(CMap*, uint32_t plane, float x, float y, float radius,
                             HGrGeoset* geoset, uint32_t* checksum, bool* changed)
{
    s_overlayFakeProp.planes.push_back(plane);
    HandleCloseSafe(*geoset);
    *geoset = nullptr;
    *checksum = 0;
    *changed = true;
    if (!s_overlayFakeProp.ground)
        return;
    const float v[9] = {x - radius, y - radius, -300,       x + radius, y - radius,
                        -300,       x,          y + radius, -300};
    const uint16_t indices[3] = {0, 1, 2};
    *geoset = GrGeosetCreate(3, GR_FVF_POSITION, v, 3, indices, 0);
    *checksum = 1;
}

} // namespace

TEST_F(MapOverlayTest, SizesOfCirclesAndRects)
{
    MapOverlayInfo info = Info(Circle(0.3f));
    EXPECT_EQ(info.radius, 1.0f);
    EXPECT_EQ(info.flags & MAP_OVERLAY_CIRCLE, MAP_OVERLAY_CIRCLE);
    EXPECT_EQ(info.inverseSize[0], 0.5f);
    EXPECT_EQ(info.rect[0], -1.0f);
    EXPECT_EQ(info.rect[3], 1.0f);

    // A rect 0.5 wide is widened to 1; the radius is half the diagonal.
    const float rect[4] = {10, 20, 10.5f, 24};
    m_overlays.push_back(MapOverlayCreateRect(rect, 1, &m_texture, nullptr));
    info = Info(m_overlays.back());
    EXPECT_EQ(info.flags & MAP_OVERLAY_CIRCLE, 0u);
    EXPECT_EQ(info.rect[2], 11.0f);
    EXPECT_FLOAT_EQ(info.radius, 0.5f * std::sqrt(1.0f + 16.0f));
    EXPECT_EQ(info.inverseSize[0], 1.0f);
    EXPECT_EQ(info.inverseSize[1], -0.25f);

    // Switching kinds.
    MapOverlaySetRadius(m_overlays.back(), 40);
    info = Info(m_overlays.back());
    EXPECT_EQ(info.flags & (MAP_OVERLAY_CIRCLE | MAP_OVERLAY_REBUILD),
              MAP_OVERLAY_CIRCLE | MAP_OVERLAY_REBUILD);
    EXPECT_EQ(info.inverseSize[1], 0.5f / 40);
    const float wide[4] = {-100, -50, 100, 50};
    MapOverlaySetRect(m_overlays.back(), wide);
    EXPECT_EQ(Info(m_overlays.back()).flags & MAP_OVERLAY_CIRCLE, 0u);
    MapOverlaySetScale(m_overlays.back(), 0.5f);
    EXPECT_EQ(Info(m_overlays.back()).textureScale, 2.0f);

    const float empty[4] = {5, 5, 5, 9};
    EXPECT_DEATH(MapOverlayCreateRect(empty, 1, &m_texture, nullptr), "MathRectIsEmpty");
}

TEST_F(MapOverlayTest, RebuildsOnlyWhenMovedOrTheCameraMoves)
{
    HMapOverlay overlay = Circle(150);
    HMapOverlay hidden = Circle(150);
    MapOverlayHide(hidden);
    MapOverlayUpdate(overlay, {200, 300, 0, 7}, s_overlayEast);
    std::vector<HGrModel> models = Render(0.1f);
    MapOverlayInfo info = Info(overlay);
    EXPECT_EQ(info.rebuilds, 1u);
    ASSERT_TRUE(info.model);
    EXPECT_EQ(std::count(models.begin(), models.end(), info.model), 1);
    EXPECT_EQ(Info(hidden).rebuilds, 0u);

    // The same place and direction: nothing to rebuild.
    MapOverlayUpdate(overlay, {200, 300, 0, 9}, s_overlayEast);
    Render(0.1f);
    EXPECT_EQ(Info(overlay).rebuilds, 1u);
    EXPECT_EQ(Info(overlay).model, info.model);

    // Moved: rebuilt once.
    MapOverlayUpdate(overlay, {260, 300, 0, 9}, s_overlayEast);
    Render(0.1f);
    Render(0.1f);
    EXPECT_EQ(Info(overlay).rebuilds, 2u);

    // The camera moved: every shown overlay rebuilds once; on flat ground
    // the same triangles keep the model.
    const HGrModel before = Info(overlay).model;
    Camera(150);
    Render(0.1f);
    Render(0.1f);
    EXPECT_EQ(Info(overlay).rebuilds, 3u);
    EXPECT_EQ(Info(hidden).rebuilds, 0u);
    EXPECT_EQ(Info(overlay).model, before);

    // Without the overlay render flag nothing is drawn or rebuilt.
    MapGetCurrent()->renderFlags &= ~MAP_RENDER_OVERLAYS;
    MapOverlayUpdate(overlay, {300, 300, 0, 9}, s_overlayEast);
    models = Render(0.1f);
    EXPECT_EQ(std::count(models.begin(), models.end(), before), 0);
    EXPECT_EQ(Info(overlay).rebuilds, 3u);
    MapGetCurrent()->renderFlags |= MAP_RENDER_OVERLAYS;

    // A transparent overlay is skipped.
    MapOverlaySetAlpha(overlay, 0);
    Render(0.1f);
    EXPECT_EQ(Info(overlay).rebuilds, 3u);
}

TEST_F(MapOverlayTest, TerrainTrianglesLieUnderTheOverlayLiftedHalfAUnit)
{
    HMapOverlay overlay = Circle(150);
    MapOverlayUpdate(overlay, {200, 300, 0, 0}, s_overlayEast);
    Render(0);
    const HGrModel model = Info(overlay).model;
    ASSERT_TRUE(model);
    CIGrModel* m = IGrModelFromHandle(model);
    ASSERT_EQ(m->m_submodel.size(), 1u);
    const CIGrGeosetData* data = m->m_submodel[0].geoset->m_data;
    ASSERT_GE(data->m_vertexCount, 3u);
    const float* v = reinterpret_cast<const float*>(data->m_vertex.Ptr());
    for (unsigned i = 0; i < data->m_vertexCount; ++i) {
        EXPECT_LT(std::fabs(v[3 * i] - 200), 150 + 3072);
        EXPECT_LT(std::fabs(v[3 * i + 1] - 300), 150 + 3072);
    }
    const GrMatrix* world = IGrModelGetWorldTransform(m, 0);
    ASSERT_TRUE(world);
    GrVec3 p = {0, 0, 0};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoad(GR_TRANSFORM_WORLD, *world);
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &p);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_FLOAT_EQ(p.z, -0.5f);

    // The texture transform maps the rect's corners, seen from the camera
    // (the coordinates are generated from the view-space position), to the
    // texture's.
    const float rect[4] = {-100, -50, 100, 50};
    const float north[2] = {0, 1};
    m_overlays.push_back(MapOverlayCreateRect(rect, 1, &m_texture, nullptr));
    MapOverlayUpdate(m_overlays.back(), {500, 400, 0, 0}, north);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {-300, 100, -800}, {500, 400, 0}, {0, 0, -1});
    Render(0);
    CIGrModel* r = IGrModelFromHandle(Info(m_overlays.back()).model);
    ASSERT_GE(r->m_texTransforms.size(), 1u);
    // Rotated a quarter turn: the rect's (x1, y1) corner lies at
    // (500 - 50, 400 + 100).
    GrVec3 corners[2] = {{500, 400, 0}, {450, 500, 0}};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 2, corners);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoad(GR_TRANSFORM_TEXTURE, r->m_texTransforms[0]);
    GrTransformPoints(GR_TRANSFORM_TEXTURE, false, 2, corners);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    EXPECT_NEAR(corners[0].x, 0.5f, 1e-4f);
    EXPECT_NEAR(corners[0].y, 0.5f, 1e-4f);
    EXPECT_NEAR(corners[1].x, 1.0f, 1e-4f);
    EXPECT_NEAR(corners[1].y, 0.0f, 1e-4f);
}

TEST_F(MapOverlayTest, PulsesAreValidatedAndTheAlphaSwings)
{
    const uint32_t flags[2] = {MAP_OVERLAY_LAYER_ALPHA_PULSE, MAP_OVERLAY_LAYER_ALPHA_PULSE};
    HMapOverlay overlay = Circle(100, 2, flags);
    EXPECT_TRUE(MapOverlayParamsValid(overlay));
    const MapOverlayParam both[2] = {{0, MAP_OVERLAY_ALPHA_AMPLITUDE, 1.0f},
                                     {1, MAP_OVERLAY_ALPHA_AMPLITUDE, 1.0f}};
    MapOverlaySetParams(overlay, 2, both);
    const MapOverlayParam frequency[2] = {{0, MAP_OVERLAY_ALPHA_FREQUENCY, 0.25f},
                                          {1, MAP_OVERLAY_ALPHA_FREQUENCY, 0.25f}};
    MapOverlaySetParams(overlay, 2, frequency);
    EXPECT_TRUE(MapOverlayParamsValid(overlay));

    // Amplitude 1: the alpha swings between the colour's alpha and 0.
    MapOverlaySetColor(overlay, 0xC0102030);
    MapOverlayUpdate(overlay, {0, 0, 0, 0}, s_overlayEast);
    Render(0);
    ASSERT_TRUE(Info(overlay).model);
    EXPECT_EQ(Color(overlay), 0x60102030u); // sin 0 = 0: half
    Render(1.0f);                           // sin(pi / 2) = 1
    EXPECT_EQ(Color(overlay), 0x00102030u);
    Render(2.0f); // sin(3 pi / 2) = -1
    EXPECT_EQ(Color(overlay), 0xC0102030u);

    // Layers that pulse differently, an amplitude of 0 or above 1, or a
    // negative frequency are refused.
    const MapOverlayParam bad[4][1] = {{{1, MAP_OVERLAY_ALPHA_FREQUENCY, 0.75f}},
                                       {{0, MAP_OVERLAY_ALPHA_AMPLITUDE, 0.0f}},
                                       {{1, MAP_OVERLAY_ZOOM_AMPLITUDE, 1.5f}},
                                       {{0, MAP_OVERLAY_ALPHA_FREQUENCY, -1.0f}}};
    const uint32_t zoom[2] = {MAP_OVERLAY_LAYER_ALPHA_PULSE, MAP_OVERLAY_LAYER_ZOOM_PULSE};
    for (const auto& param : bad) {
        HMapOverlay o = Circle(100, 2, param[0].param == MAP_OVERLAY_ZOOM_AMPLITUDE ? zoom : flags);
        EXPECT_DEATH(MapOverlaySetParams(o, 1, param), "validated") << param[0].param;
    }
    // A parameter number out of range is a caller error too.
    const MapOverlayParam outOfRange = {0, MAP_OVERLAY_PARAMS, 1.0f};
    EXPECT_DEATH(MapOverlaySetParams(overlay, 1, &outOfRange), "MAP_OVERLAY_PARAMS");
}

TEST_F(MapOverlayTest, ZoomPulseScalesTheTexture)
{
    const uint32_t flags = MAP_OVERLAY_LAYER_ZOOM_PULSE;
    HMapOverlay overlay = Circle(100, 1, &flags);
    const MapOverlayParam params[2] = {{0, MAP_OVERLAY_ZOOM_AMPLITUDE, 1.0f},
                                       {0, MAP_OVERLAY_ZOOM_FREQUENCY, 0.25f}};
    MapOverlaySetParams(overlay, 2, params);
    MapOverlayUpdate(overlay, {0, 0, 0, 0}, s_overlayEast);
    Render(0);
    // At time 0: sin 0 = 0, the scale doubles (2 / (2 - 1)): a point 25
    // units east of the centre lands a quarter of the texture away.
    CIGrModel* m = IGrModelFromHandle(Info(overlay).model);
    GrVec3 p = {25, 0, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoad(GR_TRANSFORM_TEXTURE, m->m_texTransforms[0]);
    GrTransformPoints(GR_TRANSFORM_TEXTURE, false, 1, &p);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    EXPECT_NEAR(p.x, 0.5f + 25 * 0.005f * 2, 1e-5f);
}

TEST_F(MapOverlayTest, AnOffCentreRectKeepsItsTextureOnItsQuadWhenTurned)
{
    // The rect lies east of its position; turned by the direction, its
    // corners (where the ground was taken) must meet the texture's corners:
    // x0 at u 0, x1 at u 1, y0 at v 1, y1 at v 0.
    const float rect[4] = {10, -5, 30, 5};
    const float corners[4][2] = {{10, -5}, {30, -5}, {30, 5}, {10, 5}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const float half = std::sqrt(0.5f);
    const float directions[][2] = {{1, 0}, {0, 1}, {-1, 0}, {half, -half}};
    const MapOverlayPosition at = {40, 10, 0, 0};
    m_overlays.push_back(MapOverlayCreateRect(rect, 1, &m_texture, nullptr));
    HMapOverlay overlay = m_overlays.back();
    for (const auto& d : directions) {
        MapOverlayUpdate(overlay, at, d);
        Render(0);
        ASSERT_NE(Info(overlay).model, nullptr);
        CIGrModel* m = IGrModelFromHandle(Info(overlay).model);
        for (unsigned i = 0; i < 4; ++i) {
            const float x = corners[i][0], y = corners[i][1];
            GrVec3 p = {at.x + x * d[0] - y * d[1], at.y + x * d[1] + y * d[0], 0};
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformLoad(GR_TRANSFORM_TEXTURE, m->m_texTransforms[0]);
            GrTransformPoints(GR_TRANSFORM_TEXTURE, false, 1, &p);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
            EXPECT_NEAR(p.x, uv[i][0], 1e-4f)
                << "direction " << d[0] << "," << d[1] << " corner " << i;
            EXPECT_NEAR(p.y, uv[i][1], 1e-4f)
                << "direction " << d[0] << "," << d[1] << " corner " << i;
        }
    }
}

TEST_F(MapOverlayTest, OnAPropLayerTheLayersSurfaceIsUsed)
{
    s_overlayFakeProp = {};
    MapOverlaySetPropGeometryProc(OverlayFakePropGeometry);
    HMapOverlay overlay = Circle(40);
    MapOverlayUpdate(overlay, {100, 100, 3, 0}, s_overlayEast);
    Render(0);
    ASSERT_EQ(s_overlayFakeProp.planes, std::vector<uint32_t>{3});
    const HGrModel model = Info(overlay).model;
    ASSERT_TRUE(model);
    const CIGrGeosetData* data = IGrModelFromHandle(model)->m_submodel[0].geoset->m_data;
    ASSERT_EQ(data->m_vertexCount, 3u);
    EXPECT_EQ(reinterpret_cast<const float*>(data->m_vertex.Ptr())[2], -300.0f);

    // No ground on the prop (its model not loaded): no model, nothing drawn.
    s_overlayFakeProp.ground = false;
    MapOverlayUpdate(overlay, {120, 100, 3, 0}, s_overlayEast);
    Render(0);
    EXPECT_FALSE(Info(overlay).model);

    // Back on the terrain the terrain's triangles are used again.
    MapOverlayUpdate(overlay, {120, 100, 0, 0}, s_overlayEast);
    Render(0);
    EXPECT_EQ(s_overlayFakeProp.planes.size(), 2u);
    EXPECT_TRUE(Info(overlay).model);

    // The real lookup: the default map has no prop for plane 3.
    MapOverlaySetPropGeometryProc(nullptr);
    MapOverlayUpdate(overlay, {120, 100, 3, 0}, s_overlayEast);
    Render(0);
    EXPECT_FALSE(Info(overlay).model);
}

TEST_F(MapOverlayTest, OverlaysOutlivingTheirMapLoseTheirGround)
{
    HMapOverlay overlay = Circle(100);
    MapOverlayUpdate(overlay, {0, 0, 0, 0}, s_overlayEast);
    Render(0);
    ASSERT_TRUE(Info(overlay).model);
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    EXPECT_FALSE(Info(overlay).model);
    // Closing it later is safe.
    HandleClose(overlay);
    m_overlays.clear();
    EXPECT_TRUE(Render(0).empty());
}
