// Shores: the chunk, the wave animation and light, the strip geometry and
// the cell window around the camera, and the shore kind in a map file.
#include "tests/engine/map/maptest.h"

#include "engine/gr/gr.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grmodelint.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/map/shore/shore.h"
#include "tools/mapfile/mapshore.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

const float s_shoreMapRect[4] = {0, 0, 30720, 30720};
const char16_t s_shoreNames[] = u"surf.tga\0foam.tga\0";

struct ShoreTestDeleter
{
    void operator()(CShore* shore) const { ShoreDestroy(shore); }
};
using ShoreTestPtr = std::unique_ptr<CShore, ShoreTestDeleter>;

ShoreTestPtr ShoreTestImport(const std::vector<MapFileShoreChain>& chains,
                             const float rect[4] = s_shoreMapRect)
{
    const MapBytes bytes = MapFileShorePayload(chains);
    return ShoreTestPtr(ShoreImport(rect, unsigned(bytes.size()), bytes.data(), s_shoreNames));
}

// A coastline along y = 1000 + 50 x across the whole map, a point every
// 1,000 units.
MapFileShoreChain ShoreTestCoast(float frequency)
{
    MapFileShoreChain chain;
    chain.height = 20;
    chain.alpha = 0.8f;
    chain.frequency = frequency;
    for (float x = 500; x < 30720; x += 1000)
        chain.points.insert(chain.points.end(), {x, 1000 + x / 50});
    return chain;
}

// The model's transform applied to a point.
GrVec3 ShoreTestApply(const GrMatrix& m, unsigned stack, GrVec3 p)
{
    GrTransformPush(stack);
    GrTransformLoad(stack, m);
    GrTransformPoints(stack, false, 1, &p);
    GrTransformPop(stack, 1);
    return p;
}

unsigned ShoreTestBuilt(CShore* shore)
{
    unsigned n = 0;
    for (const ShoreCell& cell : shore->map.cells)
        n += cell.modelA ? 1 : 0;
    return n;
}

} // namespace

TEST(ShoreWaveTest, FrozenAndQuarterPhases)
{
    float alpha, v;
    ShoreWave(0.5f, &alpha, &v);
    EXPECT_FLOAT_EQ(alpha, 0.9f);
    EXPECT_FLOAT_EQ(v, 0.0625f);
    ShoreWave(0.25f, &alpha, &v);
    EXPECT_FLOAT_EQ(alpha, 0.5015625f);
    EXPECT_FLOAT_EQ(v, 1.0625f * std::sin(3.14159265f / 4) - 1);
    ShoreWave(0.0f, &alpha, &v);
    EXPECT_FLOAT_EQ(alpha, 0.5f);
    EXPECT_FLOAT_EQ(v, -1.0f);
    ShoreWave(0.999f, &alpha, &v);
    EXPECT_NEAR(alpha, 0.0f, 0.01f);
}

class ShoreImportTest : public MapTest
{
};

TEST_F(ShoreImportTest, ChainsAreReadAndBadChunksRefused)
{
    MapFileShoreChain chain;
    chain.flags = SHORE_CHAIN_LOOP;
    chain.height = 12;
    chain.alpha = 1.0f;
    chain.frequency = 0.5f;
    chain.points = {10, 20, 300, 40, 150, -60};
    chain.texture = 1;
    ShoreTestPtr shore = ShoreTestImport({chain, ShoreTestCoast(0)});
    ASSERT_TRUE(shore);
    ASSERT_EQ(shore->chains.size(), 2u);
    const ShoreChain& c = shore->chains[0];
    EXPECT_TRUE(c.loop);
    EXPECT_EQ(c.height, 12);
    EXPECT_EQ(c.frequency, 0.5f);
    EXPECT_EQ(c.texture, u"foam.tga");
    EXPECT_EQ(c.points.size(), 3u);
    EXPECT_EQ(c.bounds[0], 10);
    EXPECT_EQ(c.bounds[1], -60);
    EXPECT_EQ(c.bounds[2], 300);
    EXPECT_EQ(c.bounds[3], 40);
    EXPECT_FALSE(shore->chains[1].loop);

    // No chains: a shore that draws nothing.
    shore = ShoreTestImport({});
    ASSERT_TRUE(shore);
    EXPECT_TRUE(shore->chains.empty());
    const float eye[3] = {15000, 15000, -500};
    ShoreUpdate(shore.get(), 0.1f, 0, eye);
    TArray<HGrModel> models;
    MapVisSetAllVisible();
    ShoreRender(shore.get(), &models);
    EXPECT_EQ(models.Count(), 0u);
    EXPECT_EQ(ShoreTestBuilt(shore.get()), 0u);

    // Refused: alpha outside [0, 1], chains of 0 or 1 point, a name index
    // past the list, a wrong signature or version, a cut payload, no end
    // record.
    struct Case
    {
        const char* what;
        MapBytes bytes;
    };
    auto with = [&](auto change) {
        MapFileShoreChain bad = chain;
        change(&bad);
        return MapFileShorePayload({chain, bad});
    };
    MapBytes whole = MapFileShorePayload({chain});
    MapBytes cut(whole.begin(), whole.end() - 9);
    MapBytes noEnd(whole.begin(), whole.end() - 5);
    const Case cases[] = {
        {"alpha", with([](MapFileShoreChain* b) { b->alpha = 1.01f; })},
        {"negative alpha", with([](MapFileShoreChain* b) { b->alpha = -0.1f; })},
        {"one point", with([](MapFileShoreChain* b) {
             b->points = {1, 2};
         })},
        {"no points", with([](MapFileShoreChain* b) { b->points.clear(); })},
        {"name", with([](MapFileShoreChain* b) { b->texture = 2; })},
        {"version", MapFileShorePayload({chain}, 2)},
        {"cut", cut},
        {"no end", noEnd},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(
            ShoreImport(s_shoreMapRect, unsigned(c.bytes.size()), c.bytes.data(), s_shoreNames))
            << c.what;
    }
    MapBytes signature = whole;
    signature[0] ^= 1;
    EXPECT_FALSE(
        ShoreImport(s_shoreMapRect, unsigned(signature.size()), signature.data(), s_shoreNames));
    EXPECT_EQ(LogCount(u"chain of 1 points"), 1u);
    EXPECT_EQ(LogCount(u"chain of 0 points"), 1u);
}

TEST(ShoreStripTest, WidthAlphaAndClipping)
{
    const float cell[4] = {0, 0, 3072, 3072};
    const unsigned size[2] = {128, 256};
    std::vector<ShoreVertex> v;
    std::vector<uint16_t> indices;

    // Two points: one quad, every vertex transparent (both inner vertices
    // are chain ends); 256 texels high gives a strip 219.43 units wide.
    const CVec2 two[2] = {{100, 100}, {1100, 100}};
    ASSERT_TRUE(ShoreBuildStripVertices(cell, 2, two, 11, false, size, 1.0f, &v, &indices));
    ASSERT_EQ(v.size(), 4u);
    ASSERT_EQ(indices.size(), 6u);
    for (const ShoreVertex& vertex : v)
        EXPECT_EQ(vertex.color >> 24, 0u);
    // Inner edge at z = height - 1, the outer at half that.
    EXPECT_EQ(v[1].z, 10);
    EXPECT_EQ(v[0].z, 5);
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[1].v, 0.0f);
    // The outer edge lies to the left of the chain's way.
    EXPECT_EQ(v[0].x, 100);
    EXPECT_NEAR(v[0].y - v[1].y, 219.43f, 0.01f);
    EXPECT_NEAR(v[2].y - v[3].y, 219.43f, 0.01f);
    // u runs along the shore: 1,000 units / 96 x 112 / 128 texels.
    EXPECT_NEAR(v[3].u, MathFastSqrt(1000.0f * 1000.0f) / 96 * 112 / 128, 1e-4f);
    EXPECT_EQ(v[2].u, v[3].u);

    // Three points: the middle inner vertex carries the chain's alpha.
    const CVec2 three[3] = {{100, 100}, {1100, 100}, {2100, 300}};
    ASSERT_TRUE(ShoreBuildStripVertices(cell, 3, three, 11, false, size, 0.5f, &v, &indices));
    ASSERT_EQ(v.size(), 6u);
    unsigned opaque = 0;
    for (const ShoreVertex& vertex : v)
        if (vertex.color >> 24) {
            EXPECT_EQ(vertex.color, 0x7FFFFFFFu);
            ++opaque;
        }
    EXPECT_EQ(opaque, 1u);
    // Quads keep their corners in order: the second triangle (b, b + 2,
    // b + 3) of every quad turns the same way as a straight strip's.
    auto turn = [&](size_t q) {
        const ShoreVertex &a = v[indices[q + 3]], &c = v[indices[q + 4]], &d = v[indices[q + 5]];
        return (a.x - c.x) * (d.y - c.y) - (a.y - c.y) * (d.x - c.x);
    };
    for (size_t q = 0; q < indices.size(); q += 6)
        EXPECT_GT(turn(q), 0) << q;
    // A short segment at a sharp turn: its quad's outer corners would cross
    // over, and are untwisted.
    const CVec2 corner[5] = {{100, 100}, {1100, 100}, {1150, 100}, {1150, 1100}, {1150, 2100}};
    ASSERT_TRUE(ShoreBuildStripVertices(cell, 5, corner, 11, false, size, 1, &v, &indices));
    ASSERT_EQ(indices.size(), 24u);
    for (size_t q = 0; q < indices.size(); q += 6)
        EXPECT_GT(turn(q), 0) << q;

    // A chain that crosses the cell without a point in it adds nothing.
    const CVec2 across[2] = {{-100, 1000}, {4000, 1000}};
    EXPECT_FALSE(ShoreBuildStripVertices(cell, 2, across, 11, false, size, 1, &v, &indices));
    EXPECT_FALSE(ShoreBuildStrip(cell, 2, across, 11, false, size, 1));

    // A loop closes back to its first point: one quad per point.
    const CVec2 loop[4] = {{100, 100}, {900, 100}, {900, 900}, {100, 900}};
    ASSERT_TRUE(ShoreBuildStripVertices(cell, 4, loop, 11, true, size, 1, &v, &indices));
    EXPECT_EQ(indices.size(), 4u * 6);
    EXPECT_EQ(v.size(), 10u);
    for (size_t i = 1; i < v.size(); i += 2)
        EXPECT_EQ(v[i].color >> 24, 255u);
}

TEST(ShoreStripTest, ChainPastTheIndexLimitEndsWithAClosedQuad)
{
    // 40,000 points in one cell: more quads than 16-bit indices can name.
    // The strip stops at the limit, its last quad closed by the next point's
    // pair, and every index names a vertex written.
    const float cell[4] = {0, 0, 3072, 3072};
    const unsigned size[2] = {128, 256};
    std::vector<CVec2> chain(40000);
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = {10 + 0.07f * float(i), 1000};
    std::vector<ShoreVertex> v;
    std::vector<uint16_t> indices;
    ASSERT_TRUE(ShoreBuildStripVertices(cell, unsigned(chain.size()), chain.data(), 11, false,
                                        size, 1, &v, &indices));
    ASSERT_LE(v.size(), 0xFFFFu);
    ASSERT_GT(v.size(), 0xFFF0u);
    const size_t quads = indices.size() / 6;
    EXPECT_EQ(v.size(), 2 * quads + 2);
    for (uint16_t index : indices)
        ASSERT_LT(index, v.size());
    // The closing pair is the inner and outer vertex of the point after the
    // last quad's first.
    EXPECT_EQ(v.back().x, chain[quads].x);
    EXPECT_EQ(v.back().y, chain[quads].y);
}

TEST_F(ShoreImportTest, CellWindowFollowsTheCamera)
{
    ShoreTestPtr shore = ShoreTestImport({ShoreTestCoast(0.5f)});
    ASSERT_TRUE(shore);
    ShoreMap& map = shore->map;
    EXPECT_EQ(map.cellsX, 10);
    EXPECT_EQ(map.cellsY, 10);

    // The camera in cell 5: the window covers the whole map.
    const float eye[3] = {5 * 3072 + 100, 5 * 3072 + 100, -800};
    ShoreUpdate(shore.get(), 0, 0, eye);
    EXPECT_EQ(std::vector<int>(map.window, map.window + 4), (std::vector<int>{0, 0, 10, 10}));
    // The coast runs from y = 1010 to 1624: it lies in row 0 only.
    EXPECT_EQ(ShoreTestBuilt(shore.get()), 10u);
    EXPECT_EQ(map.builds, 100u);
    EXPECT_TRUE(ShoreMapGetCell(&map, 0, 3)->modelA);
    EXPECT_FALSE(ShoreMapGetCell(&map, 1, 3)->modelA);
    EXPECT_EQ(LogCount(u"Could not get texture dimensions for shore texture."), 1u);

    // Moving within the cell builds nothing.
    const float near[3] = {5 * 3072 + 2000, 5 * 3072 + 900, -800};
    ShoreUpdate(shore.get(), 0, 0, near);
    EXPECT_EQ(map.builds, 100u);

    // Into cell 7 of the row: the window drops columns 0 and 1 and keeps
    // the other cells' models where they were.
    const HGrModel kept = ShoreMapGetCell(&map, 0, 4)->modelA;
    const float east[3] = {7 * 3072 + 100, 5 * 3072 + 100, -800};
    ShoreUpdate(shore.get(), 0, 0, east);
    EXPECT_EQ(std::vector<int>(map.window, map.window + 4), (std::vector<int>{2, 0, 10, 10}));
    EXPECT_EQ(map.builds, 100u);
    EXPECT_EQ(ShoreMapGetCell(&map, 0, 4)->modelA, kept);
    EXPECT_FALSE(ShoreMapGetCell(&map, 0, 1));
    EXPECT_EQ(ShoreTestBuilt(shore.get()), 8u);
    // Back west: columns 0 and 1 are built again, ten cells each.
    ShoreUpdate(shore.get(), 0, 0, eye);
    EXPECT_EQ(map.builds, 120u);
    EXPECT_EQ(ShoreMapGetCell(&map, 0, 4)->modelA, kept);

    // A camera outside the map is clamped to its edge.
    const float outside[3] = {-50000, -50000, -800};
    ShoreUpdate(shore.get(), 0, 0, outside);
    EXPECT_EQ(std::vector<int>(map.window, map.window + 4), (std::vector<int>{0, 0, 5, 5}));
}

TEST_F(ShoreImportTest, WavesAnimateTheTwoCopies)
{
    ShoreTestPtr shore = ShoreTestImport({ShoreTestCoast(0), ShoreTestCoast(0.25f)});
    ASSERT_TRUE(shore);
    const float eye[3] = {3 * 3072 + 100, 3 * 3072, -800};
    ShoreUpdate(shore.get(), 1.0f, 50, eye);
    ShoreCell* cell = ShoreMapGetCell(&shore->map, 0, 3);
    ASSERT_TRUE(cell && cell->modelA && cell->modelB);
    ASSERT_EQ(cell->frequencies.size(), 2u);
    CIGrModel* a = IGrModelFromHandle(cell->modelA);
    CIGrModel* b = IGrModelFromHandle(cell->modelB);
    ASSERT_EQ(a->m_submodel.size(), 2u);
    // Model B shares A's geometry.
    EXPECT_EQ(a->m_submodel[0].geoset, b->m_submodel[0].geoset);

    // Frequency 0: both copies frozen at phase 0.5, white light.
    EXPECT_EQ(a->m_submodel[0].color, 0xE5FFFFFFu); // floor(0.9 x 255) = 229
    EXPECT_EQ(b->m_submodel[0].color, 0xE5FFFFFFu);
    const GrVec3 ta = ShoreTestApply(a->m_texTransforms[0], GR_TRANSFORM_TEXTURE, {0, 0, 0});
    const GrVec3 tb = ShoreTestApply(b->m_texTransforms[0], GR_TRANSFORM_TEXTURE, {0, 0, 0});
    EXPECT_FLOAT_EQ(ta.y, 0.0625f);
    EXPECT_FLOAT_EQ(ta.x, 0);
    EXPECT_FLOAT_EQ(tb.y, 0.0625f);
    EXPECT_FLOAT_EQ(tb.x, -0.65f);
    // Frequency 0.25 after one second: phase 0.25 for A, 0.75 for B.
    float alpha, v;
    ShoreWave(0.25f, &alpha, &v);
    EXPECT_EQ(a->m_submodel[1].color >> 24, uint32_t(std::floor(alpha * 255)));
    EXPECT_FLOAT_EQ(ShoreTestApply(a->m_texTransforms[1], GR_TRANSFORM_TEXTURE, {0, 0, 0}).y, v);
    ShoreWave(0.75f, &alpha, &v);
    EXPECT_EQ(b->m_submodel[1].color >> 24, uint32_t(std::floor(alpha * 255)));

    // Water below the zero plane (+50) leaves the strips at z = 0; water
    // at -50 lifts them.
    EXPECT_EQ(ShoreTestApply(*IGrModelGetWorldTransform(a, 0), GR_TRANSFORM_WORLD, {0, 0, 0}).z,
              0.0f);
    ShoreUpdate(shore.get(), 0, -50, eye);
    EXPECT_EQ(ShoreTestApply(*IGrModelGetWorldTransform(a, 0), GR_TRANSFORM_WORLD, {0, 0, 0}).z,
              -50.0f);
    EXPECT_EQ(ShoreTestApply(*IGrModelGetWorldTransform(b, 0), GR_TRANSFORM_WORLD, {0, 0, 0}).z,
              -50.0f);

    // The light colours the strips: sun straight above at half intensity
    // plus a quarter of ambient.
    const float down[3] = {0, 0, 1};
    const uint8_t sun[3] = {255, 200, 100}, ambient[3] = {0, 40, 255};
    ShoreSetLight(shore.get(), down, sun, 0.5f, ambient, 0.25f);
    EXPECT_EQ(shore->map.color[0], 127);
    EXPECT_EQ(shore->map.color[1], 110);
    EXPECT_EQ(shore->map.color[2], 113);
    ShoreUpdate(shore.get(), 0, 0, eye);
    EXPECT_EQ(a->m_submodel[0].color & 0xFFFFFF, 0x716E7Fu);

    // Only the cells the vis grid sees are drawn.
    TArray<HGrModel> models;
    MapVisSetAllVisible();
    ShoreRender(shore.get(), &models);
    EXPECT_GT(models.Count(), 0u);
    EXPECT_EQ(models.Count() % 2, 0u);
}

TEST_F(ShoreImportTest, MapFilesCarryShores)
{
    const uint32_t mapId = 0x34567;
    CMapFile file = MapFileSample(MAP_STAGE_BLOAT, 9216, 3072, 3, Name(mapId));
    MapFileShoreChain chain = ShoreTestCoast(1);
    file.Add(MAP_KIND_SHORE, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileShorePayload({chain}));
    file.Add(MAP_KIND_SHORE, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT,
             MapFileDepsPayload({u"surf.tga"}));
    Put(mapId, 1, file.Serialize());
    ASSERT_TRUE(MapCreate(Name(mapId).c_str(), 0, nullptr, nullptr));
    CMap* map = MapGetCurrent();
    ASSERT_TRUE(map->shore);
    EXPECT_EQ(map->shore->chains.size(), 1u);
    EXPECT_EQ(map->shore->chains[0].texture, u"surf.tga");
    const float eye[3] = {100, 100, -1000}, target[3] = {100, 200, 0}, up[3] = {0, 0, -1};
    float direction[3];
    MapUpdate(0.1f, eye, target, up, direction);
    EXPECT_GT(map->shore->map.builds, 0u);
    EXPECT_FLOAT_EQ(float(map->shore->map.time), 0.1f);
    MapDestroy();

    // A chain of one point fails the chunk: the default map stands in.
    chain.points.resize(2);
    file.Remove(MAP_KIND_SHORE, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
    file.Add(MAP_KIND_SHORE, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, MapFileShorePayload({chain}));
    Put(mapId + 1, 1, file.Serialize());
    ASSERT_TRUE(MapCreate(Name(mapId + 1).c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(MapGetCurrent()->params.x1 - MapGetCurrent()->params.x0, 6144);
    EXPECT_EQ(LogCount(u"chain of 1 points"), 1u);
    MapDestroy();
}
