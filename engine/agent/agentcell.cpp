// The cell map of a world: square cells of 2048 units, each with one bit set
// per agent that overlaps it, in two layers: link 0 the agents' bodies, link
// 1 the areas from which they look for contacts.
#include "engine/agent/agentint.h"

#include <cmath>

namespace {

// Keeps a coarse grid over the map, so that finding the agents near a place reads a few bit sets
// instead of every agent. A circle becomes a half-open cell rectangle, which Move clips to the
// map, compares with the rectangle stored for the agent and, if it differs, swaps in the bit sets.
// Query clips in the same way and merges the sets. The dimensions must be set before agents go in,
// as every index is computed from them.
int8_t AgentcellByte(int64_t value)
{
    return int8_t(value < -128 ? -128 : value > 127 ? 127 : value);
}

void AgentcellCheckRect(const CellRect& rect, const CellRect& dims)
{
    ASSERT_MSG(rect.x1 >= rect.x0, "rect.x1 >= rect.x0");
    ASSERT_MSG(rect.y1 >= rect.y0, "rect.y1 >= rect.y0");
    // Tested before the bounds because the stored empty rectangle is 0, 0, 0, 0, which may lie
    // outside dimensions that do not include cell 0.
    if (rect.IsEmpty())
        return;
    ASSERT_MSG(rect.x0 >= dims.x0, "rect.x0 >= m_dims.x0");
    ASSERT_MSG(rect.y0 >= dims.y0, "rect.y0 >= m_dims.y0");
    ASSERT_MSG(rect.x1 <= dims.x1, "rect.x1 <= m_dims.x1");
    ASSERT_MSG(rect.y1 <= dims.y1, "rect.y1 <= m_dims.y1");
}

} // namespace

// The upper ends are exclusive, and a circle that just touches a cell border gets the cells on
// both sides: x 2048 with radius 0 gives x0 = 1 - 1 = 0 and x1 = 1 + 1 = 2, so cells 0 and 1.
CellRect CellMapCellRect(float x, float y, float radius)
{
    // Widened before the one-cell margin, so that a far point cannot overflow.
    auto cell = [](float v) { return int64_t(AgentSatFloorInt(v)); };
    return CellRect{AgentcellByte(cell(std::ceil((x - radius) / CELL_SIZE)) - 1),
                    AgentcellByte(cell(std::ceil((y - radius) / CELL_SIZE)) - 1),
                    AgentcellByte(cell(std::floor((x + radius) / CELL_SIZE)) + 1),
                    AgentcellByte(cell(std::floor((y + radius) / CELL_SIZE)) + 1)};
}

unsigned CAgentCellMap::Index(int x, int y) const
{
    // Row by row from the low corner: with x from -2 to 3 and y from -1, cell (0, 1) is 2 * 5 + 2
    // = 12.
    return unsigned((y - m_dims.y0) * (m_dims.x1 - m_dims.x0) + (x - m_dims.x0));
}

void CAgentCellMap::SetDims(const CellRect& dims)
{
    m_dims = dims;
    const int w = dims.x1 > dims.x0 ? dims.x1 - dims.x0 : 0;
    const int h = dims.y1 > dims.y0 ? dims.y1 - dims.y0 : 0;
    for (std::vector<CBitArray>& cells : m_cells) {
        cells.resize(size_t(w) * size_t(h));
        cells.shrink_to_fit();
    }
}

bool CAgentCellMap::ContainsPoint(float x, float y) const
{
    return x >= m_dims.x0 * CELL_SIZE && x <= m_dims.x1 * CELL_SIZE && y >= m_dims.y0 * CELL_SIZE &&
           y <= m_dims.y1 * CELL_SIZE;
}

// A rectangle wholly outside collapses onto the border and becomes empty: 6 to 8 in a map of 0 to
// 4 gives 4 to 4.
void CAgentCellMap::ClipRect(CellRect* rect) const
{
    ASSERT_MSG(rect->x1 >= rect->x0, "rect->x1 >= rect->x0");
    ASSERT_MSG(rect->y1 >= rect->y0, "rect->y1 >= rect->y0");
    auto clamp = [](int8_t v, int8_t lo, int8_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    rect->x0 = clamp(rect->x0, m_dims.x0, m_dims.x1);
    rect->x1 = clamp(rect->x1, m_dims.x0, m_dims.x1);
    rect->y0 = clamp(rect->y0, m_dims.y0, m_dims.y1);
    rect->y1 = clamp(rect->y1, m_dims.y0, m_dims.y1);
    ASSERT_MSG(rect->x1 >= rect->x0, "rect->x1 >= rect->x0");
    ASSERT_MSG(rect->y1 >= rect->y0, "rect->y1 >= rect->y0");
}

void CAgentCellMap::Add(unsigned link, uint32_t agent, const CellRect& rect)
{
    ASSERT_MSG(link < CELL_LINKS, "link < LINKS");
    AgentcellCheckRect(rect, m_dims);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x)
            m_cells[link][Index(x, y)].Set(agent);
}

void CAgentCellMap::Remove(unsigned link, uint32_t agent, const CellRect& rect)
{
    ASSERT_MSG(link < CELL_LINKS, "link < LINKS");
    AgentcellCheckRect(rect, m_dims);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x)
            m_cells[link][Index(x, y)].ClearBit(agent);
}

bool CAgentCellMap::Move(unsigned link, uint32_t agent, CellRect* stored, CellRect rect)
{
    ASSERT_MSG(link < CELL_LINKS, "link < LINKS");
    ClipRect(&rect);
    // One form for all empty rectangles, so an agent that moves about outside the map compares
    // equal and touches no cell.
    if (rect.IsEmpty())
        rect = CellRect{0, 0, 0, 0};
    if (rect == *stored)
        return false;
    // Removal comes first: the two rectangles often overlap, and clearing afterwards would wipe
    // bits just set in the shared cells.
    Remove(link, agent, *stored);
    Add(link, agent, rect);
    *stored = rect;
    return true;
}

// Gives candidates by cell only, so the caller still has to measure distances; an agent in several
// of the cells appears once.
void CAgentCellMap::Query(CBitArray* result, unsigned link, CellRect rect) const
{
    ASSERT_MSG(link < CELL_LINKS, "link < LINKS");
    result->Clear();
    ClipRect(&rect);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x)
            BitArrayOr(result, m_cells[link][Index(x, y)]);
}

void CAgentCellMap::Reset()
{
    for (std::vector<CBitArray>& cells : m_cells) {
        cells.clear();
        cells.shrink_to_fit();
    }
    // With zero dimensions ClipRect empties every rectangle, so later queries do not index the
    // freed cells.
    m_dims = CellRect{0, 0, 0, 0};
}
