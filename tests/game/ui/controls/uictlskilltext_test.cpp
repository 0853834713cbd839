// The skill texts: quarter fractions, type lines, descriptions at ranks,
// title ranks, whether a skill may be used in a map, and the skill tip's
// description with its AI hint.
#include "game/ui/uiskillsvc.h"

#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/constattrib.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/uiservices.h"
#include "tests/game/ui/controls/uictlskilltest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the expected coded strings by hand with the text encoder and compares them with what the
// skill text functions return; type lines are compared as string ids. Each test puts its rows
// under ids from 300 up, and the concise mode is a static that the installed preference function
// reads. The fixture installs rows, queries and that function before each test and removes them
// afterwards.
bool s_skilltextConcise = false;

// Any preference other than the concise flag reads as off.
int SkilltextPrefFlag(unsigned pref)
{
    return pref == GM_SKILL_PREF_FLAG_CONCISE && s_skilltextConcise;
}

// Also checks that the text is validly coded. A null pointer fails the test but yields an empty
// string, so the comparison still runs. Copying lets two results be compared without depending on
// how long the encoder keeps its storage.
std::u16string SkilltextCopy(const char16_t* coded)
{
    EXPECT_TRUE(coded && TextValidateCoded(coded));
    return coded ? std::u16string(coded) : std::u16string();
}

class UiSkillTextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SkillTest::Install();
        UiSetPrefFlagFunc(SkilltextPrefFlag);
        s_skilltextConcise = false;
    }
    void TearDown() override
    {
        UiSetPrefFlagFunc(nullptr);
        SkillTest::Reset();
        // Comes last, since coded strings handed out during the test are not to be used after it.
        TextBufferRecycle();
    }
};

} // namespace

// Values are counted in quarters: 0.625 is 2.5 quarters and goes to the even 2, a half; 1.9 is
// 7.6, goes to 8 and shows a plain 2; 0.01 rounds to none but is raised to one quarter. Only 0
// itself gives the empty string 1.
TEST_F(UiSkillTextTest, FractionsShowTheNearestQuarterAndNeverVanish)
{
    const char16_t quarter[] = {0x00bc, 0}, half[] = {0x00bd, 0}, threeQuarters[] = {0x00be, 0};
    auto number = [](uint32_t n) {
        return SkilltextCopy(TextEncode(4, TEXT_PARAM_NUMBER_1, n, TEXT_PARAM_END));
    };
    auto glyph = [](const char16_t* g) {
        return SkilltextCopy(TextEncode(8, TEXT_PARAM_LITERAL_1, g, TEXT_PARAM_END));
    };
    // The glyph is appended to the encoded whole number, so 2.5 is two coded parts in a row, not
    // one string with two parameters.
    auto both = [](uint32_t n, const char16_t* g) {
        const char16_t* whole = TextEncode(4, TEXT_PARAM_NUMBER_1, n, TEXT_PARAM_END);
        return SkilltextCopy(TextEncodeAppend(whole, 8, TEXT_PARAM_LITERAL_1, g, TEXT_PARAM_END));
    };
    const struct
    {
        float value;
        std::u16string expected;
    } cases[] = {
        {0.0f, SkilltextCopy(TextEncodeId(1))},
        {0.01f, glyph(quarter)},     // any positive value shows a quarter
        {0.625f, glyph(half)},       // halfway goes to the even count
        {0.75f, glyph(threeQuarters)},
        {1.9f, number(2)},
        {2.5f, both(2, half)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkilltextCopy(GmFormatFraction(c.value)), c.expected) << c.value;
}

// Each case is a row, the concise mode and the plain argument. The plain line leaves out the elite
// marking: the same type 4 row gives 949 normally and 948 when plain.
TEST_F(UiSkillTextTest, TypeLinesFollowTypeFlagsAndConciseMode)
{
    auto attack = [](uint32_t compat, uint32_t combo, uint32_t flags) {
        GmSkillRow row = SkillTest::Row(14, flags);
        row.attackCompat = compat;
        row.comboState = combo;
        return row;
    };
    GmSkillRow global = SkillTest::Row(22, SKILL_FLAG_ELITE);
    global.title = 40;
    const struct
    {
        GmSkillRow row;
        bool concise;
        bool plain;
        uint32_t expected;
    } cases[] = {
        {SkillTest::Row(4), false, false, 948},
        {SkillTest::Row(4, SKILL_FLAG_ELITE), false, false, 949},
        {SkillTest::Row(4, SKILL_FLAG_ELITE), false, true, 948},
        // Touch and half range show only in concise mode.
        {SkillTest::Row(4, GM_SKILL_FLAG_TOUCH), false, false, 948},
        {SkillTest::Row(4, GM_SKILL_FLAG_TOUCH), true, false, 64891},
        {SkillTest::Row(7, GM_SKILL_FLAG_HALF_RANGE | SKILL_FLAG_ELITE), true, false, 82818},
        {SkillTest::Row(6, GM_SKILL_FLAG_TYPE6_VARIANT), false, false, 92313},
        {SkillTest::Row(17), false, false, 1},
        {SkillTest::Row(30), false, false, 3},
        {attack(2, 0, GM_SKILL_FLAG_HALF_RANGE), true, false, 64883},
        {attack(64, 0, GM_SKILL_FLAG_TOUCH | SKILL_FLAG_ELITE), true, false, 71974},
        {attack(8, 1, 0), false, false, 927},
        {attack(8, 3, SKILL_FLAG_ELITE), false, false, 926},
        {attack(185, 2, 0), false, false, 919},
        {attack(3, 0, 0), false, false, 3},
        // A flag the table has no line for falls back to the generic line.
        {SkillTest::Row(2, GM_SKILL_FLAG_TOUCH), true, false, 3},
        {global, false, false, 73527},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // All cases reuse id 300, so the text functions have to read the row afresh at each call.
        SkillTest::Rows()[300] = cases[i].row;
        s_skilltextConcise = cases[i].concise;
        EXPECT_EQ(GmSkillGetTypeTextId(300, cases[i].plain), cases[i].expected) << "case " << i;
    }
    // The type name is the plain line.
    SkillTest::Rows()[300] = SkillTest::Row(4, SKILL_FLAG_ELITE);
    // The row is elite, yet the name must be 948 and not 949.
    EXPECT_EQ(SkilltextCopy(GmSkillGetTypeName(300)), SkilltextCopy(TextEncodeId(948)));
}

// Rebuilds a whole description piece by piece: the values, the body that takes them, the attribute
// line, and the string that joins these with the type line.
TEST_F(UiSkillTextTest, DescriptionsShowValuesAtRanksWithTypeAndAttributeLines)
{
    GmSkillRow row = SkillTest::Row(4);
    row.attribute = 3;
    row.fullText = 5000;
    row.conciseText = 5001;
    row.valueRanges[0][0] = 10;
    // The ends belong to ranks 0 and 15, so the value grows by one a rank: 10 + 12 = 22 at rank 12
    // and 10 + 8 = 18 at rank 8.
    row.valueRanges[0][1] = 25; // grows: green
    row.valueRanges[1][0] = 7;
    row.valueRanges[1][1] = 7; // fixed: plain
    SkillTest::Rows()[301] = row;

    // The third range was never set, but the body still receives a value for it, a plain 0.
    CTextBuffer grows, fixed, none;
    // The colour tags are separate coded parts around the number, so the order of these appends
    // matters.
    TextBufferAppend(&grows, 8, TEXT_PARAM_LITERAL_1, u"<c=#8fff8f>", TEXT_PARAM_END);
    TextBufferAppend(&grows, 859, TEXT_PARAM_NUMBER_1, 10u, TEXT_PARAM_NUMBER_2, 22u,
                     TEXT_PARAM_END); // ranks 0 and 12
    TextBufferAppend(&grows, 8, TEXT_PARAM_LITERAL_1, u"</c>", TEXT_PARAM_END);
    TextBufferAppend(&fixed, 4, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_END);
    TextBufferAppend(&none, 4, TEXT_PARAM_NUMBER_1, 0u, TEXT_PARAM_END);
    CTextBuffer body, attribute;
    // Uses string 5000, the full text; 5001 would appear only in concise mode, which is off here.
    TextEncodeToBuffer(&body, 5000, TEXT_PARAM_CODED_1, grows.Ptr(), TEXT_PARAM_CODED_2,
                       fixed.Ptr(), TEXT_PARAM_CODED_3, none.Ptr(), TEXT_PARAM_END);
    TextEncodeToBuffer(&attribute, 878, TEXT_PARAM_CODED_1,
                       TextEncodeId(ConstAttribGetNameText(3)), TEXT_PARAM_END);
    const std::u16string expected =
        SkilltextCopy(TextEncode(876, TEXT_PARAM_CODED_1, TextEncodeId(948), TEXT_PARAM_CODED_2,
                                 body.Ptr(), TEXT_PARAM_CODED_3, attribute.Ptr(), TEXT_PARAM_END));
    EXPECT_EQ(SkilltextCopy(GmSkillGetDescriptionShort(301)), expected);

    // A skill without a type line and without an attribute: string 877 and
    // the empty attribute line; one rank shows one value, green when it grows.
    row.type = 17;
    row.attribute = 51;
    SkillTest::Rows()[302] = row;
    CTextBuffer one;
    TextBufferAppend(&one, 8, TEXT_PARAM_LITERAL_1, u"<c=#8fff8f>", TEXT_PARAM_END);
    TextBufferAppend(&one, 4, TEXT_PARAM_NUMBER_1, 18u, TEXT_PARAM_END); // rank 8
    TextBufferAppend(&one, 8, TEXT_PARAM_LITERAL_1, u"</c>", TEXT_PARAM_END);
    CTextBuffer body2;
    TextEncodeToBuffer(&body2, 5000, TEXT_PARAM_CODED_1, one.Ptr(), TEXT_PARAM_CODED_2,
                       fixed.Ptr(), TEXT_PARAM_CODED_3, none.Ptr(), TEXT_PARAM_END);
    const std::u16string expected2 = SkilltextCopy(TextEncode(
        877, TEXT_PARAM_CODED_1, body2.Ptr(), TEXT_PARAM_CODED_2, TextEncodeId(1), TEXT_PARAM_END));
    EXPECT_EQ(SkilltextCopy(GmSkillGetDescriptionAtRank(302, 8)), expected2);
}

// Title ranks are capped at 15, as 100 with divisor 10 shows, and a title on the row decides the
// rank in place of its attribute.
TEST_F(UiSkillTextTest, RanksComeFromTheAttributeOrTheTitle)
{
    EXPECT_EQ(GmSkillTitleRank(10, 0), 0u); // a divisor of 0 gives rank 0
    EXPECT_EQ(GmSkillTitleRank(3, 10), 9u);
    EXPECT_EQ(GmSkillTitleRank(100, 10), 15u);

    GmSkillRow row = SkillTest::Row(4);
    row.attribute = 5;
    SkillTest::Rows()[303] = row;
    SkillTest::W().ranks[uint64_t(7) << 32 | 5] = 11;
    EXPECT_EQ(GmSkillGetAttributeRank(303, 7), 11u);
    // The row keeps attribute 5, for which agent 7 has rank 11, so the 0 expected below shows that
    // the title takes over.
    row.title = 12;
    SkillTest::Rows()[304] = row;
    // No title progress known: rank 0; a hero has none either.
    EXPECT_EQ(GmSkillGetAttributeRank(304, 7), 0u);
    // Starts from a copy of the installed environment, so only the title query changes and the
    // others go on answering.
    UiSkillEnv env = UiSkillGetEnv();
    env.titleProgress = [](uint32_t, unsigned title, uint32_t* rank, uint32_t* divisor) {
        *rank = title == 12 ? 4 : 0;
        *divisor = 10;
        return title == 12;
    };
    UiSkillSetEnv(&env);
    // Progress 4 with divisor 10 gives rank 12.
    EXPECT_EQ(GmSkillGetAttributeRank(304, 7), 12u);
    // Turns agent 7 into a hero; the title query would still succeed, but the rank must drop to 0.
    SkillTest::W().heroes[7] = 3;
    EXPECT_EQ(GmSkillGetAttributeRank(304, 7), 0u);
}

// Searches the map table for suitable maps instead of fixing their ids, and keeps the first match
// of each kind. MISSIONS lies one past the last id and means not found.
TEST_F(UiSkillTextTest, UsableHereFollowsTheMapsRules)
{
    // Maps of the real table: one refusing limited skills, an explorable one
    // below the elite tier, and a sealed map where every skill may be used.
    uint32_t refusing = MISSIONS, lowTier = MISSIONS;
    for (uint32_t id = 0; id < MISSIONS; ++id) {
        const ConstMissionClientData* map = ConstMissionGetClientData(id);
        if (refusing == MISSIONS && (map->flags & 0x40000))
            refusing = id;
        // Maps with flag 0x40000 are passed over, because skill 305 is expected to be usable on
        // this map and only the elite skill refused.
        if (lowTier == MISSIONS && map->gameKind == 1 && map->values[7] != 20 &&
            !(map->flags & 0x40000))
            lowTier = id;
    }
    // Stops the test here, as the cases would otherwise run with an id outside the table.
    ASSERT_LT(refusing, MISSIONS);
    ASSERT_LT(lowTier, MISSIONS);
    // The three rows differ only in their flags, so a different result on the same map comes from
    // the flag alone.
    SkillTest::Rows()[305] = SkillTest::Row(4, GM_SKILL_FLAG_MAP_LIMITED);
    SkillTest::Rows()[306] = SkillTest::Row(4, SKILL_FLAG_ELITE);
    SkillTest::Rows()[307] = SkillTest::Row(4);
    const struct
    {
        uint32_t map;
        unsigned skill;
        bool usable;
    } cases[] = {
        {refusing, 305, false}, {refusing, 307, true}, {lowTier, 306, false},
        {lowTier, 305, true},   {721, 307, true},      {0, 0, true},
    };
    for (const auto& c : cases) {
        SkillTest::W().mapId = c.map;
        EXPECT_EQ(GmSkillIsUsableHere(c.skill), c.usable) << c.map << " " << c.skill;
    }
}

// Each power type must give the same text as the description function it corresponds to: the
// agent's rank, a given rank, or the range.
TEST_F(UiSkillTextTest, TipDescriptionFollowsPowerTypeAndAddsTheAiHint)
{
    GmSkillRow row = SkillTest::Row(4);
    row.attribute = 2;
    row.fullText = 5000;
    // From 0 to 15 the value equals the rank, so a description made at the wrong rank shows a
    // different number.
    row.valueRanges[0][0] = 0;
    row.valueRanges[0][1] = 15;
    SkillTest::Rows()[308] = row;
    SkillTest::W().ranks[uint64_t(9) << 32 | 2] = 6;
    // After the power type come the agent and then the rank; agent 9 has rank 6 in the skill's
    // attribute.
    const std::u16string atAgent =
        SkilltextCopy(SkillTipGetDescription({308, 0, TipSkillMsgCreate::POWER_AGENT_RANK, 9, 0}));
    EXPECT_EQ(atAgent, SkilltextCopy(GmSkillGetDescriptionAtRank(308, 6)));
    EXPECT_EQ(SkilltextCopy(SkillTipGetDescription({308, 0, TipSkillMsgCreate::POWER_AT_RANK, 0, 3})),
              SkilltextCopy(GmSkillGetDescriptionAtRank(308, 3)));
    EXPECT_EQ(SkilltextCopy(SkillTipGetDescription({308, 0, TipSkillMsgCreate::POWER_RANGES, 0, 0})),
              SkilltextCopy(GmSkillGetDescriptionShort(308)));
    // The hint follows the description; with no key bound to the AI key
    // action it names the action itself.
    const std::u16string hinted = SkilltextCopy(SkillTipGetDescription(
        {308, TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT, TipSkillMsgCreate::POWER_AT_RANK, 0, 3}));
    CTextBuffer key;
    TextBufferAppendCoded(&key, ConstKeyGetName(SKILL_TIP_KEY_ACTION_AI));
    // The hint is appended in two parts, string 7 and then 56680 with the key's name, so it must
    // be built in this order onto the finished description.
    const char16_t* expected = TextEncodeAppendId(GmSkillGetDescriptionAtRank(308, 3), 7);
    expected = TextEncodeAppend(expected, 56680, TEXT_PARAM_CODED_1, key.Ptr(), TEXT_PARAM_END);
    EXPECT_EQ(hinted, SkilltextCopy(expected));
}
