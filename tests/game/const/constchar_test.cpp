// Appearance pickers, the weekly rotations and the small character tables.
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "game/const/programmer/constchar.h"

#include <gtest/gtest.h>

// Pins down how a picker position and a race turn into the one stored appearance value of a
// character, and back. The encode and decode calls are tested with fixed cases and with a round
// trip over the hair colour lists, whose lengths come from ConstCharGetAppearanceLimit. A fixture
// swaps in a property context with its own clock to test the two weekly picks at chosen minutes.
// The remaining tests cover small look-up tables and the asserts on bad arguments.
TEST(ConstChar, PickerSizes)
{
    EXPECT_EQ(ConstCharGetAppearanceLimit(5, 0, 1, 0), 0u);
    EXPECT_EQ(ConstCharGetAppearanceLimit(0, 0, 1, 1), 16u);
    EXPECT_EQ(ConstCharGetAppearanceLimit(0, 1, 6, 1), 8u);
    EXPECT_EQ(ConstCharGetAppearanceLimit(0, 2, 9, 0), 10u);
    EXPECT_EQ(ConstCharGetAppearanceLimit(1, 2, 10, 1), 16u);
    EXPECT_EQ(ConstCharGetAppearanceLimit(2, 2, 9, 1), 13u);
    EXPECT_EQ(ConstCharGetAppearanceLimit(7, 1, 8, 0), 7u);
    EXPECT_EQ(ConstCharGetAppearanceLimit(3, 1, 8, 0), 0u);
}

TEST(ConstChar, CountsOfStoredValues)
{
    // The arrays start at profession 1, hence p - 1. Hair styles have a separate count for each
    // sex, while the two colour counts take only the profession.
    const unsigned hair[10] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
    const unsigned skin[10] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};
    const unsigned style0[10] = {26, 27, 28, 27, 25, 27, 8, 9, 11, 12};
    const unsigned style1[10] = {29, 29, 26, 32, 29, 28, 10, 10, 13, 11};
    for (unsigned p = 1; p <= 10; ++p) {
        EXPECT_EQ(ConstCharCountHairColors(p), hair[p - 1]) << p;
        EXPECT_EQ(ConstCharCountSkinColors(p), skin[p - 1]) << p;
        EXPECT_EQ(ConstCharCountHairStyles(p, 0), style0[p - 1]) << p;
        EXPECT_EQ(ConstCharCountHairStyles(p, 1), style1[p - 1]) << p;
    }
}

TEST(ConstChar, EncodesAndDecodesStoredValues)
{
    EXPECT_EQ(ConstCharEncodeHairColor(5, 0, 1), 5u);
    EXPECT_EQ(ConstCharEncodeHairColor(0, 1, 1), 5u);
    EXPECT_EQ(ConstCharEncodeHairColor(6, 1, 2), 9u);
    EXPECT_EQ(ConstCharEncodeSkinColor(7, 2, 5), 6u);
    EXPECT_EQ(ConstCharEncodeHairStyle(1, 2, 1, 0), 0u);
    EXPECT_EQ(ConstCharEncodeHairStyle(6, 1, 3, 1), 4u);

    // For profession 2 the race 2 hair list starts at stored value 11, so 26 is position 26 - 11 =
    // 15. Value 20 of profession 7 exceeds its 7 hair colours, yet it comes back as index 20 with
    // race 1.
    const struct
    {
        char property; // 'h' hair colour, 's' skin colour, 'y' hair style (sex 0)
        unsigned value, profession, index, race;
    } cases[] = {
        {'h', 9, 2, 6, 1},   {'h', 7, 2, 0, 1},  {'h', 10, 2, 7, 1},  {'h', 11, 2, 0, 2},
        {'h', 26, 2, 15, 2}, {'h', 40, 2, 0, 0}, {'h', 20, 7, 20, 1}, {'h', 3, 9, 3, 2},
        {'s', 6, 5, 0, 1},   {'s', 13, 1, 6, 1}, {'y', 18, 1, 0, 2},  {'y', 19, 1, 2, 2},
        {'y', 25, 1, 8, 2},  {'y', 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // No case expects 99, so a decoder that leaves either output unwritten fails the checks.
        unsigned index = 99, race = 99;
        if (c.property == 'h')
            ConstCharDecodeHairColor(c.value, c.profession, &index, &race);
        else if (c.property == 's')
            ConstCharDecodeSkinColor(c.value, c.profession, &index, &race);
        else
            ConstCharDecodeHairStyle(c.value, c.profession, &index, &race, 0);
        EXPECT_EQ(index, c.index) << c.property << c.value;
        EXPECT_EQ(race, c.race) << c.property << c.value;
    }
    // Beyond every list of professions 1 to 6: the race is left as it was.
    unsigned index = 0, race = 77;
    ConstCharDecodeHairColor(27, 2, &index, &race);
    EXPECT_EQ(index, 27u);
    EXPECT_EQ(race, 77u);

    // Every position of every list decodes back to a race whose list holds it.
    for (unsigned p = 1; p <= 10; ++p) {
        for (unsigned r = 0; r < 3; ++r) {
            for (unsigned pos = 0; pos < ConstCharGetAppearanceLimit(1, r, p, 0); ++pos) {
                const unsigned value = ConstCharEncodeHairColor(pos, r, p);
                ConstCharDecodeHairColor(value, p, &index, &race);
                // Lists of different races can share a stored value: for profession 1, value 5 is
                // position 5 of race 0 and also position 0 of race 1. Decoding therefore need not
                // return r itself, only a race no later than r, and encoding the decoded pair must
                // give the same value again.
                EXPECT_LE(race, r);
                EXPECT_EQ(ConstCharEncodeHairColor(index, race, p), value);
                EXPECT_EQ(ConstCharFindHairColorPosition(value, race, p), index);
            }
        }
    }
    EXPECT_EQ(ConstCharFindSkinColorPosition(25, 1, 1), 25u); // in no list: the value

    // Position 3 of race 2 is stored as 19 and decodes to the same pair, whereas 8 stays position
    // 8 of race 0.
    EXPECT_EQ(ConstCharEncodeFace(3, 2, 1, 0), 19u);
    ConstCharDecodeFace(19, 1, 0, &index, &race);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(race, 2u);
    ConstCharDecodeFace(8, 1, 0, &index, &race);
    EXPECT_EQ(index, 8u);
    EXPECT_EQ(race, 0u);
}

namespace {

// A property context whose clock stands at a given minute of the base clock.
class WeeklyRotation : public testing::Test
{
  protected:
    // Ends the previous context first, so that one test can call this several times without
    // leaking a context or saving its own as the outer one. A minute is 600000000 clock units,
    // which makes a unit 100 ns.
    void At(uint32_t minute)
    {
        End();
        m_context = PropContextCreate(0);
        m_saved = PropContextGet();
        PropContextSet(m_context);
        TimeSetContextTime(TIME_EPOCH_2001 + uint64_t(minute) * 600000000ull, 0);
        TimeUseContextClock();
    }
    // Goes back to the real clock and the outer context before destroying its own, so the
    // destroyed context is no longer the current one. Clearing the pointer makes a second call,
    // such as the one from TearDown, do nothing.
    void End()
    {
        if (!m_context)
            return;
        TimeUseRealClock();
        PropContextSet(m_saved);
        PropContextDestroy(m_context);
        m_context = nullptr;
    }
    void TearDown() override { End(); }

    PropContext* m_context = nullptr;
    PropContext* m_saved = nullptr;
};

} // namespace

TEST_F(WeeklyRotation, ChangesOnMondayAfternoons)
{
    // A week has 10080 minutes, and 222660 is 22 weeks plus 900 minutes, or 15 hours. Counted from
    // the start of 2001, a Monday, that is a Monday at 15:00.
    At(222660 + 10080 * 10);
    EXPECT_EQ(ConstCharWeeklyPickA(), 130u);
    EXPECT_EQ(ConstCharWeeklyPickB(), 6u);
    // The last minute before the next change: one minute more would complete the first week after
    // 222660.
    At(222660 + 10079);
    EXPECT_EQ(ConstCharWeeklyPickA(), 12u);
    EXPECT_EQ(ConstCharWeeklyPickB(), 28u);
    At(222660 + 10080 * 17);
    EXPECT_EQ(ConstCharWeeklyPickA(), 128u);
    EXPECT_EQ(ConstCharWeeklyPickB(), 30u);
}

TEST(ConstChar, SmallTables)
{
    EXPECT_EQ(ConstCharGetProfessionChapter(7), 2u);
    EXPECT_EQ(ConstCharGetProfessionChapter(10), 3u);
    EXPECT_EQ(ConstCharGetProfessionChapter(6), 0u);
    EXPECT_EQ(ConstCharGetTitleTrack(0), 28u);
    EXPECT_EQ(ConstCharGetTitleTrack(7), 35u);
    EXPECT_TRUE(ConstCharIsNoneKey(0x6E6F6E63));
    EXPECT_TRUE(ConstCharIsNoneKey(0x6E6F6E6E));
    EXPECT_FALSE(ConstCharIsNoneKey(0x616E696D)); // anim
    EXPECT_NE(ConstCharGetMedalText(3), CONST_TEXT_NONE);
}

TEST(ConstCharDeathTest, BrokenArguments)
{
    // Left uninitialised because the decode call must die on its profession check before the
    // outputs matter.
    unsigned index, race;
    EXPECT_DEATH(ConstCharGetAppearanceLimit(8, 0, 1, 0), "appearance < CHAR_APPEARANCES");
    EXPECT_DEATH(ConstCharGetAppearanceLimit(0, 3, 1, 0), "chapter < 3");
    EXPECT_DEATH(ConstCharEncodeHairColor(0, 0, 0), "profession");
    EXPECT_DEATH(ConstCharEncodeHairStyle(0, 0, 1, 2), "sex <= 1");
    EXPECT_DEATH(ConstCharDecodeSkinColor(0, 11, &index, &race), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCharGetMedalText(0), "missionMedal != CHAR_MISSION_MEDAL_NONE");
    EXPECT_DEATH(ConstCharGetTitleTrack(8), "id < 8");
}
