// The clock dial: a fan of triangles from the centre covering the part of
// the square that the time has not yet swept, drawn in a translucent dark
// colour over the icon.
#include "game/ui/uigmclock.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t CLOCK_COLOR = 0xB0000000;
HGrMaterial s_clockMaterial;
unsigned s_clockUsers;

struct CClockVertex
{
    float x, y, z, u, v;
};

// The point of the square's edge at the angle (0 at 12 o'clock, clockwise).
void ClockEdgePoint(float angle, const float rect[4], float* x, float* y)
{
    const float dx = std::sin(angle), dy = std::cos(angle);
    const float scale = 1.0f / std::max(std::fabs(dx), std::fabs(dy));
    const float cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
    *x = cx + dx * scale * (rect[2] - rect[0]) / 2;
    *y = cy + dy * scale * (rect[3] - rect[1]) / 2;
}

} // namespace

void GmClock::Init()
{
    ASSERT_MSG(!m_initialized, "!m_initialized");
    if (!s_clockUsers++)
        s_clockMaterial = GrBuildColorMaterialEx(CLOCK_COLOR, 0x3e0, 0);
    m_initialized = true;
    m_elapsed = m_total = 0;
}

void GmClock::Release()
{
    ASSERT_MSG(m_initialized, "m_initialized");
    m_initialized = false;
    ASSERT_MSG(s_clockUsers, "s_clockUsers");
    if (!--s_clockUsers && s_clockMaterial) {
        HandleClose(s_clockMaterial);
        s_clockMaterial = nullptr;
    }
}

void GmClock::SetTime(float elapsed, float total)
{
    m_total = std::isfinite(total) && total > 0 ? total : 0;
    m_elapsed = std::isfinite(elapsed) ? std::clamp(elapsed, 0.0f, m_total) : 0;
}

bool GmClock::Advance(float seconds)
{
    if (std::isfinite(seconds) && seconds > 0)
        m_elapsed = std::min(m_elapsed + seconds, m_total);
    return m_elapsed < m_total;
}

void GmClock::SweepPlace(float width, float height, int32_t place[2]) const
{
    place[0] = place[1] = 0;
    if (!(m_elapsed < m_total))
        return;
    const float rect[4] = {0, 0, width, height};
    float x, y;
    ClockEdgePoint(m_elapsed / m_total * 6.28318530718f, rect, &x, &y);
    place[0] = int32_t(std::lround(x)) + 1;
    place[1] = int32_t(std::lround(y)) + 1;
}

HGrModel GmClock::Render(const float rect[4])
{
    // The uncovered sweep runs from the elapsed angle round to 12 o'clock,
    // in steps of at most an eighth of a turn so every edge point is exact.
    const float twoPi = 6.28318530718f;
    const float start = m_total > 0 ? m_elapsed / m_total * twoPi : 0;
    CClockVertex vertices[12];
    uint16_t indices[30];
    unsigned vertexCount = 0, indexCount = 0;
    vertices[vertexCount++] = {(rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2, 0, 0.5f, 0.5f};
    float angle = start;
    float x, y;
    ClockEdgePoint(angle, rect, &x, &y);
    vertices[vertexCount++] = {x, y, 0, 0, 0};
    while (angle < twoPi - 1e-4f && vertexCount < 12) {
        const float next = std::min(twoPi, (std::floor(angle / (twoPi / 8)) + 1) * (twoPi / 8));
        ClockEdgePoint(next, rect, &x, &y);
        vertices[vertexCount] = {x, y, 0, 0, 0};
        indices[indexCount++] = 0;
        indices[indexCount++] = uint16_t(vertexCount);
        indices[indexCount++] = uint16_t(vertexCount - 1);
        ++vertexCount;
        angle = next;
    }
    if (!indexCount) {
        // Nothing left to cover: an empty triangle keeps the model valid.
        vertices[vertexCount++] = vertices[1];
        indices[indexCount++] = 0;
        indices[indexCount++] = 1;
        indices[indexCount++] = 2;
    }
    HGrGeoset geoset =
        GrGeosetCreate(vertexCount, GR_FVF_POSITION_TEX1, vertices, indexCount, indices, 0);
    HGrMaterial material = s_clockMaterial;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (geoset)
        HandleClose(geoset);
    if (model)
        GrModelSetSort(model, 6);
    return model;
}
