// Selection and targeting: markers of the manual and automatic targets,
// the automatic target's scoring and stickiness, the pending manual target
// and target cycling.
#include "tests/game/agentview/avtest.h"

#include "engine/gr/gr.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avselect.h"
#include "game/mission/missioncli.h"

#include <algorithm>
#include <vector>

namespace {

class AvSelectTest : public AvTest
{
  protected:
    void StartOn(uint32_t mapKind)
    {
        SetRect(-6000, -6000, 6000, 6000);
        MissionCliGetContext()->map = mapKind;
        Start();
    }
    static uint32_t Flags(uint32_t agent) { return ManagerFindAgent(agent)->m_flags; }
    // Runs the selection's frames (the automatic target is chosen every
    // other one).
    static void Frames(unsigned count, float seconds)
    {
        for (unsigned i = 0; i < count; ++i)
            AvSelectStep(seconds);
    }
};

} // namespace

TEST_F(AvSelectTest, PrimaryAndSecondaryMarkers)
{
    StartOn(1);
    MakeChar(2, 0, 100, 3);
    MakeChar(3, 0, 200, 1);
    MakeChar(4, 0, 300, 3);
    // No manual target: the automatic one is the primary, no secondary.
    AvSelectSetTargets(0, 2);
    EXPECT_TRUE(Flags(2) & VIEW_FLAG_TARGET);
    EXPECT_FALSE(Flags(2) & VIEW_FLAG_SECONDARY_TARGET);
    ASSERT_EQ(MsgCount(AV_MSG_TARGETS), 1u);
    const AvTargetMsg first = s_msgs.back().As<AvTargetMsg>();
    EXPECT_EQ(first.primary, 2u);
    EXPECT_EQ(first.primaryChanged, 1u);
    EXPECT_EQ(first.automatic, 2u);
    EXPECT_EQ(first.manualChanged, 0u);
    // A manual target that is not hostile: the automatic one becomes the
    // secondary.
    AvSetManualTarget(3);
    EXPECT_EQ(AvGetTarget(), 3u);
    EXPECT_TRUE(Flags(3) & VIEW_FLAG_TARGET);
    EXPECT_FALSE(Flags(2) & VIEW_FLAG_TARGET);
    EXPECT_TRUE(Flags(2) & VIEW_FLAG_SECONDARY_TARGET);
    // A hostile manual target hides the secondary marker.
    AvSetManualTarget(4);
    EXPECT_FALSE(Flags(2) & VIEW_FLAG_SECONDARY_TARGET);
    EXPECT_TRUE(Flags(4) & VIEW_FLAG_TARGET);
    // The same pair again: no message.
    const unsigned messages = MsgCount(AV_MSG_TARGETS);
    AvSelectSetTargets(4, 2);
    EXPECT_EQ(MsgCount(AV_MSG_TARGETS), messages);
}

TEST_F(AvSelectTest, AutomaticTargetScoresHostilesInFront)
{
    StartOn(1);
    Camera(0, -1000, -500, 0, 0, 0); // looking along +y over the focus (0, 0)
    // Out of range (1,251 away) and behind the camera's direction.
    MakeChar(2, 0, 1251, 3);
    MakeChar(3, 0, -100, 3);
    AvSelectSetModeA(1);
    EXPECT_EQ(AvGetAutoTarget(), 3u); // behind, but near enough to score
    AvRemoveChar(3);
    Frames(2, 0.01f);
    EXPECT_EQ(AvGetAutoTarget(), 0u);

    // Two hostiles of equal score: the first in id order, unless the other
    // is the current automatic target while the sticky time runs.
    MakeChar(6, 100, 600, 3);
    Frames(2, 0.01f);
    ASSERT_EQ(AvGetAutoTarget(), 6u);
    EXPECT_GE(AvSelectGetStickyTime(), 0.18f);
    MakeChar(5, -100, 600, 3);
    Frames(2, 0.01f);
    EXPECT_EQ(AvGetAutoTarget(), 6u);
    Frames(40, 0.01f);
    EXPECT_EQ(AvGetAutoTarget(), 5u);
    // A nearer one in front wins outright.
    MakeChar(7, 0, 150, 3);
    Frames(2, 0.01f);
    EXPECT_EQ(AvGetAutoTarget(), 7u);
    // Off: no automatic target.
    AvSelectSetModeA(0);
    EXPECT_EQ(AvGetAutoTarget(), 0u);
}

TEST_F(AvSelectTest, PendingManualTargetComesBackWithItsView)
{
    StartOn(1);
    MakeChar(2, 0, 100, 3);
    AvSetManualTarget(2);
    AvRemoveChar(2);
    EXPECT_EQ(AvGetManualTarget(), 0u);
    EXPECT_EQ(AvSelectGetPending(), 2u);
    MakeChar(3, 0, 200, 3);
    EXPECT_EQ(AvGetManualTarget(), 0u);
    MakeChar(2, 0, 100, 3);
    EXPECT_EQ(AvGetManualTarget(), 2u);
    EXPECT_TRUE(Flags(2) & VIEW_FLAG_TARGET);
}

TEST_F(AvSelectTest, PendingManualTargetStaysAwayInOutposts)
{
    StartOn(0);
    MakeChar(2, 0, 100, 3);
    AvSetManualTarget(2);
    AvRemoveChar(2);
    MakeChar(2, 0, 100, 3);
    EXPECT_EQ(AvGetManualTarget(), 0u);
}

TEST_F(AvSelectTest, CyclingByScoreWrapsAround)
{
    StartOn(1);
    MakeChar(1, 0, 0, 1);
    AvSetControlledAgent(1); // facing +x
    MakeChar(2, 300, 0, 3);   // straight ahead
    MakeChar(3, 300, 150, 3); // a little off
    MakeChar(4, 0, 400, 3);   // to the side
    MakeChar(5, 5000, 0, 3);  // too far to cycle to
    const uint32_t hostile = 0x8;
    EXPECT_EQ(AvTargetNearest(hostile), 2u);
    EXPECT_EQ(AvTargetNext(hostile), 3u);
    EXPECT_EQ(AvTargetNext(hostile), 4u);
    EXPECT_EQ(AvTargetNext(hostile), 2u);
    EXPECT_EQ(AvGetManualTarget(), 2u);
    EXPECT_EQ(AvTargetPrevious(hostile), 4u);
    // A cycled view that goes away leaves the cycle.
    AvRemoveChar(3);
    EXPECT_EQ(AvTargetNext(hostile), 2u);
    EXPECT_EQ(AvTargetNext(hostile), 4u);
    // Without a controlled view there is nothing to cycle to.
    AvSetControlledAgent(0);
    EXPECT_EQ(AvTargetNext(hostile), 0u);
    EXPECT_EQ(AvGetManualTarget(), 0u);
}

TEST_F(AvSelectTest, RightFromTheRightmostGoesLeftmost)
{
    StartOn(1);
    MakeChar(1, 0, 0, 1);
    AvSetControlledAgent(1);
    MakeChar(2, 400, -200, 3);
    MakeChar(3, 400, 50, 3);
    MakeChar(4, 400, 200, 3);
    // The camera behind the controlled character, looking along +x.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 10000, 1.5f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {-400, 0, -200}, {400, 0, -50}, {0, 0, -1});
    // The screen's x of each candidate, to name them left to right.
    std::vector<std::pair<float, uint32_t>> order;
    for (uint32_t id = 2; id <= 4; ++id) {
        const AvAgent* view = ManagerFindAgent(id);
        const GrVec3 v = GrMatrixTransformPoint(*GrTransformGetTop(GR_TRANSFORM_VIEW),
                                                {view->m_pos[0], view->m_pos[1], view->m_pos[2]});
        float p[1][4] = {{v.x, v.y, v.z, 1}};
        GrTransformProjectPoints(1, p);
        ASSERT_GT(p[0][3], 0);
        order.emplace_back(p[0][0] / p[0][3], id);
    }
    std::sort(order.begin(), order.end());
    const uint32_t left = order[0].second, middle = order[1].second, right = order[2].second;
    // From nothing the reference is the screen's middle.
    const uint32_t first = order[1].first > 0 ? middle : right;
    EXPECT_EQ(AvTargetRight(0x8), first);
    if (first == middle) {
        EXPECT_EQ(AvTargetRight(0x8), right);
    }
    EXPECT_EQ(AvTargetRight(0x8), left);
    EXPECT_EQ(AvTargetLeft(0x8), right);
    EXPECT_EQ(AvTargetLeft(0x8), middle);
}

TEST_F(AvSelectTest, TheClickToMoveCursorIsOneGhostThatEndsOnItsOwn)
{
    StartOn(1);
    AvSetTargetCursor(100, 200, 0);
    ASSERT_EQ(AvGhostCountActive(), 1u);
    // A second click replaces the first cursor.
    AvSetTargetCursor(300, 400, 0);
    EXPECT_EQ(AvGhostCountActive(), 1u);
    // It plays its sequence once and goes; the selection forgets it, so the
    // next click makes a new one.
    for (unsigned i = 0; i < 400 && AvGhostCountActive(); ++i) {
        AvUpdate(0.05f);
        TArray<HGrModel> models;
        AvRender(0.05f, &models, nullptr, nullptr);
        for (unsigned m = 0; m < models.Count(); ++m)
            HandleClose(models[m]);
    }
    EXPECT_EQ(AvGhostCountActive(), 0u);
    AvSetTargetCursor(500, 600, 0);
    EXPECT_EQ(AvGhostCountActive(), 1u);
}
