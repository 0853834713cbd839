// The base agent view: construction from the agent world, the per-frame
// update (turning, moving, standing on the ground), the fade with distance,
// the pick tests and the name plate.
#include "game/agentview/avview.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/agent/agent.h"
#include "engine/gr/grgeom.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avmgr.h"
#include "game/agentview/avselect.h"

#include <cmath>

namespace {

const float AV_PI = 3.1415927f;
const float AV_TWO_PI = 6.2831855f;
const float AV_ONE_DEGREE = 0.017453292f;
// Turn speed per radian still to go, in radians per second: a half turn starts at 20, a quarter
// turn at 10. Below pi/4 the product drops under AV_TURN_MIN_SPEED, which then takes over.
const float AV_TURN_GAIN = 6.3661976f; // 20 / pi
const float AV_TURN_MIN_SPEED = 5.0f;
// One of these bits is enough for an active plate, while the passive set below needs both of its
// bits.
const uint32_t AV_PLATE_ACTIVE = VIEW_FLAG_FILTER_A | VIEW_FLAG_SECONDARY_TARGET |
                                 VIEW_FLAG_TARGET | VIEW_FLAG_HIGHLIGHT | VIEW_FLAG_HOVER;
const uint32_t AV_PLATE_PASSIVE = VIEW_FLAG_FILTER_B | VIEW_FLAG_NEAR;

// Shared by the two action point readers at the end; each must leave it empty, because both assert
// that on entry.
TArray<float> s_actionPointScratch;

// The agent's facing as a unit direction: the agent world keeps it at any
// length (a walk's displacement), and a zero one counts as (1, 0).
void AvAgentFacing(uint32_t agentId, float* dx, float* dy)
{
    float x = 1, y = 0;
    AgentGetFacing(agentId, &x, &y);
    const float length = std::sqrt(x * x + y * y);
    // The negated comparison also catches a NaN length, and the finite check one that overflowed,
    // so the division below gets a usable divisor.
    if (!(length > 0) || !std::isfinite(length)) {
        *dx = 1;
        *dy = 0;
        return;
    }
    *dx = x / length;
    *dy = y / length;
}

// Corrects by one full turn at most, which is enough for the difference of two angles that each
// lie within -pi..pi: 3.0 - (-3.0) = 6.0 becomes about -0.283, the short way round.
float AvWrapAngle(float a)
{
    if (a > AV_PI)
        a -= AV_TWO_PI;
    else if (a < -AV_PI)
        a += AV_TWO_PI;
    return a;
}

} // namespace

// Suspension beats everything, then an active bit beats the passive rule. FILTER_B with NEAR
// (0x1020) gives a passive plate; adding HOVER makes it active, and adding NO_PASSIVE_PLATE
// instead hides it.
void AvPlateState(uint32_t flags, bool* shown, bool* passive)
{
    if (flags & VIEW_FLAG_SUSPENDED) {
        *shown = *passive = false;
    } else if (flags & AV_PLATE_ACTIVE) {
        *shown = true;
        *passive = false;
    } else {
        *shown = *passive = (flags & AV_PLATE_PASSIVE) == AV_PLATE_PASSIVE &&
                            !(flags & VIEW_FLAG_NO_PASSIVE_PLATE);
    }
}

int32_t AvPlateStyle(uint32_t flags)
{
    // Highlight is tested first, so a view that is both highlighted and targeted gets -4.
    if (flags & VIEW_FLAG_HIGHLIGHT)
        return -4;
    return (flags & VIEW_FLAG_TARGET) ? -5 : -6;
}

// The infinite ground key matches no real position, so the first GroundZ call has to query the
// map. Until that call m_pos[2] stays 0. Agent id 0 keeps the member defaults and reads nothing
// from the agent world.
AvAgent::AvAgent(uint32_t agentId, uint32_t type)
    : m_agentId(agentId),
      m_groundKeyX(__builtin_inff()),
      m_groundKeyY(__builtin_inff()),
      m_type(type)
{
    m_bounds[0][0] = m_bounds[1][0] = m_bounds[2][0] = 0;
    if (!agentId)
        return;
    const AgentPoint point = AgentGetPoint(agentId);
    m_pos[0] = point.x;
    m_pos[1] = point.y;
    m_plane = point.plane;
    AgentGetVelocity(agentId, &m_velocity[0], &m_velocity[1]);
    float dx, dy;
    AvAgentFacing(agentId, &dx, &dy);
    m_dir[0] = dx;
    m_dir[1] = dy;
    m_facing = std::atan2(dy, dx);
    m_forward[0] = dx;
    m_forward[1] = dy;
    // While this bit is set AvPlateState answers "not shown", whatever other flags the view
    // collects.
    if (!ManagerIsActive())
        m_flags |= VIEW_FLAG_SUSPENDED;
}

AvAgent::~AvAgent()
{
    // Whoever linked the view into a selection list must unlink it before destroying it.
    ASSERT_MSG(!m_selectLink.IsLinked(), "!m_selectLink.IsLinked()");
    if (m_model)
        HandleClose(m_model);
    ReleaseSelectOverlay();
    bool shown, passive;
    AvPlateState(m_flags, &shown, &passive);
    // The plate is shown by message only, so a view that goes while its flags still show one has
    // to send the hide itself.
    if (shown)
        AvBroadcastValue(AV_MSG_PLATE_HIDE, m_agentId);
}

void AvAgent::GetSelectInfo(bool, AvSelectInfo* out)
{
    out->colour = 0;
    out->art = 2;
}

// The second line is optional: RefreshPlate passes null for it unless the view is highlighted. The
// empty text left here makes RefreshPlate send nothing, so a view has a plate only if its class
// overrides this.
void AvAgent::GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second)
{
    *plate = {};
    if (second)
        *second = {};
}

bool AvAgent::Render(bool, float, TArray<HGrModel>*)
{
    return false;
}

uint32_t AvAgent::MatchMask(uint32_t mask, float* penalty)
{
    *penalty = 0;
    // Non-zero when the view's type shares a bit with the mask.
    return m_type & mask;
}

void AvAgent::SetFlag(uint32_t bits, bool on)
{
    const uint32_t old = m_flags;
    // The new flags are stored before the refresh, so a GetUiInfo override that reads m_flags sees
    // the new state.
    m_flags = on ? (m_flags | bits) : (m_flags & ~bits);
    if (m_flags != old)
        RefreshPlate(old, m_flags, false);
}

bool AvAgent::IsPlateShown() const
{
    bool shown, passive;
    AvPlateState(m_flags, &shown, &passive);
    return shown;
}

// Compares the plate states of two flag words and broadcasts the difference: hide, show, change or
// nothing. Forcing resends a plate that is already shown, for instance after its text changed, but
// does not bring up a hidden one.
void AvAgent::RefreshPlate(uint32_t oldFlags, uint32_t newFlags, bool force)
{
    bool oldShown, oldPassive, shown, passive;
    AvPlateState(oldFlags, &oldShown, &oldPassive);
    AvPlateState(newFlags, &shown, &passive);
    // Hiding comes first because it needs only the agent id and must not depend on GetUiInfo
    // returning a text.
    if (oldShown && !shown) {
        AvBroadcastValue(AV_MSG_PLATE_HIDE, m_agentId);
        return;
    }
    if (!force && AvPlateStyle(oldFlags) == AvPlateStyle(newFlags) && oldShown == shown &&
        oldPassive == passive)
        return;
    if (!shown)
        return;
    const bool highlighted = (newFlags & VIEW_FLAG_HIGHLIGHT) != 0;
    AvPlateInfo plate = {}, second = {};
    GetUiInfo(&plate, highlighted ? &second : nullptr);
    if (!plate.text || !plate.text[0])
        return;
    const bool targeted = (newFlags & VIEW_FLAG_TARGET) != 0;
    AvPlateMsg msg = {};
    msg.agentId = m_agentId;
    msg.emphasis[0] = msg.emphasis[1] = (plate.emphasis || !passive || targeted) ? 1 : 0;
    msg.text = plate.text;
    msg.style = AvPlateStyle(newFlags);
    // The passive colour is used only for a plate that neither an active flag nor targeting has
    // raised.
    msg.colour = (passive && !targeted) ? plate.passiveColour : plate.colour;
    msg.extra = plate.extra;
    msg.highlight = highlighted ? 0x100 : 0;
    msg.secondText = second.text;
    msg.secondColour = second.colour;
    msg.secondExtra = second.extra;
    // Hidden plates have returned above, so differing states mean that the plate has just
    // appeared; otherwise it was already up and only its content changes.
    AvBroadcast(oldShown != shown ? AV_MSG_PLATE_SHOW : AV_MSG_PLATE_CHANGE, &msg, sizeof(msg));
}

// Caches the last successful query by exact x, y and plane, so a standing view costs no map query.
// On failure the key, height and normal keep their last good values and VIEW_FLAG_NO_GROUND is
// set; the caller still gets that older height.
float AvAgent::GroundZ(float x, float y, uint32_t plane, uint32_t extra, float normal[3])
{
    const bool failed = (m_flags & VIEW_FLAG_NO_GROUND) != 0;
    // Off plane 0 an earlier failure forces a new query even when the key matches.
    if (x != m_groundKeyX || y != m_groundKeyY || plane != m_groundKeyPlane ||
        (plane != 0 && failed)) {
        float altitude = 0;
        CVec3 n = {0, 0, -1};
        const bool found = MapIsCreated() &&
                           MapQueryAltitude({x, y, plane, nullptr}, Radius() * 0.25f, &altitude, &n);
        if (found) {
            m_groundKeyX = x;
            m_groundKeyY = y;
            m_groundKeyPlane = plane;
            m_groundKeyExtra = extra;
            m_flags &= ~VIEW_FLAG_NO_GROUND;
            m_groundNormal[0] = n.x;
            m_groundNormal[1] = n.y;
            m_groundNormal[2] = n.z;
            // Z grows downwards here (up is (0, 0, -1)), so subtracting 1 stands the view one unit
            // above the ground: altitude 100 gives 99.
            m_groundZ = altitude - 1.0f;
        } else {
            m_flags |= VIEW_FLAG_NO_GROUND;
        }
    }
    if (normal) {
        normal[0] = m_groundNormal[0];
        normal[1] = m_groundNormal[1];
        normal[2] = m_groundNormal[2];
    }
    return m_groundZ;
}

// Eases the facing towards the agent's: the speed is proportional to the remaining angle, with a
// floor so that the end of the turn does not crawl. With 1 radian to go the speed is about 6.37,
// so a 0.05 s frame turns about 0.32.
bool AvAgent::Turn(float seconds)
{
    float dx, dy;
    AvAgentFacing(m_agentId, &dx, &dy);
    // Exact comparison works because the final step below copies dx and dy unchanged. The turning
    // flags are therefore cleared on the first update after the turn has ended.
    if (dx == m_dir[0] && dy == m_dir[1]) {
        m_flags &= ~(VIEW_FLAG_TURNING_POSITIVE | VIEW_FLAG_TURNING_NEGATIVE);
        return false;
    }
    const float desired = std::atan2(dy, dx);
    const float d = AvWrapAngle(desired - m_facing);
    if (std::fabs(d) < AV_ONE_DEGREE) {
        m_facing = desired;
        m_dir[0] = dx;
        m_dir[1] = dy;
    } else {
        float speed = d * AV_TURN_GAIN;
        if (std::fabs(speed) < AV_TURN_MIN_SPEED)
            speed = d > 0 ? AV_TURN_MIN_SPEED : -AV_TURN_MIN_SPEED;
        float step = speed * seconds;
        // A long frame would otherwise overshoot and swing back; from 0.157 s (1 / AV_TURN_GAIN)
        // upwards the proportional step exceeds the whole angle.
        if (std::fabs(step) > std::fabs(d))
            step = d;
        // Wrapping here keeps m_facing within the range that AvWrapAngle's single correction
        // relies on.
        m_facing = AvWrapAngle(m_facing + step);
        m_dir[0] = std::cos(m_facing);
        m_dir[1] = std::sin(m_facing);
    }
    m_flags &= ~(VIEW_FLAG_TURNING_POSITIVE | VIEW_FLAG_TURNING_NEGATIVE);
    m_flags |= d > 0 ? VIEW_FLAG_TURNING_POSITIVE : VIEW_FLAG_TURNING_NEGATIVE;
    return true;
}

// Builds an up vector and a forward vector perpendicular to it, stores both and passes them to the
// model. Up is the custom vector if set, else the ground's pitch for a loaded model that follows
// the ground, else straight up.
void AvAgent::Orient(const float n[3])
{
    float f[3] = {m_dir[0], m_dir[1], 0};
    float u[3] = {0, 0, -1};
    const bool follow = m_model && ModelIsLoaded(m_model) && (ModelGetGhostFlags(m_model) & 0x8);
    if (m_flags & VIEW_FLAG_CUSTOM_UP) {
        u[0] = m_customUp[0];
        u[1] = m_customUp[1];
        u[2] = m_customUp[2];
    } else if (follow) {
        // Only the slope along the facing counts: the model pitches with
        // the ground but does not roll.
        const float ff = f[0] * f[0] + f[1] * f[1];
        // Projects the normal onto the facing. With facing (1, 0), a normal (0.6, 0, -0.8) gives
        // the up vector (0.6, 0, -0.8), while the sideways slope (0, 0.6, -0.8) gives k = 0 and a
        // plain (0, 0, -1).
        const float k = (f[0] * n[0] + f[1] * n[1] + f[2] * n[2]) / ff;
        u[0] = k * f[0];
        u[1] = k * f[1];
        // Restores unit length with the sign that points up. The fmax keeps a rounding error from
        // putting a negative number under the root.
        u[2] = -std::sqrt(std::fmax(0.0f, 1 - u[0] * u[0] - u[1] * u[1]));
    }
    if ((m_flags & VIEW_FLAG_CUSTOM_UP) || follow) {
        // Perpendicular to u by construction, and still above the facing's line in the plane. For
        // u = (0.6, 0, -0.8) and facing (1, 0) it is (0.8, 0, 0.6), nose down on a slope that
        // falls away ahead.
        float g[3] = {-u[2] * f[0], -u[2] * f[1], u[0] * f[0] + u[1] * f[1]};
        const float r = MathFastRsqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        f[0] = g[0] * r;
        f[1] = g[1] * r;
        f[2] = g[2] * r;
    }
    for (unsigned i = 0; i < 3; ++i) {
        m_forward[i] = f[i];
        m_up[i] = u[i];
    }
    if (m_model)
        ModelSetPositionUp(m_model, m_pos, m_forward, m_up);
}

void AvAgent::Update(float seconds)
{
    // Turning comes before placing, because Orient below builds on the m_dir that Turn sets.
    const bool turned = Turn(seconds);
    const AgentPoint point = AgentGetPoint(m_agentId);
    bool moved = false;
    float normal[3];
    if (point.x != m_pos[0] || point.y != m_pos[1]) {
        float vx = 0, vy = 0;
        AgentGetVelocity(m_agentId, &vx, &vy);
        // Averaging with the previous value smooths jumps: from rest, an agent speed of 100 shows
        // as 50, then 75.
        m_velocity[0] = (m_velocity[0] + vx) * 0.5f;
        m_velocity[1] = (m_velocity[1] + vy) * 0.5f;
        m_plane = point.plane;
        m_pos[0] = point.x;
        m_pos[1] = point.y;
        m_pos[2] = GroundZ(point.x, point.y, point.plane, point.reserved, normal);
        moved = true;
    } else if (m_velocity[0] != 0 || m_velocity[1] != 0 || m_velocity[2] != 0 || point.plane != 0 ||
               m_groundKeyPlane == 0xFFFFFFFF) {
        // Reached without horizontal movement, when some velocity is left over, the agent is off
        // plane 0, or no ground has been found yet. It stops the view and grounds it again; on
        // plane 0 with ground found, the next still update skips this.
        m_velocity[0] = m_velocity[1] = m_velocity[2] = 0;
        m_plane = point.plane;
        m_pos[2] = GroundZ(point.x, point.y, point.plane, point.reserved, normal);
        moved = true;
    } else {
        // A view that turns on the spot still goes through Orient, which needs a normal, so the
        // last one found is used.
        normal[0] = m_groundNormal[0];
        normal[1] = m_groundNormal[1];
        normal[2] = m_groundNormal[2];
    }
    if ((turned || moved) && m_model)
        Orient(normal);
    float focus[3];
    ManagerGetFocusPoint(focus);
    const float dx = m_pos[0] - focus[0], dy = m_pos[1] - focus[1], dz = m_pos[2] - focus[2];
    const bool near = dx * dx + dy * dy + dz * dz < AV_NEAR_DISTANCE * AV_NEAR_DISTANCE;
    // NEAR is part of the passive plate rule, so crossing this distance can show or hide a plate
    // through SetFlag.
    if (near != ((m_flags & VIEW_FLAG_NEAR) != 0))
        SetFlag(VIEW_FLAG_NEAR, near);
    if (m_selectOverlay) {
        const MapOverlayPosition at{m_pos[0], m_pos[1], m_plane, 0};
        MapOverlayUpdate(m_selectOverlay, at, m_dir);
    }
}

float AvAgent::DistanceFromEye() const
{
    const float* eye = ManagerGetEye();
    const float dx = m_pos[0] - eye[0], dy = m_pos[1] - eye[1], dz = m_pos[2] - eye[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void AvAgent::Fade()
{
    const float d = DistanceFromEye();
    unsigned alpha;
    // Written as a negation so that a NaN distance also makes the view invisible.
    if (!(d <= AV_FADE_END)) {
        alpha = 0;
    } else {
        alpha = m_alphaMax;
        // In a cinematic the view's own maximum is ignored, unless the view carries the cinematic
        // fade flag.
        if (ManagerTestFlags(MANAGER_FLAG_CINEMATIC) && !(m_flags & VIEW_FLAG_CINEMATIC_FADE))
            alpha = 255;
        if (d > AV_FADE_START) {
            // Linear between the two distances: at 4875 with alpha 255 the cut is 127.5, rounded
            // to 128, which leaves 127.
            const int cut = int(std::lround((d - AV_FADE_START) * float(alpha) /
                                            (AV_FADE_END - AV_FADE_START)));
            alpha = cut >= int(alpha) ? 0 : alpha - unsigned(cut);
        }
    }
    // The model hears only of changes, which is why SetModel has to pass the current alpha to a
    // new model.
    if (alpha != m_alpha) {
        m_alpha = uint8_t(alpha);
        if (m_model)
            ModelSetTargetAlpha(m_model, m_alpha);
    }
}

// Tests the ray against an upright cylinder standing at m_pos. On entry *distance is the farthest
// hit accepted; on a hit it becomes the smaller ray parameter, so calling this on several views in
// turn keeps the nearest. A miss leaves it unchanged.
bool AvAgent::HitTest(const GrVec3& start, const GrVec3& dir, float* distance)
{
    if (!m_alpha)
        return false;
    const float px = start.x - m_pos[0], py = start.y - m_pos[1];
    const float r = Radius();
    // With z growing downwards the top has the smaller value.
    const float top = m_pos[2] - Height(), bottom = m_pos[2];
    const float a = dir.x * dir.x + dir.y * dir.y;
    float t1, t2;
    if (a == 0) {
        // A vertical ray (a camera looking straight down) crosses the
        // cylinder through its top and bottom when it starts over the disc.
        if (px * px + py * py > r * r || dir.z == 0)
            return false;
        t1 = (top - start.z) / dir.z;
        t2 = (bottom - start.z) / dir.z;
        if (t1 > *distance && t2 > *distance)
            return false;
        *distance = std::fmin(t1, t2);
        return true;
    }
    // Quadratic for the ray crossing the circle in the plane. Starting 100 units away, heading
    // straight at a radius of 20: b = -200, c = 9600, disc = 1600, so the crossings are at 80 and
    // 120.
    const float b = 2 * (px * dir.x + py * dir.y);
    const float c = px * px + py * py - r * r;
    const float disc = b * b - 4 * a * c;
    if (disc < 0)
        return false;
    const float root = std::sqrt(disc);
    t1 = (-b - root) / (2 * a);
    t2 = (-b + root) / (2 * a);
    if (t1 > *distance && t2 > *distance)
        return false;
    const float z1 = start.z + t1 * dir.z, z2 = start.z + t2 * dir.z;
    // Misses only if both crossings lie above the top or both below the bottom; a ray that passes
    // through the top or bottom between them still hits.
    if ((z1 <= top && z2 <= top) || (z1 >= bottom && z2 >= bottom))
        return false;
    *distance = std::fmin(t1, t2);
    return true;
}

// A more forgiving pick: the tolerance around the view grows with distance along the ray. It
// reports no distance, only whether the view lies within the cone.
bool AvAgent::ConeTest(const AvRay& ray, float maxDistance, float slope) const
{
    const GrVec3& d = ray.dir;
    const float denom = -(d.x * d.x + d.y * d.y);
    // A vertical ray (a camera looking straight down) has no direction in
    // the plane: the cone misses, the cylinder and model tests still pick.
    if (denom == 0)
        return false;
    const float px = ray.start.x - m_pos[0], py = ray.start.y - m_pos[1];
    // Ray parameter of the point closest to the view's axis in the plane. The offset runs from the
    // view to the ray's start, hence the negative denominator: a start 100 units short gives -100
    // / -1 = 100.
    const float f = (d.x * px + d.y * py) / denom;
    if (f > maxDistance)
        return false;
    // The extra tolerance at that point: with f = 100 and slope 0.1, a view of radius 20 is hit up
    // to 30 units to the side.
    const float g = f * slope;
    if (g + Radius() < std::fabs((d.x * py - d.y * px) / denom))
        return false;
    const float z = ray.start.z + f * d.z;
    return z >= (m_pos[2] - Height()) - g && z <= m_pos[2] + g;
}

bool AvAgent::ModelRayTest(HGrModel model, const AvRay& ray, float* distance) const
{
    if (!m_alpha || !(m_flags & VIEW_FLAG_RENDERED) || !model)
        return false;
    return GrModelSweep(model, ray.start, ray.dir, 0.01f, distance, 0);
}

// The view holds its own duplicate of the handle, so the caller keeps and closes its own. A null
// model just drops the current one, and the bounds keep their last values.
void AvAgent::SetModel(HModel model)
{
    if (m_model)
        HandleClose(m_model);
    m_model = model ? HandleDuplicate(model) : nullptr;
    if (m_model && ModelIsLoaded(m_model)) {
        // Only a loaded model can be measured. Axis 1 supplies what Radius and Height return, and
        // m_scale is applied here because SetScale only rescales bounds that already exist.
        for (unsigned axis = 0; axis < 3; ++axis) {
            float radius = 0, low = 0, high = 0;
            ModelGetBoundingCylinder(m_model, axis, &radius, &low, &high);
            m_bounds[axis][0] = radius * m_scale;
            m_bounds[axis][1] = std::fabs(high - low) * m_scale;
        }
    }
    if (!m_model)
        return;
    // A ring made before the model came takes the model's radius.
    if (m_selectOverlay)
        CreateSelectOverlay();
    float normal[3];
    // Must follow the bounds, since the ground query's reach depends on Radius.
    m_pos[2] = GroundZ(m_pos[0], m_pos[1], m_plane, 0, normal);
    Orient(normal);
    if (m_alpha != 255)
        ModelSetTargetAlpha(m_model, m_alpha);
}

// Hands the view's handle to the manager instead of closing it here, so the view must not touch it
// afterwards. Requires a model.
void AvAgent::ReleaseModel()
{
    ASSERT_MSG(m_model, "m_model");
    ManagerDeferRelease(m_model);
    m_model = nullptr;
}

void AvAgent::SetScale(float scale, bool applyToModel)
{
    // Zero counts as unscaled, which also keeps m_scale from becoming a zero divisor in the next
    // call.
    if (scale == 0)
        scale = 1.0f;
    // The bounds already contain the old scale, so only the ratio is applied: going from 2 to 3
    // multiplies them by 1.5.
    const float k = scale / m_scale;
    for (auto& pair : m_bounds) {
        pair[0] *= k;
        pair[1] *= k;
    }
    m_scale = scale;
    if (applyToModel && m_model)
        ModelSetScale(m_model, scale);
}

void AvAgent::SetCustomUp(bool on, const float up[3])
{
    // Switching on with a null vector reuses the one set before, initially straight up.
    if (on && up) {
        m_customUp[0] = up[0];
        m_customUp[1] = up[1];
        m_customUp[2] = up[2];
    }
    m_flags = on ? (m_flags | VIEW_FLAG_CUSTOM_UP) : (m_flags & ~VIEW_FLAG_CUSTOM_UP);
    Orient(m_groundNormal);
}

// Falls back to the middle of the body when the model cannot answer. A failed lookup has zeroed
// the output, so all three values are written again.
void AvAgent::GetActionPoint(uint32_t pointId, float out[3])
{
    if ((m_flags & VIEW_FLAG_RENDERED) && m_model && ModelIsLoaded(m_model) &&
        ModelGetActionPoint(m_model, pointId, out))
        return;
    out[0] = m_pos[0];
    out[1] = m_pos[1];
    out[2] = m_pos[2] - Height() * 0.5f;
}

void AvAgent::GetVelocity(float out[3])
{
    const float ground = GroundZ(m_pos[0], m_pos[1], m_plane, m_groundKeyExtra, nullptr);
    // The vertical part is the offset from the ground spread over a tenth of a second; a view 5
    // units above its ground gets -50. It is stored as well, and a non-zero value makes the next
    // still Update ground the view again.
    m_velocity[2] = (m_pos[2] - ground) / 0.1f;
    out[0] = m_velocity[0];
    out[1] = m_velocity[1];
    out[2] = m_velocity[2];
}

// Replaces an existing ring, since radius, art and colour are fixed from the view's state at
// creation. It does nothing while the manager is inactive.
void AvAgent::CreateSelectOverlay()
{
    if (!ManagerIsActive())
        return;
    ReleaseSelectOverlay();
    AvSelectInfo info = {};
    GetSelectInfo((m_flags & (VIEW_FLAG_TARGET | VIEW_FLAG_HIGHLIGHT)) != 0, &info);
    // The lower limit gives a ring to a view whose model has not supplied a radius yet.
    m_selectOverlay = AvSelectCreateRing(std::fmax(Radius(), 1.0f), info.art);
    if (!m_selectOverlay)
        return;
    const MapOverlayPosition at{m_pos[0], m_pos[1], m_plane, 0};
    MapOverlayUpdate(m_selectOverlay, at, m_dir);
    MapOverlaySetColor(m_selectOverlay, info.colour);
}

void AvAgent::ReleaseSelectOverlay()
{
    if (m_selectOverlay) {
        HandleClose(m_selectOverlay);
        m_selectOverlay = nullptr;
    }
}

void AvAgent::SetHighlight(bool on)
{
    // The flag goes first because CreateSelectOverlay reads it to choose the selected look.
    SetFlag(VIEW_FLAG_HIGHLIGHT, on);
    const bool controlled = m_agentId == ManagerGetControlledAgent();
    if (on) {
        if (m_model && !controlled)
            ModelGetTextureId(m_model, 5);
        // Highlight and target share one ring, so a targeted view keeps the ring it has, both here
        // and when the highlight ends.
        if (!(m_flags & VIEW_FLAG_TARGET))
            CreateSelectOverlay();
    } else {
        if (m_model && !controlled)
            ModelReleaseTextureId(m_model, 5);
        if (!(m_flags & VIEW_FLAG_TARGET))
            ReleaseSelectOverlay();
    }
}

void AvAgent::SetTargetMarker(bool on)
{
    // Losing the target while still highlighted rebuilds the ring instead of removing it, because
    // the highlight still needs one.
    SetFlag(VIEW_FLAG_TARGET, on);
    if (on)
        CreateSelectOverlay();
    else if (!(m_flags & VIEW_FLAG_HIGHLIGHT))
        ReleaseSelectOverlay();
    else
        CreateSelectOverlay();
}

void AvAgent::SetSecondaryMarker(bool on)
{
    SetFlag(VIEW_FLAG_SECONDARY_TARGET, on);
}

namespace {

bool AvMayEmit(const AvAgent* view)
{
    // Floating texts are limited to views within the fade distance whose maximum opacity is above
    // 1.
    return ManagerIsActive() && view->DistanceFromEye() <= AV_FADE_END && view->m_alphaMax > 1;
}

} // namespace

void AvAgent::EmitText(uint32_t a, const char16_t* text, const uint32_t* colour, uint32_t b,
                       uint32_t c)
{
    ASSERT_MSG(text && text[0], "text");
    if (!AvMayEmit(this))
        return;
    struct
    {
        uint32_t agent, a;
        const char16_t* text;
        uint32_t colour, b, c;
    } msg = {m_agentId, a, text, colour ? *colour : 0, b, c};
    // The record is a local that carries the caller's text pointer, not a copy of the characters.
    AvBroadcast(AV_MSG_FLOAT_TEXT, &msg, sizeof(msg));
}

void AvAgent::EmitNumber(uint32_t a, uint32_t object, uint32_t value)
{
    if (!AvMayEmit(this))
        return;
    // Value comes second, while object and a sit at indexes 8 and 9; the order differs from the
    // parameters.
    uint32_t msg[11] = {m_agentId, value, 0, 0, 0, 0, 0, 0, object, a, 0};
    AvBroadcast(AV_MSG_FLOAT_NUMBER, msg, sizeof(msg));
}

void AvAgent::EmitOther(const char16_t* text, uint32_t a, uint32_t b, uint32_t c)
{
    if (!AvMayEmit(this))
        return;
    struct
    {
        uint32_t agent, c;
        const char16_t* text;
        uint32_t a, b, zero[3];
    } msg = {m_agentId, c, text, a, b, {0, 0, 0}};
    AvBroadcast(AV_MSG_FLOAT_OTHER, &msg, sizeof(msg));
}

bool ModelGetActionPoint(HModel model, uint32_t id, float out[3])
{
    ASSERT_MSG(!s_actionPointScratch.Count(), "!s_actionPointScratch.Count()");
    ModelGetKeyedTransforms(model, id, &s_actionPointScratch, nullptr);
    // The transforms come as a flat array with three floats to a position, so fewer than three
    // means no point.
    const bool found = s_actionPointScratch.Count() >= 3;
    for (unsigned i = 0; i < 3; ++i)
        out[i] = found ? s_actionPointScratch[i] : 0.0f;
    // Empties the scratch for the next call, whose assertion would fail otherwise.
    s_actionPointScratch.SetCount(0);
    return found;
}

bool ModelGetActionPoints(HModel model, uint32_t id, unsigned count, float* out)
{
    ASSERT_MSG(!s_actionPointScratch.Count(), "!s_actionPointScratch.Count()");
    ModelGetKeyedTransforms(model, id, &s_actionPointScratch, nullptr);
    // All or nothing: asking for 2 points needs 6 floats, and with 5 the output is left untouched.
    const bool enough = s_actionPointScratch.Count() >= count * 3;
    if (enough)
        for (unsigned i = 0; i < count * 3; ++i)
            out[i] = s_actionPointScratch[i];
    s_actionPointScratch.SetCount(0);
    return enough;
}

void AvActionPointScratchFree()
{
    s_actionPointScratch.Clear();
}
