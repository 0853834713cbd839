// The compass's geometry and its flag-key state machine, apart from any
// frame so that both can be checked on their own.
#include "game/ui/game/compass/compass.h"

#include <algorithm>
#include <cmath>

namespace {

// A squared length, so CompassHeading ignores offsets shorter than about 0.032.
const float COMPASSGEOM_HEADING_MIN_SQ = 0.001f;
// Marker alpha ramps: opaque on the rim, fading out near the centre.
const float COMPASSGEOM_MARKER_OUTER = 0.328125f;
const float COMPASSGEOM_MARKER_INNER = 0.1015625f;
// The plateau between the two ramps. The outer ramp adds up to 33.15, so it ends at 191.25 and
// floors to the flat 191 used beyond the disc.
const float COMPASSGEOM_MARKER_BASE = 158.1f;

} // namespace

// Fits the largest rectangle with height = width * COMPASS_ASPECT into the given space, by
// shrinking whichever side is too long.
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
    // The outer max turns negative sizes into an empty square.
    const float side = std::max(0.0f, std::min(height / COMPASS_ASPECT, width));
    return CompassSquare{0, height - side, side};
}

// Rotates so that the view's vector (rx, ry) becomes +v: with (1, 0), a point ahead in x gives u =
// 0 and v > 0.
void CompassWorldToUnit(const CompassView& view, float wx, float wy, float* u, float* v)
{
    const float dx = (wx - view.cx) * COMPASS_WORLD_SCALE;
    const float dy = (wy - view.cy) * COMPASS_WORLD_SCALE;
    *u = dx * view.ry - dy * view.rx;
    *v = dx * view.rx + dy * view.ry;
}

// Applies the transposed rotation, which undoes CompassWorldToUnit only while (rx, ry) has length
// 1.
void CompassUnitToWorld(const CompassView& view, float u, float v, float* wx, float* wy)
{
    *wx = view.cx + (view.ry * u + view.rx * v) / COMPASS_WORLD_SCALE;
    *wy = view.cy + (view.ry * v - view.rx * u) / COMPASS_WORLD_SCALE;
}

bool CompassClampToRadius(float* u, float* v, float radius)
{
    const float d2 = *u * *u + *v * *v;
    // Written negated so that a NaN distance also leaves the point alone. Past this test d2 is
    // above zero, so the division is defined. Example: (3, 4) with radius 2.5 gives k = 0.5 and
    // (1.5, 2).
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
    // A short or non-finite offset leaves heading untouched, so the caller must pass in a valid
    // one to fall back on.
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
    // Rises linearly from 0 at the centre; half the inner radius gives 79.
    if (g < COMPASSGEOM_MARKER_INNER)
        return uint32_t(std::floor(g * COMPASSGEOM_MARKER_BASE / COMPASSGEOM_MARKER_INNER));
    return 158;
}

// A press only records the flag as pending; CompassFlagKeyTimer arms it later. The caller must
// carry out the returned action, since the timer itself is not touched here.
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
    // A second press before the timer fires removes a placed flag and drops whichever flag is
    // armed. With no flag placed it only cancels the pending press.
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
    // False means that the armed flag did not change.
    if (pending == COMPASS_FLAG_NONE)
        return false;
    // Pressing the armed flag's key again toggles it off.
    if (keys->armed == pending) {
        keys->armed = COMPASS_FLAG_NONE;
        return true;
    }
    // Set only on going from no armed flag to one; switching between flags leaves startDrag as it
    // was.
    if (keys->armed == COMPASS_FLAG_NONE)
        keys->startDrag = true;
    keys->armed = pending;
    return true;
}

namespace {

const float COMPASSGEOM_RIBBON_HALF = 1.92f;

struct CompassgeomVec
{
    float x, y;
};

CompassgeomVec CompassgeomClamp(CompassgeomVec p, float cx, float cy, float radius)
{
    float u = p.x - cx, v = p.y - cy;
    CompassClampToRadius(&u, &v, radius);
    return CompassgeomVec{cx + u, cy + v};
}

// The unit direction, turned to agree with the previous one.
CompassgeomVec CompassgeomDirection(CompassgeomVec d, CompassgeomVec* previous)
{
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // A zero length gives a zero direction, which collapses the ribbon to a point there and lets
    // the next direction pass unturned.
    d = length > 0 ? CompassgeomVec{d.x / length, d.y / length} : CompassgeomVec{0, 0};
    // Without the turn, the ribbon's two edges would swap sides where the curve doubles back.
    // Example: after (1, 0), the direction (-0.6, 0.8) becomes (0.6, -0.8).
    if (d.x * previous->x + d.y * previous->y < 0)
        d = CompassgeomVec{-d.x, -d.y};
    *previous = d;
    return d;
}

} // namespace

// Strokes lie one after another in points and intensities. A stroke of k > 0 points writes 8k - 6
// vertices and 24(k - 1) indices, so 3 points need 18 and 48. The caller must size both buffers
// and keep the vertex total within 16-bit indices.
void CompassRibbonBuild(const float (*points)[2], const float* intensities,
                        const uint32_t* colors, const unsigned* counts, unsigned strokes,
                        float cx, float cy, float radius, CompassVertex* vertices,
                        uint16_t* indices)
{
    unsigned first = 0, vertex = 0;
    for (unsigned s = 0; s < strokes; ++s) {
        const unsigned k = counts[s];
        const float(*knots)[2] = points + first;
        CompassgeomVec previous = {0, 0};
        auto knot = [&](unsigned i) {
            return CompassgeomVec{knots[i][0], knots[i][1]};
        };
        auto emit = [&](CompassgeomVec p, CompassgeomVec dir, uint32_t color, float v,
                        bool join) {
            const CompassgeomVec e = {-dir.y * COMPASSGEOM_RIBBON_HALF,
                                      dir.x * COMPASSGEOM_RIBBON_HALF};
            vertices[vertex] = CompassVertex{p.x - e.x, p.y - e.y, 0, color, 0, v};
            vertices[vertex + 1] = CompassVertex{p.x + e.x, p.y + e.y, 0, color, 0.5f, v};
            if (join) {
                // Joins this pair of vertices to the one before it. The first pair of a stroke
                // skips this, which keeps strokes apart.
                const uint16_t base = uint16_t(vertex - 2);
                const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
                for (uint16_t q : quad)
                    *indices++ = uint16_t(base + q);
            }
            vertex += 2;
        };
        for (unsigned i = 0; i < k; ++i) {
            // The clamp keeps the alpha within its byte: 0.5 becomes 127.
            const float intensity = std::clamp(intensities[first + i], 0.0f, 1.0f);
            const uint32_t color =
                (colors[s] & 0xFFFFFF) | uint32_t(std::floor(intensity * 255)) << 24;
            // End knots are repeated where a neighbour is missing.
            const CompassgeomVec p0 = knot(i ? i - 1 : 0), p1 = knot(i),
                                 p2 = knot(i + 1 < k ? i + 1 : k - 1),
                                 p3 = i + 2 < k ? knot(i + 2) : p2;
            // Catmull-Rom coefficients: the cubic passes through p1 at t = 0 and p2 at t = 1.
            const CompassgeomVec a = {0.5f * (-p0.x + 3 * p1.x - 3 * p2.x + p3.x),
                                      0.5f * (-p0.y + 3 * p1.y - 3 * p2.y + p3.y)};
            const CompassgeomVec b = {0.5f * (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x),
                                      0.5f * (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y)};
            const CompassgeomVec c = {0.5f * (p2.x - p0.x), 0.5f * (p2.y - p0.y)};
            const float v = i == 0 ? 0.0f : i + 1 == k ? 0.5f : 0.25f;
            // Only the position is clamped; the direction still follows the unclamped curve.
            emit(CompassgeomClamp(p1, cx, cy, radius), CompassgeomDirection(c, &previous), color,
                 v, i > 0);
            if (i + 1 == k)
                break;
            // Both ends are left out because the knots themselves are emitted by their own passes.
            for (const float t : {0.25f, 0.5f, 0.75f}) {
                const CompassgeomVec p = {((a.x * t + b.x) * t + c.x) * t + p1.x,
                                          ((a.y * t + b.y) * t + c.y) * t + p1.y};
                // The cubic's derivative, which gives the tangent at t.
                const CompassgeomVec d = {(3 * a.x * t + 2 * b.x) * t + c.x,
                                          (3 * a.y * t + 2 * b.y) * t + c.y};
                emit(CompassgeomClamp(p, cx, cy, radius), CompassgeomDirection(d, &previous),
                     color, 0.25f, true);
            }
        }
        first += k;
    }
}
