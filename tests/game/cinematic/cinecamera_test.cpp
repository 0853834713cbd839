// The cinematic camera: the smoothing byte's flags, yaw turns the short way
// through 180 degrees, jumps, easing, the field-of-view fall-backs, look-at
// points that follow a walking character, and the game camera's start view.
#include "tests/game/cinematic/cinetest.h"

#include <cmath>

namespace {

const float CINECAMERA_DEG = CINE_PI / 180.0f;

class CineCameraTest : public CineTest
{
  protected:
    void Play(const std::string& text)
    {
        const std::vector<uint8_t> bytes = Assemble("format 0\n" + text);
        m_script = std::make_unique<CCineScript>(unsigned(bytes.size()), bytes.data());
        m_script->BindToken(7, 70, u"Walker");
        m_script->Begin();
        m_script->PlayScene(1);
        m_script->Advance(0.0f);
    }
    // Advances to clock `seconds` and takes the camera there.
    void At(float seconds)
    {
        s_time = seconds;
        m_script->Advance(seconds - m_script->GetClock());
        m_flags = 0;
        ASSERT_TRUE(m_script->GetCamera(m_position, m_look, &m_fov, &m_flags));
    }
    float Yaw() const { return std::atan2(m_position[1] - m_look[1], m_position[0] - m_look[0]); }
    float Distance() const
    {
        return std::hypot(m_position[0] - m_look[0], m_position[1] - m_look[1],
                          m_position[2] - m_look[2]);
    }

    std::unique_ptr<CCineScript> m_script;
    float m_position[3] = {}, m_look[3] = {}, m_fov = 0;
    uint32_t m_flags = 0;
};

TEST_F(CineCameraTest, SmoothingBytesGiveFlags)
{
    const struct
    {
        uint32_t byte, flags, angleFlags;
    } cases[] = {
        {0x00, 0, 0},
        {0x01, CINE_KEY_MOVE, CINE_KEY_MOVE},
        {0x08, CINE_KEY_MOVE | CINE_KEY_EASE_IN, CINE_KEY_MOVE | CINE_KEY_EASE_IN},
        {0x10, CINE_KEY_MOVE | CINE_KEY_EASE_OUT, CINE_KEY_MOVE | CINE_KEY_EASE_OUT},
        {0x18, CINE_KEY_MOVE | CINE_KEY_EASE_OUT, CINE_KEY_MOVE | CINE_KEY_EASE_OUT},
        {0x02, CINE_KEY_MOVE, CINE_KEY_MOVE | CINE_KEY_YAW_DOWN},
        {0x04, CINE_KEY_MOVE, CINE_KEY_MOVE | CINE_KEY_YAW_UP},
        {0x0e, CINE_KEY_MOVE | CINE_KEY_EASE_IN,
         CINE_KEY_MOVE | CINE_KEY_EASE_IN | CINE_KEY_YAW_UP},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CineCameraFlags(c.byte), c.flags) << c.byte;
        EXPECT_EQ(CineCameraAngleFlags(c.byte), c.angleFlags) << c.byte;
    }
}

// 170 to -170 degrees turns 20 degrees through 180, not 340 through 0; a
// direction bit sends it the long way.
TEST_F(CineCameraTest, YawTurnsTheShortWayThrough180)
{
    Play("angle 1 0 600 170 0 0\nangle 1 2000 600 -170 0 1\n");
    At(0.0f);
    EXPECT_NEAR(Yaw(), 170.0f * CINECAMERA_DEG, 1e-3);
    At(1.0f);
    EXPECT_NEAR(std::fabs(Yaw()), CINE_PI, 1e-3);
    EXPECT_NEAR(m_position[0], -600.0f, 0.1f);
    At(1.5f);
    EXPECT_NEAR(Yaw(), -175.0f * CINECAMERA_DEG, 1e-3);
    At(2.5f);
    EXPECT_NEAR(Yaw(), -170.0f * CINECAMERA_DEG, 1e-3);

    // Bits 1 and 2 = 01: the yaw decreases, the long way round through 0.
    Play("angle 1 0 600 170 0 0\nangle 1 2000 600 -170 0 3\n");
    At(1.0f);
    EXPECT_NEAR(Yaw(), 0.0f, 1e-3);
}

TEST_F(CineCameraTest, AKeyframeWithoutMoveJumpsAtItsTime)
{
    Play("angle 1 0 600 0 0 0\nangle 1 1000 900 0 0 0\nfov 1 0 60 0\nfov 1 1000 90 0\n");
    At(0.999f);
    EXPECT_NEAR(Distance(), 600.0f, 0.01f);
    EXPECT_NEAR(m_fov, 60.0f * CINECAMERA_DEG, 1e-5);
    At(1.0f);
    EXPECT_NEAR(Distance(), 900.0f, 0.01f);
    EXPECT_NEAR(m_fov, 90.0f * CINECAMERA_DEG, 1e-5);
}

TEST_F(CineCameraTest, EasingShapesTheMove)
{
    const struct
    {
        int smoothing;
        float halfway; // the distance at half time, from 600 to 1000
    } cases[] = {
        {0x01, 800.0f},
        {0x09, 600.0f + 400.0f * 0.125f},
        {0x11, 600.0f + 400.0f * std::pow(0.5f, 0.333f)},
    };
    for (const auto& c : cases) {
        Play("angle 1 0 600 0 0 0\nangle 1 1000 1000 0 0 " + std::to_string(c.smoothing) + "\n");
        At(0.5f);
        EXPECT_NEAR(Distance(), c.halfway, 0.05f) << c.smoothing;
    }
}

TEST_F(CineCameraTest, FieldsOfViewOutsideTheirRangeFallBackTo75)
{
    const struct
    {
        int degrees;
        float shown;
    } cases[] = {{10, 75}, {-20, 75}, {45, 45}, {120, 120}, {127, 127}};
    for (const auto& c : cases) {
        Play("fov 1 0 " + std::to_string(c.degrees) + " 0\n");
        At(0.1f);
        EXPECT_NEAR(m_fov / CINECAMERA_DEG, c.shown, 1e-3) << c.degrees;
    }
    // Back to the base field of view (75 degrees), smoothly.
    Play("fov 1 0 40 0\nfov-base 1 1000 1\n");
    At(0.5f);
    EXPECT_NEAR(m_fov / CINECAMERA_DEG, 57.5f, 1e-3);
}

// A following look-at keeps up with a walking character until the next
// keyframe; one on a character is resolved once.
TEST_F(CineCameraTest, LookAtFollowsAWalkingCharacter)
{
    s_agents[70] = {100, 0, 0, 100, 0, 100};
    Play("look-follow 1 0 7\nlook-base 1 2000 0\n");
    At(1.0f);
    EXPECT_NEAR(m_look[0], 200.0f, 1e-3);
    EXPECT_NEAR(m_look[2], -75.0f, 1e-3); // three quarters of the height above the feet
    At(1.5f);
    EXPECT_NEAR(m_look[0], 250.0f, 1e-3);
    EXPECT_EQ(m_flags, 0u);
    At(2.0f);
    EXPECT_NEAR(m_look[0], 0.0f, 1e-3);

    s_time = 0;
    Play("look-char 1 0 7 0\nlook-position 1 3000 9 0\nposition 9 400 300 0\n");
    At(1.0f);
    EXPECT_NEAR(m_look[0], 100.0f, 1e-3); // where it stood at first
    EXPECT_EQ(m_flags, 0u);
    // Moving toward the next keyframe: flag 2 for the game camera.
    s_time = 0;
    Play("look-char 1 0 7 0\nlook-position 1 3000 9 1\nposition 9 400 300 0\n");
    At(1.0f);
    EXPECT_NEAR(m_look[0], 200.0f, 1e-3);
    EXPECT_NEAR(m_look[1], 100.0f, 1e-3);
    EXPECT_EQ(m_flags, 2u);
}

TEST_F(CineCameraTest, UnresolvableLookAtKeepsThePointAndLogs)
{
    Play("look-char 1 0 5 0\nlook-position 1 0 6 0\n");
    At(0.5f);
    EXPECT_NEAR(m_look[0], 0.0f, 1e-3);
    EXPECT_TRUE(Logged("Character token 5 unavailable for resolution") ||
                Logged("Position token 6 unavailable for resolution"));
}

// The start view: the game camera's eye around its look-at point; a camera
// that does not answer gives a logged default view instead of a crash.
TEST_F(CineCameraTest, TheStartViewComesFromTheGameCamera)
{
    s_eye[0] = 0;
    s_eye[1] = 400;
    CineAngle angle;
    float fov = 0;
    CineVec3 look;
    CineCameraGetInitial(&angle, &fov, &look);
    EXPECT_NEAR(angle.distance, 500.0f, 1e-3);
    EXPECT_NEAR(angle.yaw, CINE_PI / 2, 1e-5);
    EXPECT_NEAR(angle.pitch, std::asin(300.0f / 500.0f), 1e-5);

    s_cameraAnswers = false;
    CineCameraGetInitial(&angle, &fov, &look);
    EXPECT_GT(angle.distance, 0.0f);
    EXPECT_TRUE(Logged("no usable game camera view"));
}

} // namespace
