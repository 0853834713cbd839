// The clock dial over a recharging skill icon: the triangles that cover the
// time still to run, their corners on the rectangle, the clamped times and
// the shared material's lifetime.
#include "game/ui/uigmclock.h"

#include "tests/engine/controls/ctltestutil.h"
#include "engine/gr/record/grrecord.h"

#include <cmath>
#include <vector>

namespace {

class UiCtlSkillClockTest : public CtlFixture
{
  protected:
    struct CPoint
    {
        float x, y;
    };
    // The dial drawn over `rect`: its vertices, three per triangle, and the
    // model's sort group.
    static std::vector<CPoint> Draw(GmClock* clock, const float rect[4],
                                    unsigned* sortGroup = nullptr)
    {
        HGrModel model = clock->Render(rect);
        std::vector<CPoint> points;
        const GrRecord::ModelInfo* info = model ? GrRecord::GetModel(model) : nullptr;
        EXPECT_TRUE(info);
        if (info) {
            for (const GrRecord::Vertex& v : info->vertices)
                points.push_back({v.x, v.y});
            EXPECT_EQ(info->indices.size(), info->vertices.size());
            if (sortGroup)
                *sortGroup = info->sortGroup;
        }
        if (model)
            HandleClose(model);
        return points;
    }
};

} // namespace

TEST_F(UiCtlSkillClockTest, TrianglesCoverTheTimeThatRemains)
{
    const float rect[4] = {10, 20, 50, 60}; // centre (30, 40)
    const struct
    {
        float elapsed;
        unsigned triangles;
        CPoint start;
    } cases[] = {
        {0, 5, {30, 60}},     // the whole dial, from 12 o'clock
        {2.5f, 3, {30, 20}},  // the left half, from the bottom centre
        {1.25f, 4, {50, 40}}, // three quarters, from 3 o'clock
        {9.5f, 1, {0, 0}},    // the last sliver before 12 o'clock
    };
    GmClock clock;
    clock.Init(5);
    for (const auto& c : cases) {
        clock.SetTime(c.elapsed, c.elapsed > 5 ? 10 : 5);
        const std::vector<CPoint> points = Draw(&clock, rect);
        ASSERT_EQ(points.size(), 3 * c.triangles) << c.elapsed;
        for (unsigned t = 0; t < c.triangles; ++t) {
            EXPECT_FLOAT_EQ(points[3 * t].x, 30) << c.elapsed;
            EXPECT_FLOAT_EQ(points[3 * t].y, 40) << c.elapsed;
            if (t) {
                EXPECT_NEAR(points[3 * t + 1].x, points[3 * t - 1].x, 1e-4f);
            }
        }
        if (c.elapsed < 5) {
            EXPECT_NEAR(points[1].x, c.start.x, 1e-3f) << c.elapsed;
            EXPECT_NEAR(points[1].y, c.start.y, 1e-3f) << c.elapsed;
        }
        // Every fan ends at 12 o'clock.
        EXPECT_NEAR(points.back().x, 30, 1e-4f);
        EXPECT_NEAR(points.back().y, 60, 1e-4f);
    }
    // The corners of the full dial are the rectangle's.
    clock.SetTime(0, 5);
    const std::vector<CPoint> full = Draw(&clock, rect);
    const CPoint corners[] = {{50, 60}, {50, 20}, {10, 20}, {10, 60}};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_NEAR(full[3 * i + 2].x, corners[i].x, 1e-3f) << i;
        EXPECT_NEAR(full[3 * i + 2].y, corners[i].y, 1e-3f) << i;
    }
    clock.Release();
}

TEST_F(UiCtlSkillClockTest, TimesPastTheTotalClampAndEmptyTheDial)
{
    GmClock clock;
    clock.Init(4);
    const float rect[4] = {0, 0, 1, 1};
    EXPECT_TRUE(clock.Advance(3.6f)); // past 7/8 of the turn: one triangle
    EXPECT_EQ(Draw(&clock, rect).size(), 3u);
    EXPECT_FALSE(clock.Advance(2));
    EXPECT_EQ(clock.GetElapsed(), 4);
    EXPECT_TRUE(Draw(&clock, rect).empty());

    // A recharge record whose time lies past its total, or is not a
    // number, shows a finished respectively a full dial.
    clock.SetTime(9, 4);
    EXPECT_EQ(clock.GetElapsed(), 4);
    EXPECT_TRUE(Draw(&clock, rect).empty());
    clock.SetTime(NAN, 4);
    EXPECT_EQ(clock.GetElapsed(), 0);
    EXPECT_EQ(Draw(&clock, rect).size(), 15u);
    clock.SetTime(1, INFINITY);
    EXPECT_FALSE(clock.Advance(1));
    EXPECT_TRUE(Draw(&clock, rect).empty());
    clock.Release();
}

TEST_F(UiCtlSkillClockTest, DialsShareOneMaterialAndDrawInGroupSix)
{
    GmClock a, b;
    a.Init(1);
    b.Init(1);
    const float rect[4] = {0, 0, 8, 8};
    HGrModel first = a.Render(rect);
    HGrModel second = b.Render(rect);
    ASSERT_TRUE(first && second);
    const GrRecord::ModelInfo* one = GrRecord::GetModel(first);
    const GrRecord::ModelInfo* two = GrRecord::GetModel(second);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->sortGroup, 6u);
    EXPECT_EQ(one->materialSerial, two->materialSerial);
    const GrRecord::MaterialInfo* material = GrRecord::GetMaterialBySerial(one->materialSerial);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->color, 0xA0000000u);
    HandleClose(first);
    HandleClose(second);
    a.Release();
    b.Release();
    EXPECT_DEATH(a.Release(), "s_count");
}
