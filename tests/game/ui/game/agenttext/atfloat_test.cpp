/*
 * Tests the texts that rise over agents. The plain functions for digits, material, scale, splines
 * and alpha are checked against tables and closed formulas. The floaters themselves are then run
 * as frames: each test adds an agent, looks from above so that its head projects in front of the
 * camera, creates the frame and lets Update pass time until the frame ends by itself. The floater
 * list, kept in order of creation, shows which ones are alive.
 */
#include "tests/game/ui/game/agenttext/agenttexttest.h"

#include <climits>
#include <vector>

namespace {

TEST(AtModelNumberDigits, SignAndLowestDigits)
{
    // Zero has no sign. Other values get a sign and at most their five lowest digits, with zeros
    // kept: 100000 shows five zeros. INT_MIN (-2147483648) has no positive int32_t counterpart,
    // yet must still give 8 3 6 4 8.
    struct Case
    {
        int32_t value;
        std::vector<unsigned> glyphs;
    } cases[] = {
        {0, {0}},
        {7, {AT_GLYPH_PLUS, 7}},
        {-1234, {AT_GLYPH_MINUS, 1, 2, 3, 4}},
        {123456, {AT_GLYPH_PLUS, 2, 3, 4, 5, 6}},
        {100000, {AT_GLYPH_PLUS, 0, 0, 0, 0, 0}},
        {INT_MAX, {AT_GLYPH_PLUS, 8, 3, 6, 4, 7}},
        {INT_MIN, {AT_GLYPH_MINUS, 8, 3, 6, 4, 8}},
    };
    for (const Case& c : cases) {
        unsigned glyphs[AT_MODEL_NUMBER_MAX_GLYPHS];
        const unsigned n = AtModelNumberDigits(c.value, glyphs);
        EXPECT_EQ(std::vector<unsigned>(glyphs, glyphs + n), c.glyphs) << c.value;
    }
}

TEST(AtModelNumberMaterial, ByKindSignAndRelation)
{
    // In these rows kind 2 gives material 1, and kinds 1 and 7 give 2, with either sign. For kind
    // 0 the sign counts: 5 gives 0 whatever the relation, while -5 gives 3, or 4 with relatedOther
    // set. Zero goes with the negative values.
    struct Case
    {
        uint32_t kind;
        int32_t value;
        bool relatedOther;
        unsigned material;
    } cases[] = {
        {0, 5, false, 0}, {0, 5, true, 0},  {2, -5, false, 1}, {2, 5, true, 1},  {1, 5, false, 2},
        {7, -5, true, 2}, {0, 0, false, 3}, {0, -5, false, 3}, {0, -5, true, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AtModelNumberMaterial(c.kind, c.value, c.relatedOther), c.material)
            << c.kind << " " << c.value;
}

TEST(AtModelFloatBaseScale, TextScaleSizeAndDistance)
{
    // The flag raises 1.5 by a tenth to 1.65, and a text scale of 2 halves 1.5 to 0.75. However
    // far away, the number keeps a scale of 0.5.
    EXPECT_FLOAT_EQ(AtModelFloatBaseScale(1, 100, true, 0), 1.65f);
    EXPECT_FLOAT_EQ(AtModelFloatBaseScale(1, 100, false, 0), 1.5f);
    EXPECT_FLOAT_EQ(AtModelFloatBaseScale(2, 100, false, 0), 0.75f);
    EXPECT_FLOAT_EQ(AtModelFloatBaseScale(0.5f, 0, false, 0), 0.7f);
    EXPECT_FLOAT_EQ(AtModelFloatBaseScale(1, 100, true, 1e12f), 0.5f);
}

// The uniform Catmull-Rom segment in its textbook form.
float AtfloatTestCatmullRom(float p, float a, float b, float n, float f)
{
    // At f = 0 this gives a and at f = 1 it gives b; p and n, the neighbours, only shape the
    // slopes.
    return 0.5f * (2 * a + (b - p) * f + (2 * p - 5 * a + 4 * b - n) * f * f +
                   (3 * a - p - 3 * b + n) * f * f * f);
}

TEST(AtSplineEval, MatchesClosedForms)
{
    // This test has no fixture, so it makes the splines ready itself.
    AtSplineInit();
    const AtSplinePoint points[] = {{0, 1}, {1, 3}, {2, 2}, {4, 6}};
    for (float t = -0.5f; t <= 4.5f; t += 0.125f) {
        float expect;
        // Each point is a time and a value, and outside the times the end values hold. The first
        // and last segments have no outer neighbour and use their end point twice. The last one
        // lasts 2 units, hence the division: at t = 3, f is 0.5, which gives 3.9375 on the curve
        // and 4 on the straight line.
        if (t <= 0)
            expect = 1;
        else if (t >= 4)
            expect = 6;
        else if (t <= 1)
            expect = AtfloatTestCatmullRom(1, 1, 3, 2, t);
        else if (t <= 2)
            expect = AtfloatTestCatmullRom(1, 3, 2, 6, t - 1);
        else
            expect = AtfloatTestCatmullRom(3, 2, 6, 6, (t - 2) / 2);
        EXPECT_NEAR(AtSplineEval(points, 4, t, true), expect, 1e-5f) << t;
        const float linear = t <= 0   ? 1
                             : t >= 4 ? 6
                             : t <= 1 ? 1 + 2 * t
                             : t <= 2 ? 3 - (t - 1)
                                      : 2 + 2 * (t - 2);
        EXPECT_NEAR(AtSplineEval(points, 4, t, false), linear, 1e-5f) << t;
    }
    // Without points the value is 0; a single point gives its own value at a time past it.
    EXPECT_EQ(AtSplineEval(points, 0, 1, true), 0);
    EXPECT_EQ(AtSplineEval(points, 1, 3, true), 1);
    // Every set lasts 1.25 s; the rise of set 0 is a straight line.
    for (unsigned s = 0; s < FLOATER_SPLINES; ++s)
        EXPECT_FLOAT_EQ(AtSplineGet(s).duration, 1.25f);
    const AtSplineSet& set0 = AtSplineGet(0);
    // Halfway through 1.25 s a straight line is at the mean of its ends, 150 and 42.10215.
    EXPECT_NEAR(AtSplineEval(set0.points[2], set0.count[2], 0.625f, set0.cubic[2]),
                (42.10215f + 150) / 2, 1e-4f);
}

TEST(AtFloatAlpha, FadesInHoldsAndFadesOut)
{
    // Row 1 rises 25 units a second from -15 over 50 units.
    auto at = [](unsigned row, float seconds) {
        // AtFloatAlpha takes the position along the rise, not the time. In row 1, 0.25 s is -8.75,
        // halfway through a fade in of 12.5 units, and gives 128; 1.75 s is 28.75, halfway through
        // the fade out. Both rows end at 35, row 1 after 2 s and row 0, at 40 units a second,
        // after 1.25 s.
        return AtFloatAlpha(row, -15 + (row ? 25 : 40) * seconds);
    };
    EXPECT_EQ(at(1, 0), 0);
    EXPECT_EQ(at(1, 0.25f), 128);
    for (float s : {0.5f, 0.75f, 1.0f, 1.25f, 1.5f})
        EXPECT_EQ(at(1, s), 255) << s;
    EXPECT_EQ(at(1, 1.75f), 128);
    EXPECT_EQ(at(1, 2.0f), 0);
    // Past the end of the rise the answer is -1, which keeps it apart from the 0 of a text that is
    // just fully faded.
    EXPECT_EQ(at(1, 2.01f), -1);
    EXPECT_EQ(at(0, 1.25f), 0);
    EXPECT_EQ(at(0, 1.26f), -1);
}

class AtFloatTest : public AgentTextTest
{
};

TEST_F(AtFloatTest, FloaterRisesAndEndsAfterTwoSeconds)
{
    AddAgent(AGENT, PLAYER, 6, 0);
    LookFromAbove();
    AtFloatRec rec{AGENT, 0, u"+12", 0xffff0000, 0, 0};
    const uint32_t floater =
        FrameCreate(m_parent, 0, 0x1000000 + AGENT, AtFloatProc, &rec, nullptr);
    ASSERT_TRUE(floater);
    EXPECT_EQ(AtFloaterCount(), 1u);
    // 19 updates make 1.9 s, just short of the end; the 0.15 s after them pass the two seconds.
    for (unsigned i = 0; i < 19; ++i)
        Update(0.1f);
    ASSERT_TRUE(FrameIsValid(floater));
    EXPECT_TRUE(FrameIsShown(floater));
    Update(0.15f);
    EXPECT_FALSE(FrameIsValid(floater));
    EXPECT_EQ(AtFloaterCount(), 0u);
}

TEST_F(AtFloatTest, ModelNumbersStepAsideAndEnd)
{
    AddAgent(AGENT, PLAYER, 6, 0);
    LookFromAbove();
    AtModelNumberRec minus{AGENT, 0, nullptr, 0, 0, 0, 0, 0, 0, -1234};
    AtModelNumberRec plus{AGENT, 0, nullptr, 0, 0, 0, 0, 0, 0, 7};
    // Both numbers use the same child code, so only the returned ids tell their frames apart.
    const uint32_t a =
        FrameCreate(m_parent, 0, 0x1000000 + AGENT, AtModelNumberProc, &minus, nullptr);
    const uint32_t b =
        FrameCreate(m_parent, 0, 0x1000000 + AGENT, AtModelNumberProc, &plus, nullptr);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(AtFloaterCount(), 2u);
    AtFloat* first = AtFloaterFirst();
    AtFloat* second = first->m_floaterLink.Next();
    // The second covers none of the first.
    EXPECT_FALSE(AtRectOverlap(first->m_rect, second->m_rect));
    EXPECT_NE(second->m_offsetX, first->m_offsetX);
    // The splines last 1.25 s: after twelve updates (1.2 s) the numbers are still there, after the
    // thirteenth (1.3 s) they are gone.
    for (unsigned i = 0; i < 12; ++i)
        Update(0.1f);
    EXPECT_TRUE(FrameIsValid(a));
    Update(0.1f);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(b));
}

TEST_F(AtFloatTest, ModelNumbersWithIconOrLabelAreWider)
{
    AddAgent(AGENT, PLAYER, 6, 0);
    LookFromAbove();
    AtModelNumberRec plain{AGENT, 0, nullptr, 0, 0, 0, 0, 0, 0, 7};
    AtModelNumberRec icon{AGENT, 0, nullptr, 0, 0, 0, 1, 1, 0, 7};
    AtModelNumberRec label{AGENT, 0, u"A label wider than the digits", 0, 0, 0, 1, 2, 0, 7};
    float widths[3];
    unsigned i = 0;
    for (AtModelNumberRec* rec : {&plain, &icon, &label}) {
        const uint32_t frame =
            FrameCreate(m_parent, 0, 0x1000000 + AGENT, AtModelNumberProc, rec, nullptr);
        ASSERT_TRUE(frame);
        // Earlier numbers are still alive and new ones join at the end, so the one just made is
        // the last in the list.
        AtFloat* text = AtFloaterFirst();
        while (text->m_floaterLink.Next())
            text = text->m_floaterLink.Next();
        widths[i++] = text->m_rect.right - text->m_rect.left;
    }
    EXPECT_GT(widths[0], 0);
    // The icon adds 42 units on a scale where the plain number is 32 wide; widths[0] / 32 turns
    // them into view units.
    EXPECT_NEAR(widths[1] - widths[0], 42 * (widths[0] / 32), 1e-3f);
    // The label widens its number once its text is known.
    EXPECT_EQ(widths[2], widths[0]);
    // These short updates let the label's text arrive while using almost nothing of the number's
    // 1.25 s.
    Update(0.01f);
    Update(0.01f);
    AtFloat* last = AtFloaterFirst();
    while (last->m_floaterLink.Next())
        last = last->m_floaterLink.Next();
    EXPECT_GT(last->m_rect.right - last->m_rect.left, widths[0]);
    for (unsigned k = 0; k < 13; ++k)
        Update(0.1f);
    EXPECT_EQ(AtFloaterCount(), 0u);
}

TEST_F(AtFloatTest, ModelTextIsMadeFromItsDecodedText)
{
    AddAgent(AGENT, PLAYER, 6, 0);
    LookFromAbove();
    AtModelTextRec rec{AGENT, 0, u"Critical", 0xffffffff, 0, {0, 0, 0}, 0};
    const uint32_t text =
        FrameCreate(m_parent, 0, 0x1000000 + AGENT, AtModelTextProc, &rec, nullptr);
    ASSERT_TRUE(text);
    // The frame exists at once, but it joins the floaters only after a step has brought its
    // decoded text.
    EXPECT_EQ(AtFloaterCount(), 0u);
    Step();
    ASSERT_EQ(AtFloaterCount(), 1u);
    EXPECT_GT(AtFloaterFirst()->m_rect.right - AtFloaterFirst()->m_rect.left, 0);
    for (unsigned i = 0; i < 13; ++i)
        Update(0.1f);
    EXPECT_FALSE(FrameIsValid(text));
}

} // namespace
