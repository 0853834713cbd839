// The walking input over a recorded world: the keys, buttons and stick it is
// given, and the walks, goals, turns and stops it asks of the character.
#include "game/ui/game/view/gmwalk.h"

#include "engine/event/event.h"
#include "engine/event/evtint.h"
#include "game/ui/game/camera/gmcam.h"
#include "tests/game/ui/uitest.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace {

const uint32_t WALK_PLAYER = 7;
const uint32_t WALK_AGENT = 21;

struct WalkWorld
{
    AgentPoint point = {100, 200, 0, 0};
    float facing[2] = {1, 0};
    bool standing = true;
    bool moveLocked = false;
    bool groundHit = true;
    CVec3 ground = {300, 400, 0};
    uint32_t groundPlane = 2;
    float camera[3] = {0, 1, 0}; // the camera looks along +y
    bool lookKey = false;
    std::set<unsigned> cameraModes;
    std::set<uint32_t> held;
    uint32_t now = 1000;
    std::vector<std::string> calls;
};

WalkWorld s_world;

// Values within rounding of 0 print as 0 (no "-0.000").
double WalkClean(double v)
{
    return std::fabs(v) < 5e-4 ? 0.0 : v;
}

void WalkRecord(const char* format, double a = 0, double b = 0, double c = 0, double d = 0,
                double e = 0, double f = 0)
{
    a = WalkClean(a), b = WalkClean(b), c = WalkClean(c), d = WalkClean(d);
    char line[160];
    std::snprintf(line, sizeof(line), format, a, b, c, d, e, f);
    s_world.calls.emplace_back(line);
}

const GmWalkServices s_walkServices = {
    [](uint32_t player) { return player == WALK_PLAYER ? WALK_AGENT : 0u; },
    [](uint32_t) { return s_world.point; },
    [](uint32_t) { return s_world.standing; },
    [](float out[2]) { out[0] = s_world.facing[0], out[1] = s_world.facing[1]; },
    [](const float d[2]) {
        s_world.facing[0] = d[0], s_world.facing[1] = d[1];
        WalkRecord("facing %.3f %.3f", d[0], d[1]);
    },
    []() { return s_world.moveLocked; },
    [](const float d[2], float distance, float forward, float strafe, bool send) {
        WalkRecord("walk %.3f %.3f %.0f %.0f %.0f %.0f", d[0], d[1], distance, forward, strafe,
                   send);
    },
    [](const AgentPoint& goal) { WalkRecord("goal %.0f %.0f %.0f", goal.x, goal.y, goal.plane); },
    [](float rate) { WalkRecord("turn %.3f", rate); },
    []() { WalkRecord("stop"); },
    [](const AgentPoint& p) { WalkRecord("move %.0f %.0f", p.x, p.y); },
    [](float, float, CVec3* hit, uint32_t* plane) {
        *hit = s_world.ground;
        *plane = s_world.groundPlane;
        return s_world.groundHit;
    },
    [](float x, float y, uint32_t plane) { WalkRecord("cursor %.0f %.0f %.0f", x, y, plane); },
    [](float out[3]) {
        for (int i = 0; i < 3; ++i)
            out[i] = s_world.camera[i];
    },
    []() { return s_world.lookKey; },
    []() { WalkRecord("turn start"); },
    [](unsigned mode, bool on) {
        if (on)
            s_world.cameraModes.insert(mode);
        else
            s_world.cameraModes.erase(mode);
    },
    [](unsigned mode) { return unsigned(s_world.cameraModes.count(mode)); },
    [](uint32_t action) { return s_world.held.count(action) != 0; },
    []() { return s_world.now; },
};

} // namespace

class GmWalkTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_world = WalkWorld();
        GmWalkSetServices(&s_walkServices);
        GmWalkEnd();
        GmWalkBegin(WALK_PLAYER);
    }
    void TearDown() override
    {
        GmWalkEnd();
        GmWalkSetServices(nullptr);
        UiTest::TearDown();
    }

    static void Down(uint32_t action)
    {
        bool handled = false;
        s_world.held.insert(action);
        GmWalkOnKeyDown(action, &handled);
        EXPECT_TRUE(handled) << action;
    }
    static void Up(uint32_t action)
    {
        bool handled = false;
        s_world.held.erase(action);
        GmWalkOnKeyUp(action, &handled);
    }
    // An update after ms milliseconds.
    static void Update(uint32_t ms = 16)
    {
        s_world.now += ms;
        GmWalkUpdate(float(ms) / 1000);
    }
    static std::vector<std::string> Take()
    {
        std::vector<std::string> calls;
        calls.swap(s_world.calls);
        return calls;
    }
    static unsigned Count(const std::string& prefix)
    {
        unsigned n = 0;
        for (const std::string& call : s_world.calls)
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
    static float FacingAngle() { return std::atan2(s_world.facing[1], s_world.facing[0]); }
    // The turn from an angle to the present facing, in [-pi, pi].
    static float TurnedFrom(float before)
    {
        return std::remainder(FacingAngle() - before, 2 * 3.14159265f);
    }
};

TEST_F(GmWalkTest, OnlyTheWalkingKeysAreTakenAndOppositeKeysGiveWayToTheLastPressed)
{
    bool handled = true;
    GmWalkOnKeyDown(128, &handled);
    EXPECT_FALSE(handled);

    // Strafe left held, strafe right pressed and released: left again.
    Down(GM_WALK_KEY_STRAFE_LEFT);
    Down(GM_WALK_KEY_STRAFE_RIGHT);
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_STRAFE_LEFT));
    Up(GM_WALK_KEY_STRAFE_RIGHT);
    EXPECT_TRUE(GmWalkIsKeyOn(GM_WALK_KEY_STRAFE_LEFT));
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_STRAFE_RIGHT));
    Up(GM_WALK_KEY_STRAFE_LEFT);
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_STRAFE_LEFT));

    // Backward held under forward comes back when forward is let go.
    Down(GM_WALK_KEY_BACKWARD);
    Down(GM_WALK_KEY_FORWARD);
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_BACKWARD));
    Up(GM_WALK_KEY_FORWARD);
    EXPECT_TRUE(GmWalkIsKeyOn(GM_WALK_KEY_BACKWARD));
}

TEST_F(GmWalkTest, ForwardWalksTheCameraWayAndIsResentOnlyWhenThrottlingAllows)
{
    Down(GM_WALK_KEY_FORWARD);
    Update();
    // Facing the camera's view, then one walk of 768 sent.
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"facing 0.000 1.000", "walk 0.000 1.000 768 1 0 1"}));
    EXPECT_TRUE(s_world.cameraModes.count(GMCAM_MODE_TRAIL));

    // Same keys within 250 ms and far from the goal: nothing sent.
    Update(100);
    Update(100);
    EXPECT_EQ(Count("walk"), 0u);
    // Near the goal: sent again.
    s_world.point.y = 200 + 768 - 100;
    Update(100);
    EXPECT_EQ(Count("walk 0.000 1.000 768 1 0 1"), 1u);
    Take();

    // Letting go stops the character, and the camera request goes.
    Up(GM_WALK_KEY_FORWARD);
    Update();
    EXPECT_EQ(Take(), (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(s_world.cameraModes.count(GMCAM_MODE_TRAIL));
    Update();
    EXPECT_TRUE(Take().empty());
}

TEST_F(GmWalkTest, AxesCombineIntoOneDirection)
{
    struct Case
    {
        std::vector<uint32_t> keys;
        const char* walk;
    };
    // The camera and the character face +y; strafing right is +x.
    const Case cases[] = {
        {{GM_WALK_KEY_BACKWARD}, "walk 0.000 -1.000 768 -1 0 1"},
        {{GM_WALK_KEY_STRAFE_RIGHT}, "walk 1.000 0.000 768 0 1 1"},
        {{GM_WALK_KEY_FORWARD, GM_WALK_KEY_STRAFE_LEFT}, "walk -0.447 0.894 768 1 -1 1"},
        {{GM_WALK_KEY_BACKWARD, GM_WALK_KEY_STRAFE_RIGHT}, "walk 0.707 -0.707 768 -1 1 1"},
    };
    for (const Case& c : cases) {
        for (uint32_t key : c.keys)
            Down(key);
        Update(300);
        EXPECT_EQ(Count(c.walk), 1u) << c.walk;
        for (uint32_t key : c.keys)
            Up(key);
        Update(300);
        Take();
    }
}

TEST_F(GmWalkTest, DoubleTapsStartAutoRunAndTurnAround)
{
    GmWalkSetDoubleTap(true);
    Down(GM_WALK_KEY_FORWARD);
    Up(GM_WALK_KEY_FORWARD);
    Down(GM_WALK_KEY_FORWARD);
    Up(GM_WALK_KEY_FORWARD);
    EXPECT_TRUE(GmWalkIsKeyOn(GM_WALK_KEY_AUTO_RUN));
    Update();
    EXPECT_EQ(Count("walk 0.000 1.000 768 1 0 1"), 1u);
    Take();

    // Backward twice: auto-run ends and the character turns away from the
    // camera with a short step.
    Down(GM_WALK_KEY_BACKWARD);
    Up(GM_WALK_KEY_BACKWARD);
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_AUTO_RUN));
    Down(GM_WALK_KEY_BACKWARD);
    Up(GM_WALK_KEY_BACKWARD);
    Update();
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"walk 0.000 -1.000 2 1 0 1", "facing 0.000 -1.000"}));
    // The camera keeps its keyboard request for 500 ms after it.
    EXPECT_TRUE(s_world.cameraModes.count(GMCAM_MODE_TRAIL));
    Update(600);
    EXPECT_FALSE(s_world.cameraModes.count(GMCAM_MODE_TRAIL));

    // Without double taps two presses are two presses.
    GmWalkSetDoubleTap(false);
    Down(GM_WALK_KEY_FORWARD);
    Up(GM_WALK_KEY_FORWARD);
    Down(GM_WALK_KEY_FORWARD);
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_AUTO_RUN));
    EXPECT_TRUE(GmWalkIsKeyOn(GM_WALK_KEY_FORWARD));
}

TEST_F(GmWalkTest, TheDoubleTapWindowCloses)
{
    GmWalkSetDoubleTap(true);
    Down(GM_WALK_KEY_FORWARD);
    Up(GM_WALK_KEY_FORWARD);
    // The event context fires the window's timer once its clock passes it:
    // the test moves the context's clock on, no real time passes.
    EventContext* context = m_env.Context();
    for (unsigned i = 0; i < 2; ++i)
        EventContextStep(context, context->m_now + 300);
    Down(GM_WALK_KEY_FORWARD);
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_AUTO_RUN));
}

TEST_F(GmWalkTest, AutoRunTogglesAndBackwardEndsIt)
{
    Down(GM_WALK_KEY_AUTO_RUN);
    Up(GM_WALK_KEY_AUTO_RUN);
    Update();
    EXPECT_EQ(Count("walk 0.000 1.000 768 1 0 1"), 1u);
    Down(GM_WALK_KEY_AUTO_RUN);
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_AUTO_RUN));
    Down(GM_WALK_KEY_AUTO_RUN);
    Down(GM_WALK_KEY_BACKWARD);
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_AUTO_RUN));
}

TEST_F(GmWalkTest, TurningWhileWalkingStartsSlowTurningInPlaceDoesNot)
{
    const float full = GM_WALK_TURN_SPEED * 0.125f; // radians in 125 ms
    Down(GM_WALK_KEY_FORWARD);
    Update();
    Down(GM_WALK_KEY_TURN_LEFT);
    // Ramp: 0.425 under 0.5 s, 0.565 under 0.75 s, 0.752 under 1 s, then 1.
    const float factors[] = {0.425f, 0.425f, 0.425f, 0.425f, 0.565f,
                             0.565f, 0.752f, 0.752f, 1.0f,   1.0f};
    for (float factor : factors) {
        const float before = FacingAngle();
        Update(125);
        EXPECT_NEAR(TurnedFrom(before), full * factor, 1e-4f) << factor;
    }
    EXPECT_EQ(Count("turn start"), 1u);
    // The walk follows the turning facing: sent, and predicted between
    // the requests.
    unsigned sent = 0, predicted = 0;
    for (const std::string& call : s_world.calls) {
        if (call.rfind("walk", 0) == 0)
            (call.back() == '1' ? sent : predicted) += 1;
    }
    EXPECT_GE(sent, 2u);
    EXPECT_GE(predicted, 1u);

    // Standing still, a turn key turns in place at full speed.
    Up(GM_WALK_KEY_FORWARD);
    Up(GM_WALK_KEY_TURN_LEFT);
    Update();
    Take();
    Down(GM_WALK_KEY_TURN_RIGHT);
    const float before = FacingAngle();
    Update(125);
    EXPECT_NEAR(TurnedFrom(before), -full, 1e-4f);
    EXPECT_EQ(Count("turn -1.000"), 1u);
    Up(GM_WALK_KEY_TURN_RIGHT);
    Update();
    EXPECT_EQ(Count("turn 0.000"), 1u);

    // A character that may not turn in place does not.
    s_world.moveLocked = true;
    Take();
    Down(GM_WALK_KEY_TURN_RIGHT);
    Update(125);
    EXPECT_EQ(Count("turn"), 0u);
}

TEST_F(GmWalkTest, TheTurnRampStepsUpAtHalfThreeQuartersAndOneSecond)
{
    // Once the turn key has been held while walking for heldMs, the next
    // step turns at this fraction of full speed.
    const struct
    {
        uint32_t heldMs;
        float factor;
    } cases[] = {
        {490, 0.425f}, {500, 0.565f}, {740, 0.565f}, {750, 0.752f}, {990, 0.752f}, {1000, 1.0f},
    };
    for (const auto& c : cases) {
        Down(GM_WALK_KEY_FORWARD);
        Update();
        Down(GM_WALK_KEY_TURN_LEFT);
        Update(c.heldMs);
        const float before = FacingAngle();
        Update(10);
        EXPECT_NEAR(TurnedFrom(before), GM_WALK_TURN_SPEED * 0.01f * c.factor, 1e-4f)
            << c.heldMs << " ms";
        // Letting go of the turn key starts the ramp again.
        Up(GM_WALK_KEY_TURN_LEFT);
        Up(GM_WALK_KEY_FORWARD);
        Update();
    }
}

TEST_F(GmWalkTest, TheRightButtonMakesTurnKeysStrafeAndWithTheLeftRunsForward)
{
    GmWalkMouseUpdate(4, 1);
    Down(GM_WALK_KEY_TURN_LEFT);
    Update();
    EXPECT_EQ(Count("walk -1.000 0.000 768 0 -1 1"), 1u);
    Up(GM_WALK_KEY_TURN_LEFT);
    Update();
    Take();

    GmWalkBeginBothButtons();
    Update();
    EXPECT_EQ(Count("walk 0.000 1.000 768 1 0 1"), 1u);
}

TEST_F(GmWalkTest, ClickToWalkGoesToTheGroundAndHoldingFollowsTheCursor)
{
    GmWalkClickGround(0.2f, 0.1f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"cursor 300 400 2", "goal 300 400 2"}));
    // A short click keeps walking there: releasing sends nothing.
    FrameMouseRec up = {};
    GmWalkMouseButton(up);
    Update();
    EXPECT_TRUE(Take().empty());
    // The same goal again is not sent again; no ground, nothing.
    GmWalkClickGround(0.2f, 0.1f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"cursor 300 400 2"}));
    GmWalkMouseButton(up);
    s_world.groundHit = false;
    GmWalkClickGround(0.5f, 0.5f);
    EXPECT_TRUE(Take().empty());
    GmWalkMouseButton(up);

    // Held: after 750 ms the character follows the cursor, every 100 ms.
    s_world.groundHit = true;
    s_world.ground = {100, 1200, 0};
    GmWalkClickGround(0.5f, 0.5f);
    Take();
    Update(700);
    EXPECT_EQ(Count("walk"), 0u);
    Update(60);
    EXPECT_EQ(Count("walk 0.000 1.000 768 1 0 1"), 1u);
    EXPECT_TRUE(s_world.cameraModes.count(GMCAM_MODE_SOFT_FOLLOW));
    s_world.ground = {1100, 200, 0};
    Update(50);
    EXPECT_EQ(Count("walk 1.000 0.000"), 0u);
    Update(60);
    EXPECT_EQ(Count("walk 1.000 0.000 768 1 0 1"), 1u);
    Take();
    // Releasing after following stops, facing the camera's way.
    GmWalkMouseButton(up);
    EXPECT_EQ(Take(), (std::vector<std::string>{"facing 0.000 1.000", "stop"}));
    EXPECT_FALSE(s_world.cameraModes.count(GMCAM_MODE_SOFT_FOLLOW));
}

TEST_F(GmWalkTest, ASuspensionHoldsKeyboardWalkingUntilTheNextKey)
{
    Down(GM_WALK_KEY_FORWARD);
    Update();
    Take();
    // A programmatic walk: keyboard walking forgets its movement unsent.
    GmWalkToPoint(AgentPoint{500, 500, 0, 0});
    EXPECT_EQ(Take(), (std::vector<std::string>{"goal 500 500 0"}));
    Update(300);
    Update(300);
    EXPECT_TRUE(Take().empty());
    // The next key takes over again.
    Down(GM_WALK_KEY_STRAFE_RIGHT);
    Update(300);
    EXPECT_EQ(Count("walk"), 1u);

    // The cancel key suspends too, and ends auto-run.
    Up(GM_WALK_KEY_STRAFE_RIGHT);
    Down(GM_WALK_KEY_AUTO_RUN);
    GmWalkSuspendKeys();
    EXPECT_FALSE(GmWalkIsKeyOn(GM_WALK_KEY_AUTO_RUN));
}

TEST_F(GmWalkTest, TheStickWalksRelativeToTheCamera)
{
    const float ahead[2] = {0, 1};
    GmWalkSetAnalog(ahead);
    Update();
    EXPECT_EQ(Count("walk 0.000 1.000 768 1 0 1"), 1u);
    EXPECT_TRUE(s_world.cameraModes.count(GMCAM_MODE_STEER));
    // Pushed right: walks right of the camera's view.
    const float right[2] = {1, 0};
    GmWalkSetAnalog(right);
    Take();
    Update();
    EXPECT_EQ(Count("walk 1.000 0.000 768 1 0 1"), 1u);
    // Let go: faces the camera's way and stops.
    const float none[2] = {0, 0};
    GmWalkSetAnalog(none);
    Take();
    Update();
    EXPECT_EQ(Take(), (std::vector<std::string>{"facing 0.000 1.000", "stop"}));
    EXPECT_FALSE(s_world.cameraModes.count(GMCAM_MODE_STEER));
}

TEST_F(GmWalkTest, NothingWalksWithoutAPlayerOrItsAgent)
{
    GmWalkEnd();
    Down(GM_WALK_KEY_FORWARD);
    Update();
    GmWalkToPoint(AgentPoint{1, 2, 0, 0});
    EXPECT_TRUE(Take().empty());
    GmWalkBegin(WALK_PLAYER + 1); // no agent
    Down(GM_WALK_KEY_FORWARD);
    Update();
    EXPECT_TRUE(Take().empty());
}

TEST_F(GmWalkTest, ResendsWaitByTimeAndByHowMuchTheDirectionTurned)
{
    // The facing is turned by an angle from the first walk's direction (+y);
    // the squared difference of two unit vectors is 2 - 2 cos(angle).
    auto face = [](float degrees) {
        const float a = (90.0f + degrees) * 3.14159265f / 180.0f;
        s_world.facing[0] = std::cos(a);
        s_world.facing[1] = std::sin(a);
    };
    auto sent = [] {
        unsigned n = 0;
        for (const std::string& call : Take())
            n += call.rfind("walk", 0) == 0 && call.back() == '1';
        return n;
    };
    Down(GM_WALK_KEY_FORWARD);
    Update();
    ASSERT_EQ(sent(), 1u);
    const struct
    {
        float degrees;     // turned from the last goal's direction
        uint32_t sinceMs;  // since the last request
        unsigned expected; // walks sent
    } cases[] = {
        {40, 249, 0},  // 0.468 but within 250 ms
        {40, 250, 1},  // at least 0.268 from 250 ms on
        {20, 250, 0},  // 0.121: too little before 500 ms
        {20, 499, 0},
        {20, 500, 1},  // at least 0.0003 from 500 ms on
        {0.5f, 500, 0}, // 0.000076
        {2, 500, 1},   // 0.0012
    };
    float base = 0;
    for (const auto& c : cases) {
        // Each case starts from a fresh request, a quarter turn from the last.
        base += 90;
        face(base);
        s_world.now += 1000;
        Update(0);
        ASSERT_EQ(sent(), 1u);
        face(base + c.degrees);
        s_world.now += c.sinceMs;
        Update(0);
        EXPECT_EQ(sent(), c.expected) << c.degrees << " deg after " << c.sinceMs << " ms";
    }
    // Within 256 units of the last goal a walk is resent at once (after
    // 250 ms), whatever the direction.
    face(0);
    s_world.now += 1000;
    Update(0);
    ASSERT_EQ(sent(), 1u);
    s_world.point.y += 768 - 255;
    s_world.now += 250;
    Update(0);
    EXPECT_EQ(sent(), 1u);
    // 256 units away is no longer near: the same direction is not resent.
    s_world.point.y += 768 - 256;
    s_world.now += 250;
    Update(0);
    EXPECT_EQ(sent(), 0u);
}
