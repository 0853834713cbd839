// The skill bar's grid and the rules for placing a skill on it, over skills
// of the real skill table.
#include "game/ui/game/hud/gmskillbar.h"

#include "game/const/constskill.h"

#include "tests/game/ui/game/gmmsgtest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Skills of the table with the given flags among elite, repeatable and
// limited, and no title that conflicts.
std::vector<uint32_t> SkbarTestFind(uint32_t flags, unsigned count,
                                    uint32_t mask = SKILL_FLAG_ELITE | SKILL_FLAG_REPEATABLE |
                                                    SKILL_FLAG_LIMITED_THREE | SKILL_FLAG_VARIANT)
{
    std::vector<uint32_t> found;
    for (uint32_t id = 1; id < SKILLS && found.size() < count; ++id) {
        const ConstSkill* row = ConstSkillGet(id);
        if ((row->flags & mask) == flags && row->title != 5 && row->title != 6 && id != 3068)
            found.push_back(id);
    }
    EXPECT_EQ(found.size(), count);
    return found;
}

} // namespace

TEST(GmSkillBarTest, GridPicksTheColumnsClosestToTheShape)
{
    const struct
    {
        float w, h;
        bool singleRow;
        SkillBarGrid expected;
    } cases[] = {
        {400, 50, false, {8, 1, 50}},
        {100, 200, false, {2, 4, 50}}, // |0.5 - 4/8| = 0
        {50, 400, false, {1, 8, 50}},
        {200, 100, false, {4, 2, 50}},
        {400, 0, false, {8, 1, 0}},
        {400, 60, true, {8, 1, 50}},
        {100, 200, true, {8, 1, 12.5f}},
    };
    for (const auto& c : cases) {
        const SkillBarGrid g = SkillBarGetGrid(c.w, c.h, c.singleRow);
        EXPECT_EQ(g.columns, c.expected.columns) << c.w << "x" << c.h;
        EXPECT_EQ(g.rows, c.expected.rows) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(g.size, c.expected.size) << c.w << "x" << c.h;
    }
}

TEST(GmSkillBarTest, PlacingMovesRemovesConflictsAndRefuses)
{
    const std::vector<uint32_t> plain = SkbarTestFind(0, 2);
    const std::vector<uint32_t> elite = SkbarTestFind(SKILL_FLAG_ELITE, 2);
    const std::vector<uint32_t> limited = SkbarTestFind(
        SKILL_FLAG_LIMITED_THREE, 4,
        SKILL_FLAG_REPEATABLE | SKILL_FLAG_LIMITED_THREE);
    ASSERT_TRUE(plain.size() == 2 && elite.size() == 2 && limited.size() == 4);

    // One copy allowed and on the bar already: it moves.
    {
        const uint32_t skills[8] = {0, 0, plain[0], 0, 0, 0, 0, 0};
        const uint32_t copies[8] = {};
        const SkillBarPlacement p = SkillBarPlanPlacement(plain[0], 5, skills, copies, 1);
        EXPECT_FALSE(p.refused);
        EXPECT_EQ(p.clearMask, 1u << 2);
        EXPECT_EQ(p.skill, plain[0]);
        EXPECT_EQ(p.copy, 0u);
    }
    // A second elite removes the first.
    {
        const uint32_t skills[8] = {0, 0, elite[0], plain[1], 0, 0, 0, 0};
        const uint32_t copies[8] = {};
        const SkillBarPlacement p = SkillBarPlanPlacement(elite[1], 5, skills, copies, 1);
        EXPECT_EQ(p.clearMask, 1u << 2);
        EXPECT_EQ(p.noticeMask, 0u);
        EXPECT_EQ(p.copy, 0u);
    }
    // A fourth limited skill removes the third found from slot 7 down, and
    // its removal is told.
    {
        const uint32_t skills[8] = {0, limited[2], 0, 0, 0, 0, limited[1], limited[0]};
        const uint32_t copies[8] = {};
        const SkillBarPlacement p = SkillBarPlanPlacement(limited[3], 0, skills, copies, 1);
        EXPECT_EQ(p.clearMask, 1u << 1);
        EXPECT_EQ(p.noticeMask, 1u << 1);
    }
    // A repeatable skill owned twice: the second goes on with the free copy
    // number; with both on the bar, copy 0 moves.
    {
        const std::vector<uint32_t> repeatable = SkbarTestFind(SKILL_FLAG_REPEATABLE, 1);
        ASSERT_EQ(repeatable.size(), 1u);
        const uint32_t skill = repeatable[0];
        const uint32_t one[8] = {0, 0, skill, 0, 0, 0, 0, 0};
        const uint32_t oneCopies[8] = {};
        SkillBarPlacement p = SkillBarPlanPlacement(skill, 5, one, oneCopies, 2);
        EXPECT_EQ(p.clearMask, 0u);
        EXPECT_EQ(p.copy, 1u);
        const uint32_t two[8] = {0, 0, skill, 0, skill, 0, 0, 0};
        const uint32_t twoCopies[8] = {0, 0, 1, 0, 0, 0, 0, 0};
        p = SkillBarPlanPlacement(skill, 6, two, twoCopies, 2);
        EXPECT_EQ(p.clearMask, 1u << 4);
        EXPECT_EQ(p.copy, 0u);
    }
    // No copy owned: refused.
    {
        const uint32_t skills[8] = {};
        const uint32_t copies[8] = {};
        EXPECT_TRUE(SkillBarPlanPlacement(plain[0], 0, skills, copies, 0).refused);
    }
    EXPECT_EQ(SkillBarPlacedSkill(3068), 411u);
    EXPECT_EQ(SkillBarPlacedSkill(plain[0]), plain[0]);
}

TEST(GmSkillBarTest, ASkillIsUsedOnTheFirstTargetThatTakesIt)
{
    const uint32_t self = 1, manual = 2, automatic = 3;
    const struct
    {
        GmSkillTargetCandidate manual;
        bool selfAccepted;
        GmSkillTargetCandidate automatic;
        GmSkillTargetChoice expected;
    } cases[] = {
        // The manual target first, even when the character would do.
        {{manual, true, true}, true, {automatic, true, true}, {manual, false}},
        // Then the character itself.
        {{manual, true, false}, true, {automatic, true, true}, {self, false}},
        {{manual, false, true}, true, {automatic, true, true}, {self, false}},
        // Then the automatic target, which becomes the manual one.
        {{manual, true, false}, false, {automatic, true, true}, {automatic, true}},
        {{0, false, false}, false, {automatic, true, true}, {automatic, true}},
        // None taken: the valid manual target all the same, or none.
        {{manual, true, false}, false, {automatic, false, true}, {manual, false}},
        {{manual, false, false}, false, {automatic, true, false}, {0, false}},
        {{0, false, false}, false, {0, false, false}, {0, false}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const GmSkillTargetChoice got =
            GmSkillChooseTarget(c.manual, {self, true, c.selfAccepted}, c.automatic);
        EXPECT_EQ(got.target, c.expected.target) << "case " << i;
        EXPECT_EQ(got.becomesManual, c.expected.becomesManual) << "case " << i;
    }
}

class GmSkillBarFrameTest : public GmMsgTest
{
};

TEST_F(GmSkillBarFrameTest, TheBarLaysItsEightSlotsOutByTheGrid)
{
    const uint32_t bar = FrameCreate(m_listener, SKILL_BAR_STYLE_BORDER | SKILL_SLOT_STYLE_ACTIVATE,
                                     101, SkillBarProc, nullptr, u"SkillBar");
    ASSERT_TRUE(bar);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t slot = FrameGetChild(bar, i);
        ASSERT_TRUE(slot) << i;
        EXPECT_TRUE(FrameGetChild(slot, SKILL_SLOT_CHILD_IMAGE)) << i;
        // The activate style passes to the slots, the border style does not.
        EXPECT_TRUE(FrameTestStyles(slot, SKILL_SLOT_STYLE_ACTIVATE));
        EXPECT_FALSE(FrameTestStyles(slot, SKILL_BAR_STYLE_BORDER));
    }
    // 100 x 200: two columns of four, the first row at the top.
    FrameSetRect(bar, FramePoint{0, 0}, FramePoint{100, 200});
    Step();
    const struct
    {
        uint32_t slot;
        float x, y;
    } places[] = {{0, 0, 150}, {1, 50, 150}, {2, 0, 100}, {7, 50, 0}};
    for (const auto& p : places) {
        FramePoint pos{}, size{};
        FrameGetGeometry(FrameGetChild(bar, p.slot), &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(pos.x, p.x) << p.slot;
        EXPECT_FLOAT_EQ(pos.y, p.y) << p.slot;
        EXPECT_FLOAT_EQ(size.x, 50) << p.slot;
    }
    const FramePoint dims = FrameAsk<FramePoint>(bar, SKILL_BAR_MSG_GET_ICON_DIMS);
    EXPECT_FLOAT_EQ(dims.x, 50);
    EXPECT_EQ(FrameMeasure(bar, FramePoint{400, 50}).x, 400);
    FrameDestroy(bar);
}
