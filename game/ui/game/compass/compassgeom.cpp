// The compass's geometry and its flag-key state machine, apart from any
// frame so that both can be checked on their own.
#include "game/ui/game/compass/compass.h"

#include <algorithm>
#include <cmath>

namespace {

const float COMPASSGEOM_HEADING_MIN_SQ = 0.001f;
// Marker alpha ramps: opaque on the rim, fading out near the centre.
const float COMPASSGEOM_MARKER_OUTER = 0.328125f;
const float COMPASSGEOM_MARKER_INNER = 0.1015625f;
const float COMPASSGEOM_MARKER_BASE = 158.1f;

} // namespace

FramePoint CompassMeasure(float width, float height)
{
    if (height < width * COMPASS_ASPECT)
        return FramePoint{height / COMPASS_ASPECT, height};
    if (width < height / COMPASS_ASPECT)
        return FramePoint{width, width * COMPASS_ASPECT};
    return FramePoint{width, height};
}

CompassSquare CompassSquareOf(float width, float height)
{
    const float side = std::max(0.0f, std::min(height / COMPASS_ASPECT, width));
    return CompassSquare{0, height - side, side};
}

void CompassWorldToUnit(const CompassView& view, float wx, float wy, float* u, float* v)
{
    const float dx = (wx - view.cx) * COMPASS_WORLD_SCALE;
    const float dy = (wy - view.cy) * COMPASS_WORLD_SCALE;
    *u = dx * view.ry - dy * view.rx;
    *v = dx * view.rx + dy * view.ry;
}

void CompassUnitToWorld(const CompassView& view, float u, float v, float* wx, float* wy)
{
    *wx = view.cx + (view.ry * u + view.rx * v) / COMPASS_WORLD_SCALE;
    *wy = view.cy + (view.ry * v - view.rx * u) / COMPASS_WORLD_SCALE;
}

bool CompassClampToRadius(float* u, float* v, float radius)
{
    const float d2 = *u * *u + *v * *v;
    if (!(d2 > radius * radius))
        return false;
    const float k = radius / std::sqrt(d2);
    *u *= k;
    *v *= k;
    return true;
}

void CompassHeading(const float offset[2], float heading[2])
{
    const float d2 = offset[0] * offset[0] + offset[1] * offset[1];
    if (d2 > COMPASSGEOM_HEADING_MIN_SQ && std::isfinite(d2)) {
        const float inv = 1 / std::sqrt(d2);
        heading[0] = offset[0] * inv;
        heading[1] = offset[1] * inv;
    }
}

uint32_t CompassMarkerAlpha(float g, bool hovered)
{
    if (hovered)
        return 255;
    if (g > COMPASS_DISC_RADIUS)
        return 191;
    if (g > COMPASSGEOM_MARKER_OUTER)
        return uint32_t(std::floor(COMPASSGEOM_MARKER_BASE +
                                   (g - COMPASSGEOM_MARKER_OUTER) /
                                       (COMPASS_DISC_RADIUS - COMPASSGEOM_MARKER_OUTER) *
                                       33.149994f));
    if (g < COMPASSGEOM_MARKER_INNER)
        return uint32_t(std::floor(g * COMPASSGEOM_MARKER_BASE / COMPASSGEOM_MARKER_INNER));
    return 158;
}

CompassKeyAction CompassFlagKeyPress(CompassFlagKeys* keys, uint32_t n, bool available,
                                     bool placed)
{
    if (n == COMPASS_FLAG_NONE) {
        keys->pending = COMPASS_FLAG_NONE;
        if (keys->armed == COMPASS_FLAG_NONE)
            return CompassKeyAction::StopTimer;
        keys->armed = COMPASS_FLAG_NONE;
        return CompassKeyAction::Disarm;
    }
    if (n >= COMPASS_FLAGS || !available)
        return CompassKeyAction::None;
    if (n == keys->pending) {
        keys->pending = COMPASS_FLAG_NONE;
        if (!placed)
            return CompassKeyAction::StopTimer;
        keys->armed = COMPASS_FLAG_NONE;
        return CompassKeyAction::RemoveFlag;
    }
    keys->pending = n;
    return CompassKeyAction::StartTimer;
}

bool CompassFlagKeyTimer(CompassFlagKeys* keys)
{
    const uint32_t pending = keys->pending;
    keys->pending = COMPASS_FLAG_NONE;
    if (pending == COMPASS_FLAG_NONE)
        return false;
    if (keys->armed == pending) {
        keys->armed = COMPASS_FLAG_NONE;
        return true;
    }
    if (keys->armed == COMPASS_FLAG_NONE)
        keys->startDrag = true;
    keys->armed = pending;
    return true;
}
