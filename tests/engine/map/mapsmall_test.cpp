// The small chunk kinds: parameters, mission, light, collision and locations.
#include "engine/map/collision/collision.h"
#include "engine/map/locations/locations.h"
#include "engine/map/mapkind.h"
#include "engine/map/mapsmall.h"
#include "engine/model/model.h"
#include "tools/mapfile/mapfilelib.h"

#include <gtest/gtest.h>

namespace {

struct Rect
{
    // The low corner comes first and then the high one, the order in which MapFileParamsPayload
    // takes its edges.
    float x0, y0, x1, y1;
};

} // namespace

// Sides are multiples of 3072 and the origin stays on a multiple of it. When the number of chunks
// is odd, the extra one goes to the positive side: 9216 is three, so x runs from -3072 (one below
// zero) to 6144 (two above). A single chunk therefore starts at 0.
TEST(MapParams, CreateCentresTheChunks)
{
    struct Case
    {
        float w, h;
        Rect rect;
    };
    const Case cases[] = {{6144, 6144, {-3072, -3072, 3072, 3072}},
                          {9216, 3072, {-3072, 0, 6144, 3072}},
                          {3072, 3072, {0, 0, 3072, 3072}}};
    for (const Case& c : cases) {
        CMap map;
        const float dims[2] = {c.w, c.h};
        // Reset for every case, so that the 1 expected below must come from this call of
        // MapParamsCreate and not from the case before.
        ModelSetTextureDetail(0);
        MapParamsCreate(dims, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &map);
        EXPECT_EQ(map.params.x0, c.rect.x0);
        EXPECT_EQ(map.params.y0, c.rect.y0);
        EXPECT_EQ(map.params.x1, c.rect.x1);
        EXPECT_EQ(map.params.y1, c.rect.y1);
        EXPECT_EQ(map.params.flags, 0x03000020u);
        EXPECT_EQ(ModelGetTextureDetail(), 1u);
    }
}

TEST(MapParams, PayloadsAreCheckedAndTheDetailLevelKeptAtLeastOne)
{
    const uint32_t identity[4] = {1, 2, 3, 4};
    MapBytes good = MapFileParamsPayload(-10, -20, 30, 40, 0x00000004, identity, u"map");
    MapParams params;
    ASSERT_TRUE(MapParamsRead(unsigned(good.size()), good.data(), u"map", &params));
    // The top byte holds the detail level. It was stored as 0 and is raised to 1, while the low
    // bits (4) come through unchanged.
    EXPECT_EQ(params.flags, 0x01000004u);
    EXPECT_EQ(params.identity[2], 3u);
    // Read under another name, the identity differs.
    ASSERT_TRUE(MapParamsRead(unsigned(good.size()), good.data(), u"other", &params));
    EXPECT_NE(params.identity[2], 3u);
    // Level 4 sets the detail bit.
    MapBytes high = MapFileParamsPayload(-10, -20, 30, 40, 0x04000000, identity, u"map");
    ASSERT_TRUE(MapParamsRead(unsigned(high.size()), high.data(), u"map", &params));
    EXPECT_EQ(params.flags, 0x04000020u);

    // The bytes are the ones accepted above and only the stated size differs, so the size alone
    // must cause the refusal.
    EXPECT_FALSE(MapParamsRead(16, good.data(), u"map", &params));
    EXPECT_FALSE(MapParamsRead(40, good.data(), u"map", &params));
    MapBytes bad = good;
    bad[4] = 3;
    EXPECT_FALSE(MapParamsRead(unsigned(bad.size()), bad.data(), u"map", &params));
    // A rectangle without area is refused rather than handed to the kinds.
    MapBytes empty = MapFileParamsPayload(5, 5, 5, 40, 0, identity, u"map");
    EXPECT_FALSE(MapParamsRead(unsigned(empty.size()), empty.data(), u"map", &params));
}

TEST(MapParams, RectanglesBeyondTheLargestMapAreRefused)
{
    const uint32_t identity[4] = {};
    struct Case
    {
        Rect rect;
        bool read;
    };
    // 195,840, so the first case spans exactly MAP_MAX_SIDE both ways and shows that the limit is
    // inclusive.
    const float half = MAP_MAX_SIDE / 2;
    // Each side is held to the limit on its own, so one long side is refused even when the other
    // is 3072. In the last case floats near 1e9 lie 64 apart: the far edge rounds to 419,968 above
    // the near one, still over 391,680.
    const Case cases[] = {
        {{-half, -half, half, half}, true},
        {{0, 0, MAP_MAX_SIDE, 3072}, true},
        {{0, 0, MAP_MAX_SIDE + 1, 3072}, false},
        {{-3072, -half, 3072, half + 1}, false},
        {{-1e30f, -1e30f, 1e30f, 1e30f}, false},
        // Far from the origin, the difference of the edges is computed
        // exactly.
        {{1e9f, 0, 1e9f + 4.2e5f, 3072}, false},
    };
    for (const Case& c : cases) {
        MapBytes payload = MapFileParamsPayload(c.rect.x0, c.rect.y0, c.rect.x1, c.rect.y1, 0,
                                                identity, u"map");
        MapParams params;
        EXPECT_EQ(MapParamsRead(unsigned(payload.size()), payload.data(), u"map", &params), c.read)
            << c.rect.x0 << " " << c.rect.y0 << " " << c.rect.x1 << " " << c.rect.y1;
    }
    // The largest map, 391,680 units a side, fits the terrain and the props'
    // partition.
    EXPECT_EQ(MAP_MAX_SIDE, 391680.0f);
}

TEST(MapMission, ListsThatDoNotFitAreSkipped)
{
    const float eye[3] = {1, 2, 3}, target[3] = {4, 5, 6};
    std::vector<MapFileStart> lists[2] = {{{1, 2, 0, 3}}, {{4, 5, -127, 6}, {7, 8, 0, 9}}};
    // These are the bit patterns of 1.0f and 2.0f. Converting them as integers would give values
    // above a billion, so the check of start[2] tells a bit copy from a conversion.
    std::vector<std::pair<uint32_t, uint32_t>> list2 = {{0x3f800000, 0x40000000}};
    MapBytes full = MapFileMissionPayload(eye, target, lists, &list2);
    {
        CMap map;
        ASSERT_TRUE(MapMissionLoad(MAP_STAGE_BLOAT, u"m", 0, 0, unsigned(full.size()), full.data(),
                                   nullptr, nullptr, &map));
        EXPECT_EQ(map.mission.start[1].Count(), 2u);
        // The stored angle -127 becomes minus pi, a half turn.
        EXPECT_NEAR(map.mission.start[1][0].angle, -3.14159265f, 1e-5f);
        ASSERT_EQ(map.mission.start[2].Count(), 1u);
        EXPECT_EQ(map.mission.start[2][0].x, 1.0f); // copied bit for bit
        EXPECT_EQ(map.mission.start[2][0].y, 2.0f);
        EXPECT_EQ(map.mission.target[2], 6);
    }
    {
        // List 2 cut short: the rest still loads.
        CMap map;
        // One byte less leaves the only entry of list 2 incomplete. The load still succeeds, with
        // that list empty and the earlier ones intact.
        ASSERT_TRUE(MapMissionLoad(MAP_STAGE_BLOAT, u"m", 0, 0, unsigned(full.size() - 1),
                                   full.data(), nullptr, nullptr, &map));
        EXPECT_EQ(map.mission.start[1].Count(), 2u);
        EXPECT_EQ(map.mission.start[2].Count(), 0u);
    }
    {
        // List 0 claims more entries than follow: it is skipped and reading
        // goes on right after its count.
        MapBytes cut = full;
        cut[29] = 200;
        CMap map;
        ASSERT_TRUE(MapMissionLoad(MAP_STAGE_BLOAT, u"m", 0, 0, unsigned(cut.size()), cut.data(),
                                   nullptr, nullptr, &map));
        // Only list 0 is checked: the bytes of its skipped entry are now read as the lists that
        // follow, so their contents mean nothing here.
        EXPECT_EQ(map.mission.start[0].Count(), 0u);
    }
    CMap map;
    // These 28 bytes end before the count of list 0, changed at byte 29 above. Unlike a list cut
    // short, this fails the whole load.
    EXPECT_FALSE(
        MapMissionLoad(MAP_STAGE_BLOAT, u"m", 0, 0, 28, full.data(), nullptr, nullptr, &map));
}

TEST(MapLight, CountMustFit)
{
    MapBytes payload =
        MapFileLightPayload({{1, 2, 3, 4, 5, {6, 7, 8}, 0}, {0, 0, 0, 0, 0, {}, 255}});
    CMap map;
    // A failed load must leave map.light null; the same map then takes the full payload.
    EXPECT_FALSE(MapLightLoad(MAP_STAGE_BLOAT, u"m", 0, 0, unsigned(payload.size() - 1),
                              payload.data(), nullptr, nullptr, &map));
    EXPECT_FALSE(map.light);
    ASSERT_TRUE(MapLightLoad(MAP_STAGE_BLOAT, u"m", 0, 0, unsigned(payload.size()), payload.data(),
                             nullptr, nullptr, &map));
    ASSERT_EQ(map.light->lights.Count(), 2u);
    EXPECT_EQ(map.light->lights[0].intensity, -30.0f);
    EXPECT_EQ(map.light->lights[0].color[2], 8);
    // The stored byte maps linearly to -30 + 0.234375 per step: 0 gives -30, 128 gives 0 and 255
    // gives 29.765625.
    EXPECT_FLOAT_EQ(map.light->lights[1].intensity, 255 * 0.234375f - 30);
    MapLightDestroy(MAP_STAGE_BLOAT, &map);
    EXPECT_FALSE(map.light);
}

TEST(MapCollision, OutlinesBecomeCollisionPointsWithPortalSides)
{
    MapBytes payload =
        MapFileCollisionPayload({{{0, 0, 0}, {10, 0, 3}, {10, 10, 0}}, {{20, 20, 1}, {30, 20, 0}}});
    MapCollision* collision = CollisionParse(unsigned(payload.size()), payload.data());
    ASSERT_TRUE(collision);
    TArray<PropCollisionPoint> records;
    TArray<MapCollisionPoint> portal;
    CollisionAppendOutlines(collision, &records, &portal);
    // Three points and two points, joined in one array; the LAST flag on records 2 and 4 is what
    // separates the outlines.
    ASSERT_EQ(records.Count(), 5u);
    EXPECT_EQ(records[0].flags, 0u);
    EXPECT_EQ(records[1].flags, 0x1Cu); // flags 3: both one-way kinds
    // The link is 0x8000 plus the index of the side in the portal array, so the second flagged
    // point gets 0x8001.
    EXPECT_EQ(records[1].link, 0x8000);
    EXPECT_EQ(records[2].flags, unsigned(PROP_POINT_LAST));
    // Flag 1 alone gives 0xC; the second bit of flags 3 added the 0x10 seen in record 1.
    EXPECT_EQ(records[3].flags, 0xCu);
    EXPECT_EQ(records[3].link, 0x8001);
    EXPECT_EQ(records[4].flags, unsigned(PROP_POINT_LAST));
    // Sides: (10,0)-(10,10) and (20,20)-(30,20).
    ASSERT_EQ(portal.Count(), 4u);
    EXPECT_EQ(portal[1].y, 10);
    EXPECT_EQ(portal[3].x, 30);
    CollisionDestroy(collision);

    // Outlines that run past the payload or the point total are refused.
    EXPECT_FALSE(CollisionParse(unsigned(payload.size() - 1), payload.data()));
    MapBytes tooMany = payload;
    // The size passed is the full one here, so the refusal must come from the contents and not
    // from a short buffer.
    tooMany[7] = 4;
    EXPECT_FALSE(CollisionParse(unsigned(tooMany.size()), tooMany.data()));
    MapBytes moreOutlines = payload;
    moreOutlines[5] = 3;
    EXPECT_FALSE(CollisionParse(unsigned(moreOutlines.size()), moreOutlines.data()));
}

TEST(MapLocations, LoadNeedsTheEndTag)
{
    // The second list is empty on purpose: a list without entries must not stop the load.
    std::vector<MapFileLocation> lists[2] = {{{1, 2, 0, 0, 3, 4}}, {}};
    MapBytes payload = MapFileLocationsPayload(MAP_STAGE_BLOAT, lists);
    CMap map;
    EXPECT_FALSE(MapLocationsLoad(MAP_STAGE_BLOAT, u"m", 0, 0, unsigned(payload.size() - 5),
                                  payload.data(), nullptr, nullptr, &map));
    EXPECT_FALSE(map.locations);
    MapBytes badTag = payload;
    badTag[8] = 2;
    EXPECT_FALSE(MapLocationsLoad(MAP_STAGE_BLOAT, u"m", 0, 0, unsigned(badTag.size()),
                                  badTag.data(), nullptr, nullptr, &map));
    // The same map is used after two failed loads, which must have left nothing behind in it.
    ASSERT_TRUE(MapLocationsLoad(MAP_STAGE_BLOAT, u"m", 0, 0, unsigned(payload.size()),
                                 payload.data(), nullptr, nullptr, &map));
    ASSERT_EQ(map.locations->lists[0].Count(), 1u);
    // The angle arrives as it was stored, unlike the mission's start angles, which are converted
    // to radians.
    EXPECT_EQ(map.locations->lists[0][0].angle, 4);
    MapLocationsDestroy(MAP_STAGE_BLOAT, &map);

    // The Stripped form without its end tag does not convert.
    MapBytes stripped = MapFileLocationsPayload(MAP_STAGE_STRIP, lists);
    TArray<uint8_t> out;
    EXPECT_FALSE(MapLocationsBloat(MAP_STAGE_BLOAT, MAP_TYPE_CLIENT, unsigned(stripped.size() - 1),
                                   stripped.data(), nullptr, nullptr, nullptr, &out));
}
