// The camera controllers: how each kind turns the followed agent, a map
// marker, a cinematic script or the keyboard into targets on the rig, and
// what the mouse, the wheel and the held look keys do with it.
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/ui/game/camera/gmcamint.h"
#include "game/ui/game/gmcontext.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds the controller for a kind and defines how each one moves the shared rig.
// GmCamBuildController chooses the class from the kind and the agent's validity; the constructor
// prepares the rig, and OnReplaced takes back limits or flags before a successor is built. An
// Update typically works out a look-at point and a facing, adjusts the yaw, pitch or distance
// targets and hands over to GmCamControllerUpdate; the cinematic one writes the rig's points
// itself. An Update that returns false leaves the last view standing. First-person state and the
// persistent yaw and distance outlive a single controller.
const uint32_t GMCAMCTL_TEAM_PARTNER = 0x6E6F6E63;
const float GMCAMCTL_FLY_TURN = 0.0008726647f;

// Remembers which look keys are down, ignoring other actions. Both can be set at once;
// GmCamAgentLookAt then lets lookFar win.
struct GmCamLatches
{
    bool lookFar = false;
    bool lookHigh = false;

    void Down(uint32_t action)
    {
        if (action == GMCAM_ACTION_LOOK_FAR)
            lookFar = true;
        else if (action == GMCAM_ACTION_LOOK_HIGH)
            lookHigh = true;
    }
    void Up(uint32_t action)
    {
        if (action == GMCAM_ACTION_LOOK_FAR)
            lookFar = false;
        else if (action == GMCAM_ACTION_LOOK_HIGH)
            lookHigh = false;
    }
};

const GmCamServices* Svc()
{
    return GmCamGetServices();
}

bool GmCamAgentValid(uint32_t agent)
{
    // Agent 0 stands for no agent and is answered here without asking the service.
    return agent && Svc()->validate(agent);
}

// The look-at point of an agent and its facing; heightScale 0.92, or 0.33
// for the follow camera on a character with status bit 13.
void GmCamAgentLookAt(uint32_t agent, const GmCamLatches& latches, float heightScale, CVec3* P,
                      CVec2* F)
{
    Svc()->getPosition(agent, P);
    Svc()->getFacing(agent, F);
    // z grows downward, so each subtraction raises the point. Look-far also moves it 150 ahead
    // along the facing. Without a latch a height of 100 at scale 0.92 raises it by 92.
    if (latches.lookFar) {
        P->z -= 180.0f;
        P->x += F->x * 150.0f;
        P->y += F->y * 150.0f;
    } else if (latches.lookHigh) {
        P->z -= 80.0f;
    } else {
        P->z -= heightScale * Svc()->getHeight(agent);
    }
}

// Sets only the limits and leaves the distance target alone. First person takes precedence over
// look-far.
void GmCamDistanceRange(GmCamRig* rig, bool lookFar, bool firstPerson)
{
    if (firstPerson) {
        rig->minDistance = 1.0f;
        rig->maxDistance = 2.0f;
    } else if (lookFar) {
        rig->minDistance = 400.0f;
        rig->maxDistance = 550.0f;
    } else {
        rig->minDistance = 25.0f;
        rig->maxDistance = 900.0f;
    }
}

void GmCamAgentRange(GmCamRig* rig, bool lookFar)
{
    GmCamDistanceRange(rig, lookFar, GmCamGetFirstPerson()->on);
}

bool GmCamIsWalking(const GmCamRig* rig)
{
    // The smaller timer belongs to the more recent event. The comparison is strict, so a tie does
    // not count as walking.
    return rig->walkTimer < rig->cameraInputTimer && rig->walkTimer < rig->selectTimer;
}

// Whether the view keeps to the character's facing: while walking it stays
// once it was there, standing only while it is.
bool GmCamStaysAligned(const GmCamRig* rig, bool walking, bool aligned)
{
    return walking ? (aligned || GmCamIsYawOnFacing(rig)) : GmCamIsYawOnFacing(rig);
}

void GmCamAutoZoomIn(GmCamRig* rig, float dt)
{
    // Drifts inward once clicks and selections are both 60 old. A wheel or drag zoom sets
    // zoomTimer to 0, which stops the drift while the timer is not at GMCAMINT_INF. The max ends
    // it exactly at 275: from 275.05 with dt 0.02 the change is -0.05, not -0.1.
    if (rig->clickTimer >= 60.0f && rig->selectTimer >= 60.0f && rig->zoomTimer == GMCAMINT_INF &&
        rig->distanceTarget > 275.0f)
        GmCamRigAddDistance(rig, std::max(-5.0f * dt, 275.0f - rig->distanceTarget), false);
}

void GmCamTurnCharacter(const GmCamRig* rig)
{
    // Uses the yaw target, not the smoothed yaw, so the character faces where the camera is going
    // to be.
    Svc()->charSetFacing({std::cos(rig->yawTarget), std::sin(rig->yawTarget)});
}

// Leaving first person after three wheel steps outward; otherwise the
// counter runs down.
bool GmCamFirstPersonExit(float dt)
{
    GmCamFirstPerson* fp = GmCamGetFirstPerson();
    // Two single steps give exactly 2 and are not enough; a third goes past it if the steps follow
    // closely, because the counter loses 0.5 a second in between.
    if (fp->on && fp->counter > 2.0f) {
        fp->on = false;
        fp->counter = 0.0f;
        return true;
    }
    if (fp->counter > 0.0f)
        fp->counter = std::max(fp->counter - 0.5f * dt, 0.0f);
    return false;
}

// The default mouse handling, then the character turns with the camera
// unless the player looks around freely.
void GmCamMouseAndTurn(GmCamRig* rig, uint32_t buttons, const float delta[2])
{
    // Has to come first: it moves yawTarget, which GmCamTurnCharacter then reads.
    GmCamBaseMouseMove(rig, buttons, delta);
    if (!(rig->flags & GMCAM_RIG_FREE_LOOK))
        GmCamTurnCharacter(rig);
}

// The wheel in first person: only outward steps count, toward leaving it.
// False when first person is off.
bool GmCamFirstPersonWheel(int steps)
{
    GmCamFirstPerson* fp = GmCamGetFirstPerson();
    if (!fp->on)
        return false;
    // Outward steps are negative, so subtracting them raises the counter. Inward steps are
    // swallowed too, as the result is true either way.
    if (steps < 0)
        fp->counter -= float(steps);
    return true;
}

// The agent cameras that keep the look keys' latches.
class GmCamLatchedController : public GmCamController
{
  public:
    using GmCamController::GmCamController;
    void OnActionDown(uint32_t action) override { m_latches.Down(action); }
    void OnActionUp(uint32_t action) override { m_latches.Up(action); }

  protected:
    // The rig moves toward the look-at point within the latched distance
    // range; true, as Update answers while its agent is there.
    bool Follow(GmCamRig* rig, float dt, float tension, const CVec3& lookAt, const CVec2& facing)
    {
        // Set on each frame because a look key or first person can change between frames.
        GmCamAgentRange(rig, m_latches.lookFar);
        GmCamControllerUpdate(rig, dt, tension, lookAt, facing, GmCamGetFov());
        return true;
    }

    // Empty in a new controller; GmCamReplayHeldActions fills it again for keys that are still
    // held.
    GmCamLatches m_latches;
};

// The follow and trail cameras: the character turns with them.
class GmCamTurningController : public GmCamLatchedController
{
  public:
    using GmCamLatchedController::GmCamLatchedController;
    // Passes false for first person, so the next controller does not inherit the range of 1 to 2.
    void OnReplaced(GmCamRig* rig) override { GmCamDistanceRange(rig, m_latches.lookFar, false); }
    void OnMouseMove(GmCamRig* rig, uint32_t buttons, const float delta[2]) override
    {
        GmCamMouseAndTurn(rig, buttons, delta);
    }
};

// Follow-type construction: the persistent yaw and distance come back.
void GmCamRestoreRig(GmCamRig* rig)
{
    // With this flag set, GmCamBaseWheel also stores the distance as persistent. That is how the
    // player's yaw and distance come back after a camera that clears the flag, such as orbit.
    rig->flags |= GMCAM_RIG_PERSISTENT;
    rig->yawTarget = rig->m_persistentAngle;
    rig->distanceTarget = rig->persistentDistance;
    GmCamRigWrapYaw(rig);
}

void GmCamViewYawToRig(GmCamRig* rig)
{
    // Current yaw and target both take the yaw seen on screen, so no smoothed swing remains
    // between them.
    rig->yawTarget = rig->yaw = GmCamViewYaw(rig);
    if (rig->flags & GMCAM_RIG_PERSISTENT)
        rig->m_persistentAngle = rig->yawTarget;
}

// The default camera. A focus agent has first say over the yaw; without one the camera swings
// behind the character depending on a preference, walking and recent action. Zooming in to the
// nearest limit switches to first person.
class GmCamFollowController final : public GmCamTurningController
{
  public:
    GmCamFollowController(GmCamRig* rig, uint32_t focusAgent)
        : GmCamTurningController(GMCAM_KIND_FOLLOW), m_focusAgent(focusAgent)
    {
        GmCamRestoreRig(rig);
        if (GmCamRigSettled(rig)) {
            CVec2 facing;
            Svc()->charGetFacing(&facing);
            GmCamRigSetYawFromDir(rig, facing);
        }
    }
    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        if (!GmCamAgentValid(agent))
            return false;
        // First person is already off when this is true, so the outward step reaches
        // GmCamBaseWheel instead of being counted.
        if (GmCamFirstPersonExit(dt))
            OnWheel(rig, -1);
        CVec3 P;
        CVec2 F;
        const float scale = (Svc()->charFlags(agent) & (1u << 13)) ? 0.33f : 0.92f;
        GmCamAgentLookAt(agent, m_latches, scale, &P, &F);
        float tension = 6.0f;
        // GmCamFaceFocus gets the tension by pointer and can replace it. When it takes the yaw,
        // the alignment with the character's facing is skipped.
        if (!GmCamFaceFocus(rig, agent, m_focusAgent, &tension)) {
            const bool walking = GmCamIsWalking(rig);
            m_aligned = GmCamStaysAligned(rig, walking, m_aligned);
            const bool swing = Svc()->prefFlag(91);
            // The preference turns the camera on every frame. Otherwise the view must have been on
            // the facing while walking, and the yaw follows only after a recent action, so a view
            // the player turned aside is left there.
            if (swing || (walking && m_aligned)) {
                Svc()->charSetFacing(F);
                if (swing || Svc()->actedRecently())
                    GmCamRigSetYawFromDir(rig, F);
            }
        }
        return Follow(rig, dt, tension, P, F);
    }
    void OnWheel(GmCamRig* rig, int steps) override
    {
        if (GmCamFirstPersonWheel(steps))
            return;
        GmCamBaseWheel(rig, steps);
        GmCamTurnCharacter(rig);
        // The exact comparison holds because the clamp returns the limit itself: from 100 one
        // inward step gives 6.25, clamped to 25. With look-far the lower limit is 400, so first
        // person cannot start.
        if (rig->distanceTarget == 25.0f)
            GmCamGetFirstPerson()->on = true;
    }

  private:
    uint32_t m_focusAgent;
    // Starts true, so a character that is already walking is followed without first having to come
    // into line.
    bool m_aligned = true;
};

// Plays the view a cinematic script supplies. It needs no agent, and the mouse and wheel do
// nothing while it runs.
class GmCamCinematicController final : public GmCamController
{
  public:
    GmCamCinematicController() : GmCamController(GMCAM_KIND_CINEMATIC) {}
    bool Update(GmCamRig* rig, float dt, uint32_t) override
    {
        CVec3 Pc, T;
        float fov = 0.0f;
        uint32_t flags = 0;
        if (!Svc()->cinematicCamera(dt, &Pc, &T, &fov, &flags))
            return false;
        ASSERT_MSG(fov != 0.0f, "fov != 0.0f");
        // The eye mirrored through the target in the plane at the same height: eye (0, 0, -50) and
        // target (100, 0, 0) give (200, 0, -50).
        const CVec3 back = {2.0f * T.x - Pc.x, 2.0f * T.y - Pc.y, Pc.z};
        // Bit 2 asks for a smoothed move. Without it this is a cut: current value and target are
        // set together, so nothing is left to glide from the previous shot.
        if (flags & 2) {
            GmCamSmoothOrbit(&rig->eye, dt, Pc, T);
            GmCamSmoothOrbit(&rig->lookBackEye, dt, back, T);
            GmCamSmoothPoint(&rig->look, dt, GMCAMINT_INF, 10.0f, T, true);
            GmCamSmoothValue(&rig->fov, &rig->fovTarget, dt, fov);
        } else {
            rig->eye = {Pc, Pc};
            rig->lookBackEye = {back, back};
            rig->look = {T, T};
            rig->fov = rig->fovTarget = fov;
        }
        // Turning the request off changes the kind, and the rebuild deletes this controller. It
        // has to stay the last step, and no member may be touched after it.
        if (flags & 1)
            GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);
        return true;
    }
    void OnMouseMove(GmCamRig*, uint32_t, const float*) override {}
    void OnWheel(GmCamRig*, int) override {}
};

// Circles the agent slowly until the player uses the mouse or the wheel, then stays under manual
// control.
class GmCamOrbitController final : public GmCamController
{
  public:
    GmCamOrbitController(GmCamRig* rig, uint32_t agent) : GmCamController(GMCAM_KIND_ORBIT)
    {
        CVec2 F;
        Svc()->getFacing(agent, &F);
        m_facingAngle = std::atan2(F.y, F.x);
        const float viewYaw = GmCamViewYaw(rig);
        // Picks the turn sign that reaches the facing by the shorter way. View 0.5 and facing 1.0
        // give +1. View -3 and facing 3 lie 6 apart, more than pi, so -1 goes across the wrap
        // instead.
        m_direction = ((viewYaw < m_facingAngle) == (std::fabs(m_facingAngle - viewYaw) < GMCAMINT_PI))
                          ? 1.0f
                          : -1.0f;
        rig->minDistance = 150.0f;
        // Cleared before the new yaw and distance are set, so that the orbit's 700 and later wheel
        // steps do not replace the persistent values of the follow cameras.
        rig->flags &= ~GMCAM_RIG_PERSISTENT;
        // The two pitches are 15 and 45 degrees in radians, paired with the near and far distances
        // of 150 and 700.
        rig->nearPitch = 0.2617994f;
        rig->farPitch = 0.7853982f;
        rig->pitchMode = 0;
        rig->nearDistance = 150.0f;
        rig->farDistance = 700.0f;
        rig->heightTarget = 0.0f;
        rig->yawTarget = viewYaw;
        rig->distanceTarget = 700.0f;
        GmCamRigWrapYaw(rig);
    }
    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        if (!GmCamAgentValid(agent))
            return false;
        // At 0.04 radians a second a full circle takes about 157 seconds.
        if (m_orbiting)
            GmCamRigRotateYaw(rig, m_direction * dt * 0.04f, false);
        CVec3 P;
        CVec2 F;
        Svc()->getPosition(agent, &P);
        Svc()->getFacing(agent, &F);
        const float want = (Svc()->statFlags(agent) & 0x10) ? 0.0f : -0.92f * Svc()->getHeight(agent);
        const float step = 100.0f * dt;
        // Moves the height by at most 100 a second. For an agent of height 100 the wanted value is
        // -92, reached in 0.92 seconds instead of a jump.
        m_height += std::clamp(want - m_height, -step, step);
        rig->heightTarget = m_height;
        // The agent's bare position is passed, because the height is already carried by
        // heightTarget.
        GmCamControllerUpdate(rig, dt, 0.2f, P, F, GmCamGetFov());
        return true;
    }
    void OnReplaced(GmCamRig* rig) override { rig->minDistance = 25.0f; }
    void OnMouseMove(GmCamRig* rig, uint32_t buttons, const float delta[2]) override
    {
        StopOrbit(rig);
        GmCamBaseMouseMove(rig, buttons, delta);
    }
    void OnWheel(GmCamRig* rig, int steps) override
    {
        StopOrbit(rig);
        GmCamBaseWheel(rig, steps);
    }

  private:
    void StopOrbit(GmCamRig* rig)
    {
        m_orbiting = false;
        // Changes only mode 0, so another pitch mode already in force is kept.
        if (rig->pitchMode == 0)
            rig->pitchMode = 1;
    }
    float m_facingAngle;
    float m_direction;
    bool m_orbiting = true;
    float m_height = 0.0f;
};

// Moves a free focus point with the held fly keys and lets the rig look at it. The followed agent
// must be valid even so, or Update gives no view.
class GmCamFlyController final : public GmCamController
{
  public:
    explicit GmCamFlyController(GmCamRig* rig) : GmCamController(GMCAM_KIND_FLY)
    {
        // Starts from where the eye is now. If the eye has no place yet, Update puts the agent's
        // position here instead.
        m_focus = rig->eye.cur;
        GmCamRestoreRig(rig);
        rig->heightTarget = 0.0f;
        // The free camera may pass through scenery and terrain; OnReplaced clears both flags and
        // resets the terrain budget.
        rig->flags |= GMCAM_RIG_NO_OBSTACLES | GMCAM_RIG_NO_TERRAIN;
        if (MapIsCreated())
            MapSetTerrainBudget(1);
    }
    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        if (!GmCamAgentValid(agent))
            return false;
        // Read from the camera state on each frame, so keys held since before this controller was
        // built act at once.
        const uint32_t keys = GmCamGetState()->flyKeys;
        const float g = GmCamGetFlySpeedScale();
        const float turn = dt * m_turnSpeed * GMCAMCTL_FLY_TURN;
        if (keys & 0x80)
            GmCamRigRotateYaw(rig, turn, true);
        if (keys & 0x100)
            GmCamRigRotateYaw(rig, -turn, true);
        if (keys & 0x200)
            GmCamRigRotatePitch(rig, turn, true);
        if (keys & 0x400)
            GmCamRigRotatePitch(rig, -turn, true);

        CVec3 d = {rig->look.cur.x - rig->eye.cur.x, rig->look.cur.y - rig->eye.cur.y,
                   rig->look.cur.z - rig->eye.cur.z};
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A zero or non-finite length would spoil the division, so the direction then comes from
        // the yaw, level with the ground.
        if (std::isfinite(len) && len > 0.0f)
            d = {d.x / len, d.y / len, d.z / len};
        else
            d = {std::cos(rig->yaw), std::sin(rig->yaw), 0.0f};
        if (!std::isfinite(m_focus.x)) {
            Svc()->getPosition(agent, &m_focus);
        }
        const float step = m_speed * dt;
        if (keys & 0x1)
            m_focus = {m_focus.x + d.x * step, m_focus.y + d.y * step, m_focus.z + d.z * step};
        if (keys & 0x2)
            m_focus = {m_focus.x - d.x * step, m_focus.y - d.y * step, m_focus.z - d.z * step};
        // Sideways is the view direction turned a quarter in the plane: for d = (1, 0) bit 0x4
        // moves toward +y and 0x8 toward -y. The height stays as it is.
        if (keys & 0x4) {
            m_focus.x -= d.y * step;
            m_focus.y += d.x * step;
        }
        if (keys & 0x8) {
            m_focus.x += d.y * step;
            m_focus.y -= d.x * step;
        }
        // Vertical movement takes a fifth of the step; smaller z is higher.
        if (keys & 0x10)
            m_focus.z -= step * 0.2f;
        if (keys & 0x20)
            m_focus.z += step * 0.2f;

        // At scale 1 the speed climbs from 50 to 5000 in about 2.8 seconds and falls back twice as
        // fast. The floor of 50 lets a short press move the camera at once, and the scale
        // stretches limits and acceleration alike.
        m_speed = (keys & 0x3f) ? std::min(m_speed + 1750.0f * g * dt, 5000.0f * g)
                                : std::max(m_speed - 3500.0f * g * dt, 50.0f * g);
        m_turnSpeed = (keys & 0x780) ? std::min(m_turnSpeed + 1750.0f * g * dt, 5000.0f * g)
                                     : std::max(m_turnSpeed - 3500.0f * g * dt, 50.0f * g);
        GmCamDistanceRange(rig, false, false);
        if (keys & 0x40) {
            // The latch makes a held key print once; it is released when the bit goes off.
            if (!m_dumpLatch)
                PrintTarget(rig);
            m_dumpLatch = true;
        } else {
            m_dumpLatch = false;
        }
        GmCamControllerUpdate(rig, dt, 6.0f, m_focus, {1.0f, 0.0f}, GmCamGetFov());
        return true;
    }
    void OnReplaced(GmCamRig* rig) override
    {
        if (MapIsCreated())
            MapSetTerrainBudget(0);
        rig->flags &= ~(GMCAM_RIG_NO_OBSTACLES | GMCAM_RIG_NO_TERRAIN);
    }
    void OnMouseMove(GmCamRig* rig, uint32_t buttons, const float delta[2]) override
    {
        GmCamMouseAndTurn(rig, buttons, delta);
    }
    void OnWheel(GmCamRig* rig, int steps) override
    {
        GmCamBaseWheel(rig, steps);
        GmCamTurnCharacter(rig);
    }

  private:
    void PrintTarget(const GmCamRig* rig)
    {
        const CVec3& t = rig->look.cur;
        const CVec3& e = rig->eye.cur;
        const float dx = t.x - e.x, dy = t.y - e.y, dz = t.z - e.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Gives the direction from the target back to the eye in degrees. atan2 minus pi lies
        // between -360 and 0, so one added turn is enough: looking along +x gives -180, printed as
        // 180.
        float yaw = (std::atan2(dy, dx) - GMCAMINT_PI) * 57.295776f;
        if (yaw < 0.0f)
            yaw += 360.0f;
        // Positive when the eye is above the target. Coinciding points would divide by zero and
        // print 0 instead.
        const float pitch = distance > 0.0f ? std::asin(dz / distance) * 57.295776f : 0.0f;
        char16_t text[256];
        StrPrintf(text, 256,
                  u"TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: "
                  u"(%.0f, %.0f)    ViewDistance: (%.0f)    Fov: (%.0f)",
                  double(t.x), double(t.y), double(t.z), double(e.x), double(e.y), double(e.z),
                  double(yaw), double(pitch), double(distance), double(rig->fov * 57.295776f));
        Svc()->showText(text);
    }
    CVec3 m_focus;
    float m_speed = 50.0f;
    float m_turnSpeed = 50.0f;
    bool m_dumpLatch = false;
};

// Follows the agent without any mouse or wheel control. The kind is a parameter because the steer
// camera builds on this class.
class GmCamSoftFollowController : public GmCamLatchedController
{
  public:
    explicit GmCamSoftFollowController(GmCamRig* rig, unsigned kind = GMCAM_KIND_SOFT_FOLLOW)
        : GmCamLatchedController(kind)
    {
        GmCamRestoreRig(rig);
    }
    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        if (!GmCamAgentValid(agent))
            return false;
        CVec3 P;
        CVec2 F;
        GmCamAgentLookAt(agent, m_latches, 0.92f, &P, &F);
        // The yaw goes back to the agent's facing only once the rig has settled.
        if (GmCamRigSettled(rig))
            GmCamRigSetYawFromDir(rig, F);
        GmCamAutoZoomIn(rig, dt);
        return Follow(rig, dt, 0.7f, P, F);
    }
    void OnReplaced(GmCamRig* rig) override
    {
        // Stores the yaw on screen as persistent, so a follow-type successor that restores it
        // continues from the same view.
        GmCamViewYawToRig(rig);
        GmCamDistanceRange(rig, m_latches.lookFar, false);
    }
    void OnMouseMove(GmCamRig*, uint32_t, const float*) override {}
    void OnWheel(GmCamRig*, int) override {}
};

// Turns with the agent's facing unless GmCamKeepViewYaw asks for the present view to stay. A focus
// agent overrides both and also shuts out the mouse.
class GmCamSteerController final : public GmCamSoftFollowController
{
  public:
    GmCamSteerController(GmCamRig* rig, uint32_t focusAgent)
        : GmCamSoftFollowController(rig, GMCAM_KIND_STEER), m_focusAgent(focusAgent),
          m_keepView(GmCamKeepViewYaw(rig))
    {
    }
    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        if (!GmCamAgentValid(agent))
            return false;
        CVec3 P;
        CVec2 F;
        GmCamAgentLookAt(agent, m_latches, 0.92f, &P, &F);
        float tension = 0.7f;
        if (!GmCamFaceFocus(rig, agent, m_focusAgent, &tension)) {
            const bool keep = GmCamKeepViewYaw(rig);
            // Only on the change into keeping: the yaw seen on screen becomes the target, so an
            // unfinished turn stops there. Repeating it on each frame would undo the mouse's
            // turns.
            if (keep && !m_keepView)
                GmCamViewYawToRig(rig);
            if (keep)
                tension = 8.0f;
            else
                GmCamRigSetYawFromDir(rig, F);
            m_keepView = keep;
        }
        return Follow(rig, dt, tension, P, F);
    }
    void OnMouseMove(GmCamRig* rig, uint32_t, const float delta[2]) override
    {
        if (m_focusAgent)
            return;
        // Unlike the default handler this turns without a button being held.
        const float speed = GmCamGetRotationSpeed();
        GmCamRigRotateYaw(rig, speed * -delta[0] * GMCAMINT_MOUSE_RADIANS, false);
        GmCamRigRotatePitch(rig, speed * -delta[1] * GMCAMINT_MOUSE_RADIANS, false);
    }

  private:
    uint32_t m_focusAgent;
    bool m_keepView;
};

// Keeps behind the character's own facing, read through charGetFacing; the agent's facing only
// shifts the look-far point.
class GmCamTrailController final : public GmCamTurningController
{
  public:
    explicit GmCamTrailController(GmCamRig* rig) : GmCamTurningController(GMCAM_KIND_TRAIL)
    {
        GmCamRestoreRig(rig);
    }
    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        if (!GmCamAgentValid(agent))
            return false;
        if (GmCamFirstPersonExit(dt))
            OnWheel(rig, -1);
        CVec3 P;
        CVec2 F;
        GmCamAgentLookAt(agent, m_latches, 0.92f, &P, &F);
        CVec2 G;
        Svc()->charGetFacing(&G);
        // Free look leaves the yaw to the player, so the camera does not swing back once it has
        // settled.
        if (GmCamRigSettled(rig) && !(rig->flags & GMCAM_RIG_FREE_LOOK))
            GmCamRigSetYawFromDir(rig, G);
        m_time += dt;
        GmCamAutoZoomIn(rig, dt);
        return Follow(rig, dt, 8.0f, P, G);
    }
    void OnWheel(GmCamRig* rig, int steps) override
    {
        // First person still counts its outward steps here, but unlike the follow camera this one
        // does not switch it on.
        if (!GmCamFirstPersonWheel(steps))
            GmCamBaseWheel(rig, steps);
    }

  private:
    float m_time = 0.0f;
};

// The observer cameras' common part: a focus point smoothed toward the
// followed agent or the marker.
class GmCamWatchController : public GmCamController
{
  public:
    GmCamWatchController(unsigned kind, GmCamRig* rig, uint32_t agent, const CVec3& point)
        : GmCamController(kind), m_agent(agent)
    {
        m_focus.last = point;
        // Begins at the rig's present look-at point, if it has one, so the focus glides over to
        // the new subject instead of jumping.
        m_focus.cur = rig->look.cur.x != GMCAMINT_INF ? rig->look.cur : point;
    }
    void OnReplaced(GmCamRig* rig) override
    {
        rig->flags &= ~(GMCAM_RIG_NO_OBSTACLES | GMCAM_RIG_ABOVE_GROUND);
        GmCamDistanceRange(rig, false, false);
    }

  protected:
    // The agent's point 100 above it, or the focus's last target without a
    // valid agent.
    CVec3 Target(uint32_t agent) const
    {
        // When the agent is gone the view rests on the last target.
        if (!GmCamAgentValid(agent))
            return m_focus.last;
        CVec3 p;
        Svc()->getPosition(agent, &p);
        p.z -= 100.0f;
        return p;
    }
    // Kept for the assertions in Update. They hold because a change of the followed agent rebuilds
    // the controller.
    uint32_t m_agent;
    GmCamSmoothed m_focus;
};

class GmCamObserveController final : public GmCamWatchController
{
  public:
    GmCamObserveController(GmCamRig* rig, uint32_t agent, const CVec3& point)
        : GmCamWatchController(GMCAM_KIND_OBSERVE, rig, agent, point)
    {
    }
    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        ASSERT_MSG(agent == m_agent, "agent == m_agent");
        // Smoothed twice: first the focus toward its target, then the rig toward the focus. A
        // valid agent is not required.
        GmCamSmoothPoint(&m_focus, dt, GMCAMINT_INF, 2.5f, Target(agent), false);
        GmCamControllerUpdate(rig, dt, 6.0f, m_focus.cur, {0.0f, 1.0f}, GmCamGetFov());
        return true;
    }
};

// Frames the action by itself: it centres on the characters near the subject, turns toward a
// distant group, prefers one of another team, and pulls back while its focus has far to go. The
// player's camera input suspends the steering for a few seconds.
class GmCamDirectorController final : public GmCamWatchController
{
  public:
    GmCamDirectorController(GmCamRig* rig, uint32_t agent, const CVec3& point)
        : GmCamWatchController(GMCAM_KIND_DIRECTOR, rig, agent, point)
    {
    }
    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        ASSERT_MSG(agent == m_agent, "agent == m_agent");
        // Taken before the rig moves, as the desired yaw is measured from the eye of the previous
        // frame.
        const float e0x = rig->eye.cur.x, e0y = rig->eye.cur.y;
        const bool hasAgent = GmCamAgentValid(agent);
        CVec3 Q = m_focus.last;
        if (hasAgent)
            Svc()->getPosition(agent, &Q);
        CVec3 A = Centroid(Q, 0.0f, 168.0f, false, 0);
        // Centroid returns its input unchanged when it finds nobody, and the last target already
        // includes the 100 raise. Without this test the focus would climb another 100 on each
        // frame.
        if (A.x != m_focus.last.x || A.y != m_focus.last.y || A.z != m_focus.last.z)
            A.z -= 100.0f;
        const CVec3 B =
            Centroid(A, 1000.0f, 2000.0f, hasAgent, hasAgent ? Svc()->teamToken(agent) : 0);
        CVec3 aim = A;
        const float bx = B.x - A.x, by = B.y - A.y;
        // The comparison is with 1000 squared. With nobody in the ring B equals A, and the camera
        // aims at A.
        if (bx * bx + by * by > 1000000.0f) {
            const float step = 0.7853982f;
            // Rounds to steps of 45 degrees, so small shifts of the far group do not move the aim.
            // An angle of 0.5 becomes 0.785, which puts the aim about 424 away on each axis.
            const float angle = std::round(std::atan2(by, bx) / step) * step;
            aim = {A.x + 600.0f * std::cos(angle), A.y + 600.0f * std::sin(angle), A.z};
        }
        // Before the eye has a place (the first frame of an observer's
        // view) the yaw keeps its target, or faces along x when it has none.
        const float desiredYaw = std::isfinite(e0x) ? std::atan2(aim.y - e0y, aim.x - e0x)
                                 : std::isfinite(rig->yawTarget) ? rig->yawTarget
                                                                 : 0.0f;
        const float fx = m_focus.cur.x - A.x, fy = m_focus.cur.y - A.y, fz = m_focus.cur.z - A.z;
        const float D = std::sqrt(fx * fx + fy * fy + fz * fz);
        const float desiredDistance = D < 2000.0f ? 500.0f : 2250.0f;
        const float yawBase = std::isfinite(rig->yawTarget) ? rig->yawTarget : desiredYaw;
        // Wrapped, so the turn takes the shorter way round.
        const float dYaw = MathWrapAngle(desiredYaw - yawBase);
        const float dPitch = GmCamPitchForDistance(rig, desiredDistance) - rig->pitchTarget;
        const float dDist = desiredDistance - rig->distanceTarget;
        // Builds up to 2 over time while the yaw is off by more than 11.25 degrees and dies away
        // otherwise, so a turn starts and ends gently.
        m_turnRate = std::fabs(dYaw) > 0.19634955f ? std::min(m_turnRate + dt, 2.0f)
                                                   : std::max(m_turnRate - dt, 0.0f);
        // The weight is 0 for 2 seconds after camera input, then rises to 1 at 7 seconds; at 4.5
        // it is 0.5.
        const float w = rig->cameraInputTimer >= 7.0f
                            ? 1.0f
                            : std::max(0.0f, (rig->cameraInputTimer - 2.0f) * 0.2f);
        // The share of the gap closed in this frame, 2 percent at dt 0.02 and full weight. The cap
        // at 1 keeps a long frame from overshooting.
        const float a = std::min(dt * w, 1.0f);
        GmCamRigSetYaw(rig, MathWrapAngle(yawBase + std::min(dt * m_turnRate * w, 1.0f) * dYaw));
        rig->pitchMode = 1;
        rig->pitchTarget =
            std::clamp(rig->pitchTarget + a * dPitch, -GMCAMINT_MAX_PITCH, GMCAMINT_MAX_PITCH);
        rig->distanceTarget =
            std::clamp(rig->distanceTarget + a * dDist, rig->minDistance, rig->maxDistance);
        if (rig->flags & GMCAM_RIG_PERSISTENT)
            rig->persistentDistance = rig->distanceTarget;
        // 28224 is 168 squared, the radius used to gather the near group, so the focus speeds up
        // only once it is outside that circle.
        m_moveRate = fx * fx + fy * fy + fz * fz > 28224.0f ? std::min(m_moveRate + dt, 2.0f)
                                                            : std::max(m_moveRate - dt, 0.0f);
        // The value handed to the smoothing grows with the square of the distance, up to six
        // times: 300 at distance 500, and 1800 at 2250, where 4.5 squared is 20.25.
        const float zoom = rig->distanceTarget / 500.0f;
        GmCamSmoothPoint(&m_focus, dt, 300.0f * std::min(zoom * zoom, 6.0f), 0.8f * m_moveRate, A,
                         false);
        GmCamControllerUpdate(rig, dt, 6.0f, m_focus.cur, {0.0f, 1.0f}, GmCamGetFov());
        return true;
    }

  private:
    // The mean position of the characters between rMin and rMax from the
    // point (of another team when a team is given), or the point itself.
    CVec3 Centroid(const CVec3& point, float rMin, float rMax, bool useTeam, uint32_t team)
    {
        // The array is shared between calls to save allocations and has to be empty on entry; it
        // is truncated again before either return.
        ASSERT_MSG(!m_reusableAgentArray.Count(), "!m_reusableAgentArray.Count()");
        const float rect[4] = {point.x - rMax, point.y - rMax, point.x + rMax, point.y + rMax};
        // Every character in range counts: a crowd larger than the first
        // guess is asked for again in full.
        m_reusableAgentArray.SetCount(64);
        unsigned n = Svc()->enumAgents(rect, 136, m_reusableAgentArray.Ptr(), 64);
        if (n > 64) {
            m_reusableAgentArray.SetCount(n);
            // The second answer can differ from the first, so it is limited to the room that was
            // made.
            n = std::min(Svc()->enumAgents(rect, 136, m_reusableAgentArray.Ptr(), n), n);
        }
        m_reusableAgentArray.SetCount(n);
        // Summed in double so that many large coordinates keep their precision.
        double sx = 0, sy = 0, sz = 0;
        unsigned counted = 0;
        for (unsigned i = 0; i < m_reusableAgentArray.Count(); ++i) {
            const uint32_t id = m_reusableAgentArray[i];
            if (!GmCamAgentValid(id))
                continue;
            CVec3 p;
            Svc()->getPosition(id, &p);
            // The query covers a square whose corners lie outside the circle, so the distance is
            // checked again, in the plane only.
            const float d = std::hypot(p.x - point.x, p.y - point.y);
            if (d < rMin || d > rMax || (useTeam && Svc()->teamToken(id) == team))
                continue;
            sx += p.x;
            sy += p.y;
            sz += p.z;
            ++counted;
        }
        m_reusableAgentArray.Truncate(0);
        // Also avoids dividing by zero. Update relies on getting exactly the same point back here.
        if (!counted)
            return point;
        return {float(sx / counted), float(sy / counted), float(sz / counted)};
    }
    float m_turnRate = 1.0f;
    float m_moveRate = 1.0f;
    TArray<uint32_t> m_reusableAgentArray{64};
};

// Frames the agent together with a partner when one is found, and otherwise the agent alone. The
// partner is looked up on each frame, so it can appear or vanish without a rebuild.
class GmCamPairController final : public GmCamController
{
  public:
    explicit GmCamPairController(GmCamRig* rig) : GmCamController(GMCAM_KIND_PAIR)
    {
        GmCamRestoreRig(rig);
        GmCamDistanceRange(rig, false, false);
    }
    bool Update(GmCamRig* rig, float dt, uint32_t agent) override
    {
        if (!GmCamAgentValid(agent))
            return false;
        CVec3 P;
        CVec2 F;
        Svc()->getPosition(agent, &P);
        Svc()->getFacing(agent, &F);
        const float h = -0.92f * Svc()->getHeight(agent);
        P.z += h;
        const uint32_t partner = FindPartner();
        const bool walking = GmCamIsWalking(rig);
        m_aligned = GmCamStaysAligned(rig, walking, m_aligned);
        CVec3 lookAt = P;
        CVec2 facing = F;
        if (partner) {
            rig->minDistance = 600.0f;
            rig->maxDistance = 800.0f;
            CVec3 R;
            Svc()->getPosition(partner, &R);
            // Uses the agent's own height for the partner too, which keeps both points raised
            // alike.
            R.z += h;
            lookAt = {P.x + (R.x - P.x) * 0.5f, P.y + (R.y - P.y) * 0.5f, P.z + (R.z - P.z) * 0.5f};
            // Turns the line from agent to partner by -11.5 degrees, so the camera looks slightly
            // across it: (100, 0) becomes about (98, -20).
            const float c = std::cos(-0.20071286f), s = std::sin(-0.20071286f);
            const float vx = R.x - P.x, vy = R.y - P.y;
            const CVec2 v = {vx * c - vy * s, vx * s + vy * c};
            if (walking && GmCamRigSettled(rig))
                GmCamRigSetYawFromDir(rig, v);
            facing = v;
        } else {
            if (walking && m_aligned)
                Svc()->charSetFacing(F);
            // Takes back the 600 to 800 range once the partner is gone.
            GmCamDistanceRange(rig, false, false);
        }
        GmCamControllerUpdate(rig, dt, 6.0f, lookAt, facing, GmCamGetFov());
        return true;
    }
    void OnMouseMove(GmCamRig* rig, uint32_t buttons, const float delta[2]) override
    {
        // Player input ends pitch mode 0, as in the orbit camera.
        if (rig->pitchMode == 0)
            rig->pitchMode = 1;
        GmCamBaseMouseMove(rig, buttons, delta);
    }
    void OnWheel(GmCamRig* rig, int steps) override
    {
        if (rig->pitchMode == 0)
            rig->pitchMode = 1;
        GmCamBaseWheel(rig, steps);
    }

  private:
    uint32_t FindPartner() const
    {
        uint32_t ids[64];
        // The count can exceed the room given, as Centroid's second query shows, so it is limited
        // before the ids are read.
        const unsigned n = std::min(Svc()->enumAgents(nullptr, 128, ids, 64), 64u);
        for (unsigned i = 0; i < n; ++i)
            if (Svc()->teamToken(ids[i]) == GMCAMCTL_TEAM_PARTNER)
                return ids[i];
        // Without an agent of the partner team, the first one from the second query serves; 0
        // means there is none.
        const unsigned m = std::min(Svc()->enumAgents(nullptr, 8, ids, 64), 64u);
        return m ? ids[0] : 0;
    }
    bool m_aligned = false;
};

// The observer cameras' start point: the followed agent, else the marker on
// the ground; 100 above it.
bool GmCamWatchPoint(const GmCamState* state, CVec3* point)
{
    // A valid agent wins over the marker. With neither, the false result makes GmCamBuildWatch
    // return null, so no controller is in place.
    if (GmCamAgentValid(state->followedAgent)) {
        Svc()->getPosition(state->followedAgent, point);
    } else {
        CVec2 ground;
        if (!state->markerId || !Svc()->markerGet(state->markerId, &ground)) {
            LOG_AT(1, "Camera: no agent or marker %u to observe", state->markerId);
            return false;
        }
        *point = {ground.x, ground.y,
                  MapIsCreated() ? MapGetAltitude(PathPoint{ground.x, ground.y, 0, nullptr}, 0)
                                 : 0.0f};
    }
    point->z -= 100.0f;
    return true;
}

GmCamController* GmCamBuildWatch(unsigned kind, GmCamState* state)
{
    CVec3 point;
    if (!GmCamWatchPoint(state, &point))
        return nullptr;
    GmCamRig* rig = &state->rig;
    // The direction seen now, used below as the starting yaw so the new camera does not swing
    // round.
    CVec3 v = {rig->look.cur.x - rig->eye.cur.x, rig->look.cur.y - rig->eye.cur.y,
               rig->look.cur.z - rig->eye.cur.z};
    VecReplaceInfinite(&v, -GMCAMINT_INF);
    const bool director = kind == GMCAM_KIND_DIRECTOR;
    // The director's limits are the same two distances its Update chooses between, 500 and 2250.
    rig->minDistance = director ? 500.0f : 150.0f;
    rig->maxDistance = director ? 2250.0f : 1400.0f;
    rig->flags |= GMCAM_RIG_NO_OBSTACLES | GMCAM_RIG_ABOVE_GROUND;
    // The flag tells that a camera with persistent values was in place, so the observer gets its
    // own starting pitch, yaw and distance. Coming from a camera without it, the present ones
    // stay. Clearing it protects the stored yaw and distance.
    if (rig->flags & GMCAM_RIG_PERSISTENT) {
        rig->nearPitch = director ? 0.3926991f : 0.2617994f;
        rig->farPitch = director ? 0.7853982f : 0.6283185f;
        rig->pitchMode = 0;
        rig->nearDistance = director ? 500.0f : 150.0f;
        rig->farDistance = director ? 2250.0f : 1400.0f;
        rig->flags &= ~GMCAM_RIG_PERSISTENT;
        rig->heightTarget = 0.0f;
        rig->yawTarget = std::atan2(v.y, v.x);
        rig->distanceTarget = director ? 500.0f : 700.0f;
        GmCamRigWrapYaw(rig);
    }
    if (director)
        return new GmCamDirectorController(rig, state->followedAgent, point);
    return new GmCamObserveController(rig, state->followedAgent, point);
}

} // namespace

void GmCamController::OnMouseMove(GmCamRig* rig, uint32_t buttons, const float delta[2])
{
    GmCamBaseMouseMove(rig, buttons, delta);
}

void GmCamController::OnWheel(GmCamRig* rig, int steps)
{
    GmCamBaseWheel(rig, steps);
}

void GmCamBaseMouseMove(GmCamRig* rig, uint32_t buttons, const float delta[2])
{
    const float speed = GmCamGetRotationSpeed();
    // Rotation wins when both buttons are down.
    if (buttons & GMCAM_BUTTON_ROTATE) {
        if (delta[0] != 0.0f)
            GmCamRigRotateYaw(rig, speed * -delta[0] * GMCAMINT_MOUSE_RADIANS, true);
        if (delta[1] != 0.0f)
            GmCamRigRotatePitch(rig, speed * -delta[1] * GMCAMINT_MOUSE_RADIANS, true);
    } else if ((buttons & GMCAM_BUTTON_ZOOM) && delta[1] != 0.0f) {
        float k = 1.0f;
        // Dragging inward slows down near the target: the factor is 1 from distance 400 on, 0.6 at
        // 250 and 0.2 at 100 or less. Dragging outward keeps full speed.
        if (delta[1] > 0.0f)
            k = std::clamp((rig->distanceTarget - 25.0f) / 375.0f, 0.2f, 1.0f);
        GmCamRigAddDistance(rig, -delta[1] * 750.0f * k, true);
        rig->zoomTimer = 0.0f;
    }
}

void GmCamBaseWheel(GmCamRig* rig, int steps)
{
    if (!steps)
        return;
    // Positive steps go inward by 93.75 each, so one step from 400 gives 306.25, kept within the
    // limits the controller has set.
    rig->distanceTarget = std::clamp(rig->distanceTarget - float(steps) * 93.75f, rig->minDistance,
                                     rig->maxDistance);
    if (rig->flags & GMCAM_RIG_PERSISTENT)
        rig->persistentDistance = rig->distanceTarget;
    // Current distance and target are set together, so a wheel step takes effect at once.
    rig->distance = rig->distanceTarget;
    rig->zoomTimer = 0.0f;
}

// The caller owns the result and deletes it, as GmCamRebuildController does; null means there is
// nothing to watch.
GmCamController* GmCamBuildController(unsigned kind, GmCamState* state)
{
    GmCamRig* rig = &state->rig;
    // Chosen before the agent is checked, so the fly camera is built even without one and gives a
    // view once the agent is valid.
    if (kind == GMCAM_KIND_FLY)
        return new GmCamFlyController(rig);
    if (kind == GMCAM_KIND_OBSERVE || kind == GMCAM_KIND_DIRECTOR) {
        if (!state->followedAgent && !state->markerId)
            return nullptr;
        return GmCamBuildWatch(kind, state);
    }
    const uint32_t agent = state->followedAgent;
    // The remaining kinds read the agent, some already in their constructor. The follow camera
    // stands in because its Update simply returns false while the agent is not valid.
    if (!GmCamAgentValid(agent))
        return new GmCamFollowController(rig, state->focusAgent);
    switch (kind) {
        case GMCAM_KIND_CINEMATIC:
            return new GmCamCinematicController();
        case GMCAM_KIND_ORBIT:
            return new GmCamOrbitController(rig, agent);
        case GMCAM_KIND_STEER:
            return new GmCamSteerController(rig, state->focusAgent);
        case GMCAM_KIND_TRAIL:
            return new GmCamTrailController(rig);
        case GMCAM_KIND_SOFT_FOLLOW:
            return new GmCamSoftFollowController(rig);
        case GMCAM_KIND_PAIR:
            return new GmCamPairController(rig);
        default:
            return new GmCamFollowController(rig, state->focusAgent);
    }
}
