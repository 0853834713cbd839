// Geometry sets: creation and its checks of content, new indices, group
// bounds, the back end's callbacks, sweeps and gathering; dynasets.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/rtlmem.h"
#include "tests/engine/gr/grmodeltest.h"

namespace {

// Serves as "no hit yet". The sweeps only replace the distance with a nearer one, so a value still
// infinite afterwards means a miss.
const float INF = std::numeric_limits<float>::infinity();

// Matches GR_FVF_POSITION | GR_FVF_GROUP: three floats, then the 32-bit group number, 16 bytes
// without padding. Arrays of it go to creation as raw vertex data, so the order and sizes of the
// fields must not change.
struct PG
{
    float x, y, z;
    uint32_t group;
};

} // namespace

// Gives each test a device and an identity world transform. The sweeps read the world stack, so a
// transform left on it would shift every expected distance.
class GrGeoset : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        MakeDevice();
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }
};

TEST_F(GrGeoset, CreationDefaultsAndGroups)
{
    const float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t idx[3] = {0, 1, 2};
    // With no group field and a group count of 0, creation supplies a single group that holds all
    // 3 vertices and uses transform 0.
    HGrGeoset plain =
        GrGeosetCreateGrouped(3, GR_FVF_POSITION, p, 3, idx, 0, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(plain);
    CIGrGeoset* g = IGrGeosetFromHandle(plain);
    EXPECT_EQ(IGrGeosetGetGroupCount(g), 1u);
    EXPECT_EQ(IGrGeosetGetTransformsNeeded(g), 1u);
    EXPECT_EQ(g->m_data->m_transformIndex[0], 0u);
    EXPECT_EQ(g->m_data->m_groupVertexCount[0], 3u);

    // Grouped, without transform data: every group blends transform 0.
    const PG v[4] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 2}};
    // The groups hold 1, 2 and 1 vertices. The null transform counts and indices are what make
    // each group fall back to one transform with index 0.
    HGrGeoset grouped = GrGeosetCreateGrouped(4, GR_FVF_POSITION | GR_FVF_GROUP, v, 3, idx, 3,
                                              nullptr, 0, nullptr, 0);
    ASSERT_TRUE(grouped);
    g = IGrGeosetFromHandle(grouped);
    EXPECT_EQ(IGrGeosetGetGroupCount(g), 3u);
    EXPECT_EQ(g->m_data->m_groupVertexCount[1], 2u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(g->m_data->m_groupTransformCount[i], 1u);
        EXPECT_EQ(g->m_data->m_transformIndex[i], 0u);
    }
    // One entry per group, so the array needs room for 3. Group 1 spans x from 1 to 2 and centres
    // on 1.5; group 2 is the single point at x = 3.
    GrBounds bounds[3];
    IGrGeosetComputeGroupBounds(g, bounds);
    EXPECT_FLOAT_EQ(bounds[1].m_center.x, 1.5f);
    EXPECT_FLOAT_EQ(bounds[2].m_center.x, 3.0f);

    // Adopted blocks from the tracked allocator.
    auto* ownIdx = static_cast<uint16_t*>(MEM_ALLOC(6));
    ownIdx[0] = 2, ownIdx[1] = 1, ownIdx[2] = 0;
    // 36 bytes are 3 vertices of 3 floats, just as the 6 bytes above are 3 indices of 16 bits.
    auto* ownVerts = static_cast<float*>(MEM_ALLOC(36));
    std::memcpy(ownVerts, p, 36);
    // The adopt flags hand both blocks to the geoset, so the test frees neither. That is why they
    // come from MEM_ALLOC and not from the stack arrays used above.
    HGrGeoset adopted = GrGeosetCreate(3, GR_FVF_POSITION, ownVerts, 3, ownIdx,
                                       GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    ASSERT_TRUE(adopted);
    // The reversed order tells the adopted indices apart from idx, whose first entry is 0.
    EXPECT_EQ(IGrGeosetFromHandle(adopted)->m_data->m_index[0], 2u);

    // The back end reads them by id.
    unsigned count, active, vertexCount;
    const uint16_t* indices;
    const void* vertices;
    uint32_t fvf;
    uint32_t id = IGrGeosetFromHandle(grouped)->m_id;
    DdiGeosetGetIndices(id, &count, &indices, &active);
    DdiGeosetGetVertices(id, &vertexCount, &vertices, &fvf);
    EXPECT_EQ(count, 3u);
    // All 4 vertices are active after creation, although the indices reach no further than vertex
    // 2.
    EXPECT_EQ(active, 4u);
    EXPECT_EQ(vertexCount, 4u);
    EXPECT_EQ(fvf, GR_FVF_POSITION | GR_FVF_GROUP);
    HandleClose(plain);
    HandleClose(grouped);
    HandleClose(adopted);
}

// Content decides indices and group fields: out of range, nothing is made.
TEST_F(GrGeoset, ContentOutOfRangeIsRejectedAndLogged)
{
    // Must exist before the first refused call, or its message would not be counted.
    CGrLogCapture log;
    const float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t bad[3] = {0, 1, 3};
    EXPECT_FALSE(GrGeosetCreate(3, GR_FVF_POSITION, p, 3, bad, 0));
    // The message gives the position (2), the number of indices (3) and the offending value (3).
    // With 3 vertices the valid values are 0 to 2.
    EXPECT_EQ(log.Count("index 2 of 3 is 3, beyond the 3 vertices"), 1u);

    // The same bad indices are refused when handed over with the adopt flag too. The test does not
    // free the block after the call.
    auto* adopted = static_cast<uint16_t*>(MEM_ALLOC(6));
    std::memcpy(adopted, bad, 6);
    EXPECT_FALSE(GrGeosetCreate(3, GR_FVF_POSITION, p, 3, adopted, GR_GEOSET_ADOPT_INDICES));

    // No indices are passed, so the group number alone causes the refusal: with 2 groups only 0
    // and 1 are valid.
    const PG v[2] = {{0, 0, 0, 0}, {1, 0, 0, 5}};
    EXPECT_FALSE(GrGeosetCreateGrouped(2, GR_FVF_POSITION | GR_FVF_GROUP, v, 0, nullptr, 2, nullptr,
                                       0, nullptr, 0));
    EXPECT_EQ(log.Count("vertex 1 names group 5 of 2"), 1u);

    const uint16_t good[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, p, 3, good, 0);
    ASSERT_TRUE(geoset);
    // A duplicate's indices are checked against the source's 3 vertices, so index 3 fails here as
    // it does at creation.
    EXPECT_FALSE(GrGeosetDuplicateWithIndices(geoset, 3, bad, 0));
    // The indices themselves are valid, but the highest is 2, which needs at least 3 active
    // vertices and not 2.
    EXPECT_FALSE(GrGeosetSetIndices(geoset, 3, good, 2, 0));
    // A refused change leaves the geoset as it was, with all 3 vertices active.
    EXPECT_EQ(IGrGeosetFromHandle(geoset)->m_data->m_activeVertexCount, 3u);
    HandleClose(geoset);
}

TEST_F(GrGeoset, NewIndicesChooseActiveGroups)
{
    // Ten vertices per group in ascending group order: group 0 has vertices 0 to 9, group 1 has 10
    // to 19 and group 2 has 20 to 29.
    std::vector<PG> v;
    for (uint32_t g = 0; g < 3; ++g)
        for (unsigned i = 0; i < 10; ++i)
            v.push_back({float(i), float(g), 0, g});
    std::vector<uint16_t> idx;
    // Steps through i = 0, 3, ... 27 and so makes 10 triangles, 30 indices. The casts are needed
    // because i + 1 is an int, which a braced list will not narrow.
    for (uint16_t i = 0; i + 2 < 30; i = uint16_t(i + 3))
        idx.insert(idx.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    HGrGeoset geoset =
        GrGeosetCreateGrouped(30, GR_FVF_POSITION | GR_FVF_GROUP, v.data(), unsigned(idx.size()),
                              idx.data(), 3, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(geoset);
    CIGrGeoset* g = IGrGeosetFromHandle(geoset);
    CIGrGeosetData* before = g->m_data;
    // Keeps the first data block alive after GrGeosetSetIndices replaces it, so that it can still
    // be examined below.
    before->IncRef();
    const uint16_t small[3] = {0, 1, 14};
    // 15 active vertices are the fewest that index 14 allows. They end inside group 1, so two
    // groups stay in use.
    ASSERT_TRUE(GrGeosetSetIndices(geoset, 3, small, 15, 0));
    EXPECT_EQ(IGrGeosetGetGroupCount(g), 2u);
    // New indices arrive in a new data block, so whoever holds a reference to the old one still
    // sees its 30 indices.
    EXPECT_NE(g->m_data, before);
    EXPECT_EQ(before->m_index.Count(), idx.size()); // the old block is never changed
    before->DecRef();
    ASSERT_TRUE(GrGeosetSetIndices(geoset, 3, small, 20, 0));
    EXPECT_EQ(IGrGeosetGetGroupCount(g), 3u);
    EXPECT_EQ(IGrGeosetGetVertexCount(g), 20u);

    HGrGeoset copy = GrGeosetDuplicateWithIndices(geoset, 3, small, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(copy)), 3u);
    HandleClose(copy);
    HandleClose(geoset);
}

namespace {

// One triangle facing the ray along +y from the origin, at y = 10, and its
// reverse.
const float s_tri[3][3] = {{-1, 10, -1}, {1, 10, -1}, {0, 10, 1}};

// Shape 0 sweeps a cone, anything else a cylinder, and a cone with spread 0 is a plain ray. The
// distance goes in as start and is returned unchanged when nothing nearer is hit.
float Sweep(HGrGeoset geoset, int shape, float spread, GrVec3 origin = {0, 0, 0},
            GrVec3 dir = {0, 1, 0}, float start = INF)
{
    float d = start;
    if (shape == 0)
        GrGeosetSweepCone(geoset, origin, dir, spread, &d);
    else
        GrGeosetSweepCylinder(geoset, origin, dir, spread, &d);
    return d;
}

} // namespace

TEST_F(GrGeoset, RaySweepFindsTheFacingSide)
{
    // Swapping the last two indices reverses the winding, so the same triangle faces the other
    // way.
    const uint16_t front[3] = {0, 1, 2}, back[3] = {0, 2, 1};
    HGrGeoset a = GrGeosetCreate(3, GR_FVF_POSITION, s_tri, 3, front, 0);
    HGrGeoset b = GrGeosetCreate(3, GR_FVF_POSITION, s_tri, 3, back, 0);
    float da = Sweep(a, 0, 0), db = Sweep(b, 0, 0);
    // Exactly one winding faces the ray.
    EXPECT_NE(std::isfinite(da), std::isfinite(db));
    // Picks whichever winding was hit, so the remaining checks do not depend on which one counts
    // as the front.
    HGrGeoset facing = std::isfinite(da) ? a : b;
    EXPECT_FLOAT_EQ(Sweep(facing, 0, 0), 10.0f);
    // A nearer start distance is kept; false without a nearer hit.
    float d = 5;
    EXPECT_FALSE(GrGeosetSweepCone(facing, {0, 0, 0}, {0, 1, 0}, 0, &d));
    EXPECT_EQ(d, 5.0f);
    // Missing sideways, and everything behind the origin.
    EXPECT_EQ(Sweep(facing, 0, 0, {5, 0, 0}), INF);
    EXPECT_EQ(Sweep(facing, 0, 0, {0, 20, 0}), INF);
    // The world stack moves the geometry.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 5, 0});
    // The ray stays in world space while the triangle moves from y = 10 to y = 15.
    EXPECT_FLOAT_EQ(Sweep(facing, 0, 0), 15.0f);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // A cone and a cylinder wide enough reach the side ray that missed.
    EXPECT_TRUE(std::isfinite(Sweep(facing, 1, 5.0f, {4, 0, 0})));
    // From x = 4 the nearest corner is (1, 10, -1), about 3.16 from the centre line. The cylinder
    // of radius 5 reaches it and the one of radius 1 below does not.
    EXPECT_TRUE(std::isfinite(Sweep(facing, 0, 0.6f, {4, 0, 0})));
    EXPECT_EQ(Sweep(facing, 1, 1.0f, {4, 0, 0}), INF);
    HandleClose(a);
    HandleClose(b);
}

// A triangle whose corners all lie inside the cylinder reports its nearest
// corner, even when the centre line misses it.
TEST_F(GrGeoset, CylinderAroundATriangleReportsItsNearestCorner)
{
    const float p[3][3] = {{0.5f, 12, 0.2f}, {0.7f, 11, 0.2f}, {0.6f, 13, 0.4f}};
    // Both windings are listed, so one of them faces the sweep whatever the convention.
    const uint16_t both[6] = {0, 1, 2, 0, 2, 1};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, p, 6, both, 0);
    // The corners lie about 0.54, 0.73 and 0.72 from the axis, well inside radius 2. Corner 1 at y
    // = 11 is the nearest along the sweep.
    EXPECT_FLOAT_EQ(Sweep(geoset, 1, 2.0f), 11.0f);
    HandleClose(geoset);
}

// Degenerate and broken triangles are skipped, never asserted on; a
// triangle parallel to the ray reports its nearest corner.
TEST_F(GrGeoset, RayTestSkipsDegenerateAndBrokenTriangles)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float p[9][3] = {
        {-1, 10, -1}, {0, 10, 0},    {1, 10, 1}, // collinear across the ray: zero cross product
        {-1, 10, -1}, {nan, 10, -1}, {0, 10, 1}, // not finite
        {-1, 20, -1}, {1, 20, 1},    {0, 30, 0}, // in the plane x = z, which holds the ray
    };
    // Each triangle appears in both windings, so a skipped one cannot be explained by its facing
    // away.
    const uint16_t idx[18] = {0, 1, 2, 0, 2, 1, 3, 4, 5, 3, 5, 4, 6, 7, 8, 6, 8, 7};
    HGrGeoset geoset = GrGeosetCreate(9, GR_FVF_POSITION, p, 18, idx, 0);
    // Creation checks the indices but not whether positions are finite, so the vertex with a NaN
    // gets through to the sweep.
    ASSERT_TRUE(geoset);
    // The collinear triangle crosses the ray at y = 10, so counting it would give 10. The edge-on
    // triangle has corners at 20, 20 and 30.
    EXPECT_FLOAT_EQ(Sweep(geoset, 0, 0), 20.0f);
    HandleClose(geoset);
}

TEST_F(GrGeoset, GatherCollectsTouchedTriangles)
{
    // Two facing triangles: one on the centre line, one 3 units aside.
    const float p[6][3] = {{-1, 10, -1}, {1, 10, -1}, {0, 10, 1},
                           {2, 12, -1},  {4, 12, -1}, {3, 12, 1}};
    const uint16_t idx[12] = {0, 1, 2, 0, 2, 1, 3, 4, 5, 3, 5, 4};
    HGrGeoset geoset = GrGeosetCreate(6, GR_FVF_POSITION, p, 12, idx, 0);
    TArray<GrVec3> points;
    GrGeosetGatherTriangles(geoset, {0, 0, 0}, {0, 1, 0}, 0, &points);
    ASSERT_EQ(points.Count(), 3u); // one winding of the first triangle
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(points[i].y, 10.0f);
    // Emptied so that the next count covers the second gather alone.
    points.Truncate(0);
    // The second triangle's nearest corner (2, 12, -1) is about 2.24 from the centre line, within
    // 2.5. Each triangle adds one winding, hence 6 points.
    GrGeosetGatherTriangles(geoset, {0, 0, 0}, {0, 1, 0}, 2.5f, &points);
    EXPECT_EQ(points.Count(), 6u);
    HandleClose(geoset);
}

TEST_F(GrGeoset, Dynasets)
{
    HGrDynaset dynaset = GrDynasetCreate(0x105, 2);
    CIGrDynaset* d = IGrDynasetFromHandle(dynaset);
    // The count needed is one more than the 2 passed at creation, as for a highest index of 2.
    EXPECT_EQ(d->m_transformsNeeded, 3u);
    // Locking zero vertices is allowed and leaves a dynaset that reports none.
    GrDynasetLockVertices(dynaset, 0);
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(DdiDynamicGetVertexCount(d->m_id), 0u);
    EXPECT_EQ(DdiDynamicGetFvf(d->m_id), 0x105u);

    auto* v = static_cast<float*>(GrDynasetLockVertices(dynaset, 3));
    // The 24 floats fill 3 vertices of 8 floats each, a different value in each place, so a
    // shifted copy would show below.
    for (unsigned i = 0; i < 24; ++i)
        v[i] = float(i);
    // A box that reaches out to x = -2e6 is not taken as bounds: the radius stays 0.
    GrDynasetUnlockVertices(dynaset, {-2e6f, 0, 0}, {1, 1, 1});
    EXPECT_EQ(d->m_bounds.m_sphereRadius, 0.0f);
    // Nothing is written during this lock, yet the values from the earlier one must survive, since
    // out[23] is still expected to be 23.
    GrDynasetLockVertices(dynaset, 3);
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {2, 2, 2});
    EXPECT_FLOAT_EQ(d->m_bounds.m_center.x, 1.0f);
    uint16_t* idx = GrDynasetLockIndices(dynaset, 3);
    idx[0] = 0, idx[1] = 1, idx[2] = 2;
    GrDynasetUnlockIndices(dynaset);
    EXPECT_EQ(DdiDynamicGetIndexCount(d->m_id), 3u);

    float out[24] = {};
    uint16_t outIdx[3] = {};
    // Starts at a value other than 0 so that the 0 written by OutputVertices can be seen.
    uint32_t worldSpace = 7;
    d->OutputVertices(3, out, 0x105, 3, outIdx, nullptr, nullptr, &worldSpace, 0);
    EXPECT_EQ(out[23], 23.0f);
    EXPECT_EQ(outIdx[2], 2u);
    EXPECT_EQ(worldSpace, 0u);

    // Setting no indices gives the storage back as well: the capacity drops to 0, not just the
    // count.
    GrDynasetSetIndices(dynaset, 0, nullptr);
    EXPECT_EQ(d->GetIndexCount(), 0u);
    EXPECT_EQ(d->m_index.Capacity(), 0u);
    HandleClose(dynaset);

    // A minimal concrete type. Its overrides do nothing of interest, because the group setup under
    // test happens in the inherited constructor.
    struct CGrouped : public CIGrDynamic
    {
        using CIGrDynamic::CIGrDynamic;
        uint32_t GetFvf() const override { return 0x001; }
        void OutputVertices(unsigned, void*, uint32_t, unsigned, uint16_t*, const GrMatrix*,
                            const GrMatrix*, uint32_t*, uint32_t) override
        {
        }
        unsigned GetVertexCount() const override { return 0; }
    };
    // Zero groups and null arrays still give one group that needs one transform.
    auto* grouped = new CGrouped(0, nullptr, 0, nullptr);
    grouped->IncRef();
    EXPECT_EQ(grouped->m_groupCount, 1u);
    EXPECT_EQ(grouped->m_transformsNeeded, 1u);
    grouped->DecRef();
    const uint32_t indices[4] = {0, 4, 1, 2};
    // The null counts mean one transform per group. The highest index in the list is 4, so 5
    // transforms are needed, although there are only 3 groups.
    grouped = new CGrouped(3, nullptr, 4, indices);
    grouped->IncRef();
    EXPECT_EQ(grouped->m_groupTransformCount[2], 1u);
    EXPECT_EQ(grouped->m_transformsNeeded, 5u);
    grouped->DecRef();
}
