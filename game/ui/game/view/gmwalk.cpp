// Walking input: one module state, the key and mouse entry points and the
// per-frame update that turns them into walks, turns and stops.
#include "game/ui/game/view/gmwalk.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtltime.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/gr/gr.h"
#include "engine/map/locations/locations.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliview.h"
#include "game/ui/game/camera/gmcam.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Stands for "no goal" in lastGoal, and for a ramp already at full speed in turnRamp.
const float GMWALK_INFINITY = std::numeric_limits<float>::infinity();

// Module flags.
const uint32_t GMWALK_FLAG_DOUBLE_TAP = 0x1;
// While set, the keyboard, stick and cursor-following cases send no walk or turn. The next walking
// key, moved stick or click lifts it.
const uint32_t GMWALK_FLAG_SUSPENDED = 0x2;

// Mouse walking flags.
const uint32_t GMWALK_MOUSE_LEFT = 0x1;
const uint32_t GMWALK_MOUSE_MIDDLE = 0x2;
const uint32_t GMWALK_MOUSE_RIGHT = 0x4;
// These two bits are copied from the button state in GmWalkMouseUpdate. The left bit is set and
// cleared by this module's own entry points.
const uint32_t GMWALK_MOUSE_OTHER = GMWALK_MOUSE_MIDDLE | GMWALK_MOUSE_RIGHT;

// Double-tap states: entry 1 forward, entry 2 backward.
const unsigned GMWALK_KEYSTATES = 7;
const uint32_t GMWALK_TAP_FORWARD = 1;
const uint32_t GMWALK_TAP_BACKWARD = 2;

// A goal walked in a direction has this plane.
const uint32_t GMWALK_PLANE_DIRECTION = 0xffffffff;

// Throttling of the requests.
const uint32_t GMWALK_FOLLOW_START_MS = 749;
// Both follow limits are compared with a strict greater-than, so following starts after 750 ms and
// repeats every 100 ms at the earliest.
const uint32_t GMWALK_FOLLOW_REPEAT_MS = 99;
const uint32_t GMWALK_RESEND_MS = 250;
const uint32_t GMWALK_RESEND_FINE_MS = 500;
const uint32_t GMWALK_PREDICT_MS = 50;
const uint32_t GMWALK_ANALOG_MS = 15;
const uint32_t GMWALK_ABOUT_FACE_CAMERA_MS = 500;
// 256 units squared: with less than this left to the last goal, the walk is sent again so that the
// character does not run out of goal.
const float GMWALK_NEAR_GOAL_SQ = 65536;
// Differences are squared distances between unit directions, 2 - 2 cos(angle): 0.268 is about 30
// degrees, and 0.0003 in the next line about 1 degree.
const float GMWALK_DIFF_COARSE = 0.268f;
const float GMWALK_DIFF_FINE = 0.0003f;
const float GMWALK_MOVE_MIN_SQ = 0.001f;
const float GMWALK_ABOUT_FACE_DISTANCE = 2;

// The turn while moving, by the seconds it has been held.
const float GMWALK_RAMP[][2] = {{0.5f, 0.425f}, {0.75f, 0.565f}, {1.0f, 0.752f}};

// All walking state. Timestamps whose zero means "not running" (followMs, aboutFaceMs) are set
// through GmwalkNow, which never returns zero.
struct GmwalkState
{
    uint32_t flags;
    // Opposite keys exclude each other: each press sets one and clears the other. autoRun is kept
    // apart from forward so that it outlives the key's release.
    uint32_t autoRun, forward, backward, left, right, turnLeft, turnRight;
    // Nonzero while a first tap waits for its second, which is also exactly while its timer is
    // armed.
    uint32_t tap[GMWALK_KEYSTATES];
    bool aboutFace;
    // Set together with aboutFace but outlives it, to hold the trailing camera for a while after
    // the turn.
    uint32_t aboutFaceMs;
    float cursor[2];
    // The last goal actually requested, used to drop duplicates and to measure how far the wanted
    // direction has drifted. Infinite after a stop or a reset.
    AgentPoint lastGoal;
    float analog[2];
    // Seconds the turn has been held while moving. Infinity after turning in place, so that
    // walking off does not slow the turn again.
    float turnRamp;
    // Camera requests this module switched on: 4 keyboard, 3 analog, 6
    // cursor following.
    bool camKeyboard, camAnalog, camFollow;
    uint32_t analogMs;
    // The rate last passed to the service, while lastTurn below is the rate the last keyboard pass
    // computed. They differ when a change waits for the throttle.
    float lastTurnSent;
    uint32_t lastRequestMs;
    uint32_t mouse;
    uint32_t followMs;
    // Zero when walking has not begun or has ended; updates then do nothing.
    uint32_t player;
    int lastForward, lastStrafe;
    float lastTurn;
    // An update runs: a stop it sends may come back as a suspension.
    bool updating;
};

GmwalkState s_walk;

// The held walking keys, each with the state it sets and its opposite's.
struct GmwalkKeyPair
{
    uint32_t key, other;
    uint32_t GmwalkState::*state;
    uint32_t GmwalkState::*otherState;
};
const GmwalkKeyPair GMWALK_KEY_PAIRS[] = {
    {GM_WALK_KEY_STRAFE_LEFT, GM_WALK_KEY_STRAFE_RIGHT, &GmwalkState::left, &GmwalkState::right},
    {GM_WALK_KEY_STRAFE_RIGHT, GM_WALK_KEY_STRAFE_LEFT, &GmwalkState::right, &GmwalkState::left},
    {GM_WALK_KEY_TURN_LEFT, GM_WALK_KEY_TURN_RIGHT, &GmwalkState::turnLeft,
     &GmwalkState::turnRight},
    {GM_WALK_KEY_TURN_RIGHT, GM_WALK_KEY_TURN_LEFT, &GmwalkState::turnRight,
     &GmwalkState::turnLeft},
    {GM_WALK_KEY_BACKWARD, GM_WALK_KEY_FORWARD, &GmwalkState::backward, &GmwalkState::forward},
    {GM_WALK_KEY_FORWARD, GM_WALK_KEY_BACKWARD, &GmwalkState::forward, &GmwalkState::backward},
};

// Null for about-face and auto-run, which have no opposite and no held state.
const GmwalkKeyPair* GmwalkPairOf(uint32_t key)
{
    for (const GmwalkKeyPair& pair : GMWALK_KEY_PAIRS) {
        if (pair.key == key)
            return &pair;
    }
    return nullptr;
}

// The program's services.
uint32_t GmwalkSvcPlayerAgent(uint32_t player)
{
    const uint32_t agent = CharCliPlayerGetAgent(player);
    // Zero unless the agent both exists and has a valid agent view; GmwalkUpdate skips the frame
    // on zero.
    return agent && AgentIsValid(agent) && AvValidate(agent) ? agent : 0;
}
bool GmwalkSvcStanding(uint32_t agent)
{
    AvPoint3 v = {};
    AvGetVelocity(&v, agent);
    return v.x == 0 && v.y == 0 && v.z == 0;
}
// Casts a ray from the near to the far unprojection of the cursor. False without a map, without a
// usable ray or when the ray meets no ground.
bool GmwalkSvcGroundUnder(float x, float y, CVec3* hit, uint32_t* plane)
{
    GrVec3 nearPoint, farPoint;
    GrTransformUnproject(&nearPoint, x, y, false);
    GrTransformUnproject(&farPoint, x, y, true);
    CVec3 dir = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (!(length > 0) || !MapGetCurrent())
        return false;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    return MapQueryIntersect(CVec3{nearPoint.x, nearPoint.y, nearPoint.z}, dir, hit, plane);
}
void GmwalkSvcCameraOffset(float out[3])
{
    GmCamGetTargetOffset(out, false);
}
void GmwalkSvcSetCameraMode(unsigned mode, bool on)
{
    GmCamSetMode(mode, on);
}
void GmwalkSvcRotate(float rate)
{
    CharCliRotate(rate);
}
bool GmwalkSvcActionHeld(uint32_t action)
{
    unsigned index = 0;
    uint32_t key = 0;
    // An action can have several keys bound to it; one of them being down is enough.
    while (FrameEnumKeyRemap(action, &index, &key)) {
        if (key < KEYS && EventIsKeyDown(key))
            return true;
    }
    return false;
}

// Filled by position, so the order here must follow the member order of GmWalkServices.
const GmWalkServices s_gmwalkProgram = {
    GmwalkSvcPlayerAgent,   AgentGetPoint,         GmwalkSvcStanding,    CharCliGetFacing,
    CharCliSetFacing,       CharCliIsMoveLocked,   CharCliWalkDirection, CharCliWalkToGoal,
    GmwalkSvcRotate,        CharCliWalkStop,       CharCliMoveToPoint,   GmwalkSvcGroundUnder,
    AvSetTargetCursor,      GmwalkSvcCameraOffset, GmCamIsFreeLook,      GmCamMarkWalk,
    GmwalkSvcSetCameraMode, GmCamGetMode,          GmwalkSvcActionHeld,  TimeGetMs,
};
// Never null: GmWalkSetServices puts the program's table back when it is given null.
const GmWalkServices* s_gmwalkSvc = &s_gmwalkProgram;

const GmWalkServices& GmwalkSvc()
{
    return *s_gmwalkSvc;
}

uint32_t GmwalkNow()
{
    // A clock reading of 0 becomes 1, because a stored time of 0 means that nothing is being
    // timed.
    const uint32_t now = GmwalkSvc().nowMs();
    return now ? now : 1;
}

bool GmwalkSuspended()
{
    return (s_walk.flags & GMWALK_FLAG_SUSPENDED) != 0;
}

void GmwalkUnsuspend()
{
    s_walk.flags &= ~GMWALK_FLAG_SUSPENDED;
}

// Switches a camera request, only on a change of this module's own state.
void GmwalkCamera(unsigned mode, bool on, bool* mine)
{
    // GmwalkUpdate asks for the trailing mode every frame; this lets only the change through and
    // leaves alone a mode that this module did not switch on.
    if (*mine == on)
        return;
    *mine = on;
    GmwalkSvc().setCameraMode(mode, on);
}

// The camera's view direction on the ground; false when it looks straight
// down.
bool GmwalkCameraDirection(float out[2])
{
    float offset[3];
    GmwalkSvc().cameraOffset(offset);
    const float length = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1]);
    // Written so that a NaN length fails as well. The output stays untouched then, which
    // GmwalkKeyboard relies on to keep the current facing.
    if (!(length > 0))
        return false;
    out[0] = offset[0] / length;
    out[1] = offset[1] / length;
    return true;
}

void GmwalkFaceCamera()
{
    float dir[2];
    if (GmwalkCameraDirection(dir))
        GmwalkSvc().setFacing(dir);
}

// Turns a direction into a goal at a distance: from (100, 200) along (3, 4) by 2 the unit is (0.6,
// 0.8) and the goal (101.2, 201.6). With send off the goal is not recorded, so later comparisons
// still measure against what was really sent.
void GmwalkSendDirection(const AgentPoint& p, const float direction[2], float distance, int forward,
                         int strafe, bool send)
{
    const float lengthSq = direction[0] * direction[0] + direction[1] * direction[1];
    if (!(lengthSq > 0))
        return;
    const float inv = 1.0f / std::sqrt(lengthSq);
    const float unit[2] = {direction[0] * inv, direction[1] * inv};
    const float goalX = p.x + unit[0] * distance, goalY = p.y + unit[1] * distance;
    // The same goal from the same spot is dropped. The plane is compared too, so a clicked goal at
    // equal coordinates does not count as a duplicate.
    if (goalX == s_walk.lastGoal.x && goalY == s_walk.lastGoal.y &&
        s_walk.lastGoal.plane == GMWALK_PLANE_DIRECTION)
        return;
    if (send)
        s_walk.lastGoal = {goalX, goalY, GMWALK_PLANE_DIRECTION, 0};
    GmwalkSvc().walkDirection(unit, distance, float(forward), float(strafe), send);
}

void GmwalkSetGoal(const AgentPoint& goal)
{
    if (goal.x == s_walk.lastGoal.x && goal.y == s_walk.lastGoal.y &&
        goal.plane == s_walk.lastGoal.plane)
        return;
    s_walk.lastGoal = goal;
    GmwalkSvc().walkToPoint(goal);
}

void GmwalkSetTurn(float rate)
{
    if (rate == s_walk.lastTurnSent)
        return;
    s_walk.lastTurnSent = rate;
    GmwalkSvc().setTurnRate(rate);
}

void GmwalkStop()
{
    // Forgetting the goal lets the same point be requested again after the stop; the duplicate
    // checks would swallow it otherwise.
    s_walk.lastGoal = {GMWALK_INFINITY, GMWALK_INFINITY, 0, 0};
    GmwalkSvc().walkStop();
}

// The double-tap time ran out: the tap named by the timer's parameter is forgotten and the next
// press counts as a first one.
void GmwalkKeyTimerProc(const EventHdr*, const void* data)
{
    const uint32_t state = static_cast<const EventTimerData*>(data)->param;
    ASSERT_MSG(state < GMWALK_KEYSTATES, "state < KEYSTATES");
    if (s_walk.flags & GMWALK_FLAG_DOUBLE_TAP)
        s_walk.tap[state] = 0;
}

void GmwalkStartTap(uint32_t state)
{
    s_walk.tap[state] = 1;
    EventTimerSet(GM_WALK_DOUBLE_TAP_SECONDS, GmwalkKeyTimerProc, state);
}

void GmwalkKillTap(uint32_t state)
{
    // The timer is killed only when a tap is pending, as only then is one armed.
    if (s_walk.tap[state])
        EventTimerKill(GmwalkKeyTimerProc, state);
    s_walk.tap[state] = 0;
}

void GmwalkAboutFace()
{
    GmwalkKillTap(GMWALK_TAP_BACKWARD);
    // A held mouse button takes precedence and the request is dropped. Otherwise only the wish is
    // noted here, and the next update that reaches that case carries it out.
    if (s_walk.mouse & (GMWALK_MOUSE_LEFT | GMWALK_MOUSE_OTHER))
        return;
    s_walk.aboutFace = true;
    s_walk.aboutFaceMs = GmwalkNow();
}

void GmwalkCancelAutoRunAndAboutFace()
{
    s_walk.autoRun = 0;
    s_walk.aboutFace = false;
    s_walk.aboutFaceMs = 0;
}

// Following ends: the character faces the camera's way and stops.
void GmwalkEndFollowing()
{
    // Also clears camFollow, which the callers test first, so one following sends one stop.
    GmwalkCamera(GMCAM_MODE_SOFT_FOLLOW, false, &s_walk.camFollow);
    GmwalkFaceCamera();
    GmwalkStop();
}

// Clears the input and releases the camera modes this module holds, but keeps the flags and the
// player, which GmWalkBegin and GmWalkEnd handle themselves.
void GmwalkReset()
{
    s_walk.autoRun = s_walk.forward = s_walk.backward = 0;
    s_walk.left = s_walk.right = s_walk.turnLeft = s_walk.turnRight = 0;
    for (uint32_t state = 0; state < GMWALK_KEYSTATES; ++state)
        GmwalkKillTap(state);
    s_walk.aboutFace = false;
    s_walk.aboutFaceMs = 0;
    GmwalkCamera(GMCAM_MODE_TRAIL, false, &s_walk.camKeyboard);
    GmwalkCamera(GMCAM_MODE_SOFT_FOLLOW, false, &s_walk.camFollow);
    GmwalkCamera(GMCAM_MODE_STEER, false, &s_walk.camAnalog);
    s_walk.cursor[0] = s_walk.cursor[1] = 0;
    s_walk.mouse = 0;
    s_walk.followMs = 0;
    s_walk.analog[0] = s_walk.analog[1] = 0;
    s_walk.analogMs = 0;
    // Forgets the goal without sending a stop, unlike GmwalkStop.
    s_walk.lastGoal = {GMWALK_INFINITY, GMWALK_INFINITY, 0, 0};
    s_walk.lastTurnSent = 0;
    s_walk.lastForward = s_walk.lastStrafe = 0;
    s_walk.lastTurn = 0;
    s_walk.turnRamp = 0;
}

// The squared difference between a unit direction and the unit direction
// from p toward the last goal.
float GmwalkGoalDifference(const AgentPoint& p, const float dir[2])
{
    const float gx = s_walk.lastGoal.x - p.x, gy = s_walk.lastGoal.y - p.y;
    const float length = std::sqrt(gx * gx + gy * gy);
    // Standing on the goal or having none counts as infinitely different, so the callers'
    // thresholds are passed.
    if (!(length > 0) || std::isinf(length))
        return GMWALK_INFINITY;
    const float dx = dir[0] - gx / length, dy = dir[1] - gy / length;
    return dx * dx + dy * dy;
}

void GmwalkNormalize(float v[2])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
    }
}

// Case 1: the left button held on the ground follows the cursor.
void GmwalkFollowCursor(const AgentPoint& p, uint32_t now)
{
    const uint32_t since = now - s_walk.followMs;
    // With followMs at 1000 nothing happens until 1750; that pass switches camFollow on and
    // restarts the clock, so the next request goes out at 1850. A short click thus keeps its
    // clicked goal.
    if (since <= GMWALK_FOLLOW_START_MS && !(s_walk.camFollow && since > GMWALK_FOLLOW_REPEAT_MS))
        return;
    CVec3 hit;
    uint32_t plane = 0;
    // While suspended, or with no ground under the cursor, no walk is sent, but the camera still
    // follows and the clock still restarts.
    if (!GmwalkSuspended() &&
        GmwalkSvc().groundUnder(s_walk.cursor[0], s_walk.cursor[1], &hit, &plane)) {
        const float dir[2] = {hit.x - p.x, hit.y - p.y};
        GmwalkSendDirection(p, dir, GM_WALK_DISTANCE, 1, 0, true);
    }
    GmwalkCamera(GMCAM_MODE_SOFT_FOLLOW, true, &s_walk.camFollow);
    s_walk.followMs = now;
}

// Case 2: turn around on the spot, away from the camera.
void GmwalkRunAboutFace(const AgentPoint& p)
{
    // Cleared before the camera is asked, so a camera looking straight down drops the request
    // instead of retrying it each frame.
    s_walk.aboutFace = false;
    float dir[2];
    if (!GmwalkCameraDirection(dir))
        return;
    dir[0] = -dir[0];
    dir[1] = -dir[1];
    // A turn rate still in force is ended before the new direction is sent. The goal lies only a
    // short step away, enough to bring the character round.
    GmwalkSetTurn(0);
    GmwalkSendDirection(p, dir, GMWALK_ABOUT_FACE_DISTANCE, 1, 0, true);
    GmwalkSvc().setFacing(dir);
}

// Case 3: keyboard walking; true when the character moved or turned.
bool GmwalkKeyboard(uint32_t agent, const AgentPoint& p, float seconds, uint32_t now)
{
    const bool suspended = GmwalkSuspended();
    const bool look = GmwalkSvc().isLookKeyHeld();
    const bool rightHeld = (s_walk.mouse & GMWALK_MOUSE_RIGHT) != 0;
    // With the right button held and no free look, the turn keys act as strafe keys.
    const bool turnsStrafe = rightHeld && !look;

    // Auto-run, the forward key, or the left and right buttons together all mean forward; the
    // backward key overrides each of them.
    int forward =
        (s_walk.autoRun || s_walk.forward || ((s_walk.mouse & GMWALK_MOUSE_LEFT) && rightHeld)) ? 1
                                                                                                : 0;
    if (s_walk.backward)
        forward = -1;
    int strafe = int(s_walk.right) - int(s_walk.left);
    float turn = 0;
    if (turnsStrafe) {
        strafe += int(s_walk.turnRight) - int(s_walk.turnLeft);
        // A strafe key and a turn key for the same side add up to 2 and are cut back to 1.
        strafe = strafe < -1 ? -1 : (strafe > 1 ? 1 : strafe);
    } else if (forward || strafe ||
               (GmwalkSvc().agentStanding(agent) && !GmwalkSvc().isMoveLocked())) {
        // Positive is to the left, counterclockwise. Without an axis the keys turn only a standing
        // character that is not move-locked, so they do not disturb a walk to a clicked point.
        turn = float(int(s_walk.turnLeft) - int(s_walk.turnRight));
    }

    // Idle only if the last pass was idle too: the first pass after a release must go on, as it is
    // the one that sends the stop.
    if (!forward && !strafe && turn == 0 && !s_walk.lastForward && !s_walk.lastStrafe &&
        s_walk.lastTurn == 0)
        return false;
    if (turn != 0 && s_walk.lastTurn == 0)
        GmwalkSvc().onTurnStart();

    float facing[2];
    GmwalkSvc().getFacing(facing);
    if (!suspended && (forward || strafe) && !GmwalkSvc().getCameraMode(GMCAM_MODE_TRAIL) &&
        !look) {
        // The trailing mode is requested only after this pass, so a walk can start off in the
        // camera's direction. If the camera looks straight down, facing keeps the value read
        // above.
        if (GmwalkCameraDirection(facing))
            GmwalkSvc().setFacing(facing);
    }

    // Turning while moving starts slowly; turning in place at full speed.
    if (turn == 0) {
        s_walk.turnRamp = 0;
    } else if (!forward && !strafe) {
        // No ramp step is above infinity, so moving off during a turn keeps the full rate.
        s_walk.turnRamp = GMWALK_INFINITY;
    } else {
        // The first step whose time is not yet reached gives the factor: 0 s held gives 0.425, 0.6
        // s gives 0.565, and 1 s or more the full rate.
        float factor = 1;
        for (const auto& step : GMWALK_RAMP) {
            if (s_walk.turnRamp < step[0]) {
                factor = step[1];
                break;
            }
        }
        turn *= factor;
        // Added after use, so the first frame of a turn takes the lowest factor.
        s_walk.turnRamp += seconds;
    }
    if (!suspended && turn != 0) {
        // Turns the facing locally by this frame's share. A pass with zero seconds leaves the
        // angle as it is.
        const float angle = std::atan2(facing[1], facing[0]) + turn * seconds * GM_WALK_TURN_SPEED;
        facing[0] = std::cos(angle);
        facing[1] = std::sin(angle);
        GmwalkSvc().setFacing(facing);
    }

    // The direction of the axes.
    const float f[2] = {facing[0] * float(forward), facing[1] * float(forward)};
    // The right-hand perpendicular: facing (1, 0) with strafe 1 gives (0, -1).
    const float s[2] = {facing[1] * float(strafe), -facing[0] * float(strafe)};
    float dir[2];
    if (!forward) {
        dir[0] = s[0], dir[1] = s[1];
    } else if (!strafe) {
        dir[0] = f[0], dir[1] = f[1];
    } else if (forward < 0) {
        // Backward and sideways weigh the same, a 45 degree diagonal: facing (1, 0) with strafe 1
        // gives about (-0.71, -0.71).
        dir[0] = f[0] + s[0], dir[1] = f[1] + s[1];
        GmwalkNormalize(dir);
    } else {
        // Forward weighs double, so the diagonal is only about 27 degrees off: facing (1, 0) with
        // strafe 1 gives about (0.89, -0.45).
        dir[0] = 2 * f[0] + s[0], dir[1] = 2 * f[1] + s[1];
        GmwalkNormalize(dir);
    }

    const bool turnChanged = !suspended && turn != s_walk.lastTurnSent;
    const uint32_t since = now - s_walk.lastRequestMs;
    bool resend = false, turnSent = false;
    if (!suspended) {
        // Letting go of a turn counts as a change and is sent at once. Starting one while moving
        // does not, and waits for the throttle below.
        const bool sameAxes = forward == s_walk.lastForward && strafe == s_walk.lastStrafe &&
                              (s_walk.lastTurn == 0 || turn != 0);
        if (!sameAxes) {
            resend = true;
        } else if (!forward && !strafe) {
            // Turning in place has no goal to renew, so only a changed rate is sent, without
            // waiting.
            if (turnChanged) {
                GmwalkSetTurn(turn);
                turnSent = true;
            }
        } else if (since >= GMWALK_RESEND_MS) {
            const float gx = s_walk.lastGoal.x - p.x, gy = s_walk.lastGoal.y - p.y;
            const float diff = GmwalkGoalDifference(p, dir);
            // The longer the wait, the smaller the drift that counts: at 300 ms the direction must
            // be off by about 30 degrees, from 500 ms on by about 1 degree.
            resend =
                turnChanged || gx * gx + gy * gy < GMWALK_NEAR_GOAL_SQ ||
                diff >= (since < GMWALK_RESEND_FINE_MS ? GMWALK_DIFF_COARSE : GMWALK_DIFF_FINE);
        }
    }
    if (resend) {
        // The turn rate goes out before the walk or the stop. Both axes at zero means they, or a
        // turn in place, were just released.
        if (turnChanged)
            GmwalkSetTurn(turn);
        if (!forward && !strafe)
            GmwalkStop();
        else
            GmwalkSendDirection(p, dir, GM_WALK_DISTANCE, forward, strafe, true);
    } else if (!suspended && (forward || strafe) && since >= GMWALK_PREDICT_MS &&
               GmwalkGoalDifference(p, dir) >= GMWALK_DIFF_FINE) {
        // Between requests the new direction is passed on with send off. Neither lastGoal nor the
        // throttle changes, so the real request still follows on time.
        GmwalkSendDirection(p, dir, GM_WALK_DISTANCE, forward, strafe, false);
    }
    // Only what was sent restarts the throttling.
    if (turnSent || resend)
        s_walk.lastRequestMs = now;
    // Remembered even while suspended, when nothing was sent. GmWalkClickGround and GmWalkToPoint
    // depend on this to absorb the end of an auto-run.
    s_walk.lastForward = forward;
    s_walk.lastStrafe = strafe;
    s_walk.lastTurn = turn;
    return forward || strafe || turn != 0;
}

// Case 4: the stick walks relative to the camera.
void GmwalkAnalog(const AgentPoint& p, uint32_t now)
{
    const bool pushed = s_walk.analog[0] != 0 || s_walk.analog[1] != 0;
    // The last request's time is kept in analogMs, so a pushed stick sends at most one direction
    // per 15 ms.
    if (!GmwalkSuspended() && pushed && now - s_walk.analogMs >= GMWALK_ANALOG_MS) {
        float offset[3];
        GmwalkSvc().cameraOffset(offset);
        // Stick up is 90 degrees, which the subtraction turns into straight along the camera;
        // stick right, 0 degrees, becomes 90 degrees to the camera's right.
        const float angle = std::atan2(offset[1], offset[0]) +
                            std::atan2(s_walk.analog[1], s_walk.analog[0]) -
                            std::numbers::pi_v<float> / 2;
        const float dir[2] = {std::cos(angle), std::sin(angle)};
        GmwalkSendDirection(p, dir, GM_WALK_DISTANCE, 1, 0, true);
        s_walk.analogMs = now;
    }
    if (!s_walk.camAnalog) {
        GmwalkCamera(GMCAM_MODE_STEER, true, &s_walk.camAnalog);
    } else if (!pushed) {
        // GmwalkUpdate still comes here for a centred stick while camAnalog is set, so this
        // release runs once: face the camera's way, free the camera, stop.
        GmwalkFaceCamera();
        GmwalkCamera(GMCAM_MODE_STEER, false, &s_walk.camAnalog);
        GmwalkStop();
        s_walk.analogMs = 0;
    }
}

void GmwalkUpdate(float seconds)
{
    if (!s_walk.player)
        return;
    const uint32_t agent = GmwalkSvc().playerAgent(s_walk.player);
    if (!agent)
        return;
    const AgentPoint p = GmwalkSvc().agentPoint(agent);
    const uint32_t now = GmwalkNow();
    bool keyboardActive = false;
    // The cases exclude each other, in this order: left button alone with its clock running, a
    // pending about-face, the keyboard, then the stick.
    if ((s_walk.mouse & GMWALK_MOUSE_LEFT) && !(s_walk.mouse & GMWALK_MOUSE_OTHER) &&
        s_walk.followMs) {
        GmwalkFollowCursor(p, now);
    } else if (s_walk.aboutFace) {
        GmwalkRunAboutFace(p);
    } else if ((s_walk.analog[0] == 0 && s_walk.analog[1] == 0) && !s_walk.camAnalog) {
        keyboardActive = GmwalkKeyboard(agent, p, seconds, now);
    } else {
        GmwalkAnalog(p, now);
    }
    if (s_walk.aboutFaceMs) {
        // Keeps the trailing camera on for half a second after an about-face, even with no key
        // held.
        if (now - s_walk.aboutFaceMs < GMWALK_ABOUT_FACE_CAMERA_MS)
            keyboardActive = true;
        else
            s_walk.aboutFaceMs = 0;
    }
    // Runs in every case, so following the cursor or using the stick lets go of the trailing
    // camera, unless an about-face still holds it.
    GmwalkCamera(GMCAM_MODE_TRAIL, keyboardActive, &s_walk.camKeyboard);
}

// Runs an update unless one is running (a stop it sends can come back
// here through the broadcasts of the character client).
void GmwalkUpdateOnce(float seconds)
{
    // A nested call is dropped, not queued; the outer update goes on with the state it has.
    if (s_walk.updating)
        return;
    s_walk.updating = true;
    GmwalkUpdate(seconds);
    s_walk.updating = false;
}

} // namespace

// Null selects the program's own table, and null is returned when that one was in use, so the
// result can be handed back to restore it. The pointer is kept, not a copy: the table must outlive
// its use.
const GmWalkServices* GmWalkSetServices(const GmWalkServices* services)
{
    const GmWalkServices* previous = s_gmwalkSvc;
    s_gmwalkSvc = services ? services : &s_gmwalkProgram;
    return previous == &s_gmwalkProgram ? nullptr : previous;
}

const GmWalkServices* GmWalkGetServices()
{
    return s_gmwalkSvc;
}

// Resets first, so nothing held for an earlier player carries over. The double-tap setting stays.
void GmWalkBegin(uint32_t playerId)
{
    GmwalkReset();
    s_walk.player = playerId;
}

void GmWalkEnd()
{
    GmwalkReset();
    // This drops the double-tap setting too; it must be set again after the next begin.
    s_walk.flags = 0;
    s_walk.player = 0;
}

void GmWalkSetDoubleTap(bool on)
{
    if (on) {
        s_walk.flags |= GMWALK_FLAG_DOUBLE_TAP;
        return;
    }
    s_walk.flags &= ~GMWALK_FLAG_DOUBLE_TAP;
    // Pending taps and their timers go with the setting, so an old first tap cannot pair up later.
    for (uint32_t state = 0; state < GMWALK_KEYSTATES; ++state)
        GmwalkKillTap(state);
}

void GmWalkBindKeys(uint32_t view)
{
    // These are the same actions that GmWalkOnKeyDown handles.
    for (uint32_t key : {GM_WALK_KEY_STRAFE_LEFT, GM_WALK_KEY_STRAFE_RIGHT, GM_WALK_KEY_TURN_LEFT,
                         GM_WALK_KEY_TURN_RIGHT, GM_WALK_KEY_BACKWARD, GM_WALK_KEY_ABOUT_FACE,
                         GM_WALK_KEY_FORWARD, GM_WALK_KEY_AUTO_RUN})
        FrameRegisterHotkey(view, key, 4);
}

void GmWalkOnKeyDown(uint32_t action, bool* handled)
{
    const bool doubleTap = (s_walk.flags & GMWALK_FLAG_DOUBLE_TAP) != 0;
    *handled = true;
    switch (action) {
        case GM_WALK_KEY_STRAFE_LEFT:
        case GM_WALK_KEY_STRAFE_RIGHT:
        case GM_WALK_KEY_TURN_LEFT:
        case GM_WALK_KEY_TURN_RIGHT: {
            const GmwalkKeyPair* pair = GmwalkPairOf(action);
            // The last press wins: pressing right while left is held strafes right, and
            // GmWalkOnKeyUp brings left back.
            s_walk.*pair->state = 1, s_walk.*pair->otherState = 0;
            break;
        }
        case GM_WALK_KEY_BACKWARD:
            if (doubleTap) {
                // A tap still pending makes this the second press within the time limit.
                if (s_walk.tap[GMWALK_TAP_BACKWARD])
                    GmwalkAboutFace();
                else
                    GmwalkStartTap(GMWALK_TAP_BACKWARD);
            }
            s_walk.backward = 1, s_walk.autoRun = 0, s_walk.forward = 0;
            break;
        case GM_WALK_KEY_FORWARD:
            if (doubleTap && s_walk.tap[GMWALK_TAP_FORWARD]) {
                GmwalkKillTap(GMWALK_TAP_FORWARD);
                // The second tap trades forward for auto-run, so releasing the key, which clears
                // only forward, does not stop the run.
                s_walk.autoRun = 1, s_walk.forward = 0;
            } else if (doubleTap) {
                GmwalkStartTap(GMWALK_TAP_FORWARD);
                s_walk.forward = 1, s_walk.autoRun = 0;
            } else {
                s_walk.forward = 1, s_walk.autoRun = 0;
            }
            s_walk.backward = 0;
            break;
        case GM_WALK_KEY_ABOUT_FACE:
            GmwalkAboutFace();
            break;
        case GM_WALK_KEY_AUTO_RUN:
            s_walk.backward = 0, s_walk.forward = 0;
            s_walk.autoRun = !s_walk.autoRun;
            break;
        default:
            *handled = false;
            // Leaves before the suspension is lifted, so an unrelated key does not interrupt a
            // suspended walk.
            return;
    }
    GmwalkUnsuspend();
}

void GmWalkOnKeyUp(uint32_t action, bool* handled)
{
    if (const GmwalkKeyPair* pair = GmwalkPairOf(action)) {
        s_walk.*pair->state = 0;
        // Asks whether the opposite key is still down, since its own press was overridden. With
        // left held, pressing and releasing right sets left again. A release does not lift a
        // suspension.
        s_walk.*pair->otherState = GmwalkSvc().isActionHeld(pair->other) ? 1 : 0;
        *handled = true;
    }
}

void GmWalkUpdate(float seconds)
{
    GmwalkUpdateOnce(seconds);
}

void GmWalkClickGround(float x, float y)
{
    // The update runs suspended so that the keyboard case notes the end of an auto-run without
    // sending anything. Otherwise a later update would see forward drop from 1 to 0 and send a
    // stop that cancels the clicked walk.
    s_walk.flags |= GMWALK_FLAG_SUSPENDED;
    s_walk.autoRun = 0;
    GmwalkUpdateOnce(0);
    GmwalkUnsuspend();
    s_walk.mouse |= GMWALK_MOUSE_LEFT;
    s_walk.cursor[0] = x, s_walk.cursor[1] = y;
    // Starts the wait after which the held button turns into following, even when the click below
    // finds no ground.
    s_walk.followMs = GmwalkNow();
    GmwalkCancelAutoRunAndAboutFace();
    CVec3 hit;
    uint32_t plane = 0;
    if (!GmwalkSvc().groundUnder(x, y, &hit, &plane))
        return;
    GmwalkSvc().showTargetCursor(hit.x, hit.y, plane);
    GmwalkSetGoal(AgentPoint{hit.x, hit.y, plane, 0});
}

void GmWalkBeginBothButtons()
{
    GmwalkUnsuspend();
    s_walk.mouse |= GMWALK_MOUSE_LEFT;
    s_walk.cursor[0] = s_walk.cursor[1] = 0;
    // Without a clock the following case is not entered, so left and right together reach the
    // keyboard case as forward.
    s_walk.followMs = 0;
    GmwalkCancelAutoRunAndAboutFace();
}

void GmWalkMouseMove(float x, float y)
{
    const float dx = x - s_walk.cursor[0], dy = y - s_walk.cursor[1];
    // The stored cursor is not updated for a tiny move, so slow movement adds up until it counts.
    if (dx * dx + dy * dy < GMWALK_MOVE_MIN_SQ)
        return;
    s_walk.cursor[0] = x, s_walk.cursor[1] = y;
    if (!(s_walk.mouse & GMWALK_MOUSE_LEFT))
        return;
    // Starts the clock when the button went down without one, as after GmWalkBeginBothButtons.
    if (!s_walk.followMs)
        s_walk.followMs = GmwalkNow();
    GmwalkUnsuspend();
    s_walk.autoRun = 0;
}

void GmWalkMouseUpdate(uint32_t buttonState, uint32_t fromClick)
{
    // The left bit is kept as this module knows it, whatever the button state says; only middle
    // and right are taken over.
    s_walk.mouse = (s_walk.mouse & GMWALK_MOUSE_LEFT) | (buttonState & GMWALK_MOUSE_OTHER);
    if (fromClick)
        GmwalkUnsuspend();
    else if (GmwalkSuspended())
        return;
    // Another button ends the following. A suspended walk returned above, since the stop sent here
    // would cancel its goal.
    if ((s_walk.mouse & GMWALK_MOUSE_OTHER) && s_walk.camFollow)
        GmwalkEndFollowing();
}

void GmWalkMouseButton(const FrameMouseRec&)
{
    s_walk.mouse &= ~GMWALK_MOUSE_LEFT;
    s_walk.cursor[0] = s_walk.cursor[1] = 0;
    s_walk.followMs = 0;
    // While suspended, the walk under way keeps its goal when the button is released.
    if (!GmwalkSuspended() && s_walk.camFollow)
        GmwalkEndFollowing();
}

void GmWalkSetAnalog(const float stick[2])
{
    s_walk.analog[0] = stick[0];
    s_walk.analog[1] = stick[1];
    // A centred stick does not lift the suspension, so reporting it at rest is harmless to a
    // suspended walk.
    if (stick[0] != 0 || stick[1] != 0)
        GmwalkUnsuspend();
}

void GmWalkSuspendKeys()
{
    s_walk.flags |= GMWALK_FLAG_SUSPENDED;
    s_walk.autoRun = 0;
    // Runs under the suspension just set, so the keyboard case takes in the end of auto-run
    // without sending a stop. The suspension stays until new input.
    GmwalkUpdateOnce(0);
}

void GmWalkCancelAutoRun()
{
    s_walk.autoRun = 0;
}

// Unlike a ground click this stays suspended, so keys already held do not take the walk over; a
// new press does. The quiet update comes before the goal is set.
void GmWalkToPoint(const AgentPoint& point)
{
    if (!s_walk.player)
        return;
    s_walk.flags |= GMWALK_FLAG_SUSPENDED;
    s_walk.autoRun = 0;
    GmwalkUpdateOnce(0);
    GmwalkSetGoal(point);
}

void GmWalkDevMoveToCursor(float x, float y)
{
    CVec3 hit;
    uint32_t plane = 0;
    // Goes straight to the service, past lastGoal and its duplicate check, and with plane 0
    // instead of the plane that was hit.
    if (GmwalkSvc().groundUnder(x, y, &hit, &plane))
        GmwalkSvc().moveToPoint(AgentPoint{hit.x, hit.y, 0, 0});
}

void GmWalkDevMoveToMapPoint(unsigned index)
{
    // An index without a marker is ignored.
    if (const MapLocation* marker = MapGetMarker(GM_WALK_DEV_MARKER_LIST, index))
        GmwalkSvc().moveToPoint(AgentPoint{marker->x, marker->y, 0, 0});
}

uint32_t GmWalkGetPlayer()
{
    return s_walk.player;
}

// During an auto-run forward reads as off, because starting the run cleared it. About-face has no
// held state and reads as off too.
bool GmWalkIsKeyOn(uint32_t action)
{
    if (const GmwalkKeyPair* pair = GmwalkPairOf(action))
        return s_walk.*pair->state != 0;
    return action == GM_WALK_KEY_AUTO_RUN && s_walk.autoRun != 0;
}
