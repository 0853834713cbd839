// The game camera without a map: the choice of controller from the mode
// requests and its rebuilding, held look keys, the rig's smoothing and
// limits, fading, the controllers' input and the camera operations.
#include "tests/game/ui/game/camera/gmcamtest.h"

#include <cmath>
#include <numbers>

namespace {

const float GMCAM_TEST_PI = std::numbers::pi_v<float>;

} // namespace

TEST_F(GmCamTest, RequestsChooseTheControllerByPriority)
{
    FollowPlayer();
    struct Case
    {
        std::vector<unsigned> modes;
        unsigned kind;
    };
    const Case cases[] = {
        {{}, GMCAM_KIND_FOLLOW},
        {{GMCAM_MODE_FLY, GMCAM_MODE_OBSERVE}, GMCAM_KIND_FLY},
        {{GMCAM_MODE_DIRECTOR, GMCAM_MODE_OBSERVE}, GMCAM_KIND_DIRECTOR},
        {{GMCAM_MODE_OBSERVE, GMCAM_MODE_CINEMATIC}, GMCAM_KIND_OBSERVE},
        {{GMCAM_MODE_CINEMATIC, GMCAM_MODE_ORBIT}, GMCAM_KIND_CINEMATIC},
        {{GMCAM_MODE_ORBIT, GMCAM_MODE_PAIR}, GMCAM_KIND_ORBIT},
        {{GMCAM_MODE_PAIR, GMCAM_MODE_SOFT_FOLLOW}, GMCAM_KIND_PAIR},
        {{GMCAM_MODE_SOFT_FOLLOW, GMCAM_MODE_STEER}, GMCAM_KIND_SOFT_FOLLOW},
        {{GMCAM_MODE_STEER, GMCAM_MODE_TRAIL}, GMCAM_KIND_STEER},
        {{GMCAM_MODE_TRAIL, GMCAM_MODE_CAPTURE, GMCAM_MODE_OUTPOST}, GMCAM_KIND_TRAIL},
        {{GMCAM_MODE_CAPTURE, GMCAM_MODE_OUTPOST}, GMCAM_KIND_FOLLOW},
    };
    for (const Case& c : cases) {
        for (unsigned m = 0; m < GMCAM_MODES; ++m)
            GmCamSetMode(m, 0);
        for (unsigned m : c.modes)
            GmCamSetMode(m, 1);
        EXPECT_EQ(GmCamGetKind(), c.kind) << c.modes.size() << " requests, first "
                                          << (c.modes.empty() ? 99 : c.modes[0]);
        ASSERT_TRUE(GmCamGetState()->controller);
        EXPECT_EQ(GmCamGetState()->controller->m_kind, c.kind);
        for (unsigned m : c.modes)
            EXPECT_EQ(GmCamGetMode(m), 1u);
    }

    // Clearing the fly request leaves the observer camera.
    GmCamReset();
    FollowPlayer();
    GmCamSetMode(GMCAM_MODE_OBSERVE, 1);
    GmCamSetMode(GMCAM_MODE_FLY, 1);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_FLY);
    GmCamSetMode(GMCAM_MODE_FLY, 0);
    EXPECT_EQ(GmCamGetState()->controller->m_kind, GMCAM_KIND_OBSERVE);
    EXPECT_TRUE(Run(0.1f));
}

TEST_F(GmCamTest, OnlyAChangeOfKindRebuilds)
{
    FollowPlayer();
    const GmCamController* follow = GmCamGetState()->controller;
    ASSERT_TRUE(follow);
    // Requests that take no part in the choice, a value already set, and a
    // second request under one of higher priority build nothing new.
    GmCamSetMode(GMCAM_MODE_CAPTURE, 1);
    GmCamSetMode(GMCAM_MODE_OUTPOST, 1);
    GmCamSetMode(GMCAM_MODE_CAPTURE, 1);
    EXPECT_EQ(GmCamGetState()->controller, follow);
    GmCamSetMode(GMCAM_MODE_STEER, 1);
    const GmCamController* steer = GmCamGetState()->controller;
    GmCamSetMode(GMCAM_MODE_TRAIL, 1);
    GmCamSetMode(GMCAM_MODE_STEER, 1);
    EXPECT_EQ(GmCamGetState()->controller, steer);
    // The observer cameras need an agent or a marker.
    GmCamReset();
    GmCamSetMode(GMCAM_MODE_OBSERVE, 1);
    EXPECT_FALSE(GmCamGetState()->controller);
    float eye[3] = {5, 5, 5}, target[3], fov;
    EXPECT_FALSE(GmCamUpdate(0.016f, eye, target, &fov));
    EXPECT_EQ(eye[0], 5);
}

TEST_F(GmCamTest, AgentRemovalAndFocusChanges)
{
    FollowPlayer();
    AddAgent(2, {300, 400, 0});
    // A focus agent turns the follow camera toward it, at once.
    GmCamSetFocusAgent(2);
    EXPECT_EQ(GmCamGetFocusAgent(), 2u);
    EXPECT_TRUE(Run(1.0f / 60));
    EXPECT_NEAR(Rig().yawTarget, std::atan2(400.0f, 300.0f), 1e-5);
    EXPECT_EQ(Rig().tension, 3.0f);
    // The same agent again turns it off; the followed agent or 0 with no
    // focus set rebuild nothing.
    GmCamSetFocusAgent(2);
    EXPECT_EQ(GmCamGetFocusAgent(), 0u);
    const GmCamController* c = GmCamGetState()->controller;
    GmCamSetFocusAgent(1);
    GmCamSetFocusAgent(0);
    EXPECT_EQ(GmCamGetState()->controller, c);

    // Removing the followed agent during a cinematic keeps the cinematic
    // camera; otherwise the follow camera is rebuilt without an agent.
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
    c = GmCamGetState()->controller;
    GmCamOnAgentRemoved(1);
    EXPECT_EQ(GmCamGetState()->controller, c);
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);
    GmCamSetAgent(1);
    GmCamOnAgentRemoved(7);
    EXPECT_EQ(GmCamGetState()->followedAgent, 1u);
    GmCamOnAgentRemoved(1);
    EXPECT_EQ(GmCamGetState()->followedAgent, 0u);
    ASSERT_TRUE(GmCamGetState()->controller);
    EXPECT_EQ(GmCamGetState()->controller->m_kind, GMCAM_KIND_FOLLOW);
    EXPECT_FALSE(Run(1.0f / 60));
}

TEST_F(GmCamTest, AHeldLookKeyIsReplayedIntoANewController)
{
    FollowPlayer();
    const GmCamPress lookFar = {GMCAM_ACTION_LOOK_FAR, 0, 77};
    GmCamOnActionDown(&lookFar);
    for (unsigned mode : {GMCAM_MODE_STEER, GMCAM_MODE_TRAIL, GMCAM_MODE_SOFT_FOLLOW}) {
        GmCamSetMode(mode, 1);
        EXPECT_TRUE(Run(1.0f / 60));
        EXPECT_EQ(Rig().minDistance, 400.0f) << mode;
        EXPECT_EQ(Rig().maxDistance, 550.0f) << mode;
        GmCamSetMode(mode, 0);
    }
    // With look-far the follow camera looks 180 above the agent and 150
    // ahead along its facing.
    EXPECT_TRUE(Run(3));
    EXPECT_NEAR(m_target[0], 150, 0.5);
    EXPECT_NEAR(m_target[2], -180, 0.5);
    EXPECT_NEAR(ViewDistance(), 400, 0.5);
    // Releasing it by another key does nothing; by its own key the range
    // comes back.
    GmCamOnActionUp(78);
    EXPECT_TRUE(Run(1.0f / 60));
    EXPECT_EQ(Rig().minDistance, 400.0f);
    GmCamOnActionUp(77);
    EXPECT_TRUE(Run(1.0f / 60));
    EXPECT_EQ(Rig().minDistance, 25.0f);
    EXPECT_EQ(Rig().maxDistance, 900.0f);

    // On the pair maps the fight actions raise the pair request while held.
    World().mapId = 687;
    const GmCamPress fight = {2315, 0, 90};
    GmCamOnActionDown(&fight);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_PAIR);
    GmCamOnActionUp(90);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_FOLLOW);
    World().mapId = 1;
    GmCamOnActionDown(&fight);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_PAIR), 0u);
}

TEST_F(GmCamTest, TheStartViewAndTheMouse)
{
    FollowPlayer();
    ASSERT_TRUE(Run(3));
    // Behind the agent along its facing, 400 away at pitch 0.224, looking at
    // 0.92 of its height.
    EXPECT_NEAR(ViewDistance(), 400, 0.01);
    EXPECT_NEAR(ViewPitch(), 0.224, 1e-4);
    EXPECT_NEAR(ViewYaw(), 0, 1e-4);
    EXPECT_NEAR(m_target[2], -92, 1e-3);
    EXPECT_EQ(m_fov, GmCamGetFov());

    // A right drag turns at once, and the character with the camera.
    const float drag[2] = {100, 0};
    GmCamOnMouseMove(GMCAM_BUTTON_ROTATE, drag);
    EXPECT_NEAR(Rig().yawTarget, -100 * 0.0013962634f, 1e-6);
    EXPECT_EQ(Rig().yaw, Rig().yawTarget);
    ASSERT_FALSE(World().setFacings.empty());
    EXPECT_NEAR(std::atan2(World().charFacing.y, World().charFacing.x), Rig().yawTarget, 1e-5);
    EXPECT_EQ(Rig().cameraInputTimer, 0.0f);
    // In free look the character keeps its facing.
    World().setFacings.clear();
    GmCamSetFreeLook(true);
    EXPECT_TRUE(GmCamIsFreeLook());
    GmCamOnMouseMove(GMCAM_BUTTON_ROTATE, drag);
    EXPECT_TRUE(World().setFacings.empty());
    GmCamSetFreeLook(false);
    // A drag with the zoom button: downward closes in.
    const float pull[2] = {0, 0.1f};
    GmCamOnMouseMove(GMCAM_BUTTON_ZOOM, pull);
    EXPECT_NEAR(Rig().distanceTarget, 400 - 75, 1e-3);
    EXPECT_EQ(Rig().zoomTimer, 0.0f);
    // Inverted, the vertical rotation turns the other way.
    const float up[2] = {0, 10};
    const float before = Rig().pitchTarget;
    GmCamSetInvertY(true);
    GmCamOnMouseMove(GMCAM_BUTTON_ROTATE, up);
    EXPECT_NEAR(Rig().pitchTarget, before + 10 * 0.0013962634f, 1e-6);
}

TEST_F(GmCamTest, TheWheelZoomsToFirstPersonAndBack)
{
    FollowPlayer();
    ASSERT_TRUE(Run(1));
    for (int i = 0; i < 4; ++i)
        GmCamZoom(1);
    EXPECT_EQ(Rig().distanceTarget, 25.0f);
    EXPECT_TRUE(GmCamGetFirstPerson()->on);
    ASSERT_TRUE(Run(2));
    EXPECT_EQ(Rig().maxDistance, 2.0f);
    EXPECT_LE(ViewDistance(), 2.01f);
    // Inward steps in first person count for nothing; three outward steps
    // within two seconds leave it, at 25 units.
    GmCamZoom(1);
    GmCamZoom(-1);
    GmCamZoom(-1);
    ASSERT_TRUE(Run(0.5f));
    EXPECT_TRUE(GmCamGetFirstPerson()->on);
    GmCamZoom(-1);
    ASSERT_TRUE(Run(1.0f / 60));
    EXPECT_FALSE(GmCamGetFirstPerson()->on);
    EXPECT_EQ(Rig().distanceTarget, 25.0f);
    GmCamZoom(-1);
    EXPECT_EQ(Rig().distanceTarget, 118.75f);
    ASSERT_TRUE(Run(2));
    EXPECT_NEAR(ViewDistance(), 118.75f, 0.1f);
}

TEST_F(GmCamTest, SmoothingPrimitives)
{
    // Through +-pi the short way.
    float delta = 0;
    const float a = GmCamApproachAngle(-3.1f, 3.1f, 6, 1.0f / 60, &delta);
    EXPECT_LT(delta, 0);
    EXPECT_NEAR(MathWrapAngle(a), MathWrapAngle(-3.1f - (2 * GMCAM_TEST_PI - 6.2f) * 0.1f), 1e-5);
    EXPECT_GT(GmCamApproachAngle(3.1f, -3.1f, 6, 1.0f / 60), 3.1f);
    struct WrapCase
    {
        float in, out;
    };
    for (const WrapCase& c : std::vector<WrapCase>{{4, 4 - 2 * GMCAM_TEST_PI},
                                                   {-4, -4 + 2 * GMCAM_TEST_PI},
                                                   {10, 10 - 4 * GMCAM_TEST_PI},
                                                   {1, 1}})
        EXPECT_NEAR(MathWrapAngle(c.in), c.out, 1e-5) << c.in;

    // A point more than 500 units from its last target jumps; a nearer one
    // slides, limited by the speed.
    GmCamSmoothed p = {{0, 0, 0}, {0, 0, 0}};
    GmCamSmoothPoint(&p, 0.05f, GMCAMINT_INF, 10, {100, 0, 0}, true);
    EXPECT_NEAR(p.cur.x, 50, 1e-4);
    GmCamSmoothPoint(&p, 0.05f, 100, 10, {100, 0, 0}, true);
    EXPECT_NEAR(p.cur.x, 55, 1e-4);
    GmCamSmoothPoint(&p, 0.05f, GMCAMINT_INF, 10, {700, 0, 0}, true);
    EXPECT_EQ(p.cur.x, 700);

    // The Hermite curve passes the middle key at 0 and the newest at 1.
    CVec3 out;
    VecHermite(0, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, &out);
    EXPECT_NEAR(out.y, 5, 1e-6);
    VecHermite(1, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, &out);
    EXPECT_NEAR(out.z, 9, 1e-6);
}

TEST_F(GmCamTest, TheRigsLimits)
{
    FollowPlayer();
    ASSERT_TRUE(Run(1));
    // Tension 3 of a focus agent takes effect at once; back at 6 it takes
    // about a second.
    GmCamControllerUpdate(&Rig(), 0.1f, 3, {0, 0, -100}, {1, 0}, GmCamGetFov());
    EXPECT_EQ(Rig().tension, 3.0f);
    GmCamControllerUpdate(&Rig(), 0.5f, 6, {0, 0, -100}, {1, 0}, GmCamGetFov());
    EXPECT_NEAR(Rig().tension, 4.5f, 1e-5);
    GmCamControllerUpdate(&Rig(), 0.5f, 6, {0, 0, -100}, {1, 0}, GmCamGetFov());
    EXPECT_NEAR(Rig().tension, 5.25f, 1e-5);

    // Free pitch at -0.5 keeps the camera at most 60 below the look-at point.
    Rig().pitchMode = 1;
    Rig().pitch = Rig().pitchTarget = -0.5f;
    Rig().distance = Rig().distanceTarget = 400;
    GmCamControllerUpdate(&Rig(), 0, 6, {0, 0, -1000}, {1, 0}, GmCamGetFov());
    EXPECT_NEAR(Rig().distance, 60 / std::sin(0.5f), 0.01);

    // A look-at point at -10 is raised to -20; an eye below -20 raises eye,
    // look-back eye and look-at point together.
    Rig().pitch = Rig().pitchTarget = 0;
    Rig().distance = Rig().distanceTarget = 400;
    GmCamControllerUpdate(&Rig(), 1, 6, {0, 0, -10}, {1, 0}, GmCamGetFov());
    EXPECT_NEAR(Rig().look.cur.z, -20, 1e-4);
    Rig().pitch = Rig().pitchTarget = -0.1f;
    GmCamControllerUpdate(&Rig(), 1, 6, {0, 0, -30}, {1, 0}, GmCamGetFov());
    EXPECT_NEAR(Rig().eye.cur.z, -20, 1e-3);
    EXPECT_NEAR(Rig().lookBackEye.cur.z, -20, 1e-3);
    EXPECT_LT(Rig().look.cur.z, -30);

    // A 600-unit teleport of the agent makes all three points jump.
    GmCamReset();
    FollowPlayer();
    ASSERT_TRUE(Run(2));
    const CVec3 eye = Rig().eye.cur;
    World().agents[1].position.x += 600;
    ASSERT_TRUE(Run(1.0f / 60));
    EXPECT_NEAR(Rig().look.cur.x, 600, 1e-3);
    EXPECT_NEAR(Rig().eye.cur.x, eye.x + 600, 1e-2);
    EXPECT_NEAR(Rig().lookBackEye.cur.x - Rig().look.cur.x, Rig().look.cur.x - eye.x - 600, 1);
}

TEST_F(GmCamTest, AVerticalViewKeepsTheLastView)
{
    float position[3], target[3], fov = 0;
    // Right after a reset the points are unknown: the fallback view.
    GmCamGetView(position, target, &fov);
    EXPECT_EQ(position[0], 1);
    EXPECT_EQ(position[2], 1);
    EXPECT_EQ(target[0], 0);
    EXPECT_NEAR(fov, 1.3089970f, 1e-6);
    float offset[3];
    GmCamGetTargetOffset(offset, false);
    EXPECT_EQ(offset[1], -1);

    FollowPlayer();
    ASSERT_TRUE(Run(2));
    GmCamGetView(position, target, &fov);
    const float lastX = position[0];
    Rig().eye.cur = {Rig().look.cur.x, Rig().look.cur.y, -500};
    GmCamGetView(position, target, &fov);
    EXPECT_EQ(position[0], lastX);

    // Look-back: the mirrored eye in front, unless the fly camera is on.
    GmCamSetLookBack(true);
    GmCamGetTargetOffset(offset, true);
    EXPECT_NEAR(offset[0], Rig().look.cur.x - Rig().lookBackEye.cur.x, 1e-3);
    EXPECT_LT(offset[0], 0);
    GmCamSetLookBack(false);
    GmCamSetMode(GMCAM_MODE_FLY, 1);
    GmCamSetLookBack(true);
    EXPECT_FALSE(GmCamGetLookBack());
    GmCamSetMode(GMCAM_MODE_FLY, 0);
}

TEST_F(GmCamTest, TheCharacterFadesNearTheCamera)
{
    FollowPlayer();
    ASSERT_TRUE(Run(1));
    struct Case
    {
        float distance;
        uint8_t alpha;
        bool hidden;
    };
    for (const Case& c : {Case{56, 26, false}, Case{55, 0, true}, Case{65, 255, false},
                          Case{60, 128, false}}) {
        // Free pitch level with the target: the view is as far as the rig.
        Rig().pitch = Rig().pitchTarget = 0;
        Rig().distance = Rig().distanceTarget = Rig().minDistance = c.distance;
        Rig().eye.last = Rig().look.last = {GMCAMINT_INF, GMCAMINT_INF, GMCAMINT_INF};
        ASSERT_TRUE(Run(1.0f / 60));
        ASSERT_NEAR(ViewDistance(), c.distance, 1e-3);
        EXPECT_EQ(World().opacity[1], c.alpha) << c.distance;
        EXPECT_EQ(World().cameraHidden, c.hidden) << c.distance;
    }
    // While look-far is held the fade keeps its last values.
    Rig().distance = Rig().distanceTarget = Rig().minDistance = 55;
    Rig().eye.last = {GMCAMINT_INF, GMCAMINT_INF, GMCAMINT_INF};
    const GmCamPress lookFar = {GMCAM_ACTION_LOOK_FAR, 0, 5};
    GmCamOnActionDown(&lookFar);
    ASSERT_TRUE(Run(1.0f / 60));
    EXPECT_EQ(World().opacity[1], 128);
}

TEST_F(GmCamTest, OrbitAndDirectorCameras)
{
    FollowPlayer();
    ASSERT_TRUE(Run(1));
    // The orbit camera turns 0.04 rad a second until the mouse moves, then
    // stays in free pitch.
    GmCamSetMode(GMCAM_MODE_ORBIT, 1);
    ASSERT_TRUE(Run(1.0f / 60));
    const float yaw0 = Rig().yawTarget;
    ASSERT_TRUE(Run(1));
    EXPECT_NEAR(std::fabs(MathWrapAngle(Rig().yawTarget - yaw0)), 0.04f, 1e-3);
    const float still[2] = {0, 0};
    GmCamOnMouseMove(0, still);
    EXPECT_EQ(Rig().pitchMode, 1u);
    const float yaw1 = Rig().yawTarget;
    ASSERT_TRUE(Run(1));
    EXPECT_EQ(Rig().yawTarget, yaw1);
    GmCamSetMode(GMCAM_MODE_ORBIT, 0);
    EXPECT_EQ(Rig().minDistance, 25.0f);

    // The director turns only after the camera is left alone for 2 seconds.
    AddAgent(5, {0, 1500, 0}, {1, 0}, 100, 9, 136);
    GmCamSetMode(GMCAM_MODE_DIRECTOR, 1);
    ASSERT_TRUE(Run(1.0f / 60));
    EXPECT_EQ(Rig().minDistance, 500.0f);
    const float wheel[2] = {0, 0};
    GmCamOnMouseMove(0, wheel);
    const float before = Rig().yawTarget;
    ASSERT_TRUE(Run(2));
    EXPECT_NEAR(Rig().yawTarget, before, 1e-4);
    ASSERT_TRUE(Run(3));
    EXPECT_GT(std::fabs(MathWrapAngle(Rig().yawTarget - before)), 0.01f);
    GmCamSetMode(GMCAM_MODE_DIRECTOR, 0);
    EXPECT_EQ(Rig().maxDistance, 900.0f);
    EXPECT_FALSE(Rig().flags & (GMCAM_RIG_NO_OBSTACLES | GMCAM_RIG_ABOVE_GROUND));
}

TEST_F(GmCamTest, TheTrailCameraClosesInAfterAMinuteAlone)
{
    FollowPlayer();
    GmCamMarkClick();
    GmCamMarkSelect();
    GmCamSetMode(GMCAM_MODE_TRAIL, 1);
    ASSERT_TRUE(Run(60, 0.25f));
    EXPECT_NEAR(Rig().distanceTarget, 400, 1.5f);
    ASSERT_TRUE(Run(10, 0.25f));
    EXPECT_NEAR(Rig().distanceTarget, 350, 1.5f);
    ASSERT_TRUE(Run(30, 0.25f));
    EXPECT_EQ(Rig().distanceTarget, 275.0f);
    // Not after the player has zoomed.
    GmCamZoom(-1);
    ASSERT_TRUE(Run(10, 0.25f));
    EXPECT_EQ(Rig().distanceTarget, 368.75f);
}

TEST_F(GmCamTest, FlyKeysAndTheFlyCamera)
{
    bool handled = false;
    // Forward while backward is held: forward only; release leaves both off.
    GmCamOnKeyDown(83, &handled);
    EXPECT_TRUE(handled);
    GmCamOnKeyDown(87, &handled);
    EXPECT_EQ(GmCamGetState()->flyKeys, 0x1u);
    GmCamOnKeyUp(87, &handled);
    EXPECT_EQ(GmCamGetState()->flyKeys, 0u);
    // The readout key is not marked handled; keys outside the table are not
    // handled.
    for (uint32_t key : {0u, 91u, 12u}) {
        handled = false;
        GmCamOnKeyDown(key, &handled);
        EXPECT_FALSE(handled) << key;
        GmCamOnKeyUp(key, &handled);
    }
    const float scale = GmCamGetFlySpeedScale();
    GmCamOnKeyDown(7, &handled);
    EXPECT_NEAR(GmCamGetFlySpeedScale(), scale * 0.75f, 1e-6);
    GmCamOnKeyDown(8, &handled);
    EXPECT_NEAR(GmCamGetFlySpeedScale(), scale, 1e-6);

    // With no keys the fly camera slows from 5000 to 50 in about 1.4
    // seconds; a move key speeds it up by 1750 a second.
    FollowPlayer();
    ASSERT_TRUE(Run(1));
    GmCamSetMode(GMCAM_MODE_FLY, 1);
    EXPECT_TRUE(Rig().flags & GMCAM_RIG_NO_TERRAIN);
    GmCamOnKeyDown(87, &handled);
    ASSERT_TRUE(Run(1));
    const float look0 = Rig().look.cur.x;
    ASSERT_TRUE(Run(2));
    // Moving forward along +x at up to 5000 a second.
    EXPECT_GT(Rig().look.cur.x - look0, 2000);
    GmCamOnKeyUp(87, &handled);
    // The speed shows in the next frame's step forward along the view, which
    // looks down at 0.224.
    const float along = std::cos(0.224f);
    auto stepForward = [&]() {
        const float x0 = Rig().look.last.x;
        GmCamOnKeyDown(87, &handled);
        EXPECT_TRUE(Run(1.0f / 60));
        GmCamOnKeyUp(87, &handled);
        return (Rig().look.last.x - x0) * 60;
    };
    ASSERT_TRUE(Run(0.7f));
    EXPECT_NEAR(stepForward(), (5000 - 3500 * 0.7f) * along, 120);
    ASSERT_TRUE(Run(1));
    EXPECT_NEAR(stepForward(), 50 * along, 0.5);
    // A held key speeds it up by 1750 a second.
    GmCamOnKeyDown(87, &handled);
    ASSERT_TRUE(Run(1));
    EXPECT_NEAR(stepForward(), (50 + 1750) * along, 120);
    // The readout shows once per press.
    GmCamOnKeyDown(0, &handled);
    ASSERT_TRUE(Run(0.1f));
    GmCamOnKeyUp(0, &handled);
    ASSERT_EQ(World().texts.size(), 1u);
    EXPECT_EQ(World().texts[0].rfind(u"TargetPos: (", 0), 0u);
    GmCamSetMode(GMCAM_MODE_FLY, 0);
    EXPECT_FALSE(Rig().flags & GMCAM_RIG_NO_TERRAIN);
}

TEST_F(GmCamTest, SettingsTimersAndPlacement)
{
    GmCamSetFov(75);
    EXPECT_NEAR(GmCamGetFov(), 1.3089970f, 1e-6);
    GmCamSetRotationSpeed(0);
    EXPECT_EQ(GmCamGetRotationSpeed(), 0.001f);
    GmCamSetRotationSpeed(1);
    // Without a controller the mouse and the wheel still restart the timer.
    ASSERT_FALSE(GmCamGetState()->controller);
    const float delta[2] = {3, 4};
    GmCamOnMouseMove(GMCAM_BUTTON_ROTATE, delta);
    EXPECT_EQ(Rig().cameraInputTimer, 0.0f);
    Rig().cameraInputTimer = 5;
    GmCamZoom(1);
    EXPECT_EQ(Rig().cameraInputTimer, 0.0f);
    GmCamMarkWalk();
    GmCamMarkSelect();
    EXPECT_EQ(Rig().walkTimer, 0.0f);
    EXPECT_EQ(Rig().selectTimer, 0.0f);

    // The stick turns like the mouse, 1600 units a second.
    FollowPlayer();
    ASSERT_TRUE(Run(1));
    const float yaw = Rig().yawTarget;
    const float rate[2] = {0.5f, 0};
    GmCamSetStickRate(rate);
    ASSERT_TRUE(Run(0.5f, 0.5f));
    EXPECT_NEAR(MathWrapAngle(Rig().yawTarget - yaw), -0.5f * 0.5f * 1600 * 0.0013962634f, 1e-4);

    // The start place without a map: 400 behind at pitch 0.224, 80 above.
    float position[3], target[3];
    GmCamPlaceAt(100, 200, GMCAM_TEST_PI / 2, position, target);
    EXPECT_EQ(target[2], -80);
    EXPECT_NEAR(position[0], 100, 1e-3);
    EXPECT_NEAR(target[1] - position[1], 400 * std::cos(0.224f), 1e-3);
    EXPECT_NEAR(target[2] - position[2], 400 * std::sin(0.224f), 1e-3);

    // A shake moves position and target by the same offset while it lasts.
    GmCamShake(20, 0.1f, 0.5f);
    ASSERT_TRUE(Run(0.2f));
    EXPECT_NEAR(m_target[2] - m_position[2], 400 * std::sin(0.224f), 0.5);
    ASSERT_TRUE(Run(0.5f));
    EXPECT_EQ(GmCamGetState()->shakePeriod, 0.0f);
}

// The director's focus is the mean of every character around the followed
// one, however many there are: a crowd on one side outweighs a smaller one
// on the other even when the smaller one comes first.
TEST_F(GmCamTest, TheDirectorCentresOnTheWholeCrowd)
{
    FollowPlayer();
    for (uint32_t id = 2; id < 2 + 63; ++id)
        AddAgent(id, {160, 0, 0});
    for (uint32_t id = 100; id < 100 + 131; ++id)
        AddAgent(id, {-160, 0, 0});
    GmCamSetMode(GMCAM_MODE_DIRECTOR, 1);
    ASSERT_TRUE(Run(5));
    EXPECT_LT(m_target[0], -1.0f);
    GmCamSetMode(GMCAM_MODE_DIRECTOR, 0);
}

TEST_F(GmCamTest, TheDirectorsFirstFrameKeepsTheCameraFinite)
{
    // An observer's view starts in the director before the camera ever had
    // a place or a yaw: the first frames put it somewhere real.
    FollowPlayer();
    AddAgent(5, {300, 40, 0});
    GmCamSetMode(GMCAM_MODE_DIRECTOR, 1);
    ASSERT_TRUE(Run(1.0f / 60));
    ASSERT_TRUE(Run(1));
    EXPECT_TRUE(std::isfinite(Rig().yawTarget));
    float position[3], target[3], fov;
    GmCamGetView(position, target, &fov);
    for (float v : position)
        EXPECT_TRUE(std::isfinite(v));
    GmCamSetMode(GMCAM_MODE_DIRECTOR, 0);
}
