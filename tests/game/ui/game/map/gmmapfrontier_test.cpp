// Frontier lines: the influence field, the traced zero line against a
// brute-force search of the same raster's sign changes, the band's side and
// visibility, closed loops, the dirty flags and the geoset split.
#include "game/ui/game/map/gmmapfrontier.h"
#include "tests/engine/gr/grtestutil.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

namespace {

class MapFrontier : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        m_device = MakeDevice();
        m_frontier = new CMapFrontier;
        MapFrontierSetFalloff(m_frontier, 20, 500, 1000, 0);
        MapFrontierSetRaster(m_frontier, 25, 0.17f, 0.18f);
    }
    void TearDown() override
    {
        MapFrontierDestroy(m_frontier);
        CGrTest::TearDown();
    }
    // The traced chains of a faction, each as its nodes in order.
    std::vector<std::vector<const MapIntercept*>> Trace(uint32_t faction)
    {
        MapRasterBounds bounds;
        EXPECT_TRUE(MapFrontierCalculateRasterBounds(m_frontier, &bounds));
        m_heads.clear();
        MapFrontierTraceChains(m_frontier, faction, bounds, &m_heads);
        std::vector<std::vector<const MapIntercept*>> chains;
        for (const MapIntercept* head : m_heads) {
            chains.emplace_back();
            for (const MapIntercept* n = head; n; n = n->next) {
                chains.back().push_back(n);
                if (n->next == head)
                    break;
            }
        }
        return chains;
    }
    // Every sign change of the raster's edges, found edge by edge.
    std::set<std::pair<long, long>> BruteForce(uint32_t faction)
    {
        MapRasterBounds b;
        EXPECT_TRUE(MapFrontierCalculateRasterBounds(m_frontier, &b));
        const float step = m_frontier->rasterStep;
        auto value = [&](unsigned i, unsigned j) {
            if (!i || !j)
                return 0.0f;
            return MapFrontierRasterSample(m_frontier, faction, b.x0 + float(i) * step,
                                           b.y0 + float(j) * step)
                .value;
        };
        std::set<std::pair<long, long>> crossings;
        for (unsigned j = 1; j <= b.rows; ++j) {
            for (unsigned i = 1; i <= b.columns; ++i) {
                const float v = value(i, j), below = value(i, j - 1), left = value(i - 1, j);
                const float x = b.x0 + float(i) * step, y = b.y0 + float(j) * step;
                if (below * v < 0)
                    crossings.insert(Key(x, y - (1 + below / (v - below)) * step));
                if (left * v < 0)
                    crossings.insert(Key(x - (1 + left / (v - left)) * step, y));
            }
        }
        return crossings;
    }
    static std::pair<long, long> Key(float x, float y)
    {
        return {std::lround(x * 100), std::lround(y * 100)};
    }
    void Strips(uint32_t faction, std::vector<std::vector<MapFrontierVertex>>* vertices,
                std::vector<std::vector<uint16_t>>* indices, float textureScale = 1.0f)
    {
        MapFrontierFaction record;
        record.faction = faction;
        record.textureScale = textureScale;
        MapFrontierBuildStrips(m_frontier, record, m_heads, vertices, indices);
    }
    MapFrontierFaction* Record(uint32_t faction)
    {
        return m_frontier->factions.Find(THashKeyVal<uint32_t>(faction));
    }

    HGrDevice m_device = nullptr;
    CMapFrontier* m_frontier = nullptr;
    std::vector<MapIntercept*> m_heads;
};

} // namespace

TEST_F(MapFrontier, InfluenceFallsOff)
{
    EXPECT_FLOAT_EQ(MapFrontierInfluence(m_frontier, 0), 1.0f);
    EXPECT_FLOAT_EQ(MapFrontierInfluence(m_frontier, 50), 1 / 3.5f);
    EXPECT_FLOAT_EQ(MapFrontierInfluence(m_frontier, 200), 1 / 11.0f);
    EXPECT_FLOAT_EQ(MapFrontierInfluence(m_frontier, 500), 1 / 26.0f);
    EXPECT_FLOAT_EQ(MapFrontierInfluence(m_frontier, 750), 1 / 52.0f);
    EXPECT_EQ(MapFrontierInfluence(m_frontier, 1000), 0.0f);
    EXPECT_EQ(MapFrontierInfluence(m_frontier, 5000), 0.0f);
}

// Two control points of different factions 100 pixels apart: one line
// half-way, every sign change of the raster on it once; each faction's band
// lies on its own side and shows where the other's influence is.
TEST_F(MapFrontier, TwoPointsMeetHalfWay)
{
    MapFrontierSetControlPoint(m_frontier, 1, 0, 0, 0);
    MapFrontierSetControlPoint(m_frontier, 2, 1, 100, 0);
    for (uint32_t faction : {0u, 1u}) {
        SCOPED_TRACE(faction);
        const auto chains = Trace(faction);
        ASSERT_EQ(chains.size(), 1u);
        std::set<std::pair<long, long>> traced;
        for (const MapIntercept* n : chains[0])
            traced.insert(Key(n->x, n->y));
        EXPECT_EQ(traced.size(), chains[0].size()) << "each crossing once";
        EXPECT_EQ(traced, BruteForce(faction));
        for (const MapIntercept* n : chains[0]) {
            if (n->other > 0.17f) {
                EXPECT_NEAR(n->x, 50.0f, 0.5f);
            }
        }

        std::vector<std::vector<MapFrontierVertex>> vertices;
        std::vector<std::vector<uint16_t>> indices;
        Strips(faction, &vertices, &indices);
        ASSERT_EQ(vertices.size(), 1u);
        unsigned shown = 0;
        for (const MapFrontierVertex& v : vertices[0]) {
            if (!(v.color >> 24) || std::fabs(v.y) > 100)
                continue;
            ++shown;
            const float expected = v.v ? (faction ? 82.0f : 18.0f) : 50.0f;
            EXPECT_NEAR(v.x, expected, 1.0f) << "v " << v.v;
        }
        EXPECT_GT(shown, 8u);
        MapFrontierFreeIntercepts(m_frontier);
    }
}

// 400 pixels apart the line is still traced, but the other faction's
// influence there (1/11) stays below the threshold: no band at all.
TEST_F(MapFrontier, FarApartTheLineIsTransparent)
{
    MapFrontierSetControlPoint(m_frontier, 1, 0, 0, 0);
    MapFrontierSetControlPoint(m_frontier, 2, 1, 400, 0);
    const auto chains = Trace(0);
    ASSERT_FALSE(chains.empty());
    std::vector<std::vector<MapFrontierVertex>> vertices;
    std::vector<std::vector<uint16_t>> indices;
    Strips(0, &vertices, &indices);
    EXPECT_TRUE(vertices.empty());
    MapFrontierFreeIntercepts(m_frontier);
    HGrModel model = MapFrontierBuildFaction(m_frontier, 0);
    EXPECT_FALSE(model);
}

// A territory enclosed by another's traces one closed chain, and its strip
// ends where it began.
TEST_F(MapFrontier, EnclosedTerritoryClosesItsLoop)
{
    MapFrontierSetControlPoint(m_frontier, 1, 1, 0, 0);
    for (unsigned k = 0; k < 8; ++k) {
        const float a = float(k) * std::numbers::pi_v<float> / 4;
        MapFrontierSetControlPoint(m_frontier, 10 + k, 0, 150 * std::cos(a), 150 * std::sin(a));
    }
    const auto chains = Trace(1);
    ASSERT_EQ(chains.size(), 1u);
    const MapIntercept* head = chains[0].front();
    EXPECT_EQ(chains[0].back()->next, head) << "closed";
    std::set<std::pair<long, long>> traced;
    for (const MapIntercept* n : chains[0])
        traced.insert(Key(n->x, n->y));
    EXPECT_EQ(traced, BruteForce(1));
    std::vector<std::vector<MapFrontierVertex>> vertices;
    std::vector<std::vector<uint16_t>> indices;
    Strips(1, &vertices, &indices);
    ASSERT_EQ(vertices.size(), 1u);
    const std::vector<MapFrontierVertex>& v = vertices[0];
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[v.size() - 1].x, v[1].x);
    EXPECT_EQ(v[v.size() - 1].y, v[1].y);
    EXPECT_EQ(indices[0].size(), (v.size() - 2) / 2 * 6);
    MapFrontierFreeIntercepts(m_frontier);
}

// A control point moved by less than 0.001 changes nothing; by 0.01 every
// faction is rebuilt; a clean faction hands out its model again.
TEST_F(MapFrontier, DirtyFlags)
{
    MapFrontierSetControlPoint(m_frontier, 1, 0, 0, 0);
    MapFrontierSetControlPoint(m_frontier, 2, 1, 100, 0);
    HGrModel first = MapFrontierBuildFaction(m_frontier, 0);
    ASSERT_TRUE(first);
    const HGrModel built = Record(0)->model;
    EXPECT_EQ(Record(0)->dirty, 0u);
    MapFrontierSetControlPoint(m_frontier, 2, 1, 100.0005f, 0);
    EXPECT_EQ(Record(0)->dirty, 0u);
    HGrModel again = MapFrontierBuildFaction(m_frontier, 0);
    EXPECT_TRUE(again);
    EXPECT_EQ(Record(0)->model, built) << "not rebuilt";
    MapFrontierSetControlPoint(m_frontier, 2, 1, 100.01f, 0);
    EXPECT_EQ(Record(0)->dirty, 1u);
    MapFrontierSetFalloff(m_frontier, 20, 500, 1000, 0);
    HandleClose(first);
    HandleClose(again);
    HGrModel rebuilt = MapFrontierBuildFaction(m_frontier, 0);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(Record(0)->dirty, 0u);
    HandleClose(rebuilt);
}

// A long chain is cut into geosets below 65,536 vertices; the cut repeats
// the last pair so the band goes on without a gap, and the texture
// coordinate restarts before it leaves 1000.
TEST_F(MapFrontier, LongStripsSplitForSixteenBitIndices)
{
    const unsigned count = 40000;
    std::vector<MapIntercept> nodes(count);
    for (unsigned i = 0; i < count; ++i) {
        nodes[i].x = 0;
        nodes[i].y = float(i);
        nodes[i].dx = 1;
        nodes[i].other = 1;
        nodes[i].prev = i ? &nodes[i - 1] : nullptr;
        nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
    }
    m_heads = {&nodes[0]};
    std::vector<std::vector<MapFrontierVertex>> vertices;
    std::vector<std::vector<uint16_t>> indices;
    Strips(0, &vertices, &indices);
    ASSERT_GE(vertices.size(), 2u);
    size_t quads = 0;
    for (size_t s = 0; s < vertices.size(); ++s) {
        EXPECT_LE(vertices[s].size(), MAP_FRONTIER_VERTICES_MAX);
        for (uint16_t index : indices[s])
            ASSERT_LT(index, vertices[s].size());
        quads += indices[s].size() / 6;
        if (s) {
            const MapFrontierVertex& end = vertices[s - 1].back();
            EXPECT_EQ(vertices[s][1].y, end.y) << "set " << s << " starts where " << s - 1 << " ends";
        }
        for (const MapFrontierVertex& v : vertices[s])
            ASSERT_LE(std::fabs(v.u), 1001.0f);
    }
    EXPECT_EQ(quads, count - 1);
}

// Bounds that are not numbers are logged and the faction is left without a
// model.
TEST_F(MapFrontier, BoundsThatAreNotNumbersAreSkipped)
{
    CGrLogCapture log;
    MapFrontierSetFalloff(m_frontier, 20, 500, INFINITY, 0);
    MapFrontierSetControlPoint(m_frontier, 1, 0, 0, 0);
    MapFrontierSetControlPoint(m_frontier, 2, 1, 100, 0);
    EXPECT_FALSE(MapFrontierBuildFaction(m_frontier, 0));
    EXPECT_EQ(log.Count("NaN from CalculateRasterBounds"), 1u);
}

// Only the divided world has factions and frontiers.
TEST_F(MapFrontier, OtherWorldsHaveNone)
{
    CMapFrontier* world1 = MapFrontierCreate(1);
    TArray<HGrModel> models;
    MapFrontierFillModels(world1, &models);
    EXPECT_EQ(models.Count(), 0u);
    EXPECT_FALSE(world1->factions.Head());
    MapFrontierDestroy(world1);
}
