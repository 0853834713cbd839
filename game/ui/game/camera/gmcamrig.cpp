// The camera rig: the smoothing of its angles, distance and points, the
// terrain pitch limit, the clearance sweep against the terrain, the shared
// per-frame update of every controller, and the camera's maths helpers.
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/map/terrain/terrain.h"
#include "game/ui/game/camera/gmcamint.h"
#include "game/ui/game/gmcontext.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a controller's look-at point, facing and field of view into a smoothed eye, look-back eye
// and look point once per frame. Input helpers change the targets in the rig;
// GmCamControllerUpdate then moves the current values toward them, lets the terrain raise the
// pitch, clears the eye of scenery and ground, and eases the resulting points. Infinity in a yaw
// or a point means that it is not known yet, and the next update jumps to its target instead of
// easing. The z axis points down here, so a smaller z is higher.
const float GMCAMRIG_SNAP_SQ = 250000.0f; // a target 500 units away jumps
// The clearance sweep starts this far above the eye and ends at the eye, so ground higher than
// that above it is not found.
const float GMCAMRIG_SWEEP = 10000.0f;
// With z pointing down, a point with z above -20 is too low and is lifted to this level.
const float GMCAMRIG_ZERO_LEVEL = -20.0f;
const float GMCAMRIG_BELOW_LIMIT = 60.0f;

// Keeps a smoothing factor from passing its target: a rate of 10 with a frame of 0.2 s gives 2,
// which becomes 1 and lands exactly on the target.
float GmCamRigClamp01(float t)
{
    return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
}

float GmCamRigDot(const CVec3& a, const CVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

CVec3 GmCamRigSub(const CVec3& a, const CVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

CVec3 GmCamRigMad(const CVec3& a, const CVec3& d, float t)
{
    return {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
}

// The order of the arguments sets the sign of the result, and with it the side of a triangle that
// counts as its front in GmCamSweepSphereTriangle.
CVec3 GmCamRigCross(const CVec3& a, const CVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Barycentric coordinates of p (in the triangle's plane) for b and c.
void GmCamTriangleCoords(const CVec3& p, const CVec3& a, const CVec3& b, const CVec3& c, float* u,
                         float* v)
{
    // Solves p = a + u(b - a) + v(c - a) by dot products; p is inside when u and v are not
    // negative and their sum does not pass 1.
    const CVec3 e0 = GmCamRigSub(b, a), e1 = GmCamRigSub(c, a), e2 = GmCamRigSub(p, a);
    const float d00 = GmCamRigDot(e0, e0), d01 = GmCamRigDot(e0, e1), d11 = GmCamRigDot(e1, e1);
    const float d20 = GmCamRigDot(e2, e0), d21 = GmCamRigDot(e2, e1);
    const float denom = d00 * d11 - d01 * d01;
    // A triangle without area has no such coordinates; -1 makes the caller's inside test fail and
    // avoids a division by zero.
    if (denom == 0.0f) {
        *u = *v = -1.0f;
        return;
    }
    *u = (d11 * d20 - d01 * d21) / denom;
    *v = (d00 * d21 - d01 * d20) / denom;
}

// Projects p on the line through a and b and clamps to the ends; a segment of no length gives a.
CVec3 GmCamSegmentPoint(const CVec3& p, const CVec3& a, const CVec3& b)
{
    const CVec3 ab = GmCamRigSub(b, a);
    const float len = GmCamRigDot(ab, ab);
    const float t = len > 0.0f ? GmCamRigClamp01(GmCamRigDot(GmCamRigSub(p, a), ab) / len) : 0.0f;
    return GmCamRigMad(a, ab, t);
}

// The point of the triangle's boundary nearest to p.
CVec3 GmCamTriangleEdgePoint(const CVec3& p, const CVec3& a, const CVec3& b, const CVec3& c)
{
    const CVec3 candidates[3] = {GmCamSegmentPoint(p, a, b), GmCamSegmentPoint(p, b, c),
                                 GmCamSegmentPoint(p, c, a)};
    // Stays the answer if no distance compares as smaller, which happens when the coordinates are
    // not numbers.
    CVec3 best = candidates[0];
    float bestSq = INFINITY;
    for (const CVec3& q : candidates) {
        const CVec3 d = GmCamRigSub(q, p);
        const float sq = GmCamRigDot(d, d);
        if (sq < bestSq) {
            bestSq = sq;
            best = q;
        }
    }
    return best;
}

bool GmCamRigHasTerrain()
{
    return MapIsCreated() && MapHasTerrain();
}

// Without a map the ground counts as level 0, so the ground limit of the update still yields a
// height of -100.
float GmCamRigGround(float x, float y)
{
    if (!MapIsCreated())
        return 0.0f;
    return MapGetAltitude(PathPoint{x, y, 0, nullptr}, 0.0f);
}

} // namespace

// Brings an angle into -pi to pi. Up to three half turns, one added or subtracted turn is enough;
// beyond that fmod first reduces it to less than a full turn. For example 10 becomes 3.717 and
// then -2.566. An infinite angle comes out as not a number, so unset yaws must be replaced before
// they get here.
float MathWrapAngle(float a)
{
    if (std::fabs(a) > 9.424778f)
        a = std::fmod(a, GMCAMINT_TWO_PI);
    if (a > GMCAMINT_PI)
        a -= GMCAMINT_TWO_PI;
    else if (a < -GMCAMINT_PI)
        a += GMCAMINT_TWO_PI;
    return a;
}

// Covers a share of the remaining gap, so the motion slows near the target. With rate 6 and dt
// 0.05 the share is 0.3: from 100 toward 200 gives 130.
float GmCamApproach(float value, float target, float rate, float dt)
{
    return value + (target - value) * GmCamRigClamp01(rate * dt);
}

// Turns the short way round by shifting one of the two angles a full turn when they lie more than
// half a turn apart. From -3 toward 3, the angle becomes 3.283 and falls toward 3 instead of
// sweeping through 0. The result is not wrapped again and may lie a little outside -pi to pi.
float GmCamApproachAngle(float angle, float target, float rate, float dt, float* delta)
{
    angle = MathWrapAngle(angle);
    target = MathWrapAngle(target);
    if (target - angle > GMCAMINT_PI)
        angle += GMCAMINT_TWO_PI;
    else if (angle - target > GMCAMINT_PI)
        target += GMCAMINT_TWO_PI;
    const float result = angle + (target - angle) * GmCamRigClamp01(rate * dt);
    // Measured from the shifted angle, so it is the signed turn really made, without a jump of a
    // full turn.
    if (delta)
        *delta = result - angle;
    return result;
}

// Moves the current yaw by a full turn if that brings it within half a turn of the target. The
// direction stays the same; only the way the smoothing will turn changes.
void GmCamRigWrapYaw(GmCamRig* rig)
{
    // A yaw that is not set yet stays so, and GmCamControllerUpdate then takes the target for it.
    if (!std::isfinite(rig->yaw))
        return;
    if (rig->yaw - rig->yawTarget > GMCAMINT_PI)
        rig->yaw -= GMCAMINT_TWO_PI;
    else if (rig->yawTarget - rig->yaw > GMCAMINT_PI)
        rig->yaw += GMCAMINT_TWO_PI;
}

// Eases cur toward the target, at no more than maxSpeed units per second. The jump test compares
// the new target with the previous one, not with cur, so a point that merely lags behind keeps
// easing while a teleport of 500 units or more is followed at once.
void GmCamSmoothPoint(GmCamSmoothed* point, float dt, float maxSpeed, float rate,
                      const CVec3& target, bool snapCheck)
{
    if (snapCheck) {
        const CVec3 d = GmCamRigSub(target, point->last);
        const float sq = GmCamRigDot(d, d);
        // An unknown last target (infinite or not a number) jumps too.
        if (!(sq < GMCAMRIG_SNAP_SQ)) {
            point->cur = point->last = target;
            return;
        }
    }
    point->last = target;
    const float t = GmCamRigClamp01(rate * dt);
    const CVec3 step = GmCamRigSub(target, point->cur);
    const CVec3 next = GmCamRigMad(point->cur, step, t);
    const CVec3 moved = GmCamRigSub(next, point->cur);
    const float len = std::sqrt(GmCamRigDot(moved, moved));
    // With an infinite maxSpeed the limit is infinite, or not a number when dt is 0; the
    // comparison below fails in both cases and the step is taken unshortened. With maxSpeed 100
    // and dt 0.1 a step of 40 is scaled by 10 / 40.
    const float limit = dt * maxSpeed;
    if (len > limit && len > 0.0f)
        point->cur = GmCamRigMad(point->cur, moved, limit / len);
    else
        point->cur = next;
}

// Eases distance, yaw and pitch around the centre instead of x, y and z, so the point swings along
// an arc and does not cut through the centre when the target moves to the other side.
void GmCamSmoothOrbit(GmCamSmoothed* point, float dt, const CVec3& target, const CVec3& centre)
{
    const CVec3 jump = GmCamRigSub(target, point->last);
    point->last = target;
    // Written as a negated comparison so that an infinite or undefined previous target also jumps.
    if (!(GmCamRigDot(jump, jump) < GMCAMRIG_SNAP_SQ)) {
        point->cur = target;
        return;
    }
    struct Polar
    {
        float distance, yaw, pitch;
    };
    auto polar = [&centre](const CVec3& p) {
        const CVec3 d = GmCamRigSub(p, centre);
        const float distance = std::sqrt(GmCamRigDot(d, d));
        // Rounding can push the ratio slightly past 1, where asin has no result; a point on the
        // centre gets pitch 0.
        const float pitch = distance > 0.0f ? std::asin(std::clamp(d.z / distance, -1.0f, 1.0f)) : 0;
        return Polar{distance, std::atan2(d.y, d.x), pitch};
    };
    Polar cur = polar(point->cur);
    Polar want = polar(target);
    // Shifts the wanted yaw so that the interpolation takes the short way: from 3 toward -3 it
    // aims at 3.283.
    if (want.yaw - cur.yaw > GMCAMINT_PI)
        want.yaw -= GMCAMINT_TWO_PI;
    else if (cur.yaw - want.yaw > GMCAMINT_PI)
        want.yaw += GMCAMINT_TWO_PI;
    const float t = GmCamRigClamp01(10.0f * dt);
    cur.distance += (want.distance - cur.distance) * t;
    cur.yaw += (want.yaw - cur.yaw) * t;
    cur.pitch += (want.pitch - cur.pitch) * t;
    point->cur = {centre.x + std::cos(cur.yaw) * std::cos(cur.pitch) * cur.distance,
                  centre.y + std::sin(cur.yaw) * std::cos(cur.pitch) * cur.distance,
                  centre.z + std::sin(cur.pitch) * cur.distance};
}

void GmCamSmoothValue(float* value, float* stored, float dt, float target)
{
    *stored = target;
    *value += (target - *value) * GmCamRigClamp01(10.0f * dt);
}

// Runs from p1 at t = 0 to p2 at t = 1, with p0 shaping the start: the curve leaves p1 in the
// direction of p2 - p0. The weights add up to 1; at t = 0.5 they are -0.09375, 0.6875 and 0.40625.
void VecHermite(float t, const CVec3& p0, const CVec3& p1, const CVec3& p2, CVec3* out)
{
    const float h = -t * t * t / 4.0f + 3.0f * t * t / 4.0f;
    const float a = h - t / 2.0f, b = 1.0f - 2.0f * h, c = h + t / 2.0f;
    *out = {a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y,
            a * p0.z + b * p1.z + c * p2.z};
}

// Replaces infinities of either sign; a component that is not a number stays as it is.
void VecReplaceInfinite(CVec3* v, float value)
{
    for (float* c : {&v->x, &v->y, &v->z})
        if (std::isinf(*c))
            *c = value;
}

void GmCamRigDefaults(GmCamRig* rig)
{
    rig->pitchMode = 1;
    // Mode 1 eases toward pitchTarget as set by input; mode 0 derives that target from the
    // distance. The update eases angles and distances in these two modes alone.
    rig->farPitch = 0.5235988f;
    rig->nearPitch = -0.3926991f;
    rig->farDistance = 900.0f;
    rig->nearDistance = 25.0f;
    rig->yaw = GMCAMINT_INF;
    rig->pitch = 0.0f;
    rig->distance = GMCAMINT_START_DISTANCE;
    rig->height = 0.0f;
    rig->flags = 0;
    rig->m_persistentAngle = GMCAMINT_INF;
    rig->persistentDistance = GMCAMINT_START_DISTANCE;
    rig->tension = 6.0f;
    // An infinite timer reads as "long ago" and stays infinite when frame times are added to it.
    rig->walkTimer = rig->cameraInputTimer = rig->selectTimer = rig->clickTimer = GMCAMINT_INF;
    // Starting at 0 keeps GmCamRigSettled false for the first quarter of a second.
    rig->resetTimer = 0.0f;
    rig->zoomTimer = GMCAMINT_INF;
    rig->yawTarget = GMCAMINT_INF;
    rig->pitchTarget = GMCAMINT_START_PITCH;
    rig->distanceTarget = GMCAMINT_START_DISTANCE;
    rig->maxDistance = 900.0f;
    rig->minDistance = 25.0f;
    rig->heightTarget = 0.0f;
    const CVec3 inf = {GMCAMINT_INF, GMCAMINT_INF, GMCAMINT_INF};
    // Infinite points make GmCamSmoothPoint jump to the first targets instead of gliding in.
    rig->eye = rig->lookBackEye = rig->look = {inf, inf};
    rig->fov = rig->fovTarget = GmCamGetFov();
    rig->m_lineList.Clear();
}

// Makes the next update jump to its targets but keeps the pitch, the distance and yawTarget. Since
// yaw becomes infinite while yawTarget stays, the view comes back on the wanted yaw without a
// turn.
void GmCamRigReset(GmCamRig* rig)
{
    rig->flags &= ~GMCAM_RIG_FREE_LOOK;
    rig->yaw = GMCAMINT_INF;
    rig->m_persistentAngle = GMCAMINT_INF;
    rig->tension = 6.0f;
    rig->resetTimer = 0.0f;
    rig->heightTarget = 0.0f;
    rig->fov = rig->fovTarget = GmCamGetFov();
    const CVec3 inf = {GMCAMINT_INF, GMCAMINT_INF, GMCAMINT_INF};
    rig->eye = rig->lookBackEye = rig->look = {inf, inf};
}

// Maps the distance to a pitch between nearPitch and farPitch along a power curve that is steep
// near the character. With near 25 and far 900, a distance of 124 is 11% of the way but gives t of
// about 0.41. Distances outside the range get the pitch of the nearer end.
float GmCamPitchForDistance(const GmCamRig* rig, float d)
{
    auto p = [rig](float x) { return std::pow(std::max(x + 1.0f - rig->nearDistance, 0.0f), 0.35f); };
    const float s = p(d), s0 = 1.0f, s1 = p(rig->farDistance);
    float t;
    if (s <= s0)
        t = 0.0f;
    else if (s >= s1)
        t = 1.0f;
    else
        t = (s - s0) / (s1 - s0);
    return rig->nearPitch + (rig->farPitch - rig->nearPitch) * t;
}

// Turns the target rather than the view, unless atOnce is set. One wrap suffices for a target
// within half a turn of 0 and a delta of up to a full turn: 3.0 + 0.5 becomes -2.783.
void GmCamRigRotateYaw(GmCamRig* rig, float delta, bool atOnce)
{
    float yaw = rig->yawTarget + delta;
    if (yaw > GMCAMINT_PI)
        yaw -= GMCAMINT_TWO_PI;
    else if (yaw < -GMCAMINT_PI)
        yaw += GMCAMINT_TWO_PI;
    rig->yawTarget = yaw;
    if (rig->flags & GMCAM_RIG_PERSISTENT)
        rig->m_persistentAngle = yaw;
    if (atOnce)
        rig->yaw = yaw;
    else
        GmCamRigWrapYaw(rig);
}

void GmCamRigRotatePitch(GmCamRig* rig, float delta, bool atOnce)
{
    // Leaving mode 0 matters: there the next update would overwrite this target with the pitch for
    // the distance.
    rig->pitchMode = 1;
    rig->pitchTarget = std::clamp(rig->pitchTarget + delta, -GMCAMINT_MAX_PITCH, GMCAMINT_MAX_PITCH);
    if (atOnce)
        rig->pitch = rig->pitchTarget;
}

// Stores the target as given, without wrapping it; just the current yaw is shifted to turn the
// short way.
void GmCamRigSetYaw(GmCamRig* rig, float yaw)
{
    rig->yawTarget = yaw;
    if (rig->flags & GMCAM_RIG_PERSISTENT)
        rig->m_persistentAngle = rig->yawTarget;
    GmCamRigWrapYaw(rig);
}

void GmCamRigSetYawFromDir(GmCamRig* rig, const CVec2& dir)
{
    GmCamRigSetYaw(rig, std::atan2(dir.y, dir.x));
}

bool GmCamRigSettled(const GmCamRig* rig)
{
    return rig->cameraInputTimer >= 0.25f && rig->resetTimer >= 0.25f;
}

// Clamps the target to the rig's limits and, for a persistent rig, remembers the clamped value
// rather than the requested one.
void GmCamRigAddDistance(GmCamRig* rig, float delta, bool atOnce)
{
    rig->distanceTarget =
        std::clamp(rig->distanceTarget + delta, rig->minDistance, rig->maxDistance);
    if (rig->flags & GMCAM_RIG_PERSISTENT)
        rig->persistentDistance = rig->distanceTarget;
    if (atOnce)
        rig->distance = rig->distanceTarget;
}

bool GmCamIsYawOnFacing(const GmCamRig* rig)
{
    CVec2 facing;
    GmCamGetServices()->charGetFacing(&facing);
    // Compares the yaw being turned to, not the one shown. The wrap makes directions on both sides
    // of pi close to each other, and the tolerance is one degree.
    const float diff = MathWrapAngle(rig->yawTarget - std::atan2(facing.y, facing.x));
    return std::fabs(diff) <= 0.017453292f;
}

// False when preference 91 is on and neither camera input nor a reset happened within the last
// second; otherwise the yaw is to be kept.
bool GmCamKeepViewYaw(const GmCamRig* rig)
{
    return !(GmCamGetServices()->prefFlag(91) && rig->cameraInputTimer >= 1.0f &&
             rig->resetTimer >= 1.0f);
}

// Aims the yaw from the agent at the focus agent. On success it asks for tension 3, half the
// default, which makes the turn slower; on failure neither the rig nor tension is touched.
bool GmCamFaceFocus(GmCamRig* rig, uint32_t agent, uint32_t focusAgent, float* tension)
{
    ASSERT_MSG(tension != nullptr, "tension != NULL");
    if (!agent || !focusAgent)
        return false;
    const GmCamServices* svc = GmCamGetServices();
    // A focus agent that has gone away turns nothing.
    if (!svc->validate(agent) || !svc->validate(focusAgent))
        return false;
    CVec3 a, f;
    svc->getPosition(agent, &a);
    svc->getPosition(focusAgent, &f);
    GmCamRigSetYaw(rig, std::atan2(f.y - a.y, f.x - a.x));
    *tension = 3.0f;
    return true;
}

// Takes the heading from the smoothed points, so it gives the view as shown and may lag behind
// rig->yaw.
float GmCamViewYaw(const GmCamRig* rig)
{
    CVec3 v = GmCamRigSub(rig->look.cur, rig->eye.cur);
    VecReplaceInfinite(&v, -GMCAMINT_INF);
    return std::atan2(v.y, v.x);
}

// Walks the terrain profile from the look-at point to the camera and returns the slope, z per unit
// of horizontal distance, of the highest line needed to pass over it. Since z points down, a
// smaller slope is a higher camera, and the result does not exceed s0 on a valid profile. An
// invalid profile returns s0 with valid set to false.
float GmCamTerrainSlope(GmCamRig* rig, const CVec2& dir, float s0, float distance,
                        const CVec3& lookAt, bool* valid)
{
    *valid = true;
    if (distance == 0.0f)
        return s0;
    const float R = distance;
    rig->m_lineList.Truncate(0);
    const CVec2 start = {lookAt.x, lookAt.y};
    const CVec2 end = {lookAt.x - dir.x * R, lookAt.y - dir.y * R};
    if (!MapQueryTerrainLine(start, end, &rig->m_lineList) || rig->m_lineList.Count() < 2) {
        *valid = false;
        return s0;
    }
    // Each point as (r, h): its horizontal distance and its height below the
    // look-at point less a clearance margin growing to 40 at the camera.
    auto toRh = [&](const CVec3& p, float* r, float* h) {
        *r = std::hypot(p.x - lookAt.x, p.y - lookAt.y);
        *h = p.z - 40.0f * *r / R - lookAt.z;
    };
    float s = s0;
    const unsigned count = rig->m_lineList.Count();
    float prevR, prevH;
    toRh(rig->m_lineList[0], &prevR, &prevH);
    for (unsigned i = 1; i < count; ++i) {
        float r, h;
        toRh(rig->m_lineList[i], &r, &h);
        const float m = std::min(r * s, h);
        // Still inside the sphere of radius R on which the camera sits, so this ground can stand
        // between the look-at point and the camera.
        if (r * r + m * m < R * R) {
            // Points closer than 25 are skipped, as dividing by a small r would give extreme
            // slopes, or none at r = 0.
            if (r >= 25.0f && h / r <= s)
                s = h / r;
            prevR = r;
            prevH = h;
            continue;
        }
        // A point at the same distance as the last would make the segment slope below divide by
        // zero.
        if (r == prevR)
            continue;
        if (!(r > prevR)) {
            *valid = false;
            return s0;
        }
        // The line already passes at or above the ground at this outer point.
        if (s * r <= h)
            return s;
        const float segM = (h - prevH) / (r - prevR);
        const float b = prevH - segM * prevR;
        // Distance where the sight line s * r meets the segment segM * r + b; parallel lines use
        // the segment's end.
        const float rx = segM == s ? r : b / (s - segM);
        // The ground crosses the line beyond the camera, so it does not matter.
        if (rx * rx + (s * rx) * (s * rx) >= R * R)
            return s;
        // Solves r * r + (segM * r + b)^2 = R * R for the spot where the ground segment leaves the
        // camera's sphere. With R 500, segM -0.5 and b 100 this gives rc 480 and h -140, hence a
        // slope of -0.29.
        const float m2 = segM * segM + 1.0f;
        const float disc = 4.0f * b * b * segM * segM - 4.0f * m2 * (b * b - R * R);
        const float rc = (std::sqrt(std::max(disc, 0.0f)) - 2.0f * b * segM) / (2.0f * m2);
        if (!(rc > 0.0f))
            return s;
        return (segM * rc + b) / rc;
    }
    return s;
}

// Returns the pitch, raised if the terrain between the look-at point and the camera needs it. A
// slope of -0.5 in place of that for pitch 0.3 gives atan(0.5), about 0.46. A missing terrain, a
// zero direction or a bad profile leaves the pitch unchanged.
float GmCamTerrainPitch(GmCamRig* rig, const CVec2& dir, float pitch, float distance,
                        const CVec3& lookAt)
{
    if ((dir.x == 0.0f && dir.y == 0.0f) || (rig->flags & GMCAM_RIG_NO_TERRAIN))
        return pitch;
    if (!GmCamRigHasTerrain())
        return pitch;
    // A positive pitch puts the camera above the look-at point, which is a negative slope with z
    // pointing down.
    const float s0 = -std::tan(pitch);
    bool valid;
    const float s = GmCamTerrainSlope(rig, dir, s0, distance, lookAt, &valid);
    if (!valid) {
        LOG_AT(1, "Camera: a terrain profile without two points rising in distance at (%.0f, "
                  "%.0f); no terrain pitch limit this frame",
               double(lookAt.x), double(lookAt.y));
        return pitch;
    }
    return s != s0 ? -std::atan(s) : pitch;
}

// Returns how far a sphere can travel along dir before it touches the front of the triangle, or -1
// for no touch. dir must have length 1, since tPlane and the edge equation take it so. The flat
// face is tried first, then the nearest point of the border.
float GmCamSweepSphereTriangle(const CVec3& centre, float radius, const CVec3& dir, float length,
                               const CVec3& a, const CVec3& b, const CVec3& c)
{
    CVec3 n = GmCamRigCross(GmCamRigSub(c, b), GmCamRigSub(a, b));
    const float nl = std::sqrt(GmCamRigDot(n, n));
    if (!(nl > 0.0f))
        return -1.0f;
    n = {n.x / nl, n.y / nl, n.z / nl};
    const float dist = GmCamRigDot(GmCamRigSub(centre, a), n);
    // Already touching the plane or behind it; the sweep handles one side only.
    if (dist < radius)
        return -1.0f;
    const float approach = -GmCamRigDot(dir, n);
    if (!(approach > 0.0f))
        return -1.0f;
    const float tPlane = (dist - radius) / approach;
    if (tPlane > length)
        return -1.0f;
    const CVec3 touch = GmCamRigMad(GmCamRigMad(centre, dir, tPlane), n, -radius);
    float u, v;
    GmCamTriangleCoords(touch, a, b, c, &u, &v);
    if (u >= 0.0f && v >= 0.0f && u + v < 1.0f)
        return tPlane;
    // The sphere meets the plane outside the triangle, so it can still touch the border; the
    // nearest border point is tested as a ray against a sphere around it.
    const CVec3 edge = GmCamTriangleEdgePoint(touch, a, b, c);
    const CVec3 w = GmCamRigSub(edge, centre);
    const float bq = -GmCamRigDot(dir, w);
    const float cq = GmCamRigDot(w, w) - radius * radius;
    if ((cq > 0.0f && bq > 0.0f) || bq * bq - cq < 0.0f)
        return -1.0f;
    // The smaller root is the first contact. It can be negative, which the caller sorts out.
    const float t = -bq - std::sqrt(bq * bq - cq);
    return t < length ? t : -1.0f;
}

// Lifts or keeps the eye so that a sphere around it clears the terrain: the sphere drops from far
// above and stops at the first ground it meets. With radius 50, an eye at z -100 over flat ground
// at -200 ends at -250. If nothing is met before the eye's own height, the eye is returned as it
// was.
CVec3 GmCamTerrainClearance(const CVec3& eye, float radius)
{
    if (!GmCamRigHasTerrain())
        return eye;
    float rect[4];
    MapGetRect(rect);
    if (eye.x < rect[0] || eye.y < rect[1] || eye.x >= rect[2] || eye.y >= rect[3])
        return eye;
    TrnRect grid;
    MapGetTerrainGridRect(&grid);
    if (grid.x1 < grid.x0 + 2 || grid.y1 < grid.y0 + 2)
        return eye;
    // Finds the cells under the sphere, cut to the grid. The last index is end - 1 because a cell
    // also reads the corner after it.
    auto cellRange = [](float from, float span, int first, int end, int* lo, int* hi) {
        *lo = std::max(int(std::floor(std::max(from - span, 0.0f) / XY_DIST)), first);
        *hi = std::min(int(std::ceil(std::max(from + span, 0.0f) / XY_DIST)), end - 1);
    };
    int c0, c1, r0, r1;
    cellRange(eye.x - rect[0], radius, int(grid.x0), int(grid.x1), &c0, &c1);
    // Rows count from the rectangle's upper y edge, so y is measured backward here and in corner.
    cellRange(rect[3] - eye.y, radius, int(grid.y0), int(grid.y1), &r0, &r1);
    if (c0 >= c1 || r0 >= r1)
        return eye;
    TrnMapRectIter iter;
    MapTerrainRectInit(&iter, grid);
    auto corner = [&](int c, int r) {
        iter.Seek(unsigned(c), unsigned(r));
        return CVec3{rect[0] + XY_DIST * float(c), rect[3] - XY_DIST * float(r), iter.Value()};
    };
    const CVec3 start = {eye.x, eye.y, eye.z - GMCAMRIG_SWEEP};
    const CVec3 down = {0.0f, 0.0f, 1.0f};
    float best = INFINITY;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            // Each cell is two triangles. Their corner order makes the normals point up, toward
            // the falling sphere; with another order the sweep would report no touch.
            const CVec3 x0y0 = corner(c, r), x1y0 = corner(c + 1, r);
            const CVec3 x0y1 = corner(c, r + 1), x1y1 = corner(c + 1, r + 1);
            for (float t : {GmCamSweepSphereTriangle(start, radius, down, GMCAMRIG_SWEEP, x0y0,
                                                     x1y0, x0y1),
                            GmCamSweepSphereTriangle(start, radius, down, GMCAMRIG_SWEEP, x0y1,
                                                     x1y0, x1y1)})
                if (t >= 0.0f && t < best)
                    best = t;
        }
    if (best == INFINITY)
        return eye;
    return {start.x, start.y, start.z + best};
}

// Runs once per frame for a rig. The steps depend on their order: the terrain limits use the yaw
// and distance smoothed just before, and the points are smoothed after all limits are applied.
void GmCamControllerUpdate(GmCamRig* rig, float dt, float tension, const CVec3& lookAt,
                           const CVec2& facing, float fov)
{
    // 1. Yaw from the first facing given.
    if (rig->yawTarget == GMCAMINT_INF)
        rig->yawTarget = std::atan2(facing.y, facing.x);
    if (rig->yaw == GMCAMINT_INF)
        rig->yaw = rig->yawTarget;
    if (rig->m_persistentAngle == GMCAMINT_INF)
        rig->m_persistentAngle = rig->yawTarget;
    ASSERT_MSG(rig->m_persistentAngle != GMCAMINT_INF, "m_persistentAngle != (float)HUGE_VAL");

    // 2. Tension: back to the default slowly, any other value at once.
    if (tension == 6.0f)
        rig->tension += (6.0f - rig->tension) * std::clamp(dt, 0.0f, 1.0f);
    else
        rig->tension = tension;

    // 3. Angles and distances toward their targets.
    if (rig->pitchMode == 0 || rig->pitchMode == 1) {
        rig->distanceTarget = std::clamp(rig->distanceTarget, rig->minDistance, rig->maxDistance);
        if (rig->pitchMode == 0)
            rig->pitchTarget = GmCamPitchForDistance(rig, rig->distanceTarget);
        rig->yaw = GmCamApproachAngle(rig->yaw, rig->yawTarget, rig->tension, dt);
        rig->pitch = GmCamApproachAngle(rig->pitch, rig->pitchTarget, rig->tension, dt);
        rig->distance = GmCamApproach(rig->distance, rig->distanceTarget, rig->tension, dt);
        rig->height = GmCamApproach(rig->height, rig->heightTarget, rig->tension, dt);
        if (rig->pitchMode == 1) {
            // The camera stays at most 60 units below the look-at point.
            const float c = std::max(std::cos(rig->pitch + GMCAMINT_PI / 2.0f), 0.001f);
            // For a camera below the look-at point c is the sine of the downward angle: at pitch
            // -0.5 it is 0.479 and the distance is held to about 125. Above it, c falls to 0.001
            // and the limit has no practical effect.
            rig->distance =
                std::max(std::min(GMCAMRIG_BELOW_LIMIT / c, rig->distance), rig->minDistance);
        }
    }

    // 4. Look-at point, never below the zero level.
    CVec3 L = {lookAt.x, lookAt.y, std::min(lookAt.z + rig->height, GMCAMRIG_ZERO_LEVEL)};

    // 5. Pitches behind and in front, raised by the terrain.
    const float cy = std::cos(rig->yaw), sy = std::sin(rig->yaw);
    float pA = rig->pitch, pB = rig->pitch;
    // Rigs with the above-ground flag keep their pitch and get the plain ground limit of step 7
    // instead.
    if (!(rig->flags & (GMCAM_RIG_ABOVE_GROUND | GMCAM_RIG_NO_TERRAIN))) {
        pA = GmCamTerrainPitch(rig, {cy, sy}, rig->pitch, rig->distance, L);
        pB = GmCamTerrainPitch(rig, {-cy, -sy}, rig->pitch, rig->distance, L);
    }

    // 6. Eye and look-back eye.
    CVec3 E = {L.x - cy * std::cos(pA) * rig->distance, L.y - sy * std::cos(pA) * rig->distance,
               L.z - std::sin(pA) * rig->distance};
    CVec3 B = {L.x + cy * std::cos(pB) * rig->distance, L.y + sy * std::cos(pB) * rig->distance,
               L.z - std::sin(pB) * rig->distance};

    // 7. Ground limit.
    if ((rig->flags & GMCAM_RIG_ABOVE_GROUND) && !(rig->flags & GMCAM_RIG_NO_TERRAIN)) {
        E.z = std::min(E.z, GmCamRigGround(E.x, E.y) - 100.0f);
        B.z = std::min(B.z, GmCamRigGround(B.x, B.y) - 100.0f);
    }

    // 8. Zero level: everything rises together.
    float shift = 0.0f;
    if (E.z > GMCAMRIG_ZERO_LEVEL)
        shift = GMCAMRIG_ZERO_LEVEL - E.z;
    // Keeps the larger lift: E.z at 0 asks for -20 and B.z at 10 asks for -30, so -30 is used.
    if (B.z > GMCAMRIG_ZERO_LEVEL && GMCAMRIG_ZERO_LEVEL - B.z <= shift)
        shift = GMCAMRIG_ZERO_LEVEL - B.z;
    if (shift != 0.0f) {
        E.z += shift;
        B.z += shift;
        // The look point moves along, which keeps the viewing angle.
        L.z += shift;
    }

    // 9. Scenery and terrain.
    if (!(rig->flags & GMCAM_RIG_NO_OBSTACLES) && rig->distance > 55.0f && MapIsCreated()) {
        const float from[3] = {L.x, L.y, L.z}, to[3] = {E.x, E.y, E.z};
        float fraction = 1.0f;
        if (MapQueryLineOfSight(from, to, 4, &fraction, 0.0f))
            E = GmCamRigMad(L, GmCamRigSub(E, L), fraction);
        // Comes after the line of sight, because pulling the eye in can bring it close to the
        // ground.
        E = GmCamTerrainClearance(E, 50.0f);
    }

    // 10. Smoothing.
    const float noLimit = GMCAMINT_INF;
    // The raised and pulled-in positions are targets here, so the limits themselves are eased
    // unless they move by 500 units.
    GmCamSmoothPoint(&rig->eye, dt, noLimit, 10.0f, E, true);
    GmCamSmoothPoint(&rig->lookBackEye, dt, noLimit, 10.0f, B, true);
    GmCamSmoothPoint(&rig->look, dt, noLimit, 10.0f, L, true);

    // 11. Field of view.
    rig->fovTarget = fov;
    rig->fov += (rig->fovTarget - rig->fov) * GmCamRigClamp01(10.0f * dt);

    // 12. Timers.
    rig->walkTimer += dt;
    rig->cameraInputTimer += dt;
    rig->selectTimer += dt;
    rig->clickTimer += dt;
    rig->resetTimer += dt;
    rig->zoomTimer += dt;
}
