// The pre-game camera: presets and their permissions, mouse limits,
// smoothing and framing.
#include "game/ui/uipregamecam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

const float UIPREGAMECAM_TEST_PI = std::numbers::pi_v<float>;

CUiPregameCamera UipregamecamTestAt(uint32_t preset)
{
    CUiPregameCamera cam;
    UiPregameCamSetPreset(&cam, preset);
    return cam;
}

} // namespace

TEST(UiPregameCam, PresetsAllowWhatTheirPermissionsSay)
{
    struct Case
    {
        uint32_t preset;
        bool yaw, pitch, zoom;
    };
    const Case cases[] = {{0, false, false, false},
                          {1, true, false, false},
                          {2, true, true, true},
                          {3, true, true, true}};
    for (const Case& c : cases) {
        CUiPregameCamera cam = UipregamecamTestAt(c.preset);
        const float yaw = cam.yaw.value, pitch = cam.pitch.value, distance = cam.distance.value;
        UiPregameCamDrag(&cam, 100, -100);
        UiPregameZoom(&cam, 20);
        EXPECT_EQ(cam.yaw.value != yaw, c.yaw) << c.preset;
        EXPECT_EQ(cam.pitch.value != pitch, c.pitch) << c.preset;
        EXPECT_EQ(cam.distance.value != distance, c.zoom) << c.preset;
        // Mouse moves are immediate: value and target together.
        if (c.yaw) {
            EXPECT_EQ(cam.yaw.value, cam.yaw.target);
        }
        if (c.pitch) {
            EXPECT_EQ(cam.pitch.value, cam.pitch.target);
        }
    }
    // The wheel does nothing on the log-in preset, 13.75 a notch elsewhere.
    CUiPregameCamera login = UipregamecamTestAt(0);
    UiPregameCamWheel(&login, -120);
    EXPECT_EQ(login.distance.value, 100.0f);
    CUiPregameCamera select = UipregamecamTestAt(3);
    UiPregameCamWheel(&select, -120);
    EXPECT_FLOAT_EQ(select.distance.value, 113.75f);
    UiPregameCamWheel(&select, 240);
    EXPECT_FLOAT_EQ(select.distance.value, 86.25f);
}

TEST(UiPregameCam, DragsAndZoomStopAtTheirLimitsAndYawWraps)
{
    CUiPregameCamera cam = UipregamecamTestAt(3);
    UiPregameCamDrag(&cam, 0, -100000);
    EXPECT_FLOAT_EQ(cam.pitch.value, 0.9424779f);
    UiPregameCamDrag(&cam, 0, 100000);
    EXPECT_FLOAT_EQ(cam.pitch.value, -0.24504423f);

    // Across +pi the angle comes back from -pi, and the other way round.
    cam.yaw.value = cam.yaw.target = UIPREGAMECAM_TEST_PI - 0.01f;
    UiPregameCamDrag(&cam, 20, 0); // + 0.0279 rad
    EXPECT_NEAR(cam.yaw.value, -UIPREGAMECAM_TEST_PI + 0.0179253f, 1e-4f);
    UiPregameCamDrag(&cam, -20, 0);
    EXPECT_NEAR(cam.yaw.value, UIPREGAMECAM_TEST_PI - 0.01f, 1e-4f);

    for (float x : {-1000.0f, -15.0f}) {
        UiPregameZoom(&cam, x);
        EXPECT_EQ(cam.distance.value, 85.0f);
    }
    UiPregameZoom(&cam, 1000);
    EXPECT_EQ(cam.distance.value, 250.0f);
    EXPECT_EQ(cam.distance.target, 250.0f);
}

TEST(UiPregameCam, PresetThreeKeepsThePlayersViewUnlessComingFromLogIn)
{
    CUiPregameCamera cam = UipregamecamTestAt(3);
    EXPECT_FLOAT_EQ(cam.pitch.target, 0.0190058f);
    EXPECT_EQ(cam.distance.target, 100.0f);
    EXPECT_EQ(cam.blend.target, 0.0f);
    UiPregameCamDrag(&cam, 300, -50);
    UiPregameZoom(&cam, 40);
    const float yaw = cam.yaw.target, pitch = cam.pitch.target;
    UiPregameCamSetPreset(&cam, 3);
    EXPECT_EQ(cam.yaw.target, yaw);
    EXPECT_EQ(cam.pitch.target, pitch);
    EXPECT_EQ(cam.distance.target, 140.0f);
    UiPregameCamSetPreset(&cam, 0);
    UiPregameCamSetPreset(&cam, 3);
    EXPECT_EQ(cam.yaw.target, 0.0f);
    EXPECT_FLOAT_EQ(cam.pitch.target, 0.0190058f);
    EXPECT_EQ(cam.distance.target, 100.0f);
}

TEST(UiPregameCam, TheLogInViewTurnsSlowlyAndEveryValueSmooths)
{
    CUiPregameCamera cam;
    cam.yaw.value = cam.yaw.target = UIPREGAMECAM_TEST_PI - 0.005f;
    UiPregameCamStep(&cam, 1.0f);
    EXPECT_NEAR(cam.yaw.value, -UIPREGAMECAM_TEST_PI + 0.005f, 1e-5f);

    CUiPregameCamera select = UipregamecamTestAt(2);
    const float yaw = select.yaw.value;
    UiPregameCamStep(&select, 0.25f);
    EXPECT_EQ(select.yaw.value, yaw); // no turn outside the log-in view
    EXPECT_GT(select.fov.value, 0.8726647f);
    EXPECT_LT(select.fov.value, UI_PREGAME_FOV);
    for (int i = 0; i < 600; ++i)
        UiPregameCamStep(&select, 1.0f / 60);
    EXPECT_NEAR(select.fov.value, 0.8726647f, 1e-4f);
    EXPECT_NEAR(select.distance.value, 85.0f, 1e-3f);
}

TEST(UiPregameCam, FramingAimsAtTheMiddleOrBelowTheTop)
{
    struct Case
    {
        uint32_t preset;
        float refLow, refHigh, height, span, offset;
    };
    const Case cases[] = {
        {3, 0, 0, 0, 100, 35},    // no reference heights: 70 units tall, fits
        {3, 0, 0, 0, 50, 45},     // taller than the view: half a view below the top
        {2, 60, 90, 80, 200, 40}, // the character's own height
        {1, 60, 90, 80, 100, 50}, // preset 1: the tallest size, 0.8 of the span
        {1, 60, 90, 80, 200, 45},
        {3, 60, 90, 80, INFINITY, 40}, // a view not laid out yet: the middle
        {3, 60, 90, 80, 0, 40},
    };
    for (const Case& c : cases) {
        CUiPregameCamera cam = UipregamecamTestAt(c.preset);
        const float heights[2] = {c.refLow, c.refHigh};
        UiPregameCamSetHeights(&cam, heights, c.height);
        UiPregameCamFrame(&cam, c.span);
        EXPECT_EQ(cam.lookOffset.target[0], 0.0f);
        EXPECT_FLOAT_EQ(cam.lookOffset.target[1], c.offset) << c.preset << " " << c.span;
    }
    CUiPregameCamera login = UipregamecamTestAt(0);
    UiPregameCamFrame(&login, 10);
    EXPECT_EQ(login.lookOffset.target[0], -50.0f);
    EXPECT_EQ(login.lookOffset.target[1], 75.0f);
}

TEST(UiPregameCam, CameraPointsFollowYawPitchAndOffset)
{
    CUiPregameCamera cam;
    cam.stand = {10, 20, 30};
    cam.yaw.target = UIPREGAMECAM_TEST_PI / 2;
    cam.pitch.target = 0;
    cam.distance.target = 100;
    cam.lookOffset.target[0] = 0;
    cam.lookOffset.target[1] = 35;
    CVec3 eye, lookAt;
    UiPregameComputeCamera(cam, true, &eye, &lookAt);
    EXPECT_NEAR(lookAt.x, 10, 1e-4f);
    EXPECT_NEAR(lookAt.z, -5, 1e-4f); // up is -z
    EXPECT_NEAR(eye.x, 110, 1e-3f);
    EXPECT_NEAR(eye.y, 20, 1e-3f);
    // The current values give the log-in view's start: behind and above.
    UiPregameComputeCamera(cam, false, &eye, &lookAt);
    EXPECT_NEAR(lookAt.y, 20 - 50, 1e-4f);
    EXPECT_NEAR(lookAt.z, 30 - 75, 1e-4f);
}

TEST(UiPregameCam, ABandDrawsTheCameraBackUntilTheWholeCharacterStandsInIt)
{
    // The view spans 85 units at the stand point from 100 away: a character
    // 70 tall fits the view but not its lower half.
    struct Case
    {
        float top, bottom, distance, height;
        bool drawnBack, fits;
    };
    const Case cases[] = {
        {0.39f, 0.85f, 100, 70, true, true},   // drawn back
        {0.39f, 0.85f, 240, 70, false, true},  // far enough already: not drawn closer
        {0.39f, 0.85f, 100, 90, true, true},   // a tall one, drawn back to the limit
        {0.45f, 0.50f, 100, 70, true, false},  // too narrow at the zoom's limit: the top shows
    };
    for (const Case& c : cases) {
        CUiPregameCamera cam = UipregamecamTestAt(3);
        cam.distance.target = c.distance;
        cam.band[0] = c.top;
        cam.band[1] = c.bottom;
        const float heights[2] = {c.height, c.height};
        UiPregameCamSetHeights(&cam, heights, c.height);
        UiPregameCamFrame(&cam, 85 * c.distance / 100);
        EXPECT_EQ(cam.distance.target > c.distance, c.drawnBack) << c.distance << " " << c.height;
        EXPECT_GE(cam.distance.target, c.distance);
        EXPECT_LE(cam.distance.target, UI_PREGAME_ZOOM_MAX);
        // Where the head and the feet fall, as shares of the view from its top.
        const float span = 85 * cam.distance.target / 100;
        const float look = cam.lookOffset.target[1];
        const float head = 0.5f - (c.height - look) / span, feet = 0.5f + look / span;
        if (c.fits) {
            // The middle of the character at the middle of the band.
            EXPECT_GE(head, c.top);
            EXPECT_LE(feet, c.bottom);
            EXPECT_NEAR((head + feet) / 2, (c.top + c.bottom) / 2, 1e-4f);
        } else {
            EXPECT_EQ(cam.distance.target, UI_PREGAME_ZOOM_MAX);
            EXPECT_NEAR(head, c.top, 1e-4f);
            EXPECT_GT(feet, c.bottom);
        }
    }
}
