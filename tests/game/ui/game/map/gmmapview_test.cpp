// The map view over the test world: the layers drawn and their alphas by
// zoom amount and transparency, the markers' choice, aim and fade near the
// player, the overlays' fade and the border that follows the view.
#include "tests/game/ui/game/map/gmmapviewtest.h"

#include <cmath>
#include <numbers>

namespace {

std::vector<std::vector<MapViewDrawnModel>> s_groups;
std::vector<MapViewDrawnModel> s_marker;

void MapViewTestObserve(const std::vector<std::vector<MapViewDrawnModel>>& groups, bool marker)
{
    if (marker)
        s_marker = groups[0];
    else
        s_groups = groups;
}

class MapView : public CMapViewTest
{
  protected:
    void SetUp() override
    {
        CMapViewTest::SetUp();
        s_groups.clear();
        s_marker.clear();
        MapViewSetDrawObserver(MapViewTestObserve);
    }
    void Open(uint32_t flags = 0)
    {
        m_view = MapViewCreate(MAPVIEW_TEST_WORLD, flags);
        MapViewSetMapRect(m_view, MapRect{100, 100, 300, 300});
        MapViewSetVisibleRect(m_view, 0, 0, 1000, 400);
        MapViewSetViewRect(m_view, 0, 0, 1000, 400);
    }
    // Renders and returns the alpha of each group's models.
    std::vector<std::vector<uint32_t>> Render()
    {
        s_groups.clear();
        s_marker.clear();
        MapViewRender(m_view);
        GrDeviceFlush(m_device);
        std::vector<std::vector<uint32_t>> alphas;
        for (const auto& group : s_groups) {
            alphas.emplace_back();
            for (const MapViewDrawnModel& m : group)
                alphas.back().push_back(m.alpha);
        }
        return alphas;
    }
    // The marker drawn after a render (its model's index and alpha), -1 when none.
    std::pair<int, uint32_t> RenderMarker()
    {
        s_marker.clear();
        MapViewRenderMarker(m_view);
        GrDeviceFlush(m_device);
        if (s_marker.empty())
            return {-1, 0};
        return {s_marker[0].model == m_view->markers[0].model ? 0 : 1, s_marker[0].alpha};
    }
};

} // namespace

// Zoom amount 0 draws parchment and satellite; 1 parchment and tiles; 0.5
// the tiles at t x 0.5^0.25 under the satellite at t x 0.5. Each group is
// one draw; the frontier group of a world without factions is empty.
TEST_F(MapView, LayersBlendByZoomAmount)
{
    WriteChunk(0, 0);
    WriteChunk(1, 0);
    Open();
    MapViewSetTransparency(m_view, 0.8f);
    const uint32_t t = 204;  // floor(0.8 x 255)
    const uint32_t parchment = 255;
    struct Case
    {
        float amount;
        std::vector<std::vector<uint32_t>> groups;
    };
    const uint32_t a05 = uint32_t(std::floor(0.8f * std::pow(0.5f, 0.25f) * 255));
    const Case cases[] = {
        {0.0f, {{parchment}, {t}, {}, {0}, {t}}},
        {0.5f, {{parchment}, {a05, a05}, {102}, {}, {102}, {t}}},
        {1.0f, {{parchment}, {t, t}, {}, {t}, {t}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        MapViewSetZoomAmount(m_view, c.amount);
        std::vector<std::vector<uint32_t>> groups = Render();
        // the last group holds the border (and footprints when shown); only
        // its alpha is compared
        ASSERT_EQ(groups.size(), c.groups.size());
        EXPECT_EQ(groups, c.groups);
    }
    EXPECT_EQ(a05, 171u); // 0.84 of 204
}

// Marker 0 is drawn at zoom amount 1, aimed away from the current map's
// centre (or from the player when the player is beyond it); below 1
// marker 1 is drawn with the satellite's alpha.
TEST_F(MapView, MarkerChoiceAndAim)
{
    Open();
    MapViewSetPlayerPos(m_view, 200, 200);
    MapViewSetMarkers(m_view, 7, MapPoint{400, 200}, MapPoint{500, 500});
    EXPECT_NEAR(m_view->markers[0].angle, 0.0f, 1e-6f) << "east of the centre";
    MapViewSetPlayerPos(m_view, 500, 300); // beyond the marker: aim from the player
    MapViewSetMarkers(m_view, 7, MapPoint{400, 200}, MapPoint{500, 500});
    EXPECT_NEAR(m_view->markers[0].angle, std::atan2(100.0f, -100.0f), 1e-5f);
    EXPECT_EQ(MapViewGetMarkerId(m_view), 7);

    MapViewSetZoomAmount(m_view, 1.0f);
    Render();
    EXPECT_EQ(RenderMarker(), (std::pair<int, uint32_t>{0, 255}));
    MapViewSetZoomAmount(m_view, 0.25f);
    Render();
    EXPECT_EQ(RenderMarker(), (std::pair<int, uint32_t>{1, 191}));
    MapViewClearMarkers(m_view);
    Render();
    EXPECT_EQ(RenderMarker().first, -1);
    EXPECT_EQ(MapViewGetMarkerId(m_view), -1);
}

// Within 36 pixels of the player a marker fades with the distance, at zoom
// amount exactly 1 only.
TEST_F(MapView, MarkerFadesNearThePlayer)
{
    Open();
    MapViewSetPlayerPos(m_view, 200, 200);
    MapViewSetMarkers(m_view, 1, MapPoint{218, 200}, MapPoint{218, 200});
    MapViewSetZoomAmount(m_view, 1.0f);
    Render();
    EXPECT_EQ(RenderMarker().second, 127u);
    MapViewSetPlayerPos(m_view, 200, 164);
    Render();
    EXPECT_EQ(RenderMarker().second, 255u) << "farther than 36 pixels";
    MapViewSetPlayerPos(m_view, 200, 200);
    MapViewSetZoomAmount(m_view, 0.999f);
    Render();
    EXPECT_EQ(RenderMarker(), (std::pair<int, uint32_t>{1, 0u}));
}

// The first player position after the markers were set aims marker 0 again.
TEST_F(MapView, FirstPlayerPositionReaims)
{
    Open();
    MapViewSetMarkers(m_view, 1, MapPoint{200, 400}, MapPointNone());
    const float before = m_view->markers[0].angle;
    EXPECT_NEAR(before, -std::numbers::pi_v<float> / 2, 1e-5f); // south of the centre
    MapViewSetPlayerPos(m_view, 200, 500);
    EXPECT_NEAR(m_view->markers[0].angle, std::numbers::pi_v<float> / 2, 1e-5f);
    MapViewSetPlayerPos(m_view, 200, 100);
    EXPECT_NEAR(m_view->markers[0].angle, std::numbers::pi_v<float> / 2, 1e-5f)
        << "only the first position";
}

// Overlay A is fully visible up to zoom amount 0.75 and gone from 0.95;
// marker 1 spins an eighth of a turn a second.
TEST_F(MapView, AnimatedOverlaysAndSpin)
{
    Open(MAP_VIEW_ANIMATED_OVERLAYS);
    for (const auto& [amount, alpha] :
         std::vector<std::pair<float, uint32_t>>{{0.5f, 255}, {0.75f, 255}, {0.85f, 127}, {0.95f, 0}}) {
        MapViewSetZoomAmount(m_view, amount);
        const auto groups = Render();
        ASSERT_FALSE(groups.empty());
        const std::vector<uint32_t>& last = groups.back();
        ASSERT_EQ(last.size(), 3u); // overlay B, overlay A, border
        EXPECT_EQ(last[1], alpha) << amount;
    }
    MapViewSetMarkers(m_view, 1, MapPointNone(), MapPoint{10, 10});
    Update(2.0f);
    EXPECT_NEAR(m_view->markers[1].angle, 2 * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 4,
                1e-4f);
}

// A view rectangle larger than the world grows the border's outer
// rectangle to cover everything outside the world bounds.
TEST_F(MapView, BorderCoversALargerView)
{
    Open();
    const GrRect world = m_view->worldBounds;
    MapViewSetViewRect(m_view, -500, -600, 5000, 7000);
    EXPECT_EQ(m_view->borderExtent.x0, -500.0f);
    EXPECT_EQ(m_view->borderExtent.y0, -7000.0f);
    EXPECT_EQ(m_view->borderExtent.x1, 5000.0f);
    EXPECT_EQ(m_view->borderExtent.y1, 600.0f);
    EXPECT_EQ(m_view->worldBounds.x0, world.x0);
    MapViewSetViewRect(m_view, 0, 0, 10, 10);
    EXPECT_EQ(m_view->borderExtent.x0, -500.0f) << "the extent only grows";
}
