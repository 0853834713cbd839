// Streaks: ring sizes, drops along the smoothed path with the tip at the
// edges, ageing, distance mode, the vertices and indices of a draw, bounds
// and the drop limit.
#include <cmath>

#include "engine/gr/effect/greffectint.h"
#include "tests/engine/gr/grtestutil.h"

class GrStreak : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        m_streak = GrStreakCreate(0);
    }

    void TearDown() override
    {
        HandleClose(m_streak);
        CGrTest::TearDown();
    }

    CIGrStreak* Ptr() const { return IGrStreakFromHandle(m_streak); }

    // Both edges move with the first point's x; the second edge is 1 above.
    void Update(unsigned emitter, float t, float x, float vx = 0)
    {
        GrStreakUpdateEmitter(m_streak, emitter, t, {x, 0, 0}, {vx, 0, 0}, {x, 0, 1}, {vx, 0, 0});
    }

    void Output(std::vector<CloudVertex>* vertices, std::vector<uint16_t>* indices,
                uint32_t drawFlags = 0)
    {
        CIGrStreak* s = Ptr();
        vertices->assign(s->GetVertexCount(), CloudVertex{});
        indices->assign(s->GetIndexCount(), 0);
        uint32_t worldSpace = 7;
        s->OutputVertices(unsigned(vertices->size()), vertices->data(), s->GetFvf(),
                          unsigned(indices->size()), indices->data(), nullptr, nullptr, &worldSpace,
                          drawFlags);
        EXPECT_EQ(worldSpace, 0u);
    }

    HGrStreak m_streak = nullptr;
};

// A first update shorter than the period leaves only the tip. With the
// drop timer at 0, 0.6 s later two drops lie on the smoothed path at
// f = 0.25/0.6 and 0.5/0.6, after the old tip (kept, being the only drop)
// and before the new tip at the edges, whose u is 1 whatever the scale.
TEST_F(GrStreak, DropsAlongThePath)
{
    unsigned e = GrStreakAddEmitter(m_streak, 1, 0.25f, 3, 0);
    EXPECT_EQ(Ptr()->m_emitters[e].ring.size(), 7u);
    Update(e, 0.1f, 0);
    EXPECT_EQ(Ptr()->GetVertexCount(), 2u);
    EXPECT_EQ(Ptr()->GetIndexCount(), 0u);
    Ptr()->m_emitters[e].dropTimer = 0;

    Update(e, 0.6f, 6);
    const GrStreakEmitter& em = Ptr()->m_emitters[e];
    ASSERT_EQ(em.count, 4u);
    EXPECT_EQ(Ptr()->m_totalSegments, 4u);
    EXPECT_NEAR(em.Drop(0).life, 0.4f, 1e-6f);
    EXPECT_EQ(em.Drop(0).first.x, 0.0f);
    const float f[2] = {0.25f / 0.6f, 0.5f / 0.6f};
    const float life[2] = {0.65f, 0.9f};
    for (unsigned i = 0; i < 2; ++i) {
        const float a = 0.75f * f[i] * f[i] - 0.25f * f[i] * f[i] * f[i];
        EXPECT_NEAR(em.Drop(1 + i).first.x, 6 * (a + f[i] / 2), 1e-5f) << i;
        EXPECT_NEAR(em.Drop(1 + i).second.z, 1, 1e-5f) << i;
        EXPECT_NEAR(em.Drop(1 + i).life, life[i], 1e-5f) << i;
    }
    EXPECT_EQ(em.Drop(3).first.x, 6.0f);
    EXPECT_EQ(em.Drop(3).life, 1.0f);

    std::vector<CloudVertex> v;
    std::vector<uint16_t> idx;
    Output(&v, &idx);
    ASSERT_EQ(v.size(), 8u);
    // u = (stamp - (emitter stamp + timer)) / lifeTime x scale + 1.
    EXPECT_NEAR(v[0].u, (0.1f - 0.6f) * 3 + 1, 1e-5f);
    EXPECT_NEAR(v[2].u, (0.25f - 0.6f) * 3 + 1, 1e-5f);
    EXPECT_NEAR(v[4].u, (0.5f - 0.6f) * 3 + 1, 1e-5f);
    EXPECT_NEAR(v[6].u, 1.0f, 1e-6f);
    EXPECT_EQ(v[6].v, 0.0f);
    EXPECT_EQ(v[7].v, 1.0f);
    EXPECT_EQ(v[2].color >> 24, uint32_t(em.Drop(1).life * 255));
    EXPECT_EQ(v[6].color, 0xFFFFFFFFu);
    const uint16_t expect[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    EXPECT_EQ(idx, std::vector<uint16_t>(expect, expect + 18));
}

// Drops fade and go; many small updates never overflow the ring, drops
// drift with their velocity, and the box covers every drop.
TEST_F(GrStreak, AgeingKeepsTheRingBounded)
{
    unsigned e = GrStreakAddEmitter(m_streak, 1, 0.25f, 1, 0);
    for (unsigned i = 0; i < 300; ++i)
        Update(e, 1 / 60.0f, float(i) / 60, 1);
    const GrStreakEmitter& em = Ptr()->m_emitters[e];
    EXPECT_LE(em.count, 7u);
    EXPECT_GE(em.count, 5u);
    for (unsigned i = 0; i + 1 < em.count; ++i) {
        EXPECT_LE(em.Drop(i).life, em.Drop(i + 1).life);
        EXPECT_GE(em.Drop(i).life, 0.0f);
        // Drifting at the edge's own speed keeps old drops at the tip.
        EXPECT_NEAR(em.Drop(i).first.x, 299 / 60.0f, 0.02f);
    }
    GrStreakUpdateBounds(m_streak);
    EXPECT_NEAR(Ptr()->m_bounds.m_boxExtent.z, 0.5f, 1e-5f);
    EXPECT_NEAR(Ptr()->m_bounds.m_center.x, 299 / 60.0f, 0.02f);
}

// By distance, an edge that does not move neither ages nor drops; moving
// it drops by distance travelled.
TEST_F(GrStreak, ByDistance)
{
    unsigned e = GrStreakAddEmitter(m_streak, 4, 1, 1, GR_STREAK_BY_DISTANCE);
    Update(e, 0.5f, 0);
    Update(e, 0.5f, 0.5f);
    Update(e, 0.5f, 0.5f);
    Update(e, 0.5f, 0.5f);
    const GrStreakEmitter& em = Ptr()->m_emitters[e];
    ASSERT_EQ(em.count, 2u);
    EXPECT_NEAR(em.Drop(0).life, 0.875f, 1e-6f);
    EXPECT_NEAR(em.dropTimer, 0.5f, 1e-6f);
    Update(e, 0.5f, 3.5f); // 3 more units: three drops
    EXPECT_EQ(em.count, 5u);
    EXPECT_NEAR(em.stamp, 3.0f, 1e-5f);
}

// Colours: the emitter colour with the fading alpha, full alpha without
// fading, halved channels on request; world texture follows the stamp.
TEST_F(GrStreak, ColorsAndWorldTexture)
{
    unsigned a = GrStreakAddEmitter(m_streak, 1, 0.5f, 2, GR_STREAK_WORLD_TEXTURE);
    unsigned b = GrStreakAddEmitter(m_streak, 1, 0.5f, 1, GR_STREAK_NO_FADE);
    GrStreakSetEmitterColor(m_streak, a, 0x80402010);
    GrStreakSetEmitterColor(m_streak, b, 0x80402010);
    for (unsigned e : {a, b}) {
        Update(e, 0, 0);
        Update(e, 0.75f, 1);
    }
    std::vector<CloudVertex> v;
    std::vector<uint16_t> idx;
    Output(&v, &idx, 0x2000);
    // Each: the old tip, the drop at 0.5 s (life 0.75), the tip at 0.75 s.
    ASSERT_EQ(v.size(), 12u);
    ASSERT_EQ(idx.size(), 24u);
    EXPECT_EQ(v[2].color, ((uint32_t(0.75f * 128) << 24 | 0x402010) >> 1) & 0x7F7F7F7F);
    EXPECT_NEAR(v[0].u, 0.0f, 1e-6f);
    EXPECT_NEAR(v[2].u, 1.0f, 1e-6f); // stamp 0.5 x scale 2
    EXPECT_NEAR(v[4].u, 1.5f, 1e-6f);
    // Emitter b: no fading; its indices start at its own vertices.
    EXPECT_EQ(v[8].color, 0x7F201008u);
    EXPECT_EQ(idx[12], 6u);
    EXPECT_DEATH(GrStreakSetEmitterColor(m_streak, 2, 0), "emitter < m_emitters.Count\\(\\)");
}

// Bounds are empty without drops; the drop limit holds over all emitters.
TEST_F(GrStreak, BoundsAndDropLimit)
{
    unsigned a = GrStreakAddEmitter(m_streak, 1e6f, 1e-3f, 1, 0);
    GrStreakUpdateBounds(m_streak);
    EXPECT_EQ(Ptr()->m_bounds.m_sphereRadius, 0.0f);
    EXPECT_EQ(Ptr()->m_emitters[a].ring.size(), GR_STREAK_MAX_DROPS);
    Update(a, 0, 0);
    Update(a, 1e4f, 5);
    EXPECT_EQ(Ptr()->m_totalSegments, GR_STREAK_MAX_DROPS);
    unsigned b = GrStreakAddEmitter(m_streak, 1, 0.25f, 1, 0);
    Update(b, 1, 0);
    EXPECT_EQ(Ptr()->m_emitters[b].count, 0u);
    Update(a, 1, 0);
    Update(b, 1, 0);
    EXPECT_LE(Ptr()->GetVertexCount(), 65536u);
    EXPECT_EQ(Ptr()->m_totalSegments, Ptr()->m_emitters[a].count + Ptr()->m_emitters[b].count);
    std::vector<CloudVertex> v;
    std::vector<uint16_t> idx;
    Output(&v, &idx);
    EXPECT_EQ(idx.back(), 2 * Ptr()->m_emitters[a].count - 3);
    GrStreakUpdateBounds(m_streak);
    EXPECT_GT(Ptr()->m_bounds.m_sphereRadius, 0.0f);
}
