/*
 * Tests three small services: colour conversion and averaging, the chain of steps that upgrades a
 * data record, and the class byte of CJK characters. The upgrade tests share one step function,
 * which finds its version through the context pointer and advances it itself, so that variable
 * must start at the version given to the chain.
 */
#include "base/services/color.h"
#include "base/services/charcjk.h"
#include "base/services/dataupgrade.h"

#include <gtest/gtest.h>

TEST(Color, HslAndRgbConvertBothWays)
{
    float r, g, b, h, s, l;
    ColorHslToRgb(0.0f, 1.0f, 0.5f, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_NEAR(g, 0.0f, 1e-5f);
    EXPECT_NEAR(b, 0.0f, 1e-5f);

    // A grey has no hue of its own; the conversion reports hue and saturation as 0.
    ColorRgbToHsl(0.5f, 0.5f, 0.5f, &h, &s, &l);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(l, 0.5f);

    // Pure green and blue sit at the single-precision thirds.
    ColorRgbToHsl(0.0f, 1.0f, 0.0f, &h, &s, &l);
    EXPECT_NEAR(h, 0.333333f, 1e-6f);
    ColorRgbToHsl(0.0f, 0.0f, 1.0f, &h, &s, &l);
    EXPECT_NEAR(h, 0.666666f, 1e-6f);

    // Round trips over a grid of colours.
    for (float rr = 0.0f; rr <= 1.0f; rr += 0.25f)
        for (float gg = 0.0f; gg <= 1.0f; gg += 0.25f)
            for (float bb = 0.0f; bb <= 1.0f; bb += 0.25f) {
                // Steps of 0.25 are exact in binary, so the loops do reach 1.0 and cover 125
                // colours.
                ColorRgbToHsl(rr, gg, bb, &h, &s, &l);
                EXPECT_GE(h, 0.0f);
                EXPECT_LE(h, 1.0f);
                ColorHslToRgb(h, s, l, &r, &g, &b);
                EXPECT_NEAR(r, rr, 1e-4f);
                EXPECT_NEAR(g, gg, 1e-4f);
                EXPECT_NEAR(b, bb, 1e-4f);
            }
}

TEST(Color, AverageInvertedRoundsTheMeanUp)
{
    // Two colours of three bytes each: the means 0.5 and 10.5 become 1 and 11, and 255 stays
    // without overflowing a byte.
    const uint8_t pair[] = {0, 10, 255, 1, 11, 255};
    uint8_t out[3];
    ColorAverageInverted(2, pair, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(out[2], 255);
    EXPECT_DEATH(ColorAverageInverted(0, pair, out), "count");
}

namespace {

// Step k appends the byte k; step 5 fails.
bool Step(unsigned bytes, const void* data, void* context, TArray<uint8_t>* out)
{
    // The chain must hand over an empty array, with the result of the step before coming in
    // through data.
    EXPECT_EQ(out->Count(), 0u);
    unsigned version = *static_cast<unsigned*>(context);
    if (version == 5)
        return false;
    out->Append(static_cast<const uint8_t*>(data), bytes);
    out->Push(uint8_t(version));
    ++*static_cast<unsigned*>(context);
    return true;
}

} // namespace

TEST(DataUpgrade, RunsTheStepsUpToTheTargetOrTheFirstFailure)
{
    const DataUpgradeStep steps[] = {Step, Step, Step, Step, Step, Step, Step, Step};
    const uint8_t record[] = {0xAA};
    for (unsigned target : {4u, 5u, 8u}) {
        unsigned version = 3;
        TArray<uint8_t> out;
        out.Push(0x77); // whatever the caller's array held is replaced
        // From version 3, target 4 runs step 3 only. Targets 5 and 8 both run steps 3 and 4; with
        // 8, step 5 then fails, and the result of step 4 and version 5 stand.
        EXPECT_EQ(DataUpgradeChain(1, record, 3, target, steps, 8, &version, &out),
                  target == 4 ? 4u : 5u);
        std::vector<uint8_t> bytes(out.Ptr(), out.Term());
        if (target == 4)
            EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAA, 3}));
        else
            EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAA, 3, 4}));
    }

    // No step runs: the output holds the unchanged record.
    TArray<uint8_t> out;
    unsigned version = 9;
    // Version 9 lies past the eight steps, so the version comes back as it was, although the
    // target is 12.
    EXPECT_EQ(DataUpgradeChain(1, record, 9, 12, steps, 8, &version, &out), 9u);
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out[0], 0xAA);
    const DataUpgradeStep gap[] = {Step, nullptr};
    version = 0;
    // A null step ends the chain like a failed one: step 0 brings the record to version 1 and
    // nothing goes further.
    EXPECT_EQ(DataUpgradeChain(1, record, 0, 5, gap, 2, &version, &out), 1u);
}

TEST(CharCjk, ClassesOnlyForTheUnifiedIdeographs)
{
    EXPECT_EQ(CharCjkClass(u'A'), 0);
    EXPECT_EQ(CharCjkClass(0x4DFF), 0);
    EXPECT_EQ(CharCjkClass(0x9FA6), 0);
    for (char16_t ch = CHAR_CJK_FIRST; ch <= CHAR_CJK_LAST; ++ch) {
        uint8_t c = CharCjkClass(ch);
        // Inside the range exactly one of the bits 0x40 and 0x80 is set, and 0x20 is clear.
        ASSERT_TRUE(((c & 0x40) != 0) != ((c & 0x80) != 0)) << int(ch);
        ASSERT_EQ(c & 0x20, 0);
    }
    EXPECT_EQ(CHAR_CJK_COUNT, 20902u);
}
