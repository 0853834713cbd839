// The clock dial: a fan of triangles from the centre covering the part of
// the rectangle that the time has not yet swept, drawn in a translucent dark
// colour over the icon.
#include "game/ui/uigmclock.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "game/ui/controls/uictldlg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Turns an elapsed and a total time into a mesh over a rectangle. SetTime and Advance store
// limited times and Render stores the rectangle; each then calls Rebuild, which converts the
// elapsed share into a clockwise angle, skips the table rows already swept and emits one triangle
// for each row left. The dials share one material, counted by Init and Release, so those two calls
// must come in pairs.
const uint32_t CLOCK_COLOR = 0xA0000000;
const uint32_t CLOCK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
const unsigned CLOCK_SORT_GROUP = 6;
const float CLOCK_TWO_PI = 2 * std::numbers::pi_v<float>;
HGrMaterial s_material;
// Number of dials between Init and Release; the shared material exists while this is above zero.
unsigned s_count;

// The field order must match CLOCK_FVF: position, diffuse colour, then one texture coordinate
// pair. The locked vertex memory is written through this type.
struct CClockVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};

// The rectangle's sides: 0 left, 1 bottom, 2 right, 3 top.
struct CClockSegment
{
    float endAngle;
    // The tangent of endAngle, written out so that corners come out exact instead of through
    // rounded sine and cosine. On a 64 x 64 dial the first row gives x = 32 + 32 * 1 = 64 on the
    // top side, the top right corner.
    float tangent;
    unsigned side;
};

// Angles clockwise from 12 o'clock; each row ends on a 45-degree direction.
const CClockSegment CLOCK_SEGMENTS[] = {
    {CLOCK_TWO_PI / 8, 1, 3},      {3 * CLOCK_TWO_PI / 8, -1, 2}, {5 * CLOCK_TWO_PI / 8, 1, 1},
    {7 * CLOCK_TWO_PI / 8, -1, 0}, {CLOCK_TWO_PI, 0, 3},
};
// Five rows for four sides, because 12 o'clock splits the top: the first row is its right half and
// the last row its left half.
const unsigned CLOCK_ROWS = sizeof(CLOCK_SEGMENTS) / sizeof(CLOCK_SEGMENTS[0]);

// The point on `side` of the rectangle in the direction of tangent t.
void ClockEdgePoint(const float rect[4], unsigned side, float t, float* x, float* y)
{
    ASSERT_MSG(rect[2] >= rect[0] && rect[3] >= rect[1], "MathRectIsValid(rect)");
    const float cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
    const float w = (rect[2] - rect[0]) / 2, h = (rect[3] - rect[1]) / 2;
    // The left and right sides divide by t, the top and bottom multiply by it. The table uses each
    // side only where this works: the tangent is at least 1 in size on the left and right, and at
    // most 1 on the top and bottom. At 90 degrees t is huge, w / t is nearly 0 and the point lies
    // halfway up the right side.
    switch (side) {
        case 0:
            *x = rect[0];
            *y = cy - w / t;
            return;
        case 1:
            *x = cx - h * t;
            *y = rect[1];
            return;
        case 2:
            *x = rect[2];
            *y = cy + w / t;
            return;
        case 3:
            *x = cx + h * t;
            *y = rect[3];
            return;
        default:
            FATAL("No valid case for switch variable 'side'");
    }
}

} // namespace

void GmClock::Init(float total)
{
    if (!s_count++)
        s_material = GrBuildColorMaterialEx(CLOCK_COLOR, GR_MATERIAL_FLAGS_SCREEN, 0);
    m_dynaset = GrDynasetCreate(CLOCK_FVF, 0);
    m_elapsed = 0;
    std::fill(m_rect, m_rect + 4, 0.0f);
    // A total that is negative, infinite or not a number becomes 0, which Rebuild treats as time
    // already up.
    m_total = std::isfinite(total) && total > 0 ? total : 0;
}

void GmClock::Release()
{
    UiCtlRelease(&m_dynaset);
    // Checked before the decrement, since the unsigned count would wrap round from 0.
    ASSERT_MSG(s_count > 0, "s_count");
    if (!--s_count)
        UiCtlRelease(&s_material);
}

void GmClock::SetTime(float elapsed, float total)
{
    // The time comes from the server's recharge records: a bad one shows a
    // full or an empty dial instead of stopping the program.
    m_total = std::isfinite(total) && total > 0 ? total : 0;
    // m_total must be set first, as it is the upper bound here, and std::clamp needs that bound
    // not to be below 0. An elapsed 12 of 10 becomes 10.
    m_elapsed = std::isfinite(elapsed) ? std::clamp(elapsed, 0.0f, m_total) : 0;
    Rebuild();
}

// Steps that are negative, zero or not a number leave the time alone. From 9.5 of 10, a step of 1
// stops at 10 and returns false.
bool GmClock::Advance(float seconds)
{
    if (std::isfinite(seconds) && seconds > 0)
        m_elapsed = std::min(m_elapsed + seconds, m_total);
    Rebuild();
    return m_total > m_elapsed;
}

void GmClock::SweepPlace(float width, float height, int32_t place[2]) const
{
    place[0] = place[1] = 0;
    // The negated comparisons also catch values that are not numbers. A total of 0 leaves here
    // too, so the division below cannot be by zero.
    if (!(m_elapsed < m_total) || !(width >= 0) || !(height >= 0))
        return;
    const float angle = m_elapsed / m_total * CLOCK_TWO_PI;
    unsigned row = 0;
    while (row < CLOCK_ROWS && !(CLOCK_SEGMENTS[row].endAngle > angle))
        ++row;
    // Rounding can bring the angle up to the full turn although time remains; without this test
    // the table would be read past its end.
    if (row == CLOCK_ROWS)
        return;
    const float rect[4] = {0, 0, width, height};
    float x, y;
    ClockEdgePoint(rect, CLOCK_SEGMENTS[row].side, std::sin(angle) / std::cos(angle), &x, &y);
    // The added 1 keeps a real place on a square dial apart from the 0 and 0 that mean no time
    // remains. On a 64 x 64 dial at a quarter of the time the edge is at (64, 32), so the place is
    // 65 and 33.
    place[0] = int32_t(std::lround(x)) + 1;
    place[1] = int32_t(std::lround(y)) + 1;
}

void GmClock::Rebuild()
{
    if (!m_dynaset)
        return;
    // A total of 0 counts as a full turn, which avoids the division and leaves nothing to draw.
    const float angle = m_total > 0 ? m_elapsed / m_total * CLOCK_TWO_PI : CLOCK_TWO_PI;
    unsigned row = 0;
    // The comparison is strict, so an angle exactly on a row's end moves to the next row, and a
    // full turn leaves no row.
    while (row < CLOCK_ROWS && !(CLOCK_SEGMENTS[row].endAngle > angle))
        ++row;
    // At half the time, 180 degrees, the first two rows are skipped and three remain: 9 vertices.
    // At time 0 it is 15, the size of the index array below.
    const unsigned count = 3 * (CLOCK_ROWS - row);
    if (!count) {
        // The time is up: nothing is left to cover.
        GrDynasetLockVertices(m_dynaset, 0);
        GrDynasetUnlockVertices(m_dynaset, GrVec3{0, 0, 0}, GrVec3{0, 0, 0});
        GrDynasetSetIndices(m_dynaset, 0, nullptr);
        return;
    }
    auto* vertices = static_cast<CClockVertex*>(GrDynasetLockVertices(m_dynaset, count));
    const float cx = (m_rect[0] + m_rect[2]) / 2, cy = (m_rect[1] + m_rect[3]) / 2;
    float px, py;
    ClockEdgePoint(m_rect, CLOCK_SEGMENTS[row].side, std::sin(angle) / std::cos(angle), &px, &py);
    uint16_t indices[3 * CLOCK_ROWS];
    // Each triangle starts at the edge point where the one before it ended, and the first starts
    // at the sweep's present edge. Corners are not shared between triangles, so the indices simply
    // count up.
    for (unsigned i = 0; row < CLOCK_ROWS; ++row, i += 3) {
        float x, y;
        ClockEdgePoint(m_rect, CLOCK_SEGMENTS[row].side, CLOCK_SEGMENTS[row].tangent, &x, &y);
        vertices[i] = {cx, cy, 0, 0xFFFFFFFF, 0.5f, 0.5f};
        vertices[i + 1] = {px, py, 0, 0xFFFFFFFF, 0.5f, 0.5f};
        vertices[i + 2] = {x, y, 0, 0xFFFFFFFF, 0.5f, 0.5f};
        for (unsigned k = 0; k < 3; ++k)
            indices[i + k] = uint16_t(i + k);
        px = x;
        py = y;
    }
    GrDynasetUnlockVertices(m_dynaset, GrVec3{m_rect[0], m_rect[1], 0},
                            GrVec3{m_rect[2], m_rect[3], 0});
    GrDynasetSetIndices(m_dynaset, count, indices);
}

HGrModel GmClock::Render(const float rect[4])
{
    // Only a valid rectangle is drawn over.
    if (rect[2] >= rect[0] && rect[3] >= rect[1])
        std::copy(rect, rect + 4, m_rect);
    // After an invalid rectangle this rebuilds over the last valid one, so ClockEdgePoint's
    // assertion holds.
    Rebuild();
    if (!m_dynaset || !s_material)
        return nullptr;
    HGrGeoset geometry = IGrGeometryHandle(m_dynaset);
    HGrMaterial material = s_material;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    if (model) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrModelSetSort(model, CLOCK_SORT_GROUP);
    }
    return model;
}
