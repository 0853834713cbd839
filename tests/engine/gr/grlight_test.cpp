// Lights and light zones: slot assignment and its least-recently-used reuse,
// range tests, zones (exclusive, partitioned, duplicated) and the lights of
// a model.
#include <cmath>
#include <limits>

#include "tests/engine/gr/grmodeltest.h"

namespace {

const uint8_t WHITE[4] = {255, 255, 255, 255};
const float LIGHT_INF = std::numeric_limits<float>::infinity();

GrBounds BoundsAt(float x, float y, float z, float r = 1)
{
    GrBounds b;
    GrBoundsFromBox(&b, {x - r, y - r, z - r}, {x + r, y + r, z + r});
    return b;
}

} // namespace

class GrLight : public CGrModelTest
{
  protected:
    void TearDown() override
    {
        for (HGrLight light : m_lights)
            HandleClose(light);
        m_lights.clear();
        for (HGrLightZone zone : m_zones)
            HandleClose(zone);
        m_zones.clear();
        CGrModelTest::TearDown();
    }

    HGrLight Omni(HGrLightZone zone, GrVec3 at, float nearDist = LIGHT_INF, float farDist = LIGHT_INF)
    {
        HGrLight light = zone ? GrLightZoneCreateLight(zone, GR_LIGHT_OMNI, WHITE, 1)
                              : GrLightCreate(GR_LIGHT_OMNI, WHITE, 1);
        GrLightSetPosition(light, at, false);
        GrLightSetRange(light, nearDist, farDist);
        m_lights.push_back(light);
        return light;
    }

    HGrLightZone Zone(uint32_t flags)
    {
        HGrLightZone zone = GrLightZoneCreate(flags);
        m_zones.push_back(zone);
        return zone;
    }

    uint32_t Id() { return IdOf(m_device); }

    // The lights of a model with the zones, with a fresh used mask.
    bool Find(CIGrLightZone* zone, const GrBounds& b, uint32_t* mask, uint32_t* used = nullptr)
    {
        uint32_t local = 0;
        return IGrLightFindForModel(Id(), zone, nullptr, b, true, mask, used ? used : &local);
    }

    unsigned SetLightCommands()
    {
        DdiRecord::Reset();
        GrDeviceFlush(m_device); // also forgets the slots
        return DdiRecord::CountOfType(DDI_CMD_SET_LIGHT);
    }

    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
};

TEST_F(GrLight, ThirtyThreeLightsOverflowTheSlots)
{
    for (unsigned i = 0; i < 33; ++i)
        Omni(nullptr, {float(i), 0, 0});
    uint32_t mask = 0, used = 0;
    EXPECT_FALSE(Find(nullptr, BoundsAt(0, 0, 0), &mask, &used));
    EXPECT_EQ(used, 0xFFFFFFFFu);
    EXPECT_EQ(SetLightCommands(), 32u);

    GrLightDisable(m_lights[0]);
    mask = used = 0;
    EXPECT_TRUE(Find(nullptr, BoundsAt(0, 0, 0), &mask, &used));
    EXPECT_EQ(mask, 0xFFFFFFFFu);
}

TEST_F(GrLight, SlotsAreKeptUntilALightChanges)
{
    HGrLight a = Omni(nullptr, {0, 0, 0});
    Omni(nullptr, {1, 0, 0});
    uint32_t first = 0, second = 0, used = 0;
    ASSERT_TRUE(Find(nullptr, BoundsAt(0, 0, 0), &first, &used));
    const unsigned queued = IGrDeviceFromHandle(m_device)->m_queues[GR_QUEUE_FRAME].data.Count();
    EXPECT_EQ(queued, 2 * sizeof(DdiCmdSetLight));
    // A second model of the batch with the same lights: nothing is sent.
    ASSERT_TRUE(Find(nullptr, BoundsAt(0, 0, 0), &second, &used));
    EXPECT_EQ(first, second);
    EXPECT_EQ(IGrDeviceFromHandle(m_device)->m_queues[GR_QUEUE_FRAME].data.Count(), queued);

    // Lights keep their slots until forgotten; a changed light is sent again.
    ASSERT_TRUE(Find(nullptr, BoundsAt(0, 0, 0), &first));
    SetLightCommands();
    ASSERT_TRUE(Find(nullptr, BoundsAt(0, 0, 0), &first));
    const uint8_t red[4] = {0, 0, 255, 255};
    GrLightSetColor(a, red, 0.5f);
    ASSERT_TRUE(Find(nullptr, BoundsAt(0, 0, 0), &second));
    std::vector<DdiRecord::Record> sent = FlushRecords(DDI_CMD_SET_LIGHT);
    ASSERT_EQ(sent.size(), 3u); // both lights after the forget, then the changed one
    EXPECT_EQ(sent[2].Word(3), GR_LIGHT_OMNI);
    EXPECT_FLOAT_EQ(sent[2].Float(6), 0.5f); // red, third in memory order
    EXPECT_FLOAT_EQ(sent[2].Float(4), 0.0f);
}

TEST_F(GrLight, RangeDecidesWhetherALightReaches)
{
    Omni(nullptr, {0, 0, 0}, 100, 100);
    uint32_t mask = 0;
    ASSERT_TRUE(Find(nullptr, BoundsAt(150, 0, 0), &mask));
    EXPECT_EQ(mask, 0u);
    ASSERT_TRUE(Find(nullptr, BoundsAt(50, 0, 0), &mask));
    EXPECT_NE(mask, 0u);
}

TEST_F(GrLight, ZonesOfAModel)
{
    HGrLight global = Omni(nullptr, {0, 0, 0});
    HGrLightZone plain = Zone(0);
    HGrLightZone exclusive = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    Omni(plain, {0, 0, 0});
    Omni(exclusive, {0, 0, 0});
    uint32_t mask = 0;
    ASSERT_TRUE(Find(IGrLightZoneFromHandle(plain), BoundsAt(0, 0, 0), &mask));
    EXPECT_EQ(__builtin_popcount(mask), 2);
    ASSERT_TRUE(Find(IGrLightZoneFromHandle(exclusive), BoundsAt(0, 0, 0), &mask));
    EXPECT_EQ(__builtin_popcount(mask), 1);
    EXPECT_NE(mask, 1u << IGrLightZoneFromHandle(plain)->m_head->m_slot);

    // A model without a zone takes the current zone's.
    GrLightZoneSelect(exclusive);
    ASSERT_TRUE(Find(nullptr, BoundsAt(0, 0, 0), &mask));
    EXPECT_EQ(__builtin_popcount(mask), 1);
    m_zones.push_back(GrLightZoneSelectGlobal());
    ASSERT_TRUE(Find(nullptr, BoundsAt(0, 0, 0), &mask));
    EXPECT_EQ(mask,
              1u << dynamic_cast<CIGrLight*>(HandleLookup(global, HANDLE_KEY_GR_LIGHT))->m_slot);
}

TEST_F(GrLight, PartitionedZoneFindsNearbyLights)
{
    HGrLightZone zone = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    HGrLight near = Omni(zone, {100, 100, 0}, 50, 50);
    HGrLight far = Omni(zone, {2000, 2000, 0}, 50, 50);
    HGrLight sun = GrLightZoneCreateLight(zone, GR_LIGHT_DIRECTIONAL, WHITE, 1);
    m_lights.push_back(sun);
    GrLightZoneCreatePartition(zone, {0, 0, 3072, 3072}, 8);
    CIGrLightZone* z = IGrLightZoneFromHandle(zone);
    // Attenuated omni lights live in the partition, the sun in the list.
    EXPECT_EQ(z->m_head, dynamic_cast<CIGrLight*>(HandleLookup(sun, HANDLE_KEY_GR_LIGHT)));
    EXPECT_EQ(z->m_head->m_next, nullptr);

    uint32_t mask = 0;
    ASSERT_TRUE(Find(z, BoundsAt(110, 100, 0), &mask));
    EXPECT_EQ(__builtin_popcount(mask), 2); // the sun and the near light

    // An unlimited range moves the light back into the list, a finite one
    // into the partition again.
    GrLightSetRange(far, LIGHT_INF, LIGHT_INF);
    EXPECT_EQ(z->m_tail, dynamic_cast<CIGrLight*>(HandleLookup(far, HANDLE_KEY_GR_LIGHT)));
    ASSERT_TRUE(Find(z, BoundsAt(110, 100, 0), &mask));
    EXPECT_EQ(__builtin_popcount(mask), 3);
    GrLightSetRange(far, 50, 50);
    EXPECT_EQ(z->m_tail, z->m_head);
    GrLightSetPosition(near, {1000, 1000, 0}, false);
    ASSERT_TRUE(Find(z, BoundsAt(110, 100, 0), &mask));
    EXPECT_EQ(__builtin_popcount(mask), 1);

    // A duplicate has a partition over the same rectangle and its own copies.
    HGrLightZone copy = GrLightZoneDuplicate(zone);
    m_zones.push_back(copy);
    CIGrLightZone* c = IGrLightZoneFromHandle(copy);
    ASSERT_TRUE(c->m_partition);
    EXPECT_EQ(c->m_tiles, 8u);
    EXPECT_EQ(c->m_rect[2], 3072.0f);
    EXPECT_EQ(c->m_owned.Count(), 3u);
    ASSERT_TRUE(Find(c, BoundsAt(1000, 1000, 0), &mask));
    EXPECT_EQ(__builtin_popcount(mask), 2);
}

TEST_F(GrLight, DirectionAndFrameStatistic)
{
    HGrLight sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE, 2);
    m_lights.push_back(sun);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3);
    GrLightSetDirection(sun, {0, 0, -2}, true);
    auto* s = dynamic_cast<CIGrLight*>(HandleLookup(sun, HANDLE_KEY_GR_LIGHT));
    EXPECT_FLOAT_EQ(s->m_position.z, -1.0f);
    EXPECT_FLOAT_EQ(s->m_color[0], 2.0f);
    uint32_t mask;
    ASSERT_TRUE(Find(nullptr, BoundsAt(0, 0, 0), &mask));
    EXPECT_EQ(IGrLightGetReservedSlots(), 0u);
}
