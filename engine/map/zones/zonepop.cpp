// Zone population: which detail models stand in one cell of a zone level,
// and where. Every decision comes from a generator seeded from the cell and
// the zone, so a cell populated again gets the same placements; the
// placements of levels 2 to 4 become the path chunk's obstacles, so every
// step here takes part in the path checksum.
#include "engine/map/zones/zonesint.h"

#include "base/rtl/rtllog.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"

#include <algorithm>
#include <cmath>

using IZones::Zone;

namespace {

// Lower left corners of the slots, as fractions of the cell side. A slot is 0.4 of the side wide,
// so slot 0 rises past the cell's top (0.8 to 1.2) and slot 1 past its right edge.
// ZonesTestClearance looks into neighbouring cells for these two.
const float ZONE_SLOT_X[SLOTS_PER_CHUNK] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
const float ZONE_SLOT_Y[SLOTS_PER_CHUNK] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};
const float ZONE_TWO_PI = 6.2831855f;
const double ZONE_SLOPE_30 = 2.9929001331329346; // 1.73 squared in single precision
const double ZONE_SLOPE_60 = 0.332929;           // 0.577 squared
const float ZONE_SAMPLE = 96.0f;
const float ZONE_LIT_RADIUS = 76.8f;

CVec3 Cross3(const CVec3& a, const CVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Needs ResolveModel first, because the radius and the ordinal come from layer->records. The
// generator gives the angle and then, if the layer varies its scale, the scale, whether or not a
// model is loaded, so display and enumeration agree.
void MakePlacement(CZones* zones, ZonePlacement* placement, bool alreadyRecorded,
                   const float position[3], const CVec3& normal, const ZoneLayer* layer,
                   float zoneLevel, unsigned modelIndex, bool lit, RandLcg* generator)
{
    ASSERT_MSG(modelIndex < 256, "modelIndex < 256");
    const uint32_t flags = layer->flags[modelIndex];
    float pos[3] = {position[0], position[1], 0};
    if (flags & ZONE_MODEL_AT_ZONE_LEVEL) {
        pos[2] = zoneLevel;
    } else if (zones->m_terrain) {
        float altitude = 0;
        TrnQueryAltitude(zones->m_terrain, {pos[0], pos[1], 0}, &altitude);
        pos[2] = altitude;
    }
    *placement = {};
    for (unsigned i = 0; i < 3; ++i)
        placement->position[i] = pos[i];
    placement->fadeTimer = 1.5f;
    placement->opacity = 1.0f;
    placement->scale = 1.0f;
    placement->mipLevel = uint8_t(layer->level);
    placement->modelIndex = uint8_t(modelIndex);
    placement->layer = layer;
    placement->lastFrame = ~0u;
    const bool enumerating = zones->m_recorder != nullptr;
    const std::u16string& name = layer->names[modelIndex];
    if (layer->level) {
        // Enumeration and data-only use need positions, not models, so the handle stays empty and
        // the model calls below are skipped.
        if (!enumerating && !zones->m_dataOnly) {
            placement->model = ModelLoad(name.c_str(), pos, lit ? 64 : 0, nullptr);
            ModelSetSort(placement->model, 8);
        }
        float angle = RandLcgGetFloat(generator) * ZONE_TWO_PI;
        ZonesOrient(zones->m_terrain, pos, normal, flags, angle, placement);
        if (layer->scale != 0) {
            float u = RandLcgGetFloat(generator);
            float spread = (flags & ZONE_MODEL_SCALE_DOWN_ONLY) ? u - 1 : 2 * u - 1;
            // Scale moves in steps of 0.004. With layer->scale 0.2 and u = 0.75, spread is 0.5 and
            // 1.1 * 250 = 275 gives 1.1; for a model that may just shrink, u = 0.5 gives a spread
            // of -0.5 and a scale of 0.9.
            placement->scale = float(MathRoundToInt((1 + layer->scale * spread) * 250)) * 0.004f;
        }
        placement->opacity = ZoneMapInitialOpacity(zones, placement);
        if (placement->model) {
            ModelSetTargetAlpha(placement->model,
                                uint8_t(MathRoundToInt(placement->opacity * 255)));
            ModelSetPositionUp(placement->model, placement->position, placement->forward,
                               placement->up);
            ModelSetScale(placement->model, placement->scale);
        }
    } else {
        float angle = RandLcgGetFloat(generator) * ZONE_TWO_PI;
        ZonesOrient(zones->m_terrain, pos, normal, flags, angle, placement);
        const auto* listModel = static_cast<const ZoneListModel*>(layer->records[modelIndex]);
        placement->ordinal = listModel ? listModel->ordinal : 0;
    }
    // One enumeration can populate a cell more than once, and alreadyRecorded keeps its placements
    // from being listed twice.
    if (enumerating && !alreadyRecorded && !(flags & ZONE_MODEL_NOT_REPORTED)) {
        float radius = 0;
        if (layer->level)
            radius = placement->scale *
                     static_cast<const ZoneModel*>(layer->records[modelIndex])->collisionRadius;
        if (zones->m_skipZeroRadius && radius == 0)
            return;
        ZonePlacementRecord record;
        record.modelName = name.c_str();
        for (unsigned i = 0; i < 3; ++i) {
            record.position[i] = placement->position[i];
            record.forward[i] = placement->forward[i];
            record.up[i] = placement->up[i];
        }
        record.collisionRadius = radius;
        record.scale = placement->scale;
        zones->m_recorder->push_back(record);
    }
}

// Looks a model up the first time it is chosen and caches it in the layer. The record is a
// ZoneListModel at level 0 and a ZoneModel above it; MakePlacement casts by the same rule.
void ResolveModel(CZones* zones, const ZoneLayer* layer, unsigned index)
{
    if (layer->records[index])
        return;
    const std::u16string& name = layer->names[index];
    if (layer->level) {
        ZoneModel* model = ZoneModelGet(zones, name);
        layer->records[index] = model;
        layer->fadeDistances[index] = std::min(model->drawDistance, layer->fadeStart);
    } else {
        // A model the ground-cover list does not name gets ordinal 0 (no
        // atlas texture), logged once.
        static const ZoneListModel s_unlisted;
        const ZoneListModel* listModel = ZoneListModelFind(zones, name);
        if (!listModel) {
            listModel = &s_unlisted;
            std::string narrow;
            for (char16_t c : name)
                narrow.push_back(c < 128 ? char(c) : '?');
            LogMsg(2, "Zones: ground-cover model %s is not in the ground-cover list",
                   narrow.c_str());
        }
        layer->records[index] = listModel;
    }
}

// Lets the collected layers fill the cell's slots in turn. A slot taken by one layer is closed to
// those after it, so the order of m_reusableLayerArray matters. A rejected slot has still used up
// its draws, so moving a test or a draw changes the placements that follow.
void PlaceLayers(CZones* zones, unsigned level, int32_t cx, int32_t cy, const float cellRect[4])
{
    const float side = cellRect[2] - cellRect[0];
    const float spread = 0.4f * side;
    bool slotUsed[SLOTS_PER_CHUNK] = {};
    ZonePlacement placements[SLOTS_PER_CHUNK];
    unsigned count = 0;
    bool alreadyRecorded = false;
    const uint64_t marker = ZoneCellKey(level, cx, cy);
    if (zones->m_recorder)
        alreadyRecorded = zones->m_markers.count(marker) != 0;
    for (const CZones::LayerEntry& entry : zones->m_reusableLayerArray) {
        const Zone* zone = entry.zone;
        const ZoneLayer* layer = entry.layer;
        if (!layer->modelCount)
            continue;
        RandLcg generator;
        // Level 2 and cell (1, 3) give ((19 << 8) ^ 2) << 12 = 19931136, which is then mixed with
        // the zone's seed. The unsigned casts let negative cells wrap in a defined way.
        uint32_t seed =
            ((uint32_t(level) ^ (((uint32_t(cx) << 4) ^ uint32_t(cy)) << 8)) << 12) ^ zone->seed;
        RandLcgSeed(&generator, seed);
        const float r = layer->radius;
        // Room for the centre so that a circle of radius r stays within its slot. For side 96 and
        // r = 4, spread is 38.4 and range 30.4, so slot 1 puts x between 80.8 and 111.2 from the
        // cell's left edge.
        const float range = spread - 2 * r;
        // The noise depends on the cell and the zone, not on the slot, so patterns 1 to 3 thin out
        // whole cells, while the density roll below still varies by slot.
        const int32_t nx = int32_t(uint32_t(cx) ^ zone->seed);
        const int32_t ny = int32_t(uint32_t(cy) ^ zone->seed);
        for (unsigned i = 0; i < SLOTS_PER_CHUNK; ++i) {
            if (slotUsed[i])
                continue;
            float v = 1;
            switch (layer->pattern) {
                case 0:
                    v = RandLcgGetFloat(&generator);
                    break;
                case 1:
                    v = ZonesNoise(nx, ny, 0.5f) + ZonesNoise(nx, ny, 0.125f);
                    break;
                case 2:
                    v = 2 * ZonesNoise(nx, ny, 0.5f);
                    break;
                case 3:
                    v = 2.5f * ZonesNoise(nx, ny, 0.5f);
                    break;
                case 4:
                    v = 1;
                    break;
                default:
                    ASSERT_MSG(false, "No valid case for switch variable 'pattern'");
                    continue;
            }
            if (layer->pattern < 4 && v > 1)
                continue;
            // The chance is density times v: 0.5 and 0.8 keep about 40 percent.
            if (layer->density * v < RandLcgGetFloat(&generator))
                continue;
            float ox, oy;
            if (layer->pattern == 4) {
                // Pattern 4 takes the far corner of the range without a draw, which makes a
                // regular grid.
                ox = oy = range;
            } else {
                ox = RandLcgGetFloat(&generator) * range;
                oy = RandLcgGetFloat(&generator) * range;
            }
            float position[3] = {cellRect[0] + side * ZONE_SLOT_X[i] + ox + r,
                                 cellRect[1] + side * ZONE_SLOT_Y[i] + oy + r, 0};
            // Code 3 spares the margin test; in a border cell the circle has to clear the zone's
            // edge.
            if (entry.code != 3 && !ZoneContains(zones, zone, {position[0], position[1]}, r))
                continue;
            // Reads placements of coarser levels, so those must be populated first. The top level
            // has none above it.
            if (level < ZONE_LEVEL_COUNT - 1 &&
                ZonesTestClearance(zones, position, r, level, cx, cy))
                continue;
            float n = RandLcgGetFloat(&generator);
            unsigned index = layer->modelCount - 1;
            // The probabilities are running sums: with 0.25 and 1.0, n = 0.3 picks model 1. If
            // none reaches n, the last model is used.
            for (unsigned m = 0; m < layer->modelCount; ++m)
                if (layer->probability[m] >= n) {
                    index = m;
                    break;
                }
            if (index >= 256)
                continue;
            CVec3 normal = {0, 0, 0};
            unsigned t =
                ZonesTestTerrain(zones, position, r, zone->level, layer->flags[index], &normal);
            // The value 2 refuses the place; 1 marks it as sunlit and is passed on to the model
            // load.
            if (t & 2)
                continue;
            ResolveModel(zones, layer, index);
            MakePlacement(zones, &placements[count], alreadyRecorded, position, normal, layer,
                          zone->level, index, (t & 1) != 0, &generator);
            ++count;
            slotUsed[i] = true;
        }
    }
    // Set after the layers are done, so that alreadyRecorded holds for the whole cell.
    if (zones->m_recorder && !alreadyRecorded)
        zones->m_markers.emplace(marker, true);
    if (count) {
        uint8_t mask = 0;
        for (unsigned i = 0; i < SLOTS_PER_CHUNK; ++i)
            mask = uint8_t(mask | (slotUsed[i] ? 1u << i : 0u));
        ZoneMapStoreCell(zones, level, cx, cy, count, mask, placements);
    }
}

float DistanceXy(const float a[2], const float b[3])
{
    float dx = a[0] - b[0], dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

// Rounds down for negative values too: -3 gives -2.
int32_t FloorHalf(int32_t v)
{
    return v >> 1;
}

// Rounds up: 3 gives 2 and -3 gives -1.
int32_t CeilHalf(int32_t v)
{
    return -((-v) >> 1);
}

} // namespace

// The level takes the top 4 bits and each coordinate 30 bits. Negative coordinates are cut to fit
// (-1 becomes 0x3FFFFFFF), so keys stay distinct for coordinates from -2^29 to 2^29 - 1.
uint64_t ZoneCellKey(unsigned level, int32_t cx, int32_t cy)
{
    return uint64_t(level) << 60 | (uint64_t(uint32_t(cx)) & 0x3FFFFFFF) << 30 |
           (uint64_t(uint32_t(cy)) & 0x3FFFFFFF);
}

// Blends the four nearest entries of a 16 x 16 lattice. At frequency 0.5, ix = 3 gives 1.5,
// halfway between columns 1 and 2. The mask wraps negative indices as well, and the pattern
// repeats every 32 cells at that frequency.
float ZonesNoise(int32_t ix, int32_t iy, float frequency)
{
    float fx = frequency * float(ix), fy = frequency * float(iy);
    float x0 = std::floor(fx), y0 = std::floor(fy);
    int32_t cx = int32_t(x0), cy = int32_t(y0);
    auto at = [](int32_t x, int32_t y) { return ZONE_NOISE_LATTICE[(y & 15) * 16 + (x & 15)]; };
    float tx = fx - x0, ty = fy - y0;
    float bottom = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * tx;
    float top = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * tx;
    return bottom + (top - bottom) * ty;
}

// An upright model has its up vector along -z. Steep-only models face along the level part of the
// normal and ignore the angle; aligned ones tilt with the ground. A case that finds no usable
// direction falls through to the upright pose at the end.
void ZonesOrient(CTerrain* terrain, const float position[3], const CVec3& normal, uint32_t flags,
                 float angle, ZonePlacement* placement)
{
    CVec3 n = normal;
    // A z of 0 means that ZonesTestTerrain left the normal unset, so it is fetched here.
    if ((flags & (ZONE_MODEL_STEEP_ONLY | ZONE_MODEL_ALIGN_NORMAL | ZONE_MODEL_ALIGN_PARTLY)) &&
        n.z == 0) {
        if (terrain)
            TrnQueryNormal(terrain, position[0], position[1], &n);
        else
            n = {0, 0, -1};
    }
    float* forward = placement->forward;
    float* up = placement->up;
    if (flags & ZONE_MODEL_STEEP_ONLY) {
        if (n.x != 0 || n.y != 0) {
            CVec3 f = {n.x, n.y, 0};
            MathNormalize3InPlace(&f);
            forward[0] = f.x;
            forward[1] = f.y;
            forward[2] = f.z;
            up[0] = 0;
            up[1] = 0;
            up[2] = -1;
            return;
        }
    } else if (flags & (ZONE_MODEL_ALIGN_NORMAL | ZONE_MODEL_ALIGN_PARTLY)) {
        if (!(flags & ZONE_MODEL_ALIGN_NORMAL)) {
            // Partial alignment mixes 35 percent of the normal with 65 percent of straight up.
            n = {0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f};
            MathNormalize3InPlace(&n);
        }
        // h is the heading, c is square to it and to the normal, and b is the heading laid into
        // the slope. Level ground and angle 0 give b = (1, 0, 0) and c = (0, -1, 0), hence forward
        // (0, -1, 0) and up (0, 0, -1).
        CVec3 h = {std::cos(angle), std::sin(angle), 0};
        CVec3 c = Cross3(n, h);
        MathNormalize3InPlace(&c);
        if (c.x != 0 || c.y != 0 || c.z != 0) {
            CVec3 b = Cross3(c, n);
            MathNormalize3InPlace(&b);
            forward[0] = b.y;
            forward[1] = c.y;
            forward[2] = n.y;
            up[0] = b.z;
            up[1] = c.z;
            up[2] = n.z;
            return;
        }
    }
    up[0] = 0;
    up[1] = 0;
    up[2] = -1;
    if (angle == 0) {
        forward[0] = 0;
        forward[1] = 1;
    } else {
        forward[0] = std::cos(angle);
        forward[1] = std::sin(angle);
    }
    forward[2] = 0;
}

// Returns 2 to refuse the place, 1 to accept it in full sunlight and 0 to accept it otherwise.
// Sets normal for flat-only and steep-only models, which ZonesOrient can then reuse.
unsigned ZonesTestTerrain(CZones* zones, const float position[3], float radius, float zoneLevel,
                          uint32_t flags, CVec3* normal)
{
    const float* m = zones->m_rect;
    const float px = position[0], py = position[1];
    if (!(px >= m[0] && px < m[2] && py >= m[1] && py < m[3]))
        return 2;
    CTerrain* terrain = zones->m_terrain;
    if (!terrain)
        return 0;
    // The area reaches one sample further right and down; rows count downward from the top edge.
    // With m[0] = 0, px = 200 and radius 20, x runs from 180 to 316, so columns 1, 2 and 3 are
    // read.
    float x0 = std::max(px - radius, m[0]), x1 = std::min(px + radius + ZONE_SAMPLE, m[2]);
    float y0 = std::max(py - radius - ZONE_SAMPLE, m[1]), y1 = std::min(py + radius, m[3]);
    const float maxColumn = float(terrain->dims.x + 1), maxRow = float(terrain->dims.y + 1);
    auto column = [&](float x, bool up) {
        float c = (x - m[0]) / ZONE_SAMPLE;
        return unsigned(std::clamp(up ? std::ceil(c) : std::floor(c), 0.0f, maxColumn));
    };
    auto row = [&](float y, bool up) {
        float r = (m[3] - y) / ZONE_SAMPLE;
        return unsigned(std::clamp(up ? std::ceil(r) : std::floor(r), 0.0f, maxRow));
    };
    unsigned c0 = column(x0, false), c1 = column(x1, true);
    unsigned r0 = row(y1, false), r1 = row(y0, true);
    if (c0 >= c1 || r0 >= r1)
        return 0;
    unsigned tileCount = 0;
    const uint32_t* tiles = TrnMapGetTiles(terrain, &tileCount);
    for (unsigned y = r0; y < r1; ++y)
        for (unsigned x = c0; x < c1; ++x) {
            unsigned id = terrain->mapMgr.tileIds.Cell(x, y);
            if (id >= tileCount)
                return 2; // a tile the terrain does not describe takes nothing
            uint32_t surface = tiles[id];
            if ((surface & 0x2) && !(flags & ZONE_MODEL_ALLOW_BLOCKED_TILES))
                return 2;
            if ((flags & ZONE_MODEL_MARKED_TILES_ONLY) && !(surface & 0x40))
                return 2;
        }
    if (!(flags & ZONE_MODEL_NO_HEIGHT_TEST))
        for (unsigned y = r0; y < r1; ++y)
            for (unsigned x = c0; x < c1; ++x) {
                float z = terrain->mapMgr.heights.Cell(x, y);
                // For a zone level of 100, the first flag needs heights of 220 or more, the next
                // two 100 or more, and a model with none of them 84 or less. One sample out of
                // range refuses the place.
                if (flags & ZONE_MODEL_HIGH_ABOVE_LEVEL) {
                    if (z < zoneLevel + 120)
                        return 2;
                } else if (flags & (ZONE_MODEL_AT_ZONE_LEVEL | ZONE_MODEL_BELOW_LEVEL)) {
                    if (z < zoneLevel)
                        return 2;
                } else if (z > zoneLevel - 16) {
                    return 2;
                }
            }
    if (flags & ZONE_MODEL_FLAT_ONLY) {
        TrnQueryNormal(terrain, px, py, normal);
        // Comparing squares avoids a root. z squared must be at least about 3 times xy, which
        // keeps slopes up to about 30 degrees.
        double xy = double(normal->x * normal->x + normal->y * normal->y);
        if (double(normal->z * normal->z) < ZONE_SLOPE_30 * xy)
            return 2;
    } else if (flags & ZONE_MODEL_STEEP_ONLY) {
        TrnQueryNormal(terrain, px, py, normal);
        // The opposite test keeps slopes from about 60 degrees up; level ground has xy = 0 and is
        // refused.
        double xy = double(normal->x * normal->x + normal->y * normal->y);
        if (ZONE_SLOPE_60 * xy < double(normal->z * normal->z))
            return 2;
    }
    // Small models in full sunlight (a terrain built without its light
    // textures, as in a bloat, has none).
    return radius <= ZONE_LIT_RADIUS && TrnIsPointLit(terrain, px, py) ? 1 : 0;
}

// True when a placement of a coarser level stands too close. Climbs level by level, halving the
// cell: (5, 2) lies in quadrant 1 of (2, 1). A cell that the store does not hold counts as empty,
// so coarser levels must be in place beforehand.
bool ZonesTestClearance(CZones* zones, const float position[2], float radius, unsigned level,
                        int32_t cx, int32_t cy)
{
    for (unsigned k = level + 1; k < ZONE_LEVEL_COUNT; ++k) {
        unsigned quadrant = unsigned(cx & 1) + 2 * unsigned(cy & 1);
        cx /= 2; // truncates toward zero
        cy /= 2;
        auto hit = [&](const ZonePlacement& p) {
            return DistanceXy(position, p.position) < radius + p.layer->clearance;
        };
        const ZoneCellRef own = ZoneMapGetCell(zones, k, cx, cy);
        for (unsigned i = 0; i < own.count; ++i)
            if (hit(own.placements[i]))
                return true;
        const int32_t* bounds = zones->m_levels[k].bounds;
        if (quadrant == 1 && cy > bounds[1]) {
            // Slot 0 of the cell below rises past its top at 0.6 to 1.0 of its width, under this
            // cell's lower right quadrant.
            const ZoneCellRef cell = ZoneMapGetCell(zones, k, cx, cy - 1);
            if (cell.count && (cell.slotMask & 1) && hit(cell.placements[0]))
                return true;
        } else if (quadrant == 0 && cx > bounds[0]) {
            // Slot 1 of the cell to the left passes its right edge at 0.2 to 0.6 of its height,
            // beside this cell's lower left quadrant.
            const ZoneCellRef cell = ZoneMapGetCell(zones, k, cx - 1, cy);
            if (cell.count && (cell.slotMask & 2)) {
                unsigned at = (cell.slotMask & 1) ? 1 : 0;
                if (at < cell.count && hit(cell.placements[at]))
                    return true;
            }
        }
    }
    return false;
}

// Gathers this level's layers from the zones near the cell and hands them to PlaceLayers. The two
// shared arrays must be empty on entry and are emptied again at the end, so calls cannot nest.
void ZonesPopulateCell(CZones* zones, unsigned level, int32_t cx, int32_t cy)
{
    ASSERT_MSG(zones->m_reusableZoneArray.empty(), "!m_reusableZoneArray.Count()");
    ASSERT_MSG(zones->m_reusableLayerArray.empty(), "!m_reusableLayerArray.Count()");
    const int32_t* bounds = zones->m_levels[level].bounds;
    // The cell's partition chunk, with rows counted down from the top. At level 2 with bounds from
    // 0 to 64, cell (9, 60) gives column 9 >> 2 = 2 and row 3 >> 2 = 0.
    int32_t column = (cx - bounds[0]) >> (4 - level);
    int32_t row = (bounds[3] - cy - 1) >> (4 - level);
    if (column < 0 || row < 0)
        return;
    const unsigned chunks[4] = {unsigned(column), unsigned(row), unsigned(column) + 1,
                                unsigned(row) + 1};
    ZonesCollectNear(zones, chunks, &zones->m_reusableZoneArray);
    for (Zone* zone : zones->m_reusableZoneArray) {
        if (!zone->def)
            continue;
        unsigned code = ZonesClassifyZone(zones, zone, level, cx, cy);
        if (!code)
            continue;
        for (const ZoneLayer& layer : zone->def->layers)
            if (layer.level == level)
                zones->m_reusableLayerArray.push_back({zone, &layer, code});
    }
    if (!zones->m_reusableLayerArray.empty()) {
        const float side = zones->m_levels[level].side;
        const float rect[4] = {side * float(cx), side * float(cy), side * float(cx) + side,
                               side * float(cy) + side};
        PlaceLayers(zones, level, cx, cy, rect);
    }
    zones->m_reusableZoneArray.clear();
    zones->m_reusableLayerArray.clear();
}

namespace {

// A ring word holds the count in bits 29 to 31, the slot mask in bits 24 to 28 and the group index
// below. Count 2, mask 9 and index 5 make 0x49000005. A stored count is at least 1, so 0 can mean
// empty.
const unsigned ZONE_WORD_COUNT_SHIFT = 29;
const unsigned ZONE_WORD_MASK_SHIFT = 24;
const uint32_t ZONE_WORD_INDEX = 0xFFFFFF;

// Keeps the result from 0 to m - 1: -1 with m = 8 gives 7.
int32_t ZoneFloorMod(int32_t v, int32_t m)
{
    const int32_t r = v % m;
    return r < 0 ? r + m : r;
}

// Rounds down: -4 gives -1 and -5 gives -2.
int32_t ZoneFloorDiv4(int32_t v)
{
    return v >= 0 ? v / 4 : -((-v + 3) / 4);
}

// Cells a multiple of span apart share a slot, so a caller must compare slot->x and slot->y before
// taking the contents as its own. Null while the ring is empty.
ZoneRingSlot* ZoneSlot(CZones* zones, unsigned level, int32_t cx, int32_t cy)
{
    ZoneLevelInfo& info = zones->m_levels[level];
    if (info.ring.empty())
        return nullptr;
    return &info.ring[size_t(ZoneFloorMod(cy, info.span)) * size_t(info.span) +
                      size_t(ZoneFloorMod(cx, info.span))];
}

// Pool count - 1 holds groups of count records. The pointer is good until that pool grows.
ZonePlacement* ZoneGroup(CZones* zones, uint32_t word)
{
    const unsigned count = word >> ZONE_WORD_COUNT_SHIFT;
    return &zones->m_pools[count - 1].records[size_t(word & ZONE_WORD_INDEX) * count];
}

// Closes the models of a cell's group and returns it to its free list.
void ZoneFreeGroup(CZones* zones, uint32_t word)
{
    const unsigned count = word >> ZONE_WORD_COUNT_SHIFT;
    ZonePlacement* group = ZoneGroup(zones, word);
    for (unsigned i = 0; i < count; ++i)
        if (group[i].model) {
            HandleClose(group[i].model);
            group[i].model = nullptr;
        }
    ZonePlacementPool& pool = zones->m_pools[count - 1];
    // A free group keeps the next free index in its first record's ordinal, and -1 ends the list.
    // The ring word is left alone, so the caller has to clear or replace it.
    group[0].ordinal = uint32_t(pool.freeHead);
    pool.freeHead = int32_t(word & ZONE_WORD_INDEX);
}

ZoneCluster* ZoneClusterSlot(CZones* zones, int32_t bx, int32_t by)
{
    ZoneCoverState& cover = zones->m_cover;
    if (cover.clusters.empty())
        return nullptr;
    const int32_t span = cover.clusterSpan;
    return &cover.clusters[size_t(ZoneFloorMod(by, span)) * size_t(span) +
                           size_t(ZoneFloorMod(bx, span))];
}

// The blocks of 4 x 4 level-0 cells that meet a rectangle of cells.
void ZoneBlocksOf(const int32_t rect[4], int32_t blocks[4])
{
    blocks[0] = ZoneFloorDiv4(rect[0]);
    blocks[1] = ZoneFloorDiv4(rect[1]);
    // The end is exclusive: a rectangle from 3 to 9 meets blocks 0, 1 and 2, as 8 / 4 + 1 = 3.
    blocks[2] = ZoneFloorDiv4(rect[2] - 1) + 1;
    blocks[3] = ZoneFloorDiv4(rect[3] - 1) + 1;
}

} // namespace

// Drops rings and pools without closing models, so ZoneMapFreeStore has to run first if cells are
// stored.
void ZoneMapInitStore(CZones* zones)
{
    for (ZoneLevelInfo& info : zones->m_levels) {
        info.span = std::max<int32_t>(1, 2 * info.radius);
        info.ring.assign(size_t(info.span) * size_t(info.span), ZoneRingSlot{});
    }
    for (ZonePlacementPool& pool : zones->m_pools) {
        pool.records.clear();
        pool.freeHead = -1;
    }
    ZoneCoverState& cover = zones->m_cover;
    // A window out of step with the blocks meets one more of them: a span of 8 gives 3, as cells 3
    // to 10 touch blocks 0, 1 and 2.
    cover.clusterSpan = (zones->m_levels[0].span + 3) / 4 + 1;
    cover.clusters.assign(size_t(cover.clusterSpan) * size_t(cover.clusterSpan), ZoneCluster{});
}

void ZoneMapFreeStore(CZones* zones)
{
    for (unsigned level = 0; level < ZONE_LEVEL_COUNT; ++level)
        for (ZoneRingSlot& slot : zones->m_levels[level].ring)
            if (slot.word) {
                ZoneFreeGroup(zones, slot.word);
                slot.word = 0;
            }
}

size_t ZoneMapCellCount(const CZones* zones)
{
    size_t n = 0;
    for (const ZoneLevelInfo& info : zones->m_levels)
        for (const ZoneRingSlot& slot : info.ring)
            n += slot.word != 0;
    return n;
}

// The store takes over the model handles in placements, and ZoneFreeGroup closes them later. The
// slot's old group is freed first, so one of the same size can be reused at once.
void ZoneMapStoreCell(CZones* zones, unsigned level, int32_t cx, int32_t cy, unsigned count,
                      uint8_t slotMask, const ZonePlacement* placements)
{
    ASSERT_MSG(count, "propCount");
    ASSERT_MSG(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
    ZoneRingSlot* slot = ZoneSlot(zones, level, cx, cy);
    if (!slot)
        return;
    if (slot->word)
        ZoneFreeGroup(zones, slot->word); // the slot's previous cell
    ZonePlacementPool& pool = zones->m_pools[count - 1];
    uint32_t index;
    if (pool.freeHead >= 0) {
        index = uint32_t(pool.freeHead);
        pool.freeHead = int32_t(pool.records[size_t(index) * count].ordinal);
    } else {
        index = uint32_t(pool.records.size() / count);
        ASSERT_MSG(index <= ZONE_WORD_INDEX, "index <= ZONE_WORD_INDEX");
        // May move the pool, so placement pointers from ZoneMapGetCell do not survive a store.
        pool.records.resize(pool.records.size() + count);
    }
    std::copy(placements, placements + count, &pool.records[size_t(index) * count]);
    slot->word = uint32_t(count) << ZONE_WORD_COUNT_SHIFT |
                 uint32_t(slotMask & 0x1F) << ZONE_WORD_MASK_SHIFT | index;
    slot->x = cx;
    slot->y = cy;
}

ZoneCellRef ZoneMapGetCell(CZones* zones, unsigned level, int32_t cx, int32_t cy)
{
    ZoneCellRef cell;
    ZoneRingSlot* slot = ZoneSlot(zones, level, cx, cy);
    if (!slot || !slot->word || slot->x != cx || slot->y != cy)
        return cell;
    cell.count = slot->word >> ZONE_WORD_COUNT_SHIFT;
    cell.slotMask = uint8_t((slot->word >> ZONE_WORD_MASK_SHIFT) & 0x1F);
    cell.placements = ZoneGroup(zones, slot->word);
    return cell;
}

void ZoneMapRefreshClusters(CZones* zones, const int32_t rect[4])
{
    if (!zones->m_cover.atlas || zones->m_recorder || rect[0] >= rect[2] || rect[1] >= rect[3])
        return;
    int32_t blocks[4];
    ZoneBlocksOf(rect, blocks);
    for (int32_t by = blocks[1]; by < blocks[3]; ++by)
        for (int32_t bx = blocks[0]; bx < blocks[2]; ++bx) {
            ZoneCluster* cluster = ZoneClusterSlot(zones, bx, by);
            ZonesCloseCluster(cluster);
            ZonesBuildCluster(zones, bx * 4, by * 4, cluster);
        }
}

void ZoneMapMoveClusters(CZones* zones, const int32_t old[4], const int32_t next[4])
{
    if (!zones->m_cover.atlas || next[0] >= next[2] || next[1] >= next[3])
        return;
    auto inside = [](const int32_t r[4], int32_t x0, int32_t y0) {
        return x0 >= r[0] && x0 + 4 <= r[2] && y0 >= r[1] && y0 + 4 <= r[3];
    };
    int32_t blocks[4];
    ZoneBlocksOf(next, blocks);
    for (int32_t by = blocks[1]; by < blocks[3]; ++by)
        for (int32_t bx = blocks[0]; bx < blocks[2]; ++bx) {
            ZoneCluster* cluster = ZoneClusterSlot(zones, bx, by);
            const bool current = cluster->block[0] == bx * 4 && cluster->block[1] == by * 4;
            // A block stays if its slot still holds it and both windows cover it whole. Moving
            // from columns 0 to 16 to columns 4 to 20 keeps block columns 1 to 3 and builds column
            // 4.
            if (current && inside(old, bx * 4, by * 4) && inside(next, bx * 4, by * 4))
                continue;
            ZonesCloseCluster(cluster);
            ZonesBuildCluster(zones, bx * 4, by * 4, cluster);
        }
}

ZoneCluster* ZoneMapGetCluster(CZones* zones, int32_t bx, int32_t by)
{
    ZoneCluster* cluster = ZoneClusterSlot(zones, bx, by);
    if (!cluster || cluster->block[0] != bx * 4 || cluster->block[1] != by * 4)
        return nullptr;
    return cluster;
}

// Call it for coarser levels first, as ZonesTestClearance reads their cells. The clusters of level
// 0 are rebuilt after its cells are stored.
void ZoneMapPopulateRect(CZones* zones, unsigned level, const int32_t rect[4])
{
    for (int32_t y = rect[1]; y < rect[3]; ++y)
        for (int32_t x = rect[0]; x < rect[2]; ++x)
            ZonesPopulateCell(zones, level, x, y);
    if (level == 0)
        ZoneMapRefreshClusters(zones, rect);
}

void ZoneMapReleaseRect(CZones* zones, unsigned level, const int32_t rect[4])
{
    for (int32_t y = rect[1]; y < rect[3]; ++y)
        for (int32_t x = rect[0]; x < rect[2]; ++x) {
            ZoneRingSlot* slot = ZoneSlot(zones, level, x, y);
            // Another cell may have taken the slot over, and that one must stay.
            if (!slot || !slot->word || slot->x != x || slot->y != y)
                continue;
            ZoneFreeGroup(zones, slot->word);
            slot->word = 0;
        }
    if (level == 0 && !zones->m_cover.clusters.empty() && rect[0] < rect[2] && rect[1] < rect[3]) {
        int32_t blocks[4];
        ZoneBlocksOf(rect, blocks);
        for (int32_t by = blocks[1]; by < blocks[3]; ++by)
            for (int32_t bx = blocks[0]; bx < blocks[2]; ++bx) {
                ZoneCluster* cluster = ZoneClusterSlot(zones, bx, by);
                if (cluster->block[0] == bx * 4 && cluster->block[1] == by * 4)
                    ZonesCloseCluster(cluster);
            }
    }
}

// Walks the map in tiles, populating and releasing each with the recorder set, then fills the
// display windows again. Seeded cells make them come back with the same placements.
void ZonesGetPlacements(CZones* zones, unsigned minMipLevel, bool skipZeroRadius,
                        std::vector<ZonePlacementRecord>* placementArray)
{
    ASSERT_MSG(zones, "zones");
    ASSERT_MSG(minMipLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ASSERT_MSG(placementArray, "placementArray");
    zones->m_recorder = placementArray;
    zones->m_skipZeroRadius = skipZeroRadius;
    // The windows populated for display are released and made again
    // afterwards; the enumeration works on a clean store.
    int32_t saved[ZONE_LEVEL_COUNT][4];
    for (unsigned k = 0; k < ZONE_LEVEL_COUNT; ++k) {
        int32_t* w = zones->m_levels[k].window;
        std::copy(w, w + 4, saved[k]);
        ZoneMapReleaseRect(zones, k, w);
        std::fill(w, w + 4, 0);
    }

    const ZoneLevelInfo& base = zones->m_levels[minMipLevel];
    // A tile is as wide as the ring's span, so no two of its cells at this level share a slot.
    const int32_t size = std::max<int32_t>(1, 2 * base.radius);
    const int32_t* b = base.bounds;
    for (int32_t by = b[1]; by < b[3]; by += size)
        for (int32_t bx = b[0]; bx < b[2]; bx += size) {
            int32_t rects[ZONE_LEVEL_COUNT][4] = {};
            rects[minMipLevel][0] = bx;
            rects[minMipLevel][1] = by;
            rects[minMipLevel][2] = std::min(bx + size, b[2]);
            rects[minMipLevel][3] = std::min(by + size, b[3]);
            for (unsigned k = minMipLevel + 1; k < ZONE_LEVEL_COUNT; ++k) {
                const int32_t* prev = rects[k - 1];
                const int32_t* kb = zones->m_levels[k].bounds;
                // The coarser rectangle holds the parents plus one cell to the left and below,
                // which ZonesTestClearance may look into: 8 to 16 becomes 3 to 8. Neighbouring
                // tiles therefore overlap at coarser levels, which is why m_markers is needed.
                rects[k][0] = std::max(FloorHalf(prev[0]) - 1, kb[0]);
                rects[k][1] = std::max(FloorHalf(prev[1]) - 1, kb[1]);
                rects[k][2] = std::min(CeilHalf(prev[2]), kb[2]);
                rects[k][3] = std::min(CeilHalf(prev[3]), kb[3]);
            }
            for (unsigned k = ZONE_LEVEL_COUNT; k-- > minMipLevel;)
                ZoneMapPopulateRect(zones, k, rects[k]);
            for (unsigned k = ZONE_LEVEL_COUNT; k-- > minMipLevel;)
                ZoneMapReleaseRect(zones, k, rects[k]);
        }

    // Must be cleared before the windows are filled again, or no models would be loaded and the
    // clusters would not be rebuilt.
    zones->m_recorder = nullptr;
    zones->m_markers.clear();
    for (unsigned k = ZONE_LEVEL_COUNT; k-- > 0;) {
        ZoneMapPopulateRect(zones, k, saved[k]);
        std::copy(saved[k], saved[k] + 4, zones->m_levels[k].window);
    }
    zones->m_propsInvalid = true;
}
