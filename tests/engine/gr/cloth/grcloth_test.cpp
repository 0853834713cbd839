// Cloth: the fixed step and its accumulator, jumps, hanging under gravity
// with constraints, colliders, levels of detail, double-sided output, the
// switch, and input that does not add up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gr/cloth/clothint.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmodelint.h"
#include "tests/engine/gr/grtestutil.h"

namespace {

// A w x h sheet hanging in the x-z plane from its top row (locked), one
// unit between neighbours, one texture set (u, v) = (column, row).
struct ClothTestGrid
{
    unsigned w, h;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> pairs;
    std::vector<float> rest;

    ClothTestGrid(unsigned width, unsigned height) : w(width), h(height)
    {
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c)
                vertices.insert(vertices.end(), {float(c), 0.0f, -float(r), float(c), float(r)});
        for (unsigned r = 0; r + 1 < h; ++r) {
            for (unsigned c = 0; c + 1 < w; ++c) {
                const uint16_t a = uint16_t(r * w + c), b = uint16_t(a + 1), d = uint16_t(a + w),
                               e = uint16_t(d + 1);
                indices.insert(indices.end(), {a, d, b, b, d, e});
            }
        }
        for (unsigned r = 0; r < h; ++r) {
            for (unsigned c = 0; c < w; ++c) {
                const uint16_t a = uint16_t(r * w + c);
                if (c + 1 < w)
                    Link(a, uint16_t(a + 1));
                if (r + 1 < h)
                    Link(a, uint16_t(a + w));
            }
        }
    }
    void Link(uint16_t a, uint16_t b)
    {
        pairs.insert(pairs.end(), {a, b});
        rest.push_back(1.0f);
    }
    HGrCloth Create(uint32_t flags = 0)
    {
        HGrCloth cloth = GrClothCreate(1, w * h, vertices.data(), unsigned(indices.size()),
                                       indices.data(), w, nullptr, 1, nullptr, 0, nullptr, flags);
        if (cloth)
            GrClothSetConstraints(cloth, 0, unsigned(rest.size()),
                                  reinterpret_cast<const uint16_t(*)[2]>(pairs.data()),
                                  rest.data());
        return cloth;
    }
};

GrMatrix ClothTestFrame(float x, float y, float z)
{
    GrMatrix m;
    GrMatrixIdentity(&m);
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

const GrVec3 CLOTH_TEST_GRAVITY = {0, 0, -30.0f};

class ClothTest : public CGrTest
{
  protected:
    void TearDown() override
    {
        GrClothEnable(true);
        CGrTest::TearDown();
    }
    // Output of the whole current level through the draw callback.
    std::vector<float> Output(CIGrCloth* c, const GrMatrix& world)
    {
        const unsigned n = c->GetVertexCount();
        std::vector<float> out(size_t(n) * c->m_stride / 4);
        std::vector<uint16_t> ix(c->GetIndexCount());
        uint32_t worldSpace = 0;
        c->OutputVertices(n, out.data(), c->GetFvf(), unsigned(ix.size()), ix.data(), &world,
                          nullptr, &worldSpace, 0);
        EXPECT_EQ(worldSpace, 1u);
        return out;
    }
};

} // namespace

TEST_F(ClothTest, OneFixedStepPerUpdateAtMost)
{
    ClothTestGrid grid(3, 3);
    HGrCloth cloth = grid.Create();
    ASSERT_NE(cloth, nullptr);
    CIGrCloth* c = IGrClothFromHandle(cloth);
    const GrMatrix f = ClothTestFrame(0, 0, 10);
    const float expected[4] = {0.023333335f, 0.013333335f, 0.003333335f, 0.026666669f};
    const bool stepped[4] = {true, false, false, true};
    for (int i = 0; i < 4; ++i) {
        const GrVec3 before = c->m_cps[0].current[8];
        IGrClothStep(c, 0.01f, 4, &f, 1, 7, CLOTH_TEST_GRAVITY, 1.0f);
        EXPECT_NEAR(c->m_accumulator, expected[i], 1e-6f) << i;
        const GrVec3 after = c->m_cps[0].current[8];
        EXPECT_EQ(before.z != after.z, stepped[i]) << i;
    }
    EXPECT_EQ(c->GetModelTag(), 7u);
    // The first step placed the cloth on its frame and started it at rest.
    EXPECT_FLOAT_EQ(c->m_cps[0].current[0].z, 10.0f);
    EXPECT_EQ(c->m_resetPending, 0u);

    // A long frame still runs a single step.
    const GrVec3 before = c->m_cps[0].current[8];
    IGrClothStep(c, 1.0f, 4, &f, 1, 7, CLOTH_TEST_GRAVITY, 1.0f);
    EXPECT_EQ(c->m_accumulator, 0.0f);
    const float fall = before.z - c->m_cps[0].current[8].z;
    EXPECT_GT(fall, 0.0f);
    EXPECT_LT(fall, 0.2f);
    HandleClose(cloth);
}

TEST_F(ClothTest, HangsUnderGravityWithItsLengthsAndLockedRow)
{
    ClothTestGrid grid(4, 5);
    HGrCloth cloth = grid.Create(GR_CLOTH_NORMALIZE);
    CIGrCloth* c = IGrClothFromHandle(cloth);
    const GrMatrix f = ClothTestFrame(5, 0, 0);
    const ClothPositionSet& set = c->m_cps[0];
    // Left to hang: straight down, neighbours about one unit apart.
    for (int i = 0; i < 60; ++i)
        IGrClothStep(c, CLOTH_STEP, 8, &f, 1, 0, CLOTH_TEST_GRAVITY, 1.0f);
    for (unsigned i = 4; i < 20; ++i) {
        const GrVec3 up = set.current[i - 4];
        const GrVec3 d = {up.x - set.current[i].x, up.y - set.current[i].y,
                          up.z - set.current[i].z};
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 0.1f) << i;
        EXPECT_EQ(set.current[i].y, 0.0f) << i;
    }
    EXPECT_LT(set.current[16].z, -3.5f);
    // Unit normals, perpendicular to the sheet (along y).
    for (unsigned i = 0; i < 20; ++i)
        EXPECT_NEAR(std::fabs(c->m_normals[i].y), 1.0f, 0.05f) << i;
    // Blown sideways by a wind; the locked row stays.
    for (int i = 0; i < 30; ++i)
        IGrClothStep(c, CLOTH_STEP, 8, &f, 1, 0, GrVec3{0, 20.0f, -30.0f}, 1.0f);
    EXPECT_GT(set.current[17].y, 0.5f);
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(set.current[k].x, 5.0f + float(k)) << "locked";
        EXPECT_FLOAT_EQ(set.current[k].y, 0.0f);
        EXPECT_FLOAT_EQ(set.current[k].z, 0.0f);
    }
    // Bounds in the model's space: the frame's offset taken back out.
    EXPECT_NEAR(c->m_bounds.m_center.x, 1.5f, 0.1f);
    HandleClose(cloth);
}

TEST_F(ClothTest, JumpsWithAModelThatMovesFar)
{
    ClothTestGrid grid(3, 3);
    HGrCloth cloth = grid.Create();
    CIGrCloth* c = IGrClothFromHandle(cloth);
    GrMatrix f = ClothTestFrame(0, 0, 0);
    for (int i = 0; i < 10; ++i)
        IGrClothStep(c, CLOTH_STEP, 4, &f, 1, 0, CLOTH_TEST_GRAVITY, 1.0f);
    const GrVec3 before = c->m_cps[0].current[8];
    f = ClothTestFrame(41, 0, 0);
    IGrClothStep(c, CLOTH_STEP, 4, &f, 1, 0, GrVec3{0, 0, 0}, 1.0f);
    const ClothPositionSet& set = c->m_cps[0];
    EXPECT_NEAR(set.current[8].x, before.x + 41.0f, 0.05f);
    for (unsigned i = 0; i < 9; ++i) {
        EXPECT_EQ(set.previous[i].x, set.current[i].x) << "at rest";
        EXPECT_EQ(set.previous[i].z, set.current[i].z);
    }
    EXPECT_EQ(c->m_older.m[0][3], 41.0f);

    // A short move is no jump: its velocity becomes a wind against it, the
    // stronger the lighter (a weight of 0 counts as 1e-8).
    f = ClothTestFrame(43, 0, 0);
    IGrClothStep(c, CLOTH_STEP, 0, &f, 1, 0, GrVec3{0, 0, 0}, 0.0f);
    EXPECT_LT(set.current[8].x - set.previous[8].x, -1000.0f);
    HandleClose(cloth);
}

TEST_F(ClothTest, CollidersPushFreeVerticesOut)
{
    // One free vertex below one locked one.
    const float vertices[] = {0, 0, 0, 0, 0, 0, 0, -1, 0, 1};
    const uint16_t indices[] = {0, 1, 1};
    struct Case
    {
        uint32_t type;
        GrVec3 point, vector;
        float radius;
        GrVec3 start, expected;
    };
    const Case cases[] = {
        // A sphere of radius 1 whose centre is 0.5 below: pushed out by
        // r / ((d^2 + r^2) / 2r), the square-root-free estimate of r / d.
        {GR_CLOTH_COLLIDER_SPHERE, {0, 0, -1.5f}, {0, 0, 1}, 1.0f, {0, 0, -1}, {0, 0, -0.7f}},
        // Plane z = -0.5 facing up.
        {GR_CLOTH_COLLIDER_PLANE, {0, 0, -0.5f}, {0, 0, 2}, 0.0f, {0, 0, -1}, {0, 0, -0.5f}},
        // An upright cylinder of radius 1 through x = 0.6: pushed off its
        // axis by the same estimate.
        {GR_CLOTH_COLLIDER_CYLINDER, {0.6f, 0, -5}, {0, 0, 1}, 1.0f, {0, 0, -1}, {-0.282f, 0, -1}},
    };
    for (const Case& k : cases) {
        HGrCloth cloth =
            GrClothCreate(1, 2, vertices, 3, indices, 1, nullptr, 1, nullptr, 0, nullptr, 0);
        CIGrCloth* c = IGrClothFromHandle(cloth);
        GrClothAddCollider(cloth, k.type, 0, k.point, k.vector, k.radius);
        const GrMatrix f = ClothTestFrame(0, 0, 0);
        c->m_cps[0].current[1] = k.start;
        IGrClothStep(c, CLOTH_STEP, 1, &f, 1, 0, GrVec3{0, 0, 0}, 1.0f);
        const GrVec3 p = c->m_cps[0].current[1];
        EXPECT_NEAR(p.x, k.expected.x, 0.05f) << k.type;
        EXPECT_NEAR(p.z, k.expected.z, 0.05f) << k.type;
        EXPECT_EQ(c->m_cps[0].current[0].z, 0.0f) << "locked vertices stay";
        HandleClose(cloth);
    }
}

TEST_F(ClothTest, LevelsOfDetailShareTheirFirstVertices)
{
    ClothTestGrid grid(3, 3);
    HGrCloth cloth = grid.Create();
    CIGrCloth* c = IGrClothFromHandle(cloth);
    // Level 1: the first two rows; the third row is rebuilt by mirroring
    // the second over the first.
    const uint16_t indices[] = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5};
    std::vector<float> weights;
    std::vector<uint16_t> sources;
    for (uint16_t k = 0; k < 3; ++k) {
        weights.insert(weights.end(), {2.0f, -1.0f, 0.0f});
        sources.insert(sources.end(), {uint16_t(3 + k), k, k});
    }
    GrClothAddLod(cloth, 6, 12, indices, weights.data(), sources.data());
    ASSERT_EQ(c->m_numLodLevels, 2u);
    const GrMatrix f = ClothTestFrame(0, 0, 0);
    IGrClothStep(c, CLOTH_STEP, 4, &f, 1, 0, GrVec3{0, 0, 0}, 1.0f);
    GrClothSetLod(cloth, 5); // clamped to 1
    EXPECT_EQ(c->m_lodLevel, 1u);
    EXPECT_EQ(c->GetVertexCount(), 6u);
    EXPECT_EQ(c->GetIndexCount(), 12u);
    EXPECT_EQ(c->m_accumulator, 0.0f);
    c->m_cps[1].current[4] = {1.0f, 0.5f, -1.0f};
    GrClothSetLod(cloth, 0);
    EXPECT_EQ(c->m_lodLevel, 0u);
    const GrVec3 rebuilt = c->m_cps[0].current[7];
    EXPECT_FLOAT_EQ(rebuilt.x, 1.0f);
    EXPECT_FLOAT_EQ(rebuilt.y, 1.0f);
    EXPECT_FLOAT_EQ(rebuilt.z, -2.0f);
    EXPECT_EQ(c->m_cps[0].previous[7].y, 1.0f);
    EXPECT_EQ(c->m_normals.Count(), 9u);
    // Bad records (an index beyond the reduced level) leave one level.
    HGrCloth other = grid.Create();
    CGrLogCapture log;
    sources[4] = 6;
    GrClothAddLod(other, 6, 12, indices, weights.data(), sources.data());
    EXPECT_EQ(IGrClothFromHandle(other)->m_numLodLevels, 1u);
    EXPECT_EQ(log.Count("Cloth level of 6 vertices"), 1u);
    HandleClose(other);
    HandleClose(cloth);
}

TEST_F(ClothTest, OutputsInterpolatedBothSidesAndObeysTheSwitch)
{
    ClothTestGrid grid(10, 10);
    ASSERT_EQ(grid.indices.size(), 486u);
    grid.indices.resize(30);
    HGrCloth cloth = grid.Create(GR_CLOTH_DOUBLE_SIDED);
    CIGrCloth* c = IGrClothFromHandle(cloth);
    EXPECT_EQ(c->GetVertexCount(), 200u);
    EXPECT_EQ(c->GetIndexCount(), 60u);
    EXPECT_EQ(c->GetFvf(), GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1));
    EXPECT_EQ(c->m_ib[0][30], grid.indices[2] + 100u) << "back triangles reversed";

    const GrMatrix f = ClothTestFrame(0, 0, 0);
    IGrClothStep(c, CLOTH_STEP, 4, &f, 1, 0, CLOTH_TEST_GRAVITY, 1.0f);
    IGrClothStep(c, CLOTH_STEP, 4, &f, 1, 0, CLOTH_TEST_GRAVITY, 1.0f);
    IGrClothStep(c, 0.01f, 4, &f, 1, 0, CLOTH_TEST_GRAVITY, 1.0f); // t = 0.3
    const GrMatrix world = ClothTestFrame(100, 0, 0);
    const std::vector<float> out = Output(c, world);
    const unsigned v = 55, floats = 8;
    const GrVec3 p = c->m_cps[0].previous[v], q = c->m_cps[0].current[v];
    const float t = 1.0f - c->m_accumulator / CLOTH_STEP;
    EXPECT_NEAR(t, 0.3f, 1e-5f);
    EXPECT_NEAR(out[v * floats + 0], 100.0f + p.x + t * (q.x - p.x), 1e-4f);
    EXPECT_NEAR(out[v * floats + 2], p.z + t * (q.z - p.z), 1e-4f);
    EXPECT_EQ(out[v * floats + 6], 5.0f);
    EXPECT_EQ(out[v * floats + 7], 5.0f);
    // The back side repeats the vertices with negated normals.
    const float* back = out.data() + (100 + v) * floats;
    EXPECT_EQ(back[0], out[v * floats]);
    EXPECT_EQ(back[4], -out[v * floats + 4]);
    // Locked vertices come straight from the world matrices.
    EXPECT_EQ(out[3 * floats], 103.0f);

    GrClothEnable(false);
    EXPECT_EQ(c->GetVertexCount(), 0u);
    EXPECT_EQ(c->GetIndexCount(), 0u);
    const GrVec3 still = c->m_cps[0].current[v];
    IGrClothStep(c, 1.0f, 4, &f, 1, 0, CLOTH_TEST_GRAVITY, 1.0f);
    EXPECT_EQ(c->m_cps[0].current[v].z, still.z);
    GrClothEnable(true);
    HandleClose(cloth);
}

TEST_F(ClothTest, DrivenByAModelsTransforms)
{
    MakeDevice();
    ClothTestGrid grid(3, 4);
    HGrCloth cloth = grid.Create(GR_CLOTH_SOFT_LOCK);
    ASSERT_NE(cloth, nullptr);
    // Without its weights yet the soft lock does nothing.
    const GrMatrix identity = ClothTestFrame(0, 0, 0);
    EXPECT_EQ(Output(IGrClothFromHandle(cloth), identity)[11 * 8 + 2], -3.0f);
    std::vector<float> soft(9, 0.0f);
    soft[8] = 1.0f; // the last vertex stays on the skin
    GrClothSetSoftLock(cloth, 9, soft.data());
    HGrGeoset geometry = IGrGeometryHandle(cloth);
    HGrMaterial material = GrBuildColorMaterialEx(0xFFFFFFFF, 0, 0);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrModelSetTag(model, 0x1234);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{0, 0, 50});
    GrModelSetTransform(model, 0);
    for (int i = 0; i < 30; ++i)
        GrClothUpdate(cloth, CLOTH_STEP, 4, model, 0, CLOTH_TEST_GRAVITY, 1.0f);
    CIGrCloth* c = IGrClothFromHandle(cloth);
    EXPECT_EQ(c->GetModelTag(), 0x1234u);
    EXPECT_FLOAT_EQ(c->m_cps[0].current[0].z, 50.0f);
    EXPECT_LT(c->m_cps[0].current[11].z, 47.0f);
    const GrMatrix* w = IGrModelGetWorldTransform(IGrModelFromHandle(model), 0);
    const std::vector<float> out = Output(c, *w);
    EXPECT_NEAR(out[11 * 8 + 2], 47.0f, 1e-3f) << "soft-locked to its rest place";
    HandleClose(model);
    HandleClose(material);
    HandleClose(cloth);
}

TEST_F(ClothTest, RefusesInputThatDoesNotAddUp)
{
    CGrLogCapture log;
    ClothTestGrid grid(3, 3);
    // An index beyond the vertices, an odd index count, five texture sets.
    std::vector<uint16_t> bad = grid.indices;
    bad[4] = 9;
    EXPECT_EQ(GrClothCreate(1, 9, grid.vertices.data(), unsigned(bad.size()), bad.data(), 3,
                            nullptr, 1, nullptr, 0, nullptr, 0),
              nullptr);
    EXPECT_EQ(GrClothCreate(1, 9, grid.vertices.data(), 4, grid.indices.data(), 3, nullptr, 1,
                            nullptr, 0, nullptr, 0),
              nullptr);
    EXPECT_EQ(GrClothCreate(5, 9, grid.vertices.data(), 3, grid.indices.data(), 3, nullptr, 1,
                            nullptr, 0, nullptr, 0),
              nullptr);
    EXPECT_EQ(log.Count("refused"), 3u);

    HGrCloth cloth = grid.Create();
    CIGrCloth* c = IGrClothFromHandle(cloth);
    const uint16_t pairs[4][2] = {{0, 1}, {0, 9}, {2, 5}, {3, 4}};
    const float rest[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    GrClothSetConstraints(cloth, 0, 4, pairs, rest);
    EXPECT_EQ(c->m_cps[0].constraints.Count(), 2u);
    EXPECT_EQ(log.Count("2 of 4 constraints dropped"), 1u);
    GrClothAddCollider(cloth, 7, 0, GrVec3{}, GrVec3{0, 0, 1}, 1.0f);
    GrClothAddCollider(cloth, GR_CLOTH_COLLIDER_SPHERE, 3, GrVec3{}, GrVec3{0, 0, 1}, 1.0f);
    // Without a direction a cylinder would turn the cloth into NaNs.
    GrClothAddCollider(cloth, GR_CLOTH_COLLIDER_CYLINDER, 0, GrVec3{}, GrVec3{0, 0, 0}, 1.0f);
    GrClothAddCollider(cloth, GR_CLOTH_COLLIDER_SPHERE, 0, GrVec3{}, GrVec3{0, 0, 1}, NAN);
    EXPECT_EQ(c->m_colliders.Count(), 0u);
    // Soft-lock weights that do not match the unlocked vertices.
    const float weights[2] = {0.5f, 0.5f};
    GrClothSetSoftLock(cloth, 2, weights);
    EXPECT_EQ(c->m_flags & GR_CLOTH_SOFT_LOCK, 0u);
    EXPECT_EQ(log.Count("2 weights for 6 unlocked"), 1u);
    // A sphere needs no direction.
    GrClothAddCollider(cloth, GR_CLOTH_COLLIDER_SPHERE, 0, GrVec3{}, GrVec3{0, 0, 0}, 1.0f);
    EXPECT_EQ(c->m_colliders.Count(), 1u);
    // A model with too few transforms for the cloth leaves it where it is.
    const uint32_t groups[3] = {2, 0, 0};
    HGrCloth twoGroups = GrClothCreate(1, 9, grid.vertices.data(), 3, grid.indices.data(), 3,
                                       groups, 2, nullptr, 0, nullptr, 0);
    ASSERT_NE(twoGroups, nullptr);
    EXPECT_EQ(log.Count("beyond its 2 groups"), 1u);
    CIGrCloth* t = IGrClothFromHandle(twoGroups);
    GrClothAddCollider(twoGroups, GR_CLOTH_COLLIDER_PLANE, 1, GrVec3{}, GrVec3{0, 0, 1}, 0.0f);
    const GrMatrix f = ClothTestFrame(0, 0, 0);
    IGrClothStep(t, CLOTH_STEP, 4, &f, 1, 0, CLOTH_TEST_GRAVITY, 1.0f);
    EXPECT_EQ(t->m_resetPending, 1u);
    HandleClose(twoGroups);
    HandleClose(cloth);
}

TEST(ClothSort, ConstraintsSortByBothIndices)
{
    ClothTestGrid grid(2, 2);
    HGrCloth cloth = grid.Create();
    const uint16_t pairs[6][2] = {{3, 1}, {0, 2}, {1, 0}, {0, 1}, {3, 0}, {1, 3}};
    const float rest[6] = {1, 2, 3, 4, 5, 6};
    GrClothSetConstraints(cloth, 0, 6, pairs, rest);
    const TArray<ClothConstraint>& k = IGrClothFromHandle(cloth)->m_cps[0].constraints;
    const uint32_t expected[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 3}, {3, 0}, {3, 1}};
    ASSERT_EQ(k.Count(), 6u);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(k[i].first, expected[i][0]) << i;
        EXPECT_EQ(k[i].second, expected[i][1]) << i;
    }
    HandleClose(cloth);
}
