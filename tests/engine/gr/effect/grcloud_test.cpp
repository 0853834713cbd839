// Particle clouds: birth timing along the emitter's path, the catch-up of
// long updates, planes, bounds, the particle cap, model emitters, the random
// vectors, ramps and the vertices of a draw.
#include <cmath>
#include <set>

#include "engine/gr/effect/greffectint.h"
#include "engine/gr/grperf.h"
#include "tests/engine/gr/grmodeltest.h"

namespace {

const GrRange CLOUD_ZERO = {0, 0};
const GrRange CLOUD_ONE = {1, 1};

struct CloudOptions
{
    GrRange lifetime = {2, 2};
    uint32_t flags = 0;
    float size = 1;
    GrVec3 gravity = {0, 0, 0};
};

} // namespace

class GrCloud : public CGrModelTest
{
  protected:
    void SetUp() override
    {
        CGrModelTest::SetUp();
        Rand15Seed(1);
    }

    void TearDown() override
    {
        for (HGrCloud cloud : m_clouds)
            HandleClose(cloud);
        m_clouds.clear();
        CGrModelTest::TearDown();
    }

    HGrCloud Cloud(const CloudOptions& o = {})
    {
        HGrCloud cloud =
            GrCloudCreate(0, o.size, {0, 0, 0}, o.gravity, 0, o.lifetime, 0, nullptr, o.flags);
        m_clouds.push_back(cloud);
        return cloud;
    }

    // An emitter without spread or random speed: particles start on its path
    // with the base velocity.
    static unsigned Emitter(HGrCloud cloud, float period, GrVec3 velocity = {0, 0, 0},
                            unsigned shape = GR_CLOUD_SHAPE_SPHERE, GrRange size = CLOUD_ZERO)
    {
        return GrCloudAddEmitter(cloud, shape, period, size, velocity, CLOUD_ZERO, CLOUD_ZERO,
                                 CLOUD_ZERO, CLOUD_ONE);
    }

    static void PlaceAt(HGrCloud cloud, unsigned emitter, GrVec3 at)
    {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrCloudSetEmitterTransform(cloud, emitter);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }

    static bool Update(HGrCloud cloud, float t)
    {
        const uint32_t on[4] = {1, 1, 1, 1};
        return GrCloudUpdate(cloud, t, nullptr, 4, on);
    }

    static TArray<GrParticle>& Particles(HGrCloud cloud)
    {
        return IGrCloudFromHandle(cloud)->m_particleArray;
    }

    // The draw's vertices and indices with identity world and view.
    static void Output(HGrCloud cloud, std::vector<CloudVertex>* vertices,
                       std::vector<uint16_t>* indices, uint32_t drawFlags = 0,
                       const GrMatrix* view = nullptr)
    {
        CIGrCloud* c = IGrCloudFromHandle(cloud);
        GrMatrix state[2];
        GrMatrixIdentity(&state[0]);
        GrMatrixIdentity(&state[1]);
        if (view)
            state[0] = *view;
        GrMatrix world;
        GrMatrixIdentity(&world);
        vertices->assign(c->GetVertexCount(), CloudVertex{});
        indices->assign(c->GetIndexCount(), 0);
        uint32_t worldSpace = 7;
        c->OutputVertices(unsigned(vertices->size()), vertices->data(), c->GetFvf(),
                          unsigned(indices->size()), indices->data(), &world, state, &worldSpace,
                          drawFlags);
        EXPECT_EQ(worldSpace, 1u);
    }

    std::vector<HGrCloud> m_clouds;
};

// A new emitter's first update of 0.35 s with period 0.1 gives four births,
// aged by the rest of the frame after each.
TEST_F(GrCloud, FirstUpdateBirthsAcrossTheFrame)
{
    HGrCloud cloud = Cloud();
    Emitter(cloud, 0.1f);
    EXPECT_TRUE(Update(cloud, 0.35f));
    TArray<GrParticle>& p = Particles(cloud);
    ASSERT_EQ(p.Count(), 4u);
    const float ages[4] = {0.35f, 0.25f, 0.15f, 0.05f};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(p[i].age, ages[i], 1e-5f) << i;
}

// Births spread along the emitter's motion: from rest at the previous
// position to the new one, the path is x(u) = X (2u^2 - u^3).
TEST_F(GrCloud, BirthsFollowTheEmitterPath)
{
    HGrCloud cloud = Cloud();
    unsigned e = Emitter(cloud, 0.125f);
    PlaceAt(cloud, e, {0, 0, 0});
    Update(cloud, 0.5f); // five births at rest
    Particles(cloud).Truncate(0);
    PlaceAt(cloud, e, {8, 0, 0});
    Update(cloud, 0.5f);
    TArray<GrParticle>& p = Particles(cloud);
    ASSERT_EQ(p.Count(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        float u = 0.25f * float(i + 1);
        EXPECT_NEAR(p[i].position.x, 8 * (2 * u * u - u * u * u), 1e-4f) << i;
        EXPECT_EQ(p[i].position.y, 0.0f);
    }
    EXPECT_EQ(IGrCloudFromHandle(cloud)->m_emitters[e].previousVelocity.x, 16.0f);
}

// A long update skips births whose particles would already be dead.
TEST_F(GrCloud, LongUpdateSkipsDeadBirths)
{
    HGrCloud cloud = Cloud({.lifetime = {2, 2}});
    Emitter(cloud, 0.1f);
    Update(cloud, 10);
    EXPECT_EQ(Particles(cloud).Count(), 20u);
    // Nothing dies younger than its lifetime.
    for (unsigned i = 0; i < Particles(cloud).Count(); ++i)
        EXPECT_LE(Particles(cloud)[i].age, Particles(cloud)[i].lifetime);
}

// Enable words choose the emitters; t = 0 changes nothing; with no
// particles the bounds are empty, else the box widened by 1.5 sizes.
TEST_F(GrCloud, EnablesZeroTimeAndBounds)
{
    HGrCloud cloud = Cloud({.size = 2});
    unsigned a = Emitter(cloud, 1);
    unsigned b = Emitter(cloud, 1);
    PlaceAt(cloud, a, {10, 0, 0});
    PlaceAt(cloud, b, {-10, 0, 0});
    const uint32_t enables[2] = {0, 1};
    EXPECT_FALSE(GrCloudUpdate(cloud, 0, nullptr, 2, enables));
    EXPECT_EQ(Particles(cloud).Count(), 0u);
    EXPECT_TRUE(GrCloudUpdate(cloud, 0.5f, nullptr, 2, enables));
    ASSERT_EQ(Particles(cloud).Count(), 1u);
    EXPECT_EQ(Particles(cloud)[0].position.x, -10.0f);
    const GrBounds& bounds = IGrCloudFromHandle(cloud)->m_bounds;
    EXPECT_FLOAT_EQ(bounds.m_center.x, -10.0f);
    EXPECT_FLOAT_EQ(bounds.m_boxExtent.x, 3.0f);
    // Fewer enable words than emitters: the rest stay off.
    EXPECT_TRUE(GrCloudUpdate(cloud, 0.5f, nullptr, 1, enables));
    EXPECT_EQ(Particles(cloud).Count(), 1u);
    const float age = Particles(cloud)[0].age;
    EXPECT_TRUE(GrCloudUpdate(cloud, 0, nullptr, 2, enables));
    EXPECT_EQ(Particles(cloud)[0].age, age);
    EXPECT_NEAR(GrCloudStopEmitters(cloud), 2 - age, 1e-6f);
    EXPECT_TRUE(IGrCloudFromHandle(cloud)->m_emitters.empty());
    EXPECT_FALSE(Update(cloud, 3));
    EXPECT_EQ(bounds.m_sphereRadius, 0.0f);
    EXPECT_EQ(GrCloudStopEmitters(cloud), 0.0f);
}

// A particle falls from z = 1 at 10 units a second through the plane z = 0
// within one 0.2 s step, crossing it halfway.
TEST_F(GrCloud, Obstacles)
{
    struct Case
    {
        uint32_t type;
        float damping;
        unsigned count;
        float z, vz;
    } cases[] = {
        {GR_CLOUD_OBSTACLE_KILL, 0, 0, 0, 0},         {GR_CLOUD_OBSTACLE_STOP, 0, 1, 0, 0},
        {GR_CLOUD_OBSTACLE_BOUNCE, 0, 1, 1, 10},      {GR_CLOUD_OBSTACLE_BOUNCE, 0.5f, 1, 0.5f, 5},
        {GR_CLOUD_OBSTACLE_DAMP, 0.5f, 1, -0.5f, -5},
    };
    for (const Case& c : cases) {
        HGrCloud cloud = Cloud();
        unsigned e = Emitter(cloud, 1, {0, 0, -10});
        PlaceAt(cloud, e, {0, 0, 1});
        const float plane[1][4] = {{0, 0, 1, 0}};
        GrCloudSetObstacles(cloud, 1, plane, &c.type, &c.damping);
        Update(cloud, 0.2f);
        ASSERT_EQ(Particles(cloud).Count(), c.count) << c.type;
        if (!c.count)
            continue;
        const GrParticle& p = Particles(cloud)[0];
        EXPECT_NEAR(p.position.z, c.z, 1e-5f) << c.type << " " << c.damping;
        EXPECT_NEAR(p.velocity.z, c.vz, 1e-5f) << c.type << " " << c.damping;
    }
    // A plane of unknown type is logged and left out.
    CGrLogCapture log;
    HGrCloud cloud = Cloud();
    const float plane[1][4] = {{0, 0, 1, 0}};
    const uint32_t type = 9;
    const float damping = 0;
    GrCloudSetObstacles(cloud, 1, plane, &type, &damping);
    EXPECT_EQ(IGrCloudFromHandle(cloud)->m_obstacles.Count(), 0u);
    EXPECT_EQ(log.Count("unknown type 9"), 1u);
}

// Births beyond the particle cap are dropped, and a huge update neither
// loops for long nor overflows the cap.
TEST_F(GrCloud, ParticleCap)
{
    HGrCloud cloud = Cloud({.lifetime = {100, 100}});
    Emitter(cloud, 1e-4f);
    Update(cloud, 1e6f);
    // (Counting many small periods down in floats loses a few.)
    EXPECT_LE(Particles(cloud).Count(), GR_CLOUD_MAX_PARTICLES);
    EXPECT_GE(Particles(cloud).Count(), GR_CLOUD_MAX_PARTICLES - 16);
    Update(cloud, 0.01f);
    EXPECT_EQ(Particles(cloud).Count(), GR_CLOUD_MAX_PARTICLES);
    CIGrCloud* c = IGrCloudFromHandle(cloud);
    EXPECT_LE(c->GetVertexCount(), 65536u);
}

// Emitter shapes place the births around the emitter in its own axes.
TEST_F(GrCloud, Shapes)
{
    for (unsigned shape :
         {GR_CLOUD_SHAPE_DISC, GR_CLOUD_SHAPE_LINE, GR_CLOUD_SHAPE_RECT, GR_CLOUD_SHAPE_SPHERE}) {
        HGrCloud cloud = Cloud();
        unsigned e = Emitter(cloud, 0.01f, {0, 0, 0}, shape, {1, 2});
        // The emitter's x axis along world y, its y axis along world z.
        const float r0[4] = {0, 1, 0, 5}, r1[4] = {0, 0, 1, 0}, r2[4] = {1, 0, 0, 0};
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
        GrCloudSetEmitterTransform(cloud, e);
        Update(cloud, 0.5f);
        TArray<GrParticle>& p = Particles(cloud);
        ASSERT_EQ(p.Count(), 51u); // the first update also births at its start
        for (unsigned i = 0; i < p.Count(); ++i) {
            // World offset from the emitter at (5, 0, 0).
            const GrVec3 o = {p[i].position.x - 5, p[i].position.y, p[i].position.z};
            const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
            switch (shape) {
                case GR_CLOUD_SHAPE_DISC:
                    EXPECT_NEAR(o.x, 0, 1e-5f);
                    EXPECT_GE(length, 1 - 1e-4f);
                    EXPECT_LE(length, 2 + 1e-4f);
                    break;
                case GR_CLOUD_SHAPE_LINE:
                    EXPECT_NEAR(o.x, 0, 1e-5f);
                    EXPECT_NEAR(o.z, 0, 1e-5f);
                    EXPECT_GE(o.y, 1 - 1e-4f);
                    EXPECT_LE(o.y, 2 + 1e-4f);
                    break;
                case GR_CLOUD_SHAPE_RECT:
                    EXPECT_NEAR(o.x, 0, 1e-5f);
                    EXPECT_LE(std::fabs(o.y), 2 + 1e-4f); // size max along the first axis
                    EXPECT_LE(std::fabs(o.z), 1 + 1e-4f); // size min along the second
                    break;
                default:
                    EXPECT_GE(length, 0.9f); // the fast square root is approximate
                    EXPECT_LE(length, 2.1f);
            }
        }
    }
}

// A model emitter gives births at vertices of one of its submodels (in the
// model's own space when the geometry has one group).
TEST_F(GrCloud, ModelEmitter)
{
    HGrModel box = Box(Material(2), 0, 0, 0);

    HGrCloud cloud = Cloud();
    unsigned e = Emitter(cloud, 0.01f, {0, 0, 0}, GR_CLOUD_SHAPE_MODEL, {0, 0.01f});
    const uint32_t submodel = 0;
    const uint32_t refs = IGrModelFromHandle(box)->GetRefCount();
    GrCloudSetEmitterModel(cloud, e, box, 1, &submodel);
    EXPECT_EQ(IGrModelFromHandle(box)->GetRefCount(), refs + 1);
    Update(cloud, 0.5f);
    TArray<GrParticle>& p = Particles(cloud);
    ASSERT_EQ(p.Count(), 51u);
    std::set<std::pair<bool, bool>> corners;
    for (unsigned i = 0; i < p.Count(); ++i) {
        EXPECT_LE(std::fabs(p[i].position.x), 0.52f) << i;
        EXPECT_LE(std::fabs(p[i].position.y), 0.52f) << i;
        EXPECT_NEAR(std::fabs(p[i].position.z), 0.5f, 0.02f) << i;
        corners.insert({p[i].position.x > 0.25f, p[i].position.y > 0.25f});
    }
    EXPECT_GT(corners.size(), 1u);

    // Out-of-range emitters are ignored; a submodel beyond the model is
    // logged and births fall back to the emitter's path.
    GrCloudSetEmitterModel(cloud, 5, nullptr, 1, &submodel);
    GrCloudSetEmitterTransform(cloud, 5);
    CGrLogCapture log;
    const uint32_t missing = 3;
    GrCloudSetEmitterModel(cloud, e, box, 1, &missing);
    EXPECT_EQ(IGrModelFromHandle(box)->GetRefCount(), refs + 1);
    p.Truncate(0);
    Update(cloud, 0.05f);
    ASSERT_EQ(p.Count(), 5u);
    EXPECT_EQ(p[0].position.x, 0.0f);
    EXPECT_GE(log.Count("emitter submodel 3"), 1u);
    GrCloudStopEmitters(cloud);
    EXPECT_EQ(IGrModelFromHandle(box)->GetRefCount(), refs);
}

// The random vectors: zero, a point in the ball, a direction of a drawn
// length, flipped toward a normal.
TEST_F(GrCloud, RandomVectors)
{
    GrVec3 zero = GrRandomVector({0, 0});
    EXPECT_EQ(zero.x * zero.x + zero.y * zero.y + zero.z * zero.z, 0.0f);
    for (unsigned i = 0; i < 200; ++i) {
        GrVec3 v = GrRandomVector({0, 3});
        EXPECT_LE(v.x * v.x + v.y * v.y + v.z * v.z, 9.0f);
        GrVec3 d = GrRandomHemisphereVector({2, 0}, {0, 0, 1});
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 2.0f, 0.05f);
        EXPECT_GE(d.z, 0.0f);
    }
    Rand15Seed(7);
    unsigned first = Rand15();
    Rand15Seed(7);
    EXPECT_EQ(Rand15(), first);
    for (unsigned i = 0; i < 1000; ++i)
        EXPECT_LE(Rand15(), 32767u);
    EXPECT_EQ(GrRandRangeDraw({3, 0}), 3.0f);
    EXPECT_DEATH(GrRandRangeMake({2, 1}), "range.min <= range.max");
}

// The cloud holds its rebirth cloud, counts its live particles in the
// particle counter, and stops on the preconditions its callers must keep.
TEST_F(GrCloud, ReferencesCounterAndPreconditions)
{
    HGrCloud rebirth = Cloud();
    CIGrCloud* rebirthPtr = IGrCloudFromHandle(rebirth);
    const uint32_t refs = rebirthPtr->GetRefCount();
    HGrCloud cloud = GrCloudCreate(0, 1, {0, 0, 0}, {0, 0, 0}, 0, {1, 2}, 0.5f, rebirth, 0);
    EXPECT_EQ(rebirthPtr->GetRefCount(), refs + 1);
    EXPECT_EQ(IGrCloudFromHandle(cloud)->m_rebirthProbability, 16384u);
    Emitter(cloud, 0.1f);
    Update(cloud, 0.25f);
    IGrPerfReset(1000);
    Update(cloud, 0);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_PARTICLES, GR_PERIOD_CURRENT), 3u);
    HandleClose(cloud);
    EXPECT_EQ(rebirthPtr->GetRefCount(), refs);

    const GrRange one = {1, 1};
    EXPECT_DEATH(GrCloudCreate(0, 1, {}, {}, 0, {1, 2}, 0.5f, nullptr, 0),
                 "rebirthCloudPtr \\|\\| !rebirthProbability");
    EXPECT_DEATH(GrCloudCreate(0, 1, {}, {}, 0, {0, 2}, 0, nullptr, 0), "particleLifetime.min > 0");
    EXPECT_DEATH(GrCloudAddEmitter(rebirth, 0, 0, one, {}, one, one, one, one), "period > 0");
    EXPECT_DEATH(GrCloudAddEmitter(rebirth, 0, 1, one, {}, one, one, one, {0, 1}),
                 "particleMass.min > 0");
    EXPECT_DEATH(GrCloudSetEmitterModel(rebirth, 0, nullptr, 0, nullptr),
                 "submodelCount && submodel");
    EXPECT_DEATH(GrCloudSetColorRamp(rebirth, 0, nullptr, nullptr), "rampKeyCount");
}
