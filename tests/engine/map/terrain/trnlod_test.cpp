/*
 * Runs the box selection on a single chunk whose errors are set by hand and checks which boxes
 * split. Each test fills the errors, calls Select with a near or far camera, and reads the leaf
 * count, the returned edge mask and the changed flag, all relative to the previous box map. The
 * last test checks the scale and the distance metric on their own.
 */
#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TrnLodTestFixture : ::testing::Test
{
    CTrnChainBuffer buffer;
    CBoxMap current, previous;
    uint8_t errors[TRN_SPLIT_BOXES] = {};
    // Refers to the errors array above, so what a test writes there counts at the next Select.
    TrnLodChunkInput chunk = {0, 0, {-100, -100, -100, -100}, errors};
    bool changed = false;

    void SetUp() override
    {
        current.Init();
        current.Reset(&buffer);
        previous.Init();
        previous.Reset(&buffer);
        // The scale is kept outside the fixture, so it is reset to keep the thresholds independent
        // of earlier tests.
        TrnSetLodScale(nullptr, 1);
    }
    unsigned Select(const float camera[3])
    {
        return TrnLodSelectBoxes(&current, previous, chunk, camera, &changed);
    }
};

const float s_trnLodTestFar[3] = {200000, 0, -100};
const float s_trnLodTestNear[3] = {0, 0, -100};

} // namespace

TEST_F(TrnLodTestFixture, SplitThresholdIsAboveForty)
{
    errors[0] = 40;
    EXPECT_EQ(Select(s_trnLodTestFar), 0u);
    EXPECT_EQ(current.m_leafCount, 1u);
    EXPECT_FALSE(changed);
    errors[0] = 41;
    EXPECT_EQ(Select(s_trnLodTestFar), 15u);
    EXPECT_EQ(current.m_leafCount, 4u);
    EXPECT_TRUE(changed);
}

TEST_F(TrnLodTestFixture, FlatChunkCoarsensToTheRoot)
{
    EXPECT_EQ(Select(s_trnLodTestNear), 0u);
    EXPECT_EQ(current.m_leafCount, 1u);
}

TEST_F(TrnLodTestFixture, SiblingErrorsDecideCoarsening)
{
    // Box 1 (error 12) over children 10, 10, 10 and a fourth; below them
    // boxes of size 4 with error 5 and of size 2 with error 4.
    const struct
    {
        uint8_t fourth;
        unsigned leaves;
    } cases[] = {{11, 4}, {13, 10}, {5, 7}};
    for (const auto& c : cases) {
        std::memset(errors, 0, sizeof errors);
        // The children of box b are 4b + 1 to 4b + 4: boxes 5 to 8 own 21 to 36, and those own 85
        // to 148.
        for (unsigned b = 21; b <= 36; ++b)
            errors[b] = 5;
        for (unsigned b = 85; b <= 148; ++b)
            errors[b] = 4;
        errors[1] = 12;
        errors[5] = errors[6] = errors[7] = 10;
        errors[8] = c.fourth;
        Select(s_trnLodTestNear);
        // Each split replaces one leaf by four: the root gives 4, box 1 makes it 7, and box 8
        // makes it 10.
        EXPECT_EQ(current.m_leafCount, c.leaves) << int(c.fourth);
        EXPECT_EQ(current.IsSplit(1), c.leaves > 4);
        EXPECT_EQ(current.IsSplit(8), c.leaves == 10);
    }
}

TEST_F(TrnLodTestFixture, RoughChunkNearTheCameraIsFine)
{
    std::memset(errors, 30, sizeof errors);
    EXPECT_EQ(Select(s_trnLodTestNear), 15u);
    // Every box of size 2 is split: 1024 leaves.
    EXPECT_EQ(current.m_leafCount, 1024u);
    // The same choice again against it changes nothing.
    previous.CopyFrom(&current);
    // Edges are reported only where they differ from the previous map, so an equal choice returns
    // 0.
    EXPECT_EQ(Select(s_trnLodTestNear), 0u);
    EXPECT_FALSE(changed);
    // Far away no box is over the threshold: the root alone, all edges
    // changed.
    EXPECT_EQ(Select(s_trnLodTestFar), 15u);
    EXPECT_EQ(current.m_leafCount, 1u);
    EXPECT_TRUE(changed);
}

TEST(TrnLod, ScaleAndMetric)
{
    TrnSetLodScale(nullptr, 0.05f);
    EXPECT_EQ(TrnGetLodFactor(), 10.0f);
    // Back to 1, since the metric below is expected at that scale.
    TrnSetLodScale(nullptr, 1);
    const float c[3] = {0, 0, 0}, p[3] = {5000, 0, 0};
    EXPECT_NEAR(TrnLodMetric(c, p), 1.0f, 0.02f);
}
