// The cinematic camera: the game camera's view at the start, and the camera
// half of a script (keyframe lists, their processing and resolution, the
// camera of each frame).
#include "game/cinematic/cinecamera.h"
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinesvc.h"

#include "base/rtl/rtllog.h"

#include <cmath>
#include <cstring>

namespace {

// Marks a camera value that nobody has written; CineCameraGetInitial recognises it with isfinite.
const float CINECAMERA_INF = __builtin_huge_valf();

// Statement arguments are raw 32-bit words. This reinterprets the bits and does not convert the
// number: 0x3F800000 gives 1.0.
float KeyArgFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float Lerp(float a, float b, float t)
{
    return a + t * (b - a);
}

// Progress of the clock from one keyframe to the next. Two keyframes at the same time count as
// complete, which avoids a division by zero.
float KeyT(float clock, float t1, float t2)
{
    return t1 == t2 ? 1.0f : (clock - t1) / (t2 - t1);
}

} // namespace

// Any nonzero byte makes the camera move, even without easing bits: 0x01 gives a linear move
// (0x20), 0x08 gives 0x21 and 0x10 gives 0x28.
uint32_t CineCameraFlags(uint32_t smoothing)
{
    if (!smoothing)
        return 0;
    uint32_t flags = CINE_KEY_MOVE;
    const uint32_t easing = (smoothing >> 3) & 3;
    if (easing == 1)
        flags |= CINE_KEY_EASE_IN;
    else if (easing)
        flags |= CINE_KEY_EASE_OUT;
    return flags;
}

// Adds the yaw direction to the move and easing flags: 0x0A has easing 1 and direction 1 and gives
// 0x23. With no direction bits, ResolveAnglePair picks the shorter way.
uint32_t CineCameraAngleFlags(uint32_t smoothing)
{
    uint32_t flags = CineCameraFlags(smoothing);
    const uint32_t direction = (smoothing >> 1) & 3;
    if (direction == 1)
        flags |= CINE_KEY_YAW_DOWN;
    else if (direction)
        flags |= CINE_KEY_YAW_UP;
    return flags;
}

float CineCameraNormalize(float radians)
{
    if (!std::isfinite(radians))
        return 0.0f;
    // fmod keeps the sign and leaves a value within one full turn of 0, so a single correction is
    // enough: 4.0 becomes about -2.28.
    float r = std::fmod(radians, CINE_TWO_PI);
    if (r > CINE_PI)
        r -= CINE_TWO_PI;
    else if (r < -CINE_PI)
        r += CINE_TWO_PI;
    return r;
}

// Both curves keep 0 and 1 fixed. Halfway through, t = 0.5 becomes 0.125 with ease in and about
// 0.79 with ease out. Ease in wins if both flags are set.
float CineCameraEase(float t, uint32_t flags)
{
    if (flags & CINE_KEY_EASE_IN)
        return t * t * t;
    if (flags & CINE_KEY_EASE_OUT)
        return std::pow(t, 0.333f);
    return t;
}

void CineCameraGetInitial(CineAngle* angle, float* fov, CineVec3* lookAt)
{
    // The broadcast has no result to check, so the values start as infinity, and any coordinate
    // still not finite afterwards means that no usable view came back.
    float position[3] = {CINECAMERA_INF, CINECAMERA_INF, CINECAMERA_INF};
    float target[3] = {CINECAMERA_INF, CINECAMERA_INF, CINECAMERA_INF};
    float viewFov = CINECAMERA_INF;
    CineCameraViewRec rec = {position, target, &viewFov};
    CineSvcGet()->broadcast(CINE_UI_CAMERA_VIEW, &rec);
    float v[3] = {position[0] - target[0], position[1] - target[1], position[2] - target[2]};
    const bool answered = std::isfinite(position[0]) && std::isfinite(position[1]) &&
                          std::isfinite(position[2]) && std::isfinite(target[0]) &&
                          std::isfinite(target[1]) && std::isfinite(target[2]);
    // With no horizontal offset the yaw has no defined direction. In that case the answered
    // look-at point is kept and only the eye offset becomes (1, 1, 1); without an answer the point
    // becomes the origin too.
    if (!answered || (v[0] == 0 && v[1] == 0)) {
        LOG_AT(2, "Cinematic: no usable game camera view; the scene starts from a default view");
        for (unsigned i = 0; i < 3; ++i) {
            if (!answered)
                target[i] = 0.0f;
            v[i] = 1.0f;
        }
    }
    const float distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    angle->distance = distance;
    // The vector runs from the look-at point to the eye, and up is negative z, so an eye above the
    // point has a positive pitch. GetCamera inverts this formula and must keep the same signs.
    angle->pitch = CineCameraNormalize(std::asin(-v[2] / distance));
    angle->yaw = CineCameraNormalize(std::atan2(v[1] / distance, v[0] / distance));
    angle->raw = 0;
    *fov = std::isfinite(viewFov) ? viewFov : CINE_FOV_BASE;
    lookAt->x = target[0];
    lookAt->y = target[1];
    lookAt->z = target[2];
}

// ---------------------------------------------------------------------------
// The script's camera

void CCineScript::TakeInitialCamera()
{
    // Receives the game camera's field of view, which is not used: a script's base is the fixed
    // CINE_FOV_BASE.
    float fov;
    CineCameraGetInitial(&m_baseAngle, &fov, &m_baseLookAt);
    m_baseFov = CINE_FOV_BASE;
}

// Sets the current view, which GetCamera reads and AddSceneCameraStart turns into keyframes, so
// this has to run before either is to see the base.
void CCineScript::MakeBaseCurrent()
{
    m_angle = m_baseAngle;
    m_fov = m_baseFov;
    m_lookAt = m_baseLookAt;
}

void CCineScript::ClearCamera()
{
    m_angleKeys.clear();
    m_fovKeys.clear();
    m_lookKeys.clear();
}

// Whether the keyframe lists take this many more keyframes; dropped ones
// are logged.
bool CCineScript::CameraKeyRoom(unsigned keys)
{
    // The limit covers the three lists together, not each one.
    const size_t waiting = m_angleKeys.size() + m_fovKeys.size() + m_lookKeys.size();
    if (waiting + keys <= CINE_CAMERA_KEYS_MAX)
        return true;
    LOG_AT(2, "Cinematic: more than %u camera keyframes waiting; the rest are dropped",
           CINE_CAMERA_KEYS_MAX);
    return false;
}

void CCineScript::AddSceneCameraStart()
{
    // Asks for all three places at once, so that a scene start is added whole or not at all.
    if (!CameraKeyRoom(3))
        return;
    m_angleKeys.push_back({m_clock, CINE_ST_ANGLE, 0, m_angle});
    m_angleKeys.back().angle.raw = 0;
    m_fovKeys.push_back({m_clock, CINE_ST_FOV, 0, m_fov, 0});
    // Marked as resolved because the point is already known; resolving it would look up token 0
    // instead. Without CINE_KEY_MOVE the three keyframes take effect as a cut.
    CineLookKey look = {m_clock, CINE_ST_LOOK_POSITION, CINE_KEY_RESOLVED, 0, 0, 0, m_lookAt};
    m_lookKeys.push_back(look);
}

void CCineScript::AddCameraStatement(const CineStatement& st, float time)
{
    if (!CameraKeyRoom(1))
        return;
    switch (st.type) {
        case CINE_ST_ANGLE:
        case CINE_ST_ANGLE_BASE: {
            // The smoothing byte is the fourth argument here but the second for field of view and
            // look-at statements. A base keyframe keeps a zero angle until it is resolved, when
            // the base angle is filled in.
            CineAngleKey key = {time, st.type, CineCameraAngleFlags(st.a[3]), {}};
            if (st.type == CINE_ST_ANGLE) {
                key.angle.distance = KeyArgFloat(st.a[0]);
                key.angle.yaw = KeyArgFloat(st.a[1]);
                key.angle.pitch = KeyArgFloat(st.a[2]);
            }
            key.angle.raw = st.a[3];
            m_angleKeys.push_back(key);
            break;
        }
        case CINE_ST_FOV:
        case CINE_ST_FOV_BASE: {
            const float fov = st.type == CINE_ST_FOV ? KeyArgFloat(st.a[0]) : 0.0f;
            m_fovKeys.push_back({time, st.type, CineCameraFlags(st.a[1]), fov, st.a[1]});
            break;
        }
        // Every remaining type is taken as a look-at statement, so the caller must pass only
        // camera statements.
        default: {
            uint32_t flags = 0;
            // A follow keyframe gets no CINE_KEY_MOVE, so the view cuts to it; its second argument
            // is not read as smoothing for the flags.
            if (st.type == CINE_ST_LOOK_FOLLOW)
                flags = CINE_KEY_CHAR | CINE_KEY_FOLLOW;
            else if (st.type == CINE_ST_LOOK_CHAR)
                flags = CineCameraFlags(st.a[1]) | CINE_KEY_CHAR;
            else
                flags = CineCameraFlags(st.a[1]);
            m_lookKeys.push_back({time, st.type, flags, st.a[0], st.a[1], st.a[2], {}});
            break;
        }
    }
}

void CCineScript::ProcessAngle()
{
    // Drops keyframes that the clock has passed, so the front one is the keyframe in force and the
    // second, if there is one, still lies ahead. The list must not be empty when this runs.
    while (m_angleKeys.size() > 1 && m_clock >= m_angleKeys[1].time) {
        m_angleKeys.pop_front();
        m_angle = m_angleKeys.front().angle;
    }
    CineAngleKey& current = m_angleKeys.front();
    if (!(current.flags & CINE_KEY_RESOLVED)) {
        if (current.type == CINE_ST_ANGLE_BASE) {
            current.type = CINE_ST_ANGLE;
            current.angle = m_baseAngle;
        }
        // The move, easing and direction flags describe the way to this keyframe, which is over
        // once it is in front, so they are dropped.
        current.flags = CINE_KEY_RESOLVED;
    }
    if (m_angleKeys.size() > 1 && (m_angleKeys[1].flags & CINE_KEY_MOVE)) {
        CineAngleKey& next = m_angleKeys[1];
        if (!(next.flags & CINE_KEY_RESOLVED) || !(current.flags & CINE_KEY_RESOLVED))
            ResolveAnglePair(&current, &next);
        // The easing comes from the keyframe being approached, not from the one being left.
        const float t = CineCameraEase(KeyT(m_clock, current.time, next.time), next.flags);
        m_angle.distance = Lerp(current.angle.distance, next.angle.distance, t);
        m_angle.yaw = Lerp(current.angle.yaw, next.angle.yaw, t);
        m_angle.pitch = Lerp(current.angle.pitch, next.angle.pitch, t);
        m_angle.raw = next.angle.raw;
    } else {
        m_angle = current.angle;
    }
}

// Prepares two neighbouring keyframes so that a plain Lerp of the yaw turns the intended way. Both
// yaws are first brought into [-pi, pi], then the second may be shifted by a full turn and end up
// outside that range.
void CCineScript::ResolveAnglePair(CineAngleKey* current, CineAngleKey* next)
{
    for (CineAngleKey* key : {current, next}) {
        if (key->type == CINE_ST_ANGLE_BASE) {
            // The keyframe's own smoothing byte survives the change to the base angle, as
            // ProcessAngle copies it into m_angle.
            const uint32_t raw = key->angle.raw;
            key->type = CINE_ST_ANGLE;
            key->angle = m_baseAngle;
            key->angle.raw = raw;
        }
        key->angle.yaw = CineCameraNormalize(key->angle.yaw);
    }
    const float a = current->angle.yaw;
    float& b = next->angle.yaw;
    // From 3.0 to -3.0 the plain difference is 6.0, more than pi, so the yaw goes up. The target
    // becomes about 3.28 and the camera turns only 0.28. Equal yaws choose up but are not shifted.
    if (!(next->flags & (CINE_KEY_YAW_DOWN | CINE_KEY_YAW_UP))) {
        // The shorter way round.
        if (b < a)
            next->flags |= a - b > CINE_PI ? CINE_KEY_YAW_UP : CINE_KEY_YAW_DOWN;
        else
            next->flags |= b - a > CINE_PI ? CINE_KEY_YAW_DOWN : CINE_KEY_YAW_UP;
    }
    if ((next->flags & CINE_KEY_YAW_UP) && a > b)
        b += CINE_TWO_PI;
    else if ((next->flags & CINE_KEY_YAW_DOWN) && !(next->flags & CINE_KEY_YAW_UP) && a < b)
        b -= CINE_TWO_PI;
    current->flags |= CINE_KEY_RESOLVED;
    next->flags |= CINE_KEY_RESOLVED;
}

void CCineScript::ProcessFov()
{
    while (m_fovKeys.size() > 1 && m_clock >= m_fovKeys[1].time) {
        m_fovKeys.pop_front();
        m_fov = m_fovKeys.front().fov;
    }
    // The base value is filled in late, when a keyframe is first used, and the flag keeps that
    // from being repeated each frame.
    auto resolve = [this](CineFovKey* key) {
        if (key->flags & CINE_KEY_RESOLVED)
            return;
        if (key->type == CINE_ST_FOV_BASE)
            key->fov = m_baseFov;
        key->flags |= CINE_KEY_RESOLVED;
    };
    CineFovKey& current = m_fovKeys.front();
    resolve(&current);
    if (m_fovKeys.size() > 1 && (m_fovKeys[1].flags & CINE_KEY_MOVE)) {
        CineFovKey& next = m_fovKeys[1];
        resolve(&next);
        const float t = CineCameraEase(KeyT(m_clock, current.time, next.time), next.flags);
        m_fov = Lerp(current.fov, next.fov, t);
    } else {
        m_fov = current.fov;
    }
    // Written as a negated range test so that NaN, for which both comparisons fail, falls back to
    // the base as well.
    if (!(m_fov >= CINE_FOV_MIN && m_fov <= CINE_FOV_MAX))
        m_fov = CINE_FOV_BASE;
}

void CCineScript::ProcessLookAt()
{
    // Each passed keyframe is resolved in turn because ResolveLookAt falls back on m_lookAt: if a
    // token can't be found, the point of the keyframe before it stays in place.
    while (m_lookKeys.size() > 1 && m_clock >= m_lookKeys[1].time) {
        m_lookKeys.pop_front();
        CineLookKey& key = m_lookKeys.front();
        if (!(key.flags & CINE_KEY_RESOLVED))
            ResolveLookAt(&key);
        m_lookAt = key.point;
    }
    CineLookKey& current = m_lookKeys.front();
    const uint32_t follow = CINE_KEY_CHAR | CINE_KEY_FOLLOW;
    // A followed character is looked up again each frame, since its position changes. Other
    // resolved keyframes keep their point.
    if (!(current.flags & CINE_KEY_RESOLVED) || (current.flags & follow) == follow)
        ResolveLookAt(&current);
    const bool moving = m_lookKeys.size() > 1 && (m_lookKeys[1].flags & CINE_KEY_MOVE);
    // While a character is followed there is no blend toward the next keyframe; the view stays on
    // the character until that keyframe's time comes.
    if (!moving || (current.flags & CINE_KEY_FOLLOW)) {
        m_lookAt = current.point;
    } else {
        CineLookKey& next = m_lookKeys[1];
        // A character that is the goal of a move is looked up every frame, so the blend ends where
        // the character is then and not where it stood at the start.
        if (!(next.flags & CINE_KEY_RESOLVED) || (next.flags & CINE_KEY_CHAR))
            ResolveLookAt(&next);
        const float t = CineCameraEase(KeyT(m_clock, current.time, next.time), next.flags);
        m_lookAt.x = Lerp(current.point.x, next.point.x, t);
        m_lookAt.y = Lerp(current.point.y, next.point.y, t);
        m_lookAt.z = Lerp(current.point.z, next.point.z, t);
    }
    if (moving)
        m_flags |= CINE_SCRIPT_LOOK_MOVING;
    else
        m_flags &= ~CINE_SCRIPT_LOOK_MOVING;
}

void CCineScript::ResolveLookAt(CineLookKey* key)
{
    const CineServices* svc = CineSvcGet();
    // The fallback for the early returns below. They leave CINE_KEY_RESOLVED unset on a new
    // keyframe, so the lookup is tried again on the next frame.
    key->point = m_lookAt;
    uint32_t agent = 0;
    switch (key->type) {
        case CINE_ST_LOOK_CHAR:
        case CINE_ST_LOOK_FOLLOW:
            if (!GetTokenAgent(key->token, &agent)) {
                LOG_AT(2, "Character token %d unavailable for resolution", int(key->token));
                return;
            }
            if (!svc->avValidate(agent))
                return;
            {
                AvPoint3 p;
                svc->avGetPosition(&p, agent);
                // Up is negative z, so this aims at three quarters of the character's height and
                // not at its feet: z = 100 with height 80 gives 40.
                key->point = {p.x, p.y, p.z - 0.75f * svc->avGetHeight(agent)};
            }
            key->flags |= CINE_KEY_RESOLVED;
            return;
        case CINE_ST_LOOK_POSITION:
            if (!GetPositionToken(key->token, &key->point)) {
                LOG_AT(2, "Position token %d unavailable for resolution", int(key->token));
                return;
            }
            key->flags |= CINE_KEY_RESOLVED;
            return;
        case CINE_ST_LOOK_POSITION_RAISED:
            if (!GetPositionToken(key->token, &key->point)) {
                LOG_AT(2, "Position token %d unavailable for resolution", int(key->token));
                return;
            }
            if (!GetTokenAgent(key->relative, &agent)) {
                LOG_AT(2, "Relative token %d unavailable for resolution", int(key->relative));
                return;
            }
            if (!svc->avValidate(agent))
                return;
            // Raises the point by the full height of the relative character. This comes after both
            // lookups, as the position has to be in the point first.
            key->point.z -= svc->avGetHeight(agent);
            key->flags |= CINE_KEY_RESOLVED;
            return;
        case CINE_ST_LOOK_BASE:
            key->point = m_baseLookAt;
            key->flags |= CINE_KEY_RESOLVED;
            return;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'key->type'");
    }
}

bool CCineScript::GetCamera(float position[3], float lookAt[3], float* fov, uint32_t* flags)
{
    const CineAngle& a = m_angle;
    // Such a distance gives no usable eye position. The outputs are left untouched, so the caller
    // must check the result before using them.
    if (a.distance == 0 || !std::isfinite(a.distance)) {
        LOG_AT(2,
               "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
               "lookAtStart=(%g,%g,%g), flags=%x",
               int(CineSvcGet()->missionMapId()), double(m_clock), double(m_lookAt.x),
               double(m_lookAt.y), double(m_lookAt.z), double(a.yaw), double(a.pitch), int(a.raw),
               double(m_baseLookAt.x), double(m_baseLookAt.y), double(m_baseLookAt.z), m_flags);
        return false;
    }
    lookAt[0] = m_lookAt.x;
    lookAt[1] = m_lookAt.y;
    lookAt[2] = m_lookAt.z;
    // Turns the angle back into an eye position around the look-at point. The height offset moves
    // only the eye, so it also tilts the view slightly. The field of view is limited more tightly
    // than in ProcessFov: 2.6 radians passes there but is replaced by the base here.
    const float cp = std::cos(a.pitch);
    position[0] = m_lookAt.x + std::cos(a.yaw) * cp * a.distance;
    position[1] = m_lookAt.y + std::sin(a.yaw) * cp * a.distance;
    position[2] = m_lookAt.z - std::sin(a.pitch) * a.distance - m_heightOffset;
    *fov = (m_fov >= CINE_FOV_MIN && m_fov <= CINE_FOV_VIEW_MAX) ? m_fov : CINE_FOV_BASE;
    // The bit is added to what the caller passed in, so *flags must be initialised before the
    // call.
    if (m_flags & CINE_SCRIPT_LOOK_MOVING)
        *flags |= 2;
    return true;
}
