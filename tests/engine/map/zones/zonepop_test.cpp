// Zone population: the same placements every time, the slot and offset
// rules, scale steps, the clearance walk of coarser cells, the terrain
// tests, and agreement with a brute-force polygon and slope check.
#include "engine/map/zones/zonesint.h"
#include "tools/mapfile/mapzones.h"

#include "base/rtl/rtlcrc.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The tests build a zone description in memory, turn it into a Bloated payload, import it and look
// at what population puts into cells and into map-wide records. ZgOneLayer and ZgImport make a
// world, ZgAll reads its records, and ZgSame and ZgCrc compare them bit by bit. Some tests go
// below that path and populate or store single cells themselves. Where terrain matters, it is
// handed to the zones before the first placement is asked for. The rectangle here must match
// between conversion and import, so both take it from this constant.
const float s_zgRect[4] = {-6144, -6144, 6144, 6144};

// The names go over as one block: a zero after each name and one more zero to end the list, so two
// names give A, 0, B, 0, 0. The order follows MapFileZonesNames. The last argument asks for data
// only, without the ground-cover atlas.
CZones* ZgImport(const MapFileZonesDesc& desc)
{
    MapBytes bloated = MapFileZonesBloatPayload(desc, s_zgRect);
    std::u16string list;
    for (const std::u16string& name : MapFileZonesNames(desc)) {
        list += name;
        list.push_back(0);
    }
    list.push_back(0);
    return ZonesImport(s_zgRect, 0, unsigned(bloated.size()), bloated.data(), list.c_str(), true);
}

// Definition id 1 is what the zone refers to, and it is also the index by which tests reach
// m_defArray[1]. Both models get the same flags, so a flag's effect does not depend on which model
// is drawn. The fixed seed keeps results repeatable.
MapFileZonesDesc ZgOneLayer(float radius, uint8_t pattern, float density, float scale,
                            uint32_t flags, std::vector<float> vertices, uint16_t levelCode = 0)
{
    MapFileZonesDesc desc;
    MapFileZoneDef def;
    def.id = 1;
    MapFileZoneLayer layer;
    layer.radius = radius;
    layer.pattern = pattern;
    layer.density = density;
    layer.scale = scale;
    layer.models = {u"Models/A.mdl", u"Models/B.mdl"};
    layer.probability = {0.3f, 1.0f};
    layer.flags = {flags, flags};
    def.layers = {layer};
    desc.defs = {def};
    MapFileZone zone;
    zone.def = 1;
    zone.seed = 42;
    zone.levelCode = levelCode;
    zone.vertices = std::move(vertices);
    desc.zones = {zone};
    return desc;
}

// Corners are flat x, y pairs, running from the low corner up in y, then across in x and back
// down.
std::vector<float> ZgSquare(float x0, float y0, float side)
{
    return {x0, y0, x0, y0 + side, x0 + side, y0 + side, x0 + side, y0};
}

// Levels below minLevel are left out; 0 includes ground cover.
std::vector<ZonePlacementRecord> ZgAll(CZones* zones, unsigned minLevel)
{
    std::vector<ZonePlacementRecord> records;
    ZonesGetPlacements(zones, minLevel, false, &records);
    return records;
}

// Names are compared by their text, because records of two separate imports need not share string
// pointers. The vectors are compared as bytes, with no tolerance, since repeated population has to
// be exact.
bool ZgSame(const ZonePlacementRecord& a, const ZonePlacementRecord& b)
{
    return std::u16string(a.modelName) == b.modelName &&
           std::memcmp(a.position, b.position, sizeof(a.position)) == 0 &&
           std::memcmp(a.forward, b.forward, sizeof(a.forward)) == 0 &&
           std::memcmp(a.up, b.up, sizeof(a.up)) == 0 && a.scale == b.scale &&
           a.collisionRadius == b.collisionRadius;
}

// Each record's fields continue the running value, so the order of the records counts as well as
// their content. Model name and collision radius are not part of it.
uint32_t ZgCrc(const std::vector<ZonePlacementRecord>& records)
{
    uint32_t crc = 0;
    for (const ZonePlacementRecord& r : records) {
        crc = CrcCompute(crc, r.position, sizeof(r.position));
        crc = CrcCompute(crc, r.forward, sizeof(r.forward));
        crc = CrcCompute(crc, r.up, sizeof(r.up));
        crc = CrcCompute(crc, &r.scale, sizeof(r.scale));
    }
    return crc;
}

} // namespace

TEST(ZonePopulation, TheSameCellAndMapGiveTheSamePlacements)
{
    MapFileZonesDesc desc = MapFileZonesSample(s_zgRect[0], s_zgRect[1], s_zgRect[2], s_zgRect[3]);
    CZones* zones = ZgImport(desc);
    ASSERT_TRUE(zones);
    ZonesPopulateCell(zones, 2, -8, -8);
    ZoneCellRef cell = ZoneMapGetCell(zones, 2, -8, -8);
    ASSERT_TRUE(cell.count);
    // The placements are copied because the cell is populated again below, which may replace what
    // the reference points to.
    std::vector<ZonePlacement> first(cell.placements, cell.placements + cell.count);
    uint8_t mask = cell.slotMask;
    ZonesPopulateCell(zones, 2, -8, -8);
    cell = ZoneMapGetCell(zones, 2, -8, -8);
    ASSERT_EQ(cell.count, first.size());
    EXPECT_EQ(cell.slotMask, mask);
    for (size_t i = 0; i < first.size(); ++i) {
        // 36 bytes are nine floats counted from position, so this compare depends on the member
        // order of ZonePlacement.
        EXPECT_EQ(std::memcmp(cell.placements[i].position, first[i].position, 36), 0);
        EXPECT_EQ(cell.placements[i].scale, first[i].scale);
    }

    // Records a and b come from one object, which shows that asking twice changes nothing. Records
    // c come from a second import, which shows that no state of the first object matters.
    std::vector<ZonePlacementRecord> a = ZgAll(zones, 1);
    std::vector<ZonePlacementRecord> b = ZgAll(zones, 1);
    CZones* again = ZgImport(desc);
    std::vector<ZonePlacementRecord> c = ZgAll(again, 1);
    ASSERT_GT(a.size(), 100u);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), c.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(ZgSame(a[i], b[i])) << i;
        ASSERT_TRUE(ZgSame(a[i], c[i])) << i;
    }
    // Fixed once: any change of population, the noise table or the
    // generator shows here (and in every map's path checksum).
    EXPECT_EQ(a.size(), 594u);
    EXPECT_EQ(ZgCrc(a), 1265868665u);
    // The sample has no level-1 layer; level 0 adds the grass.
    EXPECT_EQ(ZgAll(zones, 2).size(), a.size());
    EXPECT_GT(ZgAll(zones, 0).size(), a.size());
    ZonesDestroy(again);
    ZonesDestroy(zones);
}

// With density 1 and no scale variation nothing is left to chance except the model, so positions
// can be computed by hand. A level 2 cell is 384 units wide and cell 1 starts at 384.
TEST(ZonePopulation, PatternFourFillsEverySlotAtTheOffsetRange)
{
    CZones* zones = ZgImport(ZgOneLayer(20, 4, 1, 0, 0x1, ZgSquare(-3000, -3000, 6000)));
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->m_defArray[1]->layers[0].level, 2u);
    ZonesPopulateCell(zones, 2, 1, 1);
    const ZoneCellRef cell = ZoneMapGetCell(zones, 2, 1, 1);
    ASSERT_EQ(cell.count, 5u);
    // Five slots set bits 0 to 4, which gives 0x1F.
    EXPECT_EQ(cell.slotMask, 0x1F);
    const float slotX[5] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
    const float slotY[5] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};
    const float range = 0.4f * 384 - 40; // 113.6
    for (unsigned i = 0; i < 5; ++i) {
        // Slot 0 lands at 384 + 230.4 + 113.6 + 20 = 748. Slot 1 lands at 384 + 307.2 + 113.6 + 20
        // = 824.8, past the cell's end at 768, so a cell's placements can stand in its neighbour's
        // area.
        EXPECT_FLOAT_EQ(cell.placements[i].position[0], 384 + 384 * slotX[i] + range + 20);
        EXPECT_FLOAT_EQ(cell.placements[i].position[1], 384 + 384 * slotY[i] + range + 20);
        EXPECT_EQ(cell.placements[i].scale, 1.0f);
        EXPECT_EQ(cell.placements[i].mipLevel, 2);
    }
    ZonesDestroy(zones);

    // A zone without definition places nothing.
    MapFileZonesDesc bare = ZgOneLayer(20, 4, 1, 0, 0x1, ZgSquare(-3000, -3000, 6000));
    bare.zones[0].def = 0;
    zones = ZgImport(bare);
    EXPECT_TRUE(ZgAll(zones, 0).empty());
    ZonesDestroy(zones);
}

TEST(ZonePopulation, ScalesStepByFourThousandths)
{
    // A variation of 0.5 gives scales from 0.5 to 1.5; with bit 0x800 the upper end drops to 1.
    for (uint32_t flags : {0x1u, 0x801u}) {
        CZones* zones = ZgImport(ZgOneLayer(30, 0, 1, 0.5f, flags, ZgSquare(-4000, -4000, 8000)));
        std::vector<ZonePlacementRecord> all = ZgAll(zones, 2);
        ASSERT_GT(all.size(), 200u);
        float low = 10, high = 0;
        for (const ZonePlacementRecord& r : all) {
            // In steps of 0.004 the limits are whole numbers: 0.5 is 125 steps, 1 is 250 and 1.5
            // is 375. The tolerance covers float rounding in the division.
            float steps = r.scale / 0.004f;
            EXPECT_NEAR(steps, std::round(steps), 1e-3f) << r.scale;
            low = std::min(low, r.scale);
            high = std::max(high, r.scale);
        }
        // The pairs of bounds check that scales stay in the range and also come close to both of
        // its ends.
        EXPECT_GE(low, 0.5f);
        EXPECT_LT(low, 0.53f);
        if (flags & 0x800) {
            EXPECT_LE(high, 1.0f + 1e-6f);
            EXPECT_GT(high, 0.97f);
        } else {
            EXPECT_LE(high, 1.5f + 1e-6f);
            EXPECT_GT(high, 1.45f);
        }
        ZonesDestroy(zones);
    }
}

TEST(ZonePopulation, GroundCoverKeepsScaleOneWhateverTheLayersVariation)
{
    // Level 0 draws no scale from the generator: its cells and the records
    // handed to the path and sight builds keep scale 1 and no radius.
    CZones* zones = ZgImport(ZgOneLayer(5, 4, 1, 0.5f, 0x801, ZgSquare(-1000, -1000, 2000)));
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->m_defArray[1]->layers[0].level, 0u);
    ZonesPopulateCell(zones, 0, 1, 1);
    const ZoneCellRef cell = ZoneMapGetCell(zones, 0, 1, 1);
    ASSERT_EQ(cell.count, 5u);
    for (unsigned i = 0; i < cell.count; ++i)
        EXPECT_EQ(cell.placements[i].scale, 1.0f) << i;
    const std::vector<ZonePlacementRecord> all = ZgAll(zones, 0);
    ASSERT_GT(all.size(), 100u);
    for (const ZonePlacementRecord& r : all) {
        EXPECT_EQ(r.scale, 1.0f);
        EXPECT_EQ(r.collisionRadius, 0.0f);
    }
    ZonesDestroy(zones);
}

TEST(ZonePopulation, ClearanceLooksAtCoarserCellsTruncatingTowardZero)
{
    CZones* zones = ZgImport(ZgOneLayer(20, 4, 1, 0, 0x1, ZgSquare(-3000, -3000, 6000)));
    ZoneLayer* layer = &zones->m_defArray[1]->layers[0];
    // The clearance is set on the imported layer, and the hand-made placement points to that
    // layer.
    layer->clearance = 50;
    ZonePlacement p = {};
    p.layer = layer;
    p.position[0] = -10;
    p.position[1] = -10;
    // The cell index is given apart from the position, so a model at -10 can be filed under cell
    // 0. Mask 1 marks slot 0.
    ZoneMapStoreCell(zones, 2, 0, 0, 1, 1, &p);
    const float near[2] = {-30, -30}; // 28.3 from p: within 5 + 50
    const float far[2] = {-100, -100};
    // Level 1 cell -1 looks at level 2 cell 0 (not -1).
    EXPECT_TRUE(ZonesTestClearance(zones, near, 5, 1, -1, -1));
    // The far point is about 127 units from p, beyond the 55 allowed.
    EXPECT_FALSE(ZonesTestClearance(zones, far, 5, 1, -1, -1));
    // Level 1 cell -3 looks at level 2 cell -1, where nothing stands.
    EXPECT_FALSE(ZonesTestClearance(zones, near, 5, 1, -3, -3));
    // Quadrant 0 of level 1 cell (2, 0) looks at the left neighbour's slot 1.
    p.position[0] = 370;
    p.position[1] = 10;
    ZoneMapStoreCell(zones, 2, 0, 0, 1, 2, &p);
    const float edge[2] = {400, 10};
    // Level 1 cell 2 maps to level 2 cell 1, whose left neighbour is cell 0. The distance is 400 -
    // 370 = 30, within 55.
    EXPECT_TRUE(ZonesTestClearance(zones, edge, 5, 1, 2, 0));
    ZonesDestroy(zones);
}

TEST(ZonePopulation, ZoneLevelFlagAndTerrainTests)
{
    const TrnWorldRect rect = {s_zgRect[0], s_zgRect[1], s_zgRect[2], s_zgRect[3]};
    CTerrain* terrain = TrnCreateBlank(rect, 0);
    // Level code 32113: level -499.8, rounded to -500. The ground is at -100.
    CZones* zones = ZgImport(ZgOneLayer(20, 4, 1, 0, 0x41, ZgSquare(-3000, -3000, 6000), 32113));
    ZonesSetTerrain(zones, terrain);
    // Bit 0x40 puts models at the zone's own level, whatever the ground below them is.
    std::vector<ZonePlacementRecord> all = ZgAll(zones, 2);
    ASSERT_FALSE(all.empty());
    for (const ZonePlacementRecord& r : all)
        ASSERT_EQ(r.position[2], -500.0f);
    ZonesDestroy(zones);

    // Without the flag the model stands on the ground; the height test
    // (ground above the zone's level minus 16) leaves zones below ground
    // empty.
    zones = ZgImport(ZgOneLayer(20, 4, 1, 0, 0x1, ZgSquare(-3000, -3000, 6000), 32113));
    ZonesSetTerrain(zones, terrain);
    all = ZgAll(zones, 2);
    ASSERT_FALSE(all.empty());
    for (const ZonePlacementRecord& r : all)
        ASSERT_EQ(r.position[2], -100.0f);
    ZonesDestroy(zones);
    // With bit 0x1 cleared the height test applies. Smaller z is higher, so ground at -100 lies
    // 400 units below the zone's level.
    zones = ZgImport(ZgOneLayer(20, 4, 1, 0, 0x0, ZgSquare(-3000, -3000, 6000), 32113));
    ZonesSetTerrain(zones, terrain);
    EXPECT_TRUE(ZgAll(zones, 2).empty()); // -100 > -516: the ground is too low
    ZonesDestroy(zones);
    // The terrain is destroyed after the last zones object it was handed to.
    TrnDestroy(terrain);
}

TEST(ZonePopulation, PlacementsAgreeWithBruteForcePolygonAndSlope)
{
    const TrnWorldRect rect = {s_zgRect[0], s_zgRect[1], s_zgRect[2], s_zgRect[3]};
    CTerrain* terrain = TrnCreateBlank(rect, 0);
    // Steep ramp where x > 0 (1 unit down per unit), flat elsewhere.
    for (unsigned y = 0; y <= terrain->dims.y; ++y)
        for (unsigned x = 0; x <= terrain->dims.x; ++x) {
            float wx = s_zgRect[0] + 96.0f * float(x);
            terrain->mapMgr.heights.Cell(x, y) = wx > 0 ? -100 - wx : -100;
        }
    // The heights were written straight into the cells, so the ranges derived from them have to be
    // computed again before any query.
    terrain->mapMgr.ComputeAllRanges();
    // A concave zone, flat-only models (0x10) without height test.
    std::vector<CVec2> poly;
    std::vector<float> vertices;
    // Radii alternate between 4500 and 1500, which makes a seven-pointed star. The negative angle
    // gives the same turning direction as ZgSquare.
    for (unsigned i = 0; i < 14; ++i) {
        float a = -3.14159265f * float(i) / 7.0f;
        float r = (i & 1) ? 1500.0f : 4500.0f;
        poly.push_back({r * std::cos(a), r * std::sin(a)});
        vertices.push_back(poly.back().x);
        vertices.push_back(poly.back().y);
    }
    CZones* zones = ZgImport(ZgOneLayer(40, 0, 1, 0, 0x11, vertices));
    ZonesSetTerrain(zones, terrain);
    std::vector<ZonePlacementRecord> all = ZgAll(zones, 1);
    ASSERT_GT(all.size(), 20u);
    for (const ZonePlacementRecord& r : all) {
        CVec2 p = {r.position[0], r.position[1]};
        bool inside = false;
        float edge = 1e30f;
        for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
            const CVec2 &a = poly[i], &b = poly[j];
            // Even-odd test: an edge counts if its ends lie on different sides of p.y and it
            // crosses to the right of p. The first condition also rules out equal y values, so the
            // division has no zero divisor.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
            edge = std::min(edge, std::sqrt(MathDistSqPointSegment(p, a, b)));
        }
        EXPECT_TRUE(inside) << p.x << ", " << p.y;
        // Models keep their full radius of 40 from the outline; the small slack is for rounding.
        EXPECT_GE(edge, 40.0f - 0.01f) << p.x << ", " << p.y;
        CVec3 n;
        TrnQueryNormal(terrain, p.x, p.y, &n);
        // The squared form needs no unit normal. It allows slopes up to a tangent of about 0.578,
        // near 30 degrees; the ramp has tangent 1 and fails, 1 against 2.99.
        EXPECT_GE(double(n.z * n.z), 2.9929001331329346 * double(n.x * n.x + n.y * n.y))
            << p.x << ", " << p.y;
    }
    ZonesDestroy(zones);
    TrnDestroy(terrain);
}
