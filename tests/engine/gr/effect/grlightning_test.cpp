// Lightning: firing periods and their floor, target choice, ageing with the
// one-second step limit, bounds, flicker, moving ends, the colour ramp and
// the ribbon of a draw.
#include <cmath>
#include <set>

#include "engine/gr/effect/greffectint.h"
#include "tests/engine/gr/grtestutil.h"

namespace {

const GrRange LIGHTNING_POINT = {0, 0};

} // namespace

class GrLightning : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        Rand15Seed(1);
    }

    void TearDown() override
    {
        for (HGrLightning l : m_lightning)
            HandleClose(l);
        m_lightning.clear();
        CGrTest::TearDown();
    }

    HGrLightning Make(unsigned numSegments = 1, GrRange lifetime = {10, 10}, float flicker = 0,
                      float jitter = 0)
    {
        HGrLightning l =
            GrLightningCreate(0, lifetime, flicker, numSegments, 0, 1, 0.5f, jitter, 0);
        m_lightning.push_back(l);
        return l;
    }

    static CIGrLightning* Ptr(HGrLightning l) { return IGrLightningFromHandle(l); }

    // One point source at the origin aimed at one point target at (0, 0, 9).
    static void SourceAndTarget(HGrLightning l, float period)
    {
        GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, LIGHTNING_POINT, {0, 0, 9});
        GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, period, LIGHTNING_POINT, {0, 0, 0},
                             0xFFFFFFFF);
    }

    std::vector<HGrLightning> m_lightning;
};

// A timer of 0.1 with period 0.2 fires twice in 0.5 s and keeps 0.2 (equal
// to the period does not fire); an update counts as 1 s at most.
TEST_F(GrLightning, FiringAndAgeing)
{
    HGrLightning l = Make();
    SourceAndTarget(l, 0.2f);
    Ptr(l)->m_sources[0].timer = 0.1f;
    EXPECT_TRUE(GrLightningUpdate(l, 0.5f, 1, 1));
    EXPECT_EQ(Ptr(l)->m_bolts.Count(), 2u);
    EXPECT_NEAR(Ptr(l)->m_sources[0].timer, 0.2f, 1e-6f);

    Ptr(l)->m_sources[0].timer = 0;
    GrLightningUpdate(l, 5, 1, 1); // counts as 1 s: four more bolts, 0.2 left
    EXPECT_EQ(Ptr(l)->m_bolts.Count(), 6u);
    EXPECT_NEAR(Ptr(l)->m_bolts[0].age, 1.0f, 1e-6f);

    // Disabled sources and targets fire nothing.
    const unsigned before = Ptr(l)->m_bolts.Count();
    GrLightningUpdate(l, 1, 0, 1);
    GrLightningUpdate(l, 1, 1, 0);
    EXPECT_EQ(Ptr(l)->m_bolts.Count(), before);
}

// Periods below 0.01 are floored, by the setter too, so that no update
// fires without end.
TEST_F(GrLightning, PeriodFloor)
{
    HGrLightning l = Make();
    SourceAndTarget(l, 0);
    EXPECT_EQ(Ptr(l)->m_sources[0].period, 0.01f);
    GrLightningSetSource(l, 0, GR_LIGHTNING_SHAPE_SPHERE, -1, LIGHTNING_POINT, {0, 0, 0}, 1);
    EXPECT_EQ(Ptr(l)->m_sources[0].period, 0.01f);
    Ptr(l)->m_sources[0].timer = 0;
    GrLightningUpdate(l, 1, 1, 1);
    EXPECT_GE(Ptr(l)->m_bolts.Count(), 99u);
    EXPECT_LE(Ptr(l)->m_bolts.Count(), 100u);
}

// Bolts die after their lifetime, their offsets are reused, and the bounds
// stay when the last one goes.
TEST_F(GrLightning, BoltLifeAndBounds)
{
    HGrLightning l = Make(3, {0.5f, 0.5f});
    SourceAndTarget(l, 0.8f);
    Ptr(l)->m_sources[0].timer = 0.7f;
    GrLightningUpdate(l, 0.2f, 1, 1);
    ASSERT_EQ(Ptr(l)->m_bolts.Count(), 1u);
    const GrVec2* offsets = Ptr(l)->m_bolts[0].offsets;
    GrLightningUpdate(l, 0.2f, 0, 0);
    const GrBounds bounds = Ptr(l)->m_bounds;
    EXPECT_NEAR(bounds.m_center.z, 4.5f, 1e-5f);
    EXPECT_NEAR(bounds.m_boxExtent.z, 4.5f, 1e-5f);
    EXPECT_FALSE(GrLightningUpdate(l, 0.4f, 0, 0));
    EXPECT_EQ(Ptr(l)->m_bounds.m_center.z, bounds.m_center.z);
    EXPECT_EQ(Ptr(l)->m_freeOffsets.Count(), 1u);
    Ptr(l)->m_sources[0].timer = 0.8f;
    GrLightningUpdate(l, 0.1f, 1, 1);
    ASSERT_EQ(Ptr(l)->m_bolts.Count(), 1u);
    EXPECT_EQ(Ptr(l)->m_bolts[0].offsets, offsets);
    EXPECT_EQ(Ptr(l)->m_freeOffsets.Count(), 0u);
}

// Every one of 32 targets can be struck; a 33rd is refused; a source
// strikes only targets of its mask.
TEST_F(GrLightning, TargetChoice)
{
    HGrLightning l = Make();
    for (unsigned i = 0; i < 32; ++i)
        GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, LIGHTNING_POINT, {float(i), 0, 5});
    EXPECT_EQ(Ptr(l)->m_targetBits, 0xFFFFFFFFu);
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 0.01f, LIGHTNING_POINT, {0, 0, 0},
                         0xFFFFFFFF);
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 0.01f, LIGHTNING_POINT, {0, 0, 0},
                         0x00000030);
    std::set<unsigned> struck[2];
    for (unsigned round = 0; round < 5; ++round) {
        GrLightningUpdate(l, 1, 3, 0xFFFFFFFF);
        for (unsigned i = 0; i < Ptr(l)->m_bolts.Count(); ++i) {
            const GrLightningBolt& bolt = Ptr(l)->m_bolts[i];
            struck[bolt.source].insert(bolt.target);
            EXPECT_EQ(bolt.end.x, float(bolt.target));
        }
    }
    EXPECT_EQ(struck[0].size(), 32u);
    EXPECT_EQ(struck[1], (std::set<unsigned>{4, 5}));
    EXPECT_DEATH(GrLightningAddTarget(l, 0, LIGHTNING_POINT, {0, 0, 0}),
                 "m_targets.Count\\(\\) < 32");
}

// Moving a source or target moves the ends of its live bolts; flicker
// reshapes every bolt; shapes place the ends.
TEST_F(GrLightning, MovingEndsFlickerAndShapes)
{
    HGrLightning l = Make(4, {10, 10}, 5, 0.5f);
    SourceAndTarget(l, 0.5f);
    Ptr(l)->m_sources[0].timer = 0.5f;
    GrLightningUpdate(l, 0.1f, 1, 1);
    ASSERT_EQ(Ptr(l)->m_bolts.Count(), 1u);
    GrLightningSetSource(l, 0, GR_LIGHTNING_SHAPE_SPHERE, 0.5f, LIGHTNING_POINT, {1, 2, 3}, 1);
    GrLightningSetTarget(l, 0, GR_LIGHTNING_SHAPE_SPHERE, LIGHTNING_POINT, {0, 0, 19});
    EXPECT_EQ(Ptr(l)->m_bolts[0].start.y, 2.0f);
    EXPECT_EQ(Ptr(l)->m_bolts[0].end.z, 19.0f);

    const GrVec2 before = Ptr(l)->m_bolts[0].offsets[2];
    GrLightningUpdate(l, 0.05f, 0, 0); // the flicker timer still runs
    EXPECT_EQ(Ptr(l)->m_bolts[0].offsets[2].x, before.x);
    GrLightningUpdate(l, 0.05f, 0, 0); // 0.2 s: a flicker
    EXPECT_NE(Ptr(l)->m_bolts[0].offsets[2].x, before.x);
    EXPECT_EQ(Ptr(l)->m_bolts[0].offsets[0].x, 0.0f);
    EXPECT_EQ(Ptr(l)->m_bolts[0].offsets[5].y, 0.0f);
    // Joint 2 is the midpoint: at most the jitter from the ends' mean.
    EXPECT_LE(std::fabs(Ptr(l)->m_bolts[0].offsets[2].x), 0.5f * 5 / 4);
    EXPECT_GE(Ptr(l)->m_flickerOffset, -1.0f);
    EXPECT_LE(Ptr(l)->m_flickerOffset, 1.0f);

    // A circle of radius 2 in the x-y plane around the target.
    HGrLightning c = Make();
    GrLightningAddTarget(c, GR_LIGHTNING_SHAPE_CIRCLE, {2, 2}, {0, 0, 9});
    GrLightningAddSource(c, GR_LIGHTNING_SHAPE_HEMISPHERE, 0.01f, {1, 1}, {0, 0, 0}, 1);
    GrLightningUpdate(c, 1, 1, 1);
    for (unsigned i = 0; i < Ptr(c)->m_bolts.Count(); ++i) {
        const GrLightningBolt& bolt = Ptr(c)->m_bolts[i];
        EXPECT_EQ(bolt.end.z, 9.0f);
        EXPECT_NEAR(std::hypot(bolt.end.x, bolt.end.y), 2.0f, 1e-4f);
        EXPECT_GE(bolt.start.z, 0.0f); // the hemisphere faces the target
    }
    // An unknown shape is logged and the bolt meets the position itself.
    CGrLogCapture log;
    GrLightningSetTarget(c, 0, 7, LIGHTNING_POINT, {0, 0, 9});
    EXPECT_EQ(log.Count("unknown shape 7"), 1u);
}

// The ribbon: A, two vertices per joint across the bolt facing the camera,
// B; with one segment 4 vertices and (0, 2, 1), (1, 2, 3).
TEST_F(GrLightning, Ribbon)
{
    HGrLightning l = Make(1);
    SourceAndTarget(l, 1);
    Ptr(l)->m_sources[0].timer = 1;
    GrLightningUpdate(l, 0.05f, 1, 1);
    ASSERT_EQ(Ptr(l)->m_bolts.Count(), 1u);
    CIGrLightning* p = Ptr(l);
    EXPECT_EQ(p->GetVertexCount(), 4u);
    EXPECT_EQ(p->GetIndexCount(), 6u);
    const float t0 = 0;
    const uint32_t color = 0xFF806040;
    GrLightningSetColorRamp(l, 1, &t0, &color);

    GrMatrix state[2], world;
    GrMatrixIdentity(&state[0]);
    GrMatrixIdentity(&state[1]);
    state[0].m[0][3] = -10; // the camera at (10, 0, 0)
    GrMatrixIdentity(&world);
    CloudVertex v[4];
    uint16_t idx[6];
    uint32_t worldSpace = 9;
    p->OutputVertices(4, v, 0x109, 6, idx, &world, state, &worldSpace, 0x2000);
    EXPECT_EQ(worldSpace, 0u);
    const uint16_t expectIdx[6] = {0, 2, 1, 1, 2, 3};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(idx[i], expectIdx[i]);
    // Side = (E - A) x D = (10, 0, 0) x (0, 0, 1), normalised: (0, -1, 0).
    EXPECT_NEAR(v[1].y, -0.5f, 0.01f);
    EXPECT_NEAR(v[2].y, 0.5f, 0.01f);
    EXPECT_NEAR(v[1].z, 4.5f, 1e-5f);
    EXPECT_EQ(v[0].v, 0.5f);
    EXPECT_EQ(v[3].z, 9.0f);
    // du = (L / 2) / texture length 1.
    EXPECT_NEAR(v[1].u, 4.5f, 1e-5f);
    EXPECT_NEAR(v[3].u, 9.0f, 1e-5f);
    EXPECT_EQ(v[0].color, 0x7F403020u);
}

// Colour ramps: 60 entries a second of the longest life plus one, at most
// 16; one key is one entry.
TEST_F(GrLightning, ColorRamp)
{
    HGrLightning l = Make(1, {0.05f, 0.1f});
    const float times[2] = {0, 0.1f};
    const uint32_t colors[2] = {0xFF000000, 0xFF0000C8};
    GrLightningSetColorRamp(l, 2, times, colors);
    ASSERT_EQ(Ptr(l)->m_colorTable.Count(), 7u);
    EXPECT_NEAR(Ptr(l)->m_colorRate, 60.0f, 1e-3f);
    EXPECT_EQ(Ptr(l)->m_colorTable[3], 0xFF000064u);
    HGrLightning longer = Make(1, {1, 2});
    GrLightningSetColorRamp(longer, 2, times, colors);
    EXPECT_EQ(Ptr(longer)->m_colorTable.Count(), 16u);
    EXPECT_NEAR(Ptr(longer)->m_colorRate, 7.5f, 1e-5f);
}
