// Colour records, team and guild colours, hair and skin lists, item dyes.
#include "game/const/constitem.h"
#include "game/const/programmer/constchar.h"
#include "game/const/programmer/constcolor.h"

#include <gtest/gtest.h>

namespace {

// Checks how packed colour bytes become the five floats of a colour adjustment, for raw records,
// team and guild colours, hair and skin lists and item dyes. This helper compares as many values
// as the caller lists, so the array must hold at least that many, and a tolerance of 0 demands
// equality. Dye tests build their expected values from the material records, so they follow the
// table, while most other tests hold literal results.
void ExpectValues(const float* values, std::initializer_list<float> expected,
                  float tolerance = 1e-5f)
{
    unsigned i = 0;
    for (float e : expected) {
        EXPECT_NEAR(values[i], e, tolerance) << "value " << i;
        ++i;
    }
}

} // namespace

TEST(ConstColor, RecordDecodes)
{
    const uint8_t neutral[5] = {128, 64, 0, 64, 128};
    float values[5];
    ConstColorDecodeAdjust(neutral, values);
    ExpectValues(values, {0, 1, 0, 1, 1}, 0);
    // The first byte is centred on 128, giving (255 - 128) / 255. The second and fourth are scaled
    // by 4 / 256, so 64 means 1 and 255 gives 3.984375. The third is an angle with 256 steps to
    // the turn, so 128 gives pi.
    const uint8_t record[5] = {255, 0, 128, 255, 0};
    ConstColorDecodeAdjust(record, values);
    ExpectValues(values, {127.0f / 255, 0, 3.1415927f, 3.984375f, 0});

    // Saturation 0: grey of lightness b4 / 510 + 0.25.
    const uint8_t grey[5] = {0, 0, 0, 0, 255};
    uint8_t rgb[3];
    // Here b4 = 255 gives a lightness of 0.75, and 0.75 * 255 = 191.25 is stored as 191.
    ConstColorAdjustToRgb(grey, rgb);
    EXPECT_EQ(rgb[0], 191);
    EXPECT_EQ(rgb[1], 191);
    EXPECT_EQ(rgb[2], 191);
    // Hue 0, full saturation, lightness 0.5: pure red in byte 2.
    const uint8_t red[5] = {0, 0, 0, 64, 127};
    ConstColorAdjustToRgb(red, rgb);
    // With b4 = 127 the lightness is 127 / 510 + 0.25, just under 0.5, so red comes to about 254.5
    // and may end as 254 or 255.
    EXPECT_GE(rgb[2], 254);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[0], 0);

    float hsv[3];
    // Hue counts in hundredths of a turn and wraps, so -2 becomes 98. The other two are
    // percentages added to 1 and are not clamped: 120 gives 2.2 and -120 gives -0.2.
    ConstColorDecodeHsv(-2, 120, -120, hsv);
    ExpectValues(hsv, {98 * 0.06283186f, 2.2f, -0.2f});
    ConstColorDecodeHsv(19, 0, -10, hsv);
    ExpectValues(hsv, {19 * 0.06283186f, 1.0f, 0.9f});
}

TEST(ConstColor, TeamColours)
{
    uint32_t color;
    ConstColorTeamGet(&color, 1);
    EXPECT_EQ(color, 0xFF0000FFu);
    ConstColorTeamGetAlt(&color, 5);
    EXPECT_EQ(color, 0xFFFF99FFu);
    ConstColorTeamGet(&color, 9);
    EXPECT_EQ(color, 0xFF606060u);
    EXPECT_EQ(ConstColorTeamGetText(9), 2180u);
    EXPECT_EQ(ConstColorTeamGetText(2), 2175u);
    ExpectValues(ConstColorTeamGetAdjust(5), {0, 1, 4.68f, 0.66f, 1.09f});
}

TEST(ConstColor, GuildColours)
{
    // The colour sits in the high four bits and the brightness in the low four: 3 * 16 + 15 =
    // 0x3F.
    EXPECT_EQ(ConstColorGuildPack({3, 15}), 0x3F);
    const ConstColorGuild unpacked = ConstColorGuildUnpack(0x3F);
    EXPECT_EQ(unpacked.colorId, 3u);
    EXPECT_EQ(unpacked.brightness, 15u);
    float values[5];
    ConstColorGuildUnpackAdjust(0x3F, values);
    ExpectValues(values, {0.7f, 1, 0.96f, 1, 0.5f});
    ConstColorGuildGetAdjust({4, 0}, values);
    EXPECT_FLOAT_EQ(values[0], -1.0f);
    ConstColorGuildGetAdjust({9, 15}, values);
    ExpectValues(values, {0, 1, 3.84f, 0.9f, 0.8f});
}

TEST(ConstColor, HairAndSkinListsMatchThePickers)
{
    unsigned count;
    const uint8_t* first = ConstColorHairGetInfo(0, 0, 1, &count);
    EXPECT_EQ(count, 8u);
    // The returned pointers lead into one table of five-byte records, so this list begins 99
    // records after the first one.
    EXPECT_EQ(ConstColorHairGetInfo(1, 0, 7, &count), first + 99 * 5);
    EXPECT_EQ(count, 7u);
    ConstColorHairGetInfo(3, 1, 1, &count);
    EXPECT_EQ(count, 2u);
    // Both calls write count, in no fixed order, so its value is not used after this comparison.
    EXPECT_EQ(ConstColorSkinGetInfo(2, 0, 10, &count),
              ConstColorSkinGetInfo(0, 0, 1, &count) + 151 * 5);
    EXPECT_NE(ConstColorHairGetInfo(0, 0, 1, &count), ConstColorHairGetInfo(0, 1, 1, &count));
    for (unsigned race = 0; race < 3; ++race) {
        for (unsigned profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
            ConstColorHairGetInfo(race, 0, profession, &count);
            EXPECT_EQ(count, ConstCharGetAppearanceLimit(1, race, profession, 0));
            ConstColorSkinGetInfo(race, 1, profession, &count);
            EXPECT_EQ(count, ConstCharGetAppearanceLimit(7, race, profession, 1));
        }
    }
    EXPECT_LE(ConstColorHairGetFlags(242), 1u);
    EXPECT_LE(ConstColorSkinGetFlags(160), 1u);
}

TEST(ConstColor, DyeChannels)
{
    float values[5];
    ConstItemColorDecode(0, 0, 0, values);
    ExpectValues(values, {-0.25f, 0.5f, 0, 0, 1.0f});
    ConstItemColorDecode(0xFFFF, 0, 0, values);
    ExpectValues(values, {0, 1.25f, 6.283185f, 2.214f, 1.3f});
    ConstItemColorDecode(57400, 0, 0, values);
    ExpectValues(values, {0, 1, 0, 0.99987f, 1}, 1e-4f);
    // Which packed value means no change depends on the flag: 57400 without ITEM_FLAG_DYE_COLORS,
    // 0 with it. Testing a value without its flags would give the wrong answer.
    EXPECT_TRUE(ConstItemColorIsIdentity(57400, 0));
    EXPECT_FALSE(ConstItemColorIsIdentity(0, 0));
    EXPECT_TRUE(ConstItemColorIsIdentity(0, ITEM_FLAG_DYE_COLORS));
    EXPECT_FALSE(ConstItemColorIsIdentity(57400, ITEM_FLAG_DYE_COLORS));
}

TEST(ConstColor, DyeColours)
{
    float values[5];
    float expected[5];
    // A single colour is its material record.
    ConstItemColorDecode(9, ITEM_FLAG_DYE_COLORS, 3, values);
    ConstColorDecodeAdjust(ConstItemGetColorMaterial(9, 3), expected);
    ExpectValues(values, {expected[0], expected[1], expected[2], expected[3], expected[4]}, 0);
    // Material 50 or more counts as material 1.
    ConstItemColorBlend(9, 77, values);
    ConstColorDecodeAdjust(ConstItemGetColorMaterial(9, 1), expected);
    EXPECT_EQ(values[2], expected[2]);

    // 0x00E2: colour 2 alone through the blend, its b1 raised by 10.
    const uint8_t* two = ConstItemGetColorMaterial(2, 4);
    // Each four bits name a colour, and 14 names none, so only colour 2 counts. The blend still
    // adds 10 to b1, unlike the plain single colour decoded above.
    ConstItemColorBlend(0xE2, 4, values);
    EXPECT_NEAR(values[0], float(int(two[0]) - 128) / 255.0f, 1e-6f);
    EXPECT_NEAR(values[1], float((two[1] + 10) * 4) / 256.0f, 1e-6f);

    // 0x0029: colours 9 and 2 averaged.
    const uint8_t* nine = ConstItemGetColorMaterial(9, 4);
    ConstItemColorBlend(0x29, 4, values);
    EXPECT_NEAR(values[0], float(int((two[0] + nine[0]) / 2) - 128) / 255.0f, 1e-6f);
    // The average is an integer division done before the 10 is added, and the sum stays in one
    // byte: an average of 250 would wrap to 4.
    EXPECT_NEAR(values[1], float(uint8_t(10 + (two[1] + nine[1]) / 2) * 4) / 256.0f, 1e-6f);

    // No colour among the nibbles, and the colour numbers 14 and 15 that do
    // not exist: no recolouring.
    for (uint32_t dye : {0xEEu, 0xF0u, 14u, 15u}) {
        ConstItemColorBlend(dye, 4, values);
        ExpectValues(values, {0, 1, 0, 1, 1}, 0);
    }
    EXPECT_EQ(ConstItemColorGetChoice(0), 9u);
    EXPECT_EQ(ConstItemColorGetChoice(7), 8u);
    // Positions 0 to 7 offer colours; the one after them gives 0, the unchanged dye.
    EXPECT_EQ(ConstItemColorGetChoice(8), 0u);
}

TEST(ConstColorDeathTest, BrokenArguments)
{
    float values[5];
    EXPECT_DEATH(ConstColorGuildPack({16, 0}), "colorGuild.colorId < COLOR_COUNT_GUILD");
    EXPECT_DEATH(ConstColorGuildUnpack(256), "packed < 256");
    EXPECT_DEATH(ConstColorGuildGetAdjust({1, 16}, values), "color.brightness");
    EXPECT_DEATH(ConstColorTeamGetText(0), "colorId");
    // The blend does not accept 0, so callers must sort out the identity value beforehand.
    EXPECT_DEATH(ConstItemColorBlend(0, 1, values), "packed != ITEM_COLOR_IDENTITY");
    unsigned count;
    EXPECT_DEATH(ConstColorHairGetInfo(4, 0, 1, &count), "race < arrsize\\(s_colorInfo\\)");
    EXPECT_DEATH(ConstColorSkinGetFlags(161), "index < arrsize\\(s_flags\\)");
}
