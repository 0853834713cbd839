// The path chunk's bloat: a delivered map's path maps are rebuilt from its
// terrain, collision outlines, props and zone placements; the chunk reads
// back, answers searches and is the same to the byte on every build.
#include "engine/map/path/pathinputs.h"
#include "engine/map/path/pathint.h"

#include "base/rtl/riff.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapdata.h"
#include "engine/map/services/mstag.h"
#include "engine/map/terrain/terrain.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

std::mutex s_pathBloatLogLock;
std::vector<std::u16string> s_pathBloatLog;

void PathBloatLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_pathBloatLogLock);
    s_pathBloatLog.push_back(text);
}

class PathBloatTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> hold(s_pathBloatLogLock);
        s_pathBloatLog.clear();
        LogAddSink(PathBloatLogSink);
    }
    void TearDown() override
    {
        LogRemoveSink(PathBloatLogSink);
        if (m_terrain)
            TrnDestroy(m_terrain);
    }
    // Whether a logged line contains the text.
    static bool Logged(const std::u16string& part)
    {
        std::lock_guard<std::mutex> hold(s_pathBloatLogLock);
        for (const std::u16string& line : s_pathBloatLog)
            if (line.find(part) != std::u16string::npos)
                return true;
        return false;
    }

    // The data-only terrain a conversion keeps, for a 6144-unit map.
    CTerrain* Terrain(const MapFileTerrain& t)
    {
        const MapBytes bloated = MapFileTerrainBloated(t);
        static const char16_t noDeps[1] = {0};
        Progress progress;
        progress.Init(nullptr, nullptr);
        m_terrain = TrnCreate({-3072, -3072, 3072, 3072}, 0, unsigned(bloated.size()),
                              bloated.data(), noDeps, &progress, true);
        return m_terrain;
    }

    CTerrain* m_terrain = nullptr;
};

// A delivered map: the small kinds, hills with cliffs and a ridge, and a
// Stripped path chunk with start points in several regions.
MapBytes PathBloatStrippedMap(uint32_t checksum)
{
    CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 3, u"path-bloat");
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP,
             MapFileTerrainStripped(MapFileTerrainHills(64, 64)));
    MapFilePathDesc desc;
    desc.starts = {-2500, 2500, 2500, 2000, 0, -1500, 2400, -2400};
    desc.checksum = checksum;
    file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePathStripPayload(desc));
    return file.Serialize();
}

// The Bloated path chunk of a converted map file.
std::vector<uint8_t> PathBloatChunkOf(const TArray<uint8_t>& file)
{
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, file.Count(), file.Ptr());
    EXPECT_TRUE(riff);
    if (!riff)
        return {};
    const uint32_t id = MapChunkId(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &bytes));
    std::vector<uint8_t> chunk;
    if (data) {
        chunk.assign(data, data + bytes);
        RiffChunkUnlock(riff, id);
    }
    HandleClose(riff);
    return chunk;
}

bool PathBloatConvert(const MapBytes& stripped, TArray<uint8_t>* out)
{
    return MapDataConvert(u"path-bloat", unsigned(stripped.size()), stripped.data(),
                          MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, out, nullptr, nullptr);
}

struct PathBloatState
{
    PathState* path;
    explicit PathBloatState(const std::vector<uint8_t>& chunk)
        : path(PathImport(chunk.data(), unsigned(chunk.size()), nullptr))
    {
    }
    ~PathBloatState()
    {
        if (path)
            PathDestroy(path);
    }
};

PropCollisionPoint PathBloatPoint(float x, float y, uint8_t layer, uint8_t flags = 0,
                                  uint16_t link = 0, uint8_t linkLayer = 0)
{
    PropCollisionPoint p{};
    p.x = x;
    p.y = y;
    p.layer = layer;
    p.flags = flags;
    p.link = link;
    p.linkLayer = linkLayer;
    return p;
}

// A prop with one walkable layer: a platform from (1000, 1000) to (1400,
// 1400) whose west side is a portal to the ground. On the ground the prop's
// footprint is a hole whose west side is the other side of the portal.
std::vector<PropCollisionPoint> PathBloatPlatform()
{
    return {
        // Ground (map index 0).
        PathBloatPoint(1000, 1000, 0, PROP_POINT_PORTAL, 1, 1),
        PathBloatPoint(1000, 1400, 0),
        PathBloatPoint(1400, 1400, 0),
        PathBloatPoint(1400, 1000, 0),
        PathBloatPoint(1000, 1000, 0, PROP_POINT_LAST),
        // The platform (map index 1).
        PathBloatPoint(1000, 1400, 1, PROP_POINT_PORTAL, 1, 0),
        PathBloatPoint(1000, 1000, 1),
        PathBloatPoint(1400, 1000, 1),
        PathBloatPoint(1400, 1400, 1),
        PathBloatPoint(1000, 1400, 1, PROP_POINT_LAST),
        PathBloatPoint(1200, 1200, 1, IPath::IBuild::PATH_POINT_SEED),
    };
}

} // namespace

TEST_F(PathBloatTest, DeliveredMapIsRebuiltReadBackAndSearched)
{
    TArray<uint8_t> first, second;
    ASSERT_TRUE(PathBloatConvert(PathBloatStrippedMap(0), &first));
    ASSERT_TRUE(PathBloatConvert(PathBloatStrippedMap(0), &second));
    const std::vector<uint8_t> chunk = PathBloatChunkOf(first);
    ASSERT_FALSE(chunk.empty());
    // Two builds give the same bytes; the golden checksums stand for the
    // server's (the same at every optimisation level).
    EXPECT_EQ(chunk, PathBloatChunkOf(second));
    uint32_t checksum = 0;
    ASSERT_TRUE(PathBloatChecksum(chunk.data(), unsigned(chunk.size()), &checksum));
    EXPECT_EQ(checksum, 0x7921adcau) << std::hex << checksum;
    EXPECT_EQ(CrcCompute(0, chunk.data(), chunk.size()), 0x554b8a74u) << std::hex;

    {
        PathBloatState state(chunk);
        PathState* path = state.path;
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(PathGetMapCount(path), 1u);
        // The stored checksum (0) differs from the rebuilt one.
        EXPECT_FALSE(PathIsInSync(path));
        // West of the ridge to east of it: around its north end.
        const PathPoint from = {-2500, -500, 0, nullptr};
        const PathPoint to = {2500, -500, 0, nullptr};
        ASSERT_NE(FindTrapezoid(path, from), nullptr);
        ASSERT_NE(FindTrapezoid(path, to), nullptr);
        unsigned count = 0;
        PathPoint points[64];
        PathQueryFind(path, from, to, 1e9f, 64, &count, points);
        ASSERT_GE(count, 2u);
        EXPECT_EQ(points[count - 1].x, to.x);
        EXPECT_EQ(points[count - 1].y, to.y);
        float north = -1e9f;
        for (unsigned i = 0; i < count; ++i) {
            north = std::max(north, points[i].y);
        }
        EXPECT_GT(north, 1000);
    }

    // With the rebuilt checksum delivered, the map is in sync.
    TArray<uint8_t> synced;
    ASSERT_TRUE(PathBloatConvert(PathBloatStrippedMap(checksum), &synced));
    PathBloatState state(PathBloatChunkOf(synced));
    ASSERT_NE(state.path, nullptr);
    EXPECT_TRUE(PathIsInSync(state.path));

    // The map loads with its rebuilt path maps.
    CMap* map =
        MapDataLoad(MAP_TYPE_CLIENT, u"path-bloat", 0, synced.Count(), synced.Ptr(), nullptr);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->path, nullptr);
    EXPECT_EQ(PathGetMapCount(map->path), 1u);
    EXPECT_TRUE(PathIsInSync(map->path));
    MapDataDestroy(map);
}

TEST_F(PathBloatTest, PropsAndZonePlacementsAsArrays)
{
    MapFileTerrain flat;
    flat.dimsX = flat.dimsY = 64;
    flat.heights.assign(64 * 64, -100);
    PathBloatInputs in;
    in.rect[0] = -3072, in.rect[1] = -3072, in.rect[2] = 3072, in.rect[3] = 3072;
    in.terrain = Terrain(flat);
    ASSERT_NE(in.terrain, nullptr);
    const std::vector<PropCollisionPoint> points = PathBloatPlatform();
    const float portalPoints[] = {1000, 1000, 1000, 1400};
    const uint16_t owners[] = {0, 5};
    in.props.points = points.data();
    in.props.pointCount = unsigned(points.size());
    in.props.portalPoints = portalPoints;
    in.props.portalPointCount = 2;
    in.props.layerOwners = owners;
    in.props.layerOwnerCount = 2;
    const PathZonePlacement placements[] = {{-2000, -2000, 50}, {3000, 3000, 300}, {0, 0, 0}};
    in.placements = placements;
    in.placementCount = 3;

    MapFilePathDesc desc;
    desc.starts = {-1500, -1500};
    const MapBytes strip = MapFilePathStripPayload(desc);
    TArray<uint8_t> out;
    ASSERT_TRUE(PathBloat(strip.data(), unsigned(strip.size()), in, nullptr, &out));
    PathBloatState state(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()));
    PathState* path = state.path;
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(PathGetMapCount(path), 2u);
    int prop = 0, layer = 0;
    EXPECT_TRUE(PathGetProp(path, 1, &prop, &layer));
    EXPECT_EQ(prop, 5);
    EXPECT_EQ(layer, 0);
    EXPECT_EQ(PathLookupProp(path, 5, 0), 1u);

    // From the ground onto the platform through its portal.
    const PathPoint from = {-1500, -1500, 0, nullptr};
    const PathPoint to = {1300, 1200, 1, nullptr};
    unsigned count = 0;
    PathPoint route[64];
    PathQueryFind(path, from, to, 1e9f, 64, &count, route);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(route[count - 1].map, 1u);
    bool crossed = false;
    for (unsigned i = 0; i < count; ++i)
        crossed |= route[i].map == 1 && route[i].x == 1000;
    EXPECT_TRUE(crossed);

    // The obstacle grid: 6 x 6 cells; the corner placement is listed only
    // in the cells inside the map.
    EXPECT_EQ(path->staticData.gridW, 6u);
    EXPECT_EQ(path->staticData.gridH, 6u);
    EXPECT_EQ(path->staticData.obstacles.size(), 4u + 1u);
    const float rect[4] = {-3072, -3072, 3072, 3072};
    EXPECT_FALSE(PathIsPointInMap(path, rect, PathPoint{-2000, -2010, 0, nullptr}));
    EXPECT_TRUE(PathIsPointInMap(path, rect, PathPoint{-1500, -1500, 0, nullptr}));
}

TEST_F(PathBloatTest, FailuresLogAndFail)
{
    MapFileTerrain flat;
    flat.dimsX = flat.dimsY = 64;
    flat.heights.assign(64 * 64, -100);
    PathBloatInputs in;
    in.rect[0] = -3072, in.rect[1] = -3072, in.rect[2] = 3072, in.rect[3] = 3072;
    in.terrain = Terrain(flat);
    ASSERT_NE(in.terrain, nullptr);

    auto bloat = [&](const std::vector<float>& starts) {
        MapFilePathDesc desc;
        desc.starts = starts;
        const MapBytes strip = MapFilePathStripPayload(desc);
        TArray<uint8_t> out;
        return PathBloat(strip.data(), unsigned(strip.size()), in, nullptr, &out);
    };
    EXPECT_TRUE(bloat({0, 0}));
    // A start point that cannot be stored as a seed.
    EXPECT_FALSE(bloat({0, 0, 131071, 0}));
    EXPECT_TRUE(Logged(u"out of the pathing range"));
    // No start point on the terrain: nothing traced.
    EXPECT_FALSE(bloat({9000, 9000}));
    EXPECT_TRUE(Logged(u"lies outside the terrain"));
    EXPECT_TRUE(Logged(u"found no walkable ground"));

    // Props that expect more map indexes than have segments.
    const std::vector<PropCollisionPoint> points = PathBloatPlatform();
    const uint16_t owners[] = {0, 5, 5};
    in.props.points = points.data();
    in.props.pointCount = unsigned(points.size());
    in.props.layerOwners = owners;
    in.props.layerOwnerCount = 3;
    EXPECT_FALSE(bloat({0, 0}));
    EXPECT_TRUE(Logged(u"This map has 3 pathable props but only 2 pathing maps were built"));

    // Malformed Stripped chunks.
    in.props = PathPropInputs{};
    MapFilePathDesc desc;
    desc.starts = {0, 0};
    const MapBytes strip = MapFilePathStripPayload(desc);
    for (size_t cut : {size_t(0), size_t(5), size_t(12), strip.size() - 3, strip.size() - 1}) {
        TArray<uint8_t> out;
        EXPECT_FALSE(PathBloat(strip.data(), unsigned(cut), in, nullptr, &out)) << cut;
    }
    MapBytes badType = strip;
    badType[4] = 11;
    TArray<uint8_t> out;
    EXPECT_FALSE(PathBloat(badType.data(), unsigned(badType.size()), in, nullptr, &out));
    // Start points that are no numbers.
    EXPECT_FALSE(bloat({0, 0, std::nanf(""), 5, 0, INFINITY}));

    // Damaged chunks fail or bloat, and whatever bloats reads back.
    std::mt19937 rng(4521);
    for (int i = 0; i < 200; ++i) {
        MapBytes damaged = strip;
        for (int k = 0; k < 3; ++k)
            damaged[rng() % damaged.size()] = uint8_t(rng());
        TArray<uint8_t> bloated;
        if (PathBloat(damaged.data(), unsigned(damaged.size()), in, nullptr, &bloated)) {
            PathBloatState state(
                std::vector<uint8_t>(bloated.Ptr(), bloated.Ptr() + bloated.Count()));
            EXPECT_NE(state.path, nullptr) << i;
        }
    }
}
