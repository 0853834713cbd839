// The model combiner's worked examples: where each world transform is
// stored, the program that makes the combined transforms, recombination and
// the rebuild after an invalid program.
#include <limits>

#include "engine/gr/grddi.h"
#include "tests/engine/gr/grmodeltest.h"

namespace {

const uint32_t E = 0xFFFFFFFF;

struct PG
{
    float x, y, z;
    uint32_t group;
};

} // namespace

class GrCombine : public CGrModelTest
{
  protected:
    // A model of one geoset whose groups blend the given transforms.
    CIGrModel* Model(std::vector<std::vector<uint32_t>> groups)
    {
        std::vector<PG> v;
        std::vector<uint32_t> counts, indices;
        for (uint32_t g = 0; g < groups.size(); ++g) {
            v.push_back({float(g), 10, 0, g});
            v.push_back({float(g) + 0.5f, 10, 1, g});
            counts.push_back(uint32_t(groups[g].size()));
            indices.insert(indices.end(), groups[g].begin(), groups[g].end());
        }
        const uint16_t idx[3] = {0, 1, 1};
        HGrGeoset geoset = GrGeosetCreateGrouped(
            unsigned(v.size()), GR_FVF_POSITION | (groups.size() > 1 ? GR_FVF_GROUP : 0), v.data(),
            3, idx, unsigned(groups.size()), counts.data(), unsigned(indices.size()),
            indices.data(), 0);
        HGrMaterial material = Material(4);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(geoset);
        m_models.push_back(model);
        return IGrModelFromHandle(model);
    }
};

TEST_F(GrCombine, OneRigidGroupHasAnEmptyProgram)
{
    CIGrModel* m = Model({{0}});
    EXPECT_EQ(m->m_combiner.m_program, (std::vector<uint32_t>{E, E, E, E}));
    EXPECT_EQ(m->m_combiner.m_storage.size(), 1u);
    EXPECT_EQ(m->m_combiner.m_worldToCombined, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(m->m_combiner.m_combinedDirty);
}

TEST_F(GrCombine, SharedTransformIsAveragedInPlace)
{
    CIGrModel* m = Model({{0}, {0, 1}});
    EXPECT_EQ(m->m_combiner.m_worldToCombined, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(m->m_combiner.m_storage.size(), 2u);
    EXPECT_EQ(m->m_combiner.m_program, (std::vector<uint32_t>{E, E, 1, 0, 1, E, E}));

    HGrModel handle = m_models.back();
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {2, 0, 0});
    GrModelSetTransform(handle, 0);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {4, 0, 0});
    GrModelSetTransform(handle, 1);
    unsigned count;
    const GrMatrix* first;
    IGrModelGetSubmodelTransforms(m, 0, &count, &first);
    ASSERT_EQ(count, 2u);
    EXPECT_FLOAT_EQ(first[0].m[0][3], 2.0f);
    EXPECT_FLOAT_EQ(first[1].m[0][3], 3.0f);
    EXPECT_FALSE(m->m_combiner.m_combinedDirty);
    // The back end's draw slot hands them over 12 floats apart, without the
    // flag words the model keeps.
    typedef const float* (*Transforms3x4Proc)(uint32_t, unsigned, unsigned*);
    const DdiCallbacks* cb = GrDdiGetCallbacks();
    ASSERT_NE(cb->modelGetTransformMatrices, nullptr);
    unsigned packedCount = 0;
    const float* packed = reinterpret_cast<Transforms3x4Proc>(cb->modelGetTransformMatrices)(
        m->m_id, 0, &packedCount);
    ASSERT_EQ(packedCount, 2u);
    EXPECT_EQ(std::vector<float>(packed, packed + 24),
              (std::vector<float>{1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0,
                                  1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0}));
    // The world transforms read back as set.
    EXPECT_FLOAT_EQ(IGrModelGetWorldTransform(m, 0)->m[0][3], 2.0f);
    // The bound of the submodel covers both groups in world space.
    const GrBounds& b = m->m_submodel[0].bound;
    EXPECT_LE(b.m_center.x - b.m_boxExtent.x, 2.0f);
    EXPECT_GE(b.m_center.x + b.m_boxExtent.x, 4.5f);
}

TEST_F(GrCombine, TwoSingleGroupsOfOneTransformCopy)
{
    CIGrModel* m = Model({{0}, {0}});
    EXPECT_EQ(m->m_combiner.m_worldToCombined, (std::vector<uint32_t>{1}));
    EXPECT_EQ(m->m_combiner.m_program, (std::vector<uint32_t>{E, E, E, 0, 1, E}));
}

TEST_F(GrCombine, UnusedTransformsGetSlotsPastTheGroups)
{
    CIGrModel* m = Model({{2}});
    EXPECT_EQ(m->m_combiner.m_worldToCombined, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(m->m_combiner.m_storage.size(), 3u);
    // Four transforms of one group and three of another.
    m = Model({{0, 1, 2, 3}, {1, 2, 4}});
    EXPECT_EQ(m->m_combiner.m_program,
              (std::vector<uint32_t>{0, 0, 1, 4, 3, E, 1, 1, 4, 2, E, E, E}));
}

TEST_F(GrCombine, InvalidProgramIsLoggedAndRebuilt)
{
    CGrLogCapture log;
    CIGrModel* m = Model({{0}, {0, 1}});
    GrModelSetTag(m_models.back(), 0x1234);
    m->m_combiner.m_program[3] = 9; // beyond the two storage slots
    IGrModelRecombine(m);
    EXPECT_EQ(log.Count("GrCombiner: Invalid combine instruction at 2 of 7 for model 0x1234"), 1u);
    EXPECT_EQ(log.Count("GrCombiner: All instructions: ffffffff ffffffff 00000001 00000009"), 1u);
    EXPECT_EQ(m->m_combiner.m_program, (std::vector<uint32_t>{E, E, 1, 0, 1, E, E}));
    EXPECT_TRUE(m->m_combiner.m_combinedDirty);
}

// The extent of models around a point: how far their spheres reach
// horizontally, and the heights they span.
TEST_F(GrCombine, ModelsGetTheirExtentAroundAPoint)
{
    const HGrModel boxes[2] = {Box(Material(1), 3, 4, 1), Box(Material(1), -1, 0, 5)};
    // A unit box's sphere; square roots come from the layer's tables.
    const float radius = std::sqrt(0.75f), tolerance = 0.03f;
    float reach = -1, heights[2] = {0, 0};
    GrModelsGetExtent(2, boxes, GrVec2{0, 0}, &reach, heights);
    EXPECT_NEAR(reach, 5 + radius, tolerance);
    EXPECT_NEAR(heights[0], 1 - radius, tolerance);
    EXPECT_NEAR(heights[1], 5 + radius, tolerance);
    // Seen from the second box's centre.
    GrModelsGetExtent(1, boxes + 1, GrVec2{-1, 0}, &reach, heights);
    EXPECT_NEAR(reach, radius, tolerance);
    // No models: nothing reached, an empty range.
    GrModelsGetExtent(0, nullptr, GrVec2{0, 0}, &reach, heights);
    EXPECT_EQ(reach, 0.0f);
    EXPECT_EQ(heights[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(heights[1], -std::numeric_limits<float>::infinity());
}
