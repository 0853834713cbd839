// The map window: its view kept inside the world's bounds, following the
// player and holding still after a drag, the inset's cut frame, drops of
// game points, clicks and the shared zoom.
#include "tests/game/ui/game/map/gmmapwindowtest.h"

#include "game/mission/missioncli.h"

namespace {

const float TARGET_EPSILON = 0.01f;

} // namespace

// Per axis the visible extent (size / zoom) stays inside the bounds; an
// extent wider than the bounds shows their middle.
TEST_F(MapWindowTest, CentreIsClampedToTheBounds)
{
    struct Case
    {
        float zoom;
        uint32_t bounds[4];
        float x, y;
        float expectX, expectY;
    } cases[] = {
        {1, {0, 0, 1000, 500}, 50, 20, 100, 50},    // size 200 x 100
        {1, {0, 0, 1000, 500}, 990, 480, 900, 450}, //
        {1, {0, 0, 1000, 500}, 400, 300, 400, 300}, // inside: unchanged
        {2, {0, 0, 1000, 500}, 10, 10, 50, 25},     // size 100 x 50
        {1, {0, 0, 150, 80}, 10, 70, 75, 40},       // wider than the bounds
        {3.5f, {0, 0, 1000, 500}, 0, 0, 200 / 7.0f, 100 / 7.0f},
    };
    for (const Case& c : cases) {
        GmContextGet()->mapZoom = c.zoom;
        CMapWindowPlace place = Place();
        std::copy_n(c.bounds, 4, place.bounds);
        CMapWindowCamera camera(m_frame, place);
        camera.m_size[0] = WIDTH;
        camera.m_size[1] = HEIGHT;
        camera.SetCentre(c.x, c.y, true);
        EXPECT_NEAR(camera.m_smoother.value[0], c.expectX, 1e-3) << c.zoom << " " << c.x;
        EXPECT_NEAR(camera.m_smoother.value[1], c.expectY, 1e-3) << c.zoom << " " << c.y;
        EXPECT_EQ(camera.m_smoother.target[0], camera.m_smoother.value[0]);
    }
}

// After a drag the window resumes following only once the focus has stayed
// for 1 second (6 seconds while observing, where it also waits until the
// focus nears the edge of the view).
TEST_F(MapWindowTest, FollowAndHoldAfterADrag)
{
    for (const bool observing : {false, true}) {
        SCOPED_TRACE(observing ? "observing" : "playing");
        MissionCliGetContext()->playerFlags = observing ? PLAYER_FLAG_OBSERVER : 0;
        // The focus is the targeted marker (there is no controlled agent).
        AvSetMarker(5);
        PutMarker(5, 0, 0);
        CMapWindow* window = Open();
        const CSmoothValue2& view = window->m_camera->m_smoother;
        EXPECT_NEAR(view.value[0], 1050, TARGET_EPSILON); // jumped to the marker
        EXPECT_NEAR(view.value[1], 2050, TARGET_EPSILON);
        const float hold = observing ? 6.0f : 1.0f;
        // Far enough to be outside the observer's view less its margin.
        const float step = 96 * 120;

        // A press away from any marker drags; a move of the focus during
        // the drag holds the view.
        window->ButtonDown(Mouse(10, 10));
        ASSERT_TRUE(window->m_dragging);
        PutMarker(5, step, 0);
        MapWindowUpdate(window, 0.1f);
        EXPECT_FLOAT_EQ(window->m_holdTimer, hold);
        window->ButtonUp();
        EXPECT_FALSE(window->m_dragging);
        EXPECT_NEAR(view.target[0], 1050, TARGET_EPSILON);

        // The focus moves on while held: the view stays.
        PutMarker(5, 2 * step, 0);
        MapWindowUpdate(window, hold - 0.1f);
        EXPECT_NEAR(view.target[0], 1050, TARGET_EPSILON);
        // The hold runs out; then the next update follows (observing: the
        // focus is outside the view; playing: it must move again).
        MapWindowUpdate(window, 0.2f);
        EXPECT_EQ(window->m_holdTimer, 0);
        PutMarker(5, 3 * step, 0);
        MapWindowUpdate(window, 0.01f);
        EXPECT_NEAR(view.target[0], 1050 + 3 * 120, TARGET_EPSILON);
        m_window.reset();
        CharCliExploreReset();
    }
}

// A playing window follows every move at once; an observer's window lets
// the focus wander inside the view less a margin of an eighth.
TEST_F(MapWindowTest, ObserverFollowsOnlyNearTheEdge)
{
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_OBSERVER;
    AvSetMarker(5);
    PutMarker(5, 0, 0);
    CMapWindow* window = Open();
    const CSmoothValue2& view = window->m_camera->m_smoother;
    // View 200 x 100 map pixels: margin 12.5, so 37.5 pixels up or down.
    PutMarker(5, 0, -96 * 37);
    MapWindowUpdate(window, 0.01f);
    EXPECT_NEAR(view.target[1], 2050, TARGET_EPSILON);
    PutMarker(5, 0, -96 * 38);
    MapWindowUpdate(window, 0.01f);
    EXPECT_NEAR(view.target[1], 2050 + 38, TARGET_EPSILON);
}

// The inset keeps showing the matching part of the map while its frame is
// cut at the screen's edge.
TEST_F(MapWindowTest, InsetAdjustsToItsCutFrame)
{
    struct Case
    {
        FrameRect visible;
        float centre[2];
        float expect[4]; // size, centre
    } cases[] = {
        {{100, 100, 300, 200}, {500, 500}, {200, 100, 500, 500}}, // not cut
        {{0.5f, 100, 150.5f, 200}, {500, 500}, {150, 100, 525, 500}},
        {{100, 0, 300, 60}, {500, 500}, {200, 60, 500, 480}},
        {{0, 0, 150, 60}, {500, 500}, {150, 60, 525, 480}},
    };
    for (const Case& c : cases) {
        float size[2] = {WIDTH, HEIGHT}, centre[2] = {c.centre[0], c.centre[1]};
        MapWindowInsetAdjust(c.visible, size, centre);
        EXPECT_FLOAT_EQ(size[0], c.expect[0]);
        EXPECT_FLOAT_EQ(size[1], c.expect[1]);
        EXPECT_FLOAT_EQ(centre[0], c.expect[2]);
        EXPECT_FLOAT_EQ(centre[1], c.expect[3]);
    }
}

// The inset's wedges point from the anchor at the content rectangle: one
// triangle for an anchor beside it (above or below, left or right), two
// for one off a corner, none inside.
TEST_F(MapWindowTest, PointerWedgesAimAtTheAnchor)
{
    const FrameRect content = {0, 0, 200, 100}; // inner: x 5 to 196, y 4 to 103
    const struct
    {
        FramePoint anchor;
        std::vector<uint16_t> indices;
        float corner[2]; // vertex 1
    } cases[] = {
        {{100, 50}, {}, {}},
        {{60, 104}, {0, 2, 1}, {5, 103}},   // above, west half
        {{150, 1}, {0, 2, 1}, {196, 4}},    // below, east half
        {{-20, 50}, {0, 1, 3}, {5, 103}},   // west
        {{230, 90}, {0, 1, 3}, {196, 103}}, // east
        {{-20, -20}, {0, 2, 1, 0, 1, 3}, {5, 4}},
    };
    for (const auto& c : cases) {
        float vertices[4][3];
        uint16_t indices[6];
        const unsigned count = MapWindowPointerGeometry(c.anchor, content, vertices, indices);
        EXPECT_EQ(std::vector<uint16_t>(indices, indices + count), c.indices)
            << c.anchor.x << ", " << c.anchor.y;
        EXPECT_EQ(vertices[0][0], c.anchor.x);
        if (count) {
            EXPECT_EQ(vertices[1][0], c.corner[0]);
            EXPECT_EQ(vertices[1][1], c.corner[1]);
        }
    }
}

// The wheel over the inset changes the stored zoom, seen by the next
// dialog, while the inset keeps scale 1 and its centre on the map.
TEST_F(MapWindowTest, InsetKeepsScaleOneWhileTheWheelStoresTheZoom)
{
    CMapWindow* inset = Open(true);
    EXPECT_FALSE(inset->m_camera->WithoutPointer());
    inset->OnWheel(240);
    EXPECT_FLOAT_EQ(GmContextGet()->mapZoom, 2);
    EXPECT_EQ(inset->m_camera->GetZoom(), 1);
    inset->m_camera->SetCentre(0, 0, true);
    EXPECT_NEAR(inset->m_camera->m_smoother.value[0], 1050, TARGET_EPSILON);
    inset->OnWheel(10 * 120);
    EXPECT_FLOAT_EQ(GmContextGet()->mapZoom, MAP_WINDOW_ZOOM_MAX);

    CMapWindow* dialog = Open(false);
    EXPECT_TRUE(dialog->m_camera->WithoutPointer());
    EXPECT_FLOAT_EQ(dialog->m_camera->GetZoom(), MAP_WINDOW_ZOOM_MAX);
    dialog->OnWheel(-20 * 120);
    EXPECT_FLOAT_EQ(dialog->m_camera->GetZoom(), MAP_WINDOW_ZOOM_MIN);
}

// A drag of type 0 is accepted over the map's extent only; a drop there
// sends the game point to the parent; other drag types are left alone.
TEST_F(MapWindowTest, DropsAreAcceptedInsideTheMapOnly)
{
    CMapWindow* window = Open();
    struct Case
    {
        float x, y;
        uint32_t kind;
        int32_t accept;
    } cases[] = {
        {100, 50, 0, 1},  // the middle: map (1050, 2050), game (0, 0)
        {0, 50, 0, 0},    // map x 950: west of the map
        {149, 99, 0, 1},  // map (1099, 2001): the north-east corner
        {100, 50, 3, -1}, // another drag type: unanswered
    };
    for (const Case& c : cases) {
        int32_t result = -1;
        FrameDragRec rec = {};
        rec.x = c.x;
        rec.y = c.y;
        rec.kind = c.kind;
        rec.result = &result;
        window->OnDrag(FRAME_MSG_DRAG_OVER, rec);
        EXPECT_EQ(result, c.accept) << c.x << ", " << c.y;
    }
    s_notified().clear();
    FrameDragRec drop = {};
    drop.x = 0;
    drop.y = 50;
    window->OnDrag(FRAME_MSG_DROP, drop);
    EXPECT_TRUE(s_notified().empty());
    drop.x = 140;
    drop.y = 25; // map (1090, 2075): east, and south of the middle
    window->OnDrag(FRAME_MSG_DROP, drop);
    ASSERT_EQ(s_notified().size(), 1u);
    EXPECT_EQ(s_notified()[0].notifyId, MAP_WINDOW_NOTIFY_DROP);
    EXPECT_FLOAT_EQ(s_notified()[0].point[0], 40 * 96);
    EXPECT_FLOAT_EQ(s_notified()[0].point[1], -25 * 96);
}

// A press on an empty spot starts a drag even when no layer takes it, and
// Ctrl+Shift without extended access is an ordinary press. The left button
// pans: the map follows the mouse.
TEST_F(MapWindowTest, PressesDragOrMove)
{
    CMapWindow* window = Open();
    window->ButtonDown(Mouse(100, 50, 1, 2 | 4));
    EXPECT_TRUE(window->m_dragging);
    window->MouseMove(Mouse(120, 50));
    EXPECT_NEAR(window->m_camera->m_smoother.value[0], 1030, TARGET_EPSILON);
    window->ButtonUp();
    EXPECT_FALSE(window->m_dragging);
}

// A press on a shown marker is taken by the marker layer: no drag starts,
// whether or not the player observes.
TEST_F(MapWindowTest, APressOnAMarkerIsTakenWithoutADrag)
{
    for (const uint32_t flags : {0u, PLAYER_FLAG_OBSERVER}) {
        MissionCliGetContext()->playerFlags = flags;
        PutMarker(9, 0, 0); // the middle of the view
        CMapWindow* window = Open();
        window->ButtonDown(Mouse(105, 50));
        EXPECT_FALSE(window->m_dragging) << flags;
        window->ButtonDown(Mouse(130, 50));
        EXPECT_TRUE(window->m_dragging) << flags;
        m_window.reset();
        CharCliExploreReset();
    }
}

// Hovering a named marker gives the window a tooltip, which goes when the
// pointer leaves; a name that is no coded text is logged and shows none.
TEST_F(MapWindowTest, HoveringANamedMarkerShowsItsName)
{
    PutMarker(9, 0, 0, MAP_MARKER_FLAG_ALWAYS, 0, 0, u'\u0105'); // string id 5
    PutMarker(10, 96 * 40, 0, MAP_MARKER_FLAG_ALWAYS, 0, 0, u'M');
    CMapWindow* window = Open();
    auto* layer = dynamic_cast<CMapMarkerLayer*>(window->m_layers.back());
    ASSERT_TRUE(layer);
    window->MouseMove(Mouse(102, 50, 0));
    EXPECT_EQ(layer->m_hovered, 9u);
    EXPECT_TRUE(layer->m_tooltip);
    EXPECT_TRUE(FrameHasTooltip(m_frame));
    window->MouseMove(Mouse(170, 80, 0));
    EXPECT_EQ(layer->m_hovered, 0u);
    EXPECT_FALSE(layer->m_tooltip);
    window->MouseMove(Mouse(140, 50, 0)); // marker 10, map x 1090
    EXPECT_EQ(layer->m_hovered, 10u);
    EXPECT_FALSE(layer->m_tooltip);
    EXPECT_EQ(Logged("no valid coded text"), 1u);
}

// The dialog row "MapWindow" opens the window's procedure.
TEST_F(MapWindowTest, TheDialogRowOpensTheMapWindow)
{
    Create();
    const uint32_t dialog = DialogShow(m_view, GM_DLG_MAP_WINDOW, 1);
    ASSERT_TRUE(dialog);
    Step();
    EXPECT_TRUE(MapWindowGet(dialog));
    DialogShow(m_view, GM_DLG_MAP_WINDOW, 0);
    Step();
    EXPECT_FALSE(MapWindowGet(dialog));
}
