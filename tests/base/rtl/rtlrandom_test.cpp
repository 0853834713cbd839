#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtlprop.h"

#include <gtest/gtest.h>

namespace {

// Gives the test thread a property context of its own for the duration.
class RandTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override
    {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(RandTest, FreshGeneratorStartsFromTheInitialSeeds)
{
    // w = 36,969 x 0x55E5 + 0x159A, z = 18,000 x 0x3BB5 + 0x1F12.
    EXPECT_EQ(RandGet(), 0x30ed45a2u);
    EXPECT_EQ(RandGet(), 0x8af31f06u);

    // Seeds of 0 restore the initial state exactly.
    RandSeed(0, 0);
    EXPECT_EQ(RandGet(), 0x30ed45a2u);
    auto* generator = static_cast<RandContext*>(PropContextGetSlot(PROP_SLOT_RANDOM));
    EXPECT_EQ(generator->seed1, RAND_SEED1_INITIAL);
    EXPECT_EQ(generator->seed2, RAND_SEED2_INITIAL);
}

TEST_F(RandTest, EachContextHasItsOwnGenerator)
{
    RandGet();
    PropContext* other = PropContextCreate(0);
    PropContextSet(other);
    EXPECT_EQ(RandGet(), 0x30ed45a2u);
    PropContextSet(m_context);
    EXPECT_EQ(RandGet(), 0x8af31f06u);
    PropContextDestroy(other);
}

TEST_F(RandTest, RangesAndFloatsStayInBounds)
{
    RandSeed(12345, 67890);
    for (int i = 0; i < 10000; ++i) {
        uint32_t r = RandGetRange(10, 17);
        ASSERT_GE(r, 10u);
        ASSERT_LT(r, 17u);
        float f = RandGetFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        float g = RandGetFloatRange(-2.0f, 2.0f);
        ASSERT_GE(g, -2.0f);
        ASSERT_LT(g, 2.0f);
    }
}

TEST(RandGen, FloatOfTheLargestValueStaysBelowOne)
{
    // States whose step gives w = 0xFFFF (36,969 x 1 + 28,566) and
    // z = 0xFFFF (18,000 x 3 + 11,535): the value is 0xFFFFFFFF.
    RandContext generator = {1, 1, (11535u << 16) | 3u, (28566u << 16) | 1u};
    RandContext copy = generator;
    EXPECT_EQ(RandGenGet(&copy), 0xFFFFFFFFu);
    EXPECT_EQ(RandGenGetFloat(&generator), 0.99999994f);
}

TEST(RandGen, WithoutAContextOfItsOwnTheThreadCannotDraw)
{
    EXPECT_EXIT(RandGet(), testing::ExitedWithCode(1), "context");
}

TEST(RandLcg, FollowsTheMinimalStandardStepsOfThisSystem)
{
    RandLcg generator;
    EXPECT_EQ(RandLcgGet(&generator), 48271u); // static instances start at 1

    RandLcgSeed(&generator, 0);
    EXPECT_EQ(generator.seed, RAND_LCG_ZERO_STATE);
    const uint32_t fromZero[] = {264553971, 1346969079, 182032190, 1520243613, 2015741486};
    for (uint32_t expected : fromZero)
        EXPECT_EQ(RandLcgGet(&generator), expected);

    // Seeds where the sign-clearing step differs from the textbook
    // generator ((48,271 x s) mod (2^31 - 1) gives one less), and the state
    // that reduces to 0.
    struct Case {
        uint32_t seed;
        uint32_t next;
    } cases[] = {{44488, 2147480249u},
                 {88976, 2147476850u},
                 {2147483646u, 2147435377u},
                 {2147483647u, RAND_LCG_ZERO_STATE}};
    for (const Case& c : cases) {
        RandLcgSeed(&generator, c.seed);
        EXPECT_EQ(RandLcgGet(&generator), c.next) << c.seed;
    }

    RandLcgSeed(&generator, 1);
    EXPECT_EQ(RandLcgGetFloat(&generator), 48271.0f / 2147483648.0f);
    for (int i = 0; i < 1000; ++i) {
        uint32_t r = RandLcgGetRange(&generator, 5, 7);
        ASSERT_GE(r, 5u);
        ASSERT_LE(r, 7u);
    }
}
